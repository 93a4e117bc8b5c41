// The engine's clipboard, paste, render and ping-pong operations on real
// in-memory movies: three layers over one movie, the in-process clipboard,
// scripted window services.

#include <gtest/gtest.h>

#include <cmath>

#include <map>
#include <memory>

#include "core/archive.h"
#include "core/clip_formats.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interface_list.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/key_track.h"
#include "core/named_object_registry.h"
#include "core/path_geometry.h"
#include "core/string_list.h"
#include "core/message_table.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "actions/action.h"
#include "actions/action_ids.h"
#include "model/avi_video_layer.h"
#include "model/avi_video_stream.h"
#include "model/clipboard_formats.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "model/movie_factory.h"
#include "model/selection_extents.h"
#include "movie_fixture.h"
#include "platform/picture/picture.h"
#include "platform/dib/dib.h"
#include "platform/movie/store_stream.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/test_data_object.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
#include "tests/support/recording_view_site.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::FrameColour;
using test::kFrame;
using test::kHeight;
using test::kWidth;
using test::PixelAt;
using test::Rgba;
using test::SolidPicture;

// Reads and writes a frame's picture together with its alpha, so one pixel compare covers four
// components.
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

using TestData = test::TestDataObject;

// An ink that answers information code 5 with `notices`.
class NoticeInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t,
                IPict*, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t, std::int16_t) override {
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  // Returns 1 when the code is answered and 0 otherwise, in which case `out` stays untouched. With
  // the default `notices` of 0 the answer to code 5 is a zero value, so a test that wants notices
  // sets the field before it renders.
  std::int32_t GetInfo(std::int16_t code, InkInfo* out) override {
    if (code != 5) return 0;
    out->value = notices;
    return 1;
  }
  std::int32_t notices = 0;
};

// The AVI bytes of the channels of a movie.
ClipBytes AviOf(IMovieLayer* movie, std::initializer_list<std::uint16_t> channels) {
  // The streams go into the AVI in the order of `channels`. A channel that cannot be had is
  // reported with its bit, so a failure names the channel.
  auto file = QueryAs<IMovieFile>(movie);
  std::vector<IAVIStream*> streams;
  for (std::uint16_t bit : channels) {
    IAVIStream* stream = nullptr;
    EXPECT_EQ(file->GetChannelStream(bit, &stream), S_OK) << bit;
    streams.push_back(stream);
  }
  return movie::MakeAviFromStreams(streams);
}

// Offers the bytes under the RIFF format alone, the same format the copy tests read back, so a
// paste sees this clip much as it would see one the engine copied.
void PutOnClipboard(ClipBytes avi) {
  DataOffer offer;
  offer.Set(kCfRiff, std::move(avi));
  Clipboard().SetData(std::move(offer));
}

// Builds a small document around one recorded movie: three layers share the movie on separate
// channels, and the engine is attached to all of them. The setup is done in the constructor rather
// than in SetUp, so a test can also make a fixture as a local object with its own frame count or
// width.
class EngineClip : public ::testing::Test {
 public:
  // Members are initialised in the order of their declaration, so the test's movie factory is in
  // place before the movie is made, and `ui` exists before `ui_scope` takes its address.
  explicit EngineClip(int frames = 10, int width = kWidth)
      : previous_factory_(SetMovieFileFactory(&MovieFileFactory())),
        movie(test::NewMovie(frames, width)),
        document(NewComObject<test::RecordingMovieDocument>("movie")),
        host(NewComObject<test::RecordingAppHost>()),
        registry(CreateNamedObjectRegistry()),
        image(CreateAviVideoLayer()),
        selection(CreateAviVideoLayer()),
        mask(CreateAviVideoLayer()),
        engine(CreateEditEngine()),
        ui_scope(&ui) {
    // As a document's movie, it has a selection channel from the start.
    EXPECT_EQ(movie->ReplaceFrame(kChannelSelection, 0.0, SolidPicture(kPictKindMatte, {0, 0, 0, 0}, width)), S_OK);
    // Forgets the write just made for the selection channel, so that tests looking at `writes` see
    // what the tested operation wrote.
    movie->writes.clear();
    document->engine->time_edit = time_edit.get();
    document->host = host;
    // A fresh settings table per fixture, so a background colour or shaper name set by one test
    // cannot reach the next.
    host->settings.Reset(CreateSettingsTable());
    host->registry = registry;
    // The image layer holds colour and alpha, the others one channel each. All three are opened on
    // the same movie, so frames inserted there are seen by each layer.
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
    // Both kinds share one `script`, so a hook set there applies to whichever shaper an object
    // uses. Other kinds stay unregistered, which the test with the unknown "Teapot" shape relies
    // on.
    for (const char* kind : {"Rectangle", "Floating Selection"}) {
      ComPtr<test::RecordingShaper> shaper(NewComObject<test::RecordingShaper>(kind, nullptr, script));
      registry->Register(static_cast<IShaperInfo*>(shaper.get()));
    }
    // The clipboard outlives a single fixture. It is emptied here and again in the destructor, so
    // a clip from one test is not pasted by another.
    Clipboard().Empty();
  }
  // The body runs before the members are destroyed, so the clipboard and the layer tokens are
  // dropped while the layers and the movie still exist, and the former factory is put back last.
  ~EngineClip() override {
    Clipboard().Empty();
    RevokeLayerTokens();
    SetMovieFileFactory(previous_factory_);
  }

  int Frames() { return movie->GetFrameCount(); }
  // Reads the picture at the frame's time and returns one pixel as red, green, blue and alpha. A
  // failed read is reported and then gives a zero pixel, so the caller's compare goes on without a
  // null picture.
  Rgba ImageAt(int frame, int x = 1, int y = 1) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture ? PixelAt(picture, x, y) : Rgba{};
  }
  // Gives the first component of pixel (1, 1), which is enough for channels filled with one level.
  // Like ImageAt it falls back to 0 after reporting a failed read.
  std::uint8_t ChannelAt(std::uint16_t channel, int frame) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(channel, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture ? PixelAt(picture, 1, 1)[0] : 0;
  }
  // The frame numbers of the colours of NewMovie, frame by frame (-1 for
  // any other colour).
  std::vector<int> FrameOrder() {
    // Compares pixel (1, 1) of each frame with the first 20 colours of NewMovie, more than the ten
    // frames a default fixture has. A frame painted in a colour of its own gives -1, which some
    // tests use to mark a frame.
    std::vector<int> order;
    for (int f = 0; f < Frames(); ++f) {
      int found = -1;
      for (int i = 0; i < 20; ++i) {
        if (ImageAt(f) == FrameColour(i)) found = i;
      }
      order.push_back(found);
    }
    return order;
  }
  // Writes straight into the engine's extents track at the frame's time, without an undo step, so
  // the key belongs to the starting state and survives when a test undoes its operation.
  void Key(int frame, IntRect rect) {
    IKeyTrack::Cursor cursor = 0;
    engine->GetSelectionExtents()->SetRectAt(cursor, frame * kFrame, rect);
  }
  // Turns the key times back into frame numbers through the engine, so tests can compare whole
  // numbers instead of times with rounding errors.
  std::vector<int> KeyFrames() {
    std::vector<int> frames;
    for (double t : engine->GetSelectionExtents()->GetKeyTimes()) frames.push_back(engine->TimeToFrame(t));
    return frames;
  }
  // An object of the "Rectangle" shaper over [start, end].
  void CreateObjectOverTime(double start, double end) {
    // Time mode 1 goes with a start and an end time. Tests that need an object at a single moment
    // set "time" instead and leave these three out.
    ComPtr<ISettingsTable> parameters(CreateSettingsTable());
    parameters->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
    parameters->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
    parameters->SetValueAndRelease("startTime", CreateDoubleValue(start), nullptr);
    parameters->SetValueAndRelease("endTime", CreateDoubleValue(end), nullptr);
    engine->CreateActiveObject(parameters, nullptr, nullptr);
  }
  // Frames become times by kFrame: Segment(2, 5) runs from 0.2 to 0.5. It also puts the engine in
  // time mode, which is why a shape pasted after it ends up with time mode 1.
  void Segment(int first, int last) {
    engine->SetTimeMode(kTimeMode, nullptr);
    engine->SetSegmentStart(first * kFrame, nullptr);
    engine->SetSegmentEnd(last * kFrame, nullptr);
  }

  // Kept so that the destructor can put it back, since the factory is set for the whole process.
  IMovieFileFactory* previous_factory_;
  ComPtr<test::RecordingMovieFileLayer> movie;
  ComPtr<test::RecordingMovieDocument> document;
  // The document's engine double only points at it.
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingAppHost> host;
  ComPtr<INamedObjectRegistry> registry;
  // Shared with the registered shapers, so hooks assigned in a test body, after the constructor
  // has run, still take effect.
  std::shared_ptr<test::ShaperScript> script = std::make_shared<test::ShaperScript>();
  ComPtr<IAviLayer> image;
  ComPtr<IAviLayer> selection;
  ComPtr<IAviLayer> mask;
  ComPtr<CEditEngine> engine;
  // Must be declared before `ui_scope`, which is given its address in the constructor and has to
  // be destroyed first.
  test::ScriptedUi ui;
  ScopedUi ui_scope;
  // Collects the undo items of an operation. Tests call ApplyAll to undo, and the ones with loops
  // use the same step again in the next pass.
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  // Receives the notices that pastes and renders leave for later. The tests look at how many there
  // are.
  ComPtr<IInterfaceList> calls{CreateInterfaceList()};
};

// Ping-pong.

struct PingPongCase {
  // Length of the movie before the operation. `order` is the full frame order expected afterwards,
  // with the original frames first.
  int frames;
  std::vector<int> order;
};

// The first and last frames are not repeated, so that a loop shows neither of them twice in a row.
// From two frames up, n frames become 2n - 2: five give eight, and two stay two. A single frame
// also stays as it is.
TEST(PingPong, AppendsTheInnerFramesReversed) {
  for (const PingPongCase& c : {PingPongCase{1, {0}}, PingPongCase{2, {0, 1}}, PingPongCase{3, {0, 1, 2, 1}},
                                PingPongCase{5, {0, 1, 2, 3, 4, 3, 2, 1}}}) {
    // Each case needs its own movie length, which TEST_F cannot pass on, so the fixture is derived
    // and built here. TestBody is pure virtual in the base and has to be defined, though nobody
    // calls it.
    struct Fixture : EngineClip {
      explicit Fixture(int frames) : EngineClip(frames) {}
      void TestBody() override {}
    } f(c.frames);
    f.engine->AppendReversedFrames(0, f.step);
    EXPECT_EQ(f.FrameOrder(), c.order) << c.frames;
    // With one or two frames there is no inner frame to append, so no progress is shown.
    EXPECT_EQ(f.ui.progress_updates.empty(), c.frames <= 2) << c.frames;
  }
}

// Each appended frame holds its source frame's bytes in every channel: rows
// without padding (width 8) are shared as they are stored, padded rows
// (width 5) are written again from the frame's picture.
TEST(PingPong, RepeatsEachFrameWithItsSourceBytesInEveryChannel) {
  // DIB rows are aligned to four bytes. Eight pixels fill a row exactly at 8 or 24 bits per pixel,
  // while five need 15 bytes at 24 bits and are padded to 16.
  for (const std::int32_t width : {kWidth, 5}) {
    struct Fixture : EngineClip {
      explicit Fixture(std::int32_t w) : EngineClip(6, w) {}
      void TestBody() override {}
    } f(width);
    // This colour with half alpha is none of NewMovie's, so FrameOrder gives -1 for frame 2 and
    // for its copy, frame 8. The alpha also makes sure that channel has something of its own to
    // carry over.
    EXPECT_EQ(f.movie->ReplaceFrame(kImageAndAlpha, 2 * kFrame, SolidPicture(kPictKindColor, {50, 60, 70, 128}, width)),
              S_OK);
    // Frames 1 and 3 get the selection levels 40 and 120, so a copy taken from the wrong source
    // frame would differ in the selection channel too.
    for (int frame : {1, 3}) {
      const Rgba level{static_cast<std::uint8_t>(40 * frame), 0, 0, 0};
      EXPECT_EQ(f.movie->ReplaceFrame(kChannelSelection, frame * kFrame, SolidPicture(kPictKindMatte, level, width)),
                S_OK);
    }
    // Drops the writes of the setup above, because the check further down is whether the ping-pong
    // itself wrote pictures.
    f.movie->writes.clear();
    f.engine->AppendReversedFrames(0, f.step);
    ASSERT_EQ(f.Frames(), 10) << width;
    EXPECT_EQ(f.FrameOrder(), (std::vector<int>{0, 1, -1, 3, 4, 5, 4, 3, -1, 1})) << width;
    // Six frames gain four. Appended frame d mirrors frame 10 - d, so 6 repeats 4 and 9 repeats 1.
    for (int d = 6; d < 10; ++d) {
      for (const std::uint16_t channel : {kChannelImage, kChannelAlpha, kChannelSelection}) {
        std::vector<std::uint8_t> appended, source;
        EXPECT_EQ(f.movie->GetFrameDib(channel, d * kFrame, &appended), S_OK);
        EXPECT_EQ(f.movie->GetFrameDib(channel, (10 - d) * kFrame, &source), S_OK);
        EXPECT_EQ(appended, source) << "width " << width << ", frame " << d << ", channel " << channel;
      }
    }
    // The shared frames go in as streams; the padded ones as pictures.
    EXPECT_EQ(f.movie->writes.empty(), width != kWidth) << width;
    f.step->ApplyAll();
    EXPECT_EQ(f.FrameOrder(), (std::vector<int>{0, 1, -1, 3, 4, 5})) << width;
  }
}

TEST_F(EngineClip, PingPongRepeatsTheSelectionKeysAndUndoesAsOne) {
  // With ten frames, appended frame d repeats frame 18 - d. The key at 8 therefore comes back at
  // 10 and the key at 1 at 17, each with the rectangle of its source.
  Key(1, {1, 1, 3, 3});
  Key(8, {0, 0, 2, 2});
  engine->AppendReversedFrames(0, step);
  EXPECT_EQ(Frames(), 18);
  EXPECT_EQ(KeyFrames(), (std::vector<int>{1, 8, 10, 17}));
  EXPECT_EQ(engine->GetSelectionExtents()->GetValueAt(17 * kFrame)->GetRect(), (IntRect{1, 1, 3, 3}));
  // Eight frames are appended, and the last update reports all eight as done.
  EXPECT_EQ(ui.progress_updates.back(), (std::pair<int, int>{8, 8}));
  EXPECT_GE(document->views_updated, 1);

  // One step holds both the frames and the keys. Undoing it must take away the repeated keys as
  // well, or they would lie beyond the end of the movie.
  step->ApplyAll();
  EXPECT_EQ(Frames(), 10);
  EXPECT_EQ(KeyFrames(), (std::vector<int>{1, 8}));
}

TEST_F(EngineClip, ACancelledPingPongLeavesTheMovieAsItWas) {
  // The cancel comes at the third progress update, when the operation is already under way. It
  // surfaces as an exception, and by then the length must be restored and the step left empty, so
  // no undo entry remains for work that did not happen.
  ui.cancel_progress_at = 3;
  EXPECT_THROW(engine->AppendReversedFrames(0, step), CUserException);
  EXPECT_EQ(Frames(), 10);
  EXPECT_EQ(step->ItemCount(), 0);
}

// Copy.

TEST_F(EngineClip, CopyInFrameModeGivesAOneFrameClip) {
  // The range is given by its end first and then its start, both included. Equal times therefore
  // mean one frame, here frame 3.
  engine->SetCurrentTime(3 * kFrame, nullptr);
  engine->CopyRangeToStream(step, 3 * kFrame, 3 * kFrame);
  std::optional<ClipBytes> avi = Clipboard().Contents()->GetData(kCfRiff);
  ASSERT_TRUE(avi);
  ComPtr<IAviLayer> clip;
  ASSERT_EQ(CreateAviStreamFromAvi(std::make_shared<const std::vector<std::uint8_t>>(*avi), clip.Out()), S_OK);
  EXPECT_NEAR(clip->GetLength(), kFrame, 1e-9);
  ComPtr<IPict> frame(clip->GetFrameReader()->GetFrameAt(0.0));
  EXPECT_EQ(PixelAt(frame, 1, 1), FrameColour(3));
  // No selection key lies in the range, so the clip carries no extents at all rather than an empty
  // track.
  EXPECT_FALSE(LoadSelectionExtents(clip->GetMovieLayer()));
}

TEST_F(EngineClip, TheClipCarriesTheKeysOfItsRangeFromZero) {
  // The range copied is frames 2 to 5. The keys at 3 and 5 lie inside and move back by two frames,
  // to 0.1 and 0.3, while those at 1 and 7 are outside and stay behind.
  Key(1, {0, 0, 1, 1});
  Key(3, {1, 1, 4, 4});
  Key(5, {2, 2, 5, 5});
  Key(7, {0, 0, 2, 2});
  engine->CopyRangeToStream(step, 5 * kFrame, 2 * kFrame);
  ComPtr<IAviLayer> clip;
  ASSERT_EQ(CreateAviStreamFromAvi(
                std::make_shared<const std::vector<std::uint8_t>>(*Clipboard().Contents()->GetData(kCfRiff)),
                clip.Out()),
            S_OK);
  // Both ends count: 5 - 2 + 1 = 4 frames.
  EXPECT_EQ(clip->GetMovieLayer()->GetFrameCount(), 4);
  ComPtr<IKeyTrack> keys(LoadSelectionExtents(clip->GetMovieLayer()));
  ASSERT_TRUE(keys);
  std::vector<double> times = keys->GetKeyTimes();
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[0], 0.1, 1e-9);
  EXPECT_NEAR(times[1], 0.3, 1e-9);
  EXPECT_EQ(keys->GetValueAt(times[1])->GetRect(), (IntRect{2, 2, 5, 5}));
}

// Paste of AVI data.

TEST_F(EngineClip, CopyTwoToFourOfTenAndPasteAtZero) {
  // The key at frame 3 lies in the copied range 2 to 4, so it arrives as frame 1 of the clip. The
  // movie's own keys at 3 and 6 move on by the three inserted frames to 6 and 9, which gives 1, 6,
  // 9.
  Key(3, {1, 1, 4, 4});
  Key(6, {0, 0, 2, 2});
  // Marks frame 3 in the selection channel. After the paste the level must be found twice: at
  // frame 1 in the clip's part and at frame 6, where the old frame has moved.
  ASSERT_EQ(movie->ReplaceFrame(kChannelSelection, 3 * kFrame, SolidPicture(kPictKindMatte, {0, 0, 0, 200})), S_OK);
  engine->CopyRangeToStream(step, 4 * kFrame, 2 * kFrame);
  // The paste inserts at the current time, so the clip goes in front of the old first frame.
  engine->SetCurrentTime(0.0, nullptr);
  movie->writes.clear();

  ASSERT_EQ(engine->PasteAviFromClipboard(calls, step), S_OK);
  EXPECT_EQ(Frames(), 13);
  EXPECT_EQ(FrameOrder(), (std::vector<int>{2, 3, 4, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(ChannelAt(kChannelSelection, 1), 200);  // the clip's selection came along
  EXPECT_EQ(ChannelAt(kChannelSelection, 6), 200);  // and the movie's moved on
  EXPECT_EQ(KeyFrames(), (std::vector<int>{1, 6, 9}));
  // A clip of the movie's size goes in by streams, without a progress window.
  EXPECT_TRUE(ui.progress_updates.empty());
  // The first write covers the whole clip at once, three frames or 0.3, and not one frame at a
  // time.
  ASSERT_FALSE(movie->writes.empty());
  EXPECT_EQ(movie->writes.front().channel, kChannelImage);
  EXPECT_NEAR(movie->writes.front().span, 0.3, 1e-9);
  EXPECT_GT(calls->GetCount(), 0);

  // Undo takes out the pasted frames and also moves the old keys back to 3 and 6.
  step->ApplyAll();
  EXPECT_EQ(Frames(), 10);
  EXPECT_EQ(FrameOrder(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(KeyFrames(), (std::vector<int>{3, 6}));
}

TEST_F(EngineClip, ChannelsTheClipLacksAreFilled) {
  // The alpha of 128 differs from both 0 and 255, so the fill can be told apart from a plain
  // transparent or opaque one.
  host->settings->SetValueAndRelease("backgroundColor", CreateRGBAValue(RGBAColor(100, 50, 20, 128)), nullptr);
  ASSERT_EQ(movie->ReplaceFrame(kChannelSelection, 0.0, SolidPicture(kPictKindMatte, {0, 0, 0, 200})), S_OK);
  // Gives the movie a mask channel, so the paste has a mask to fill. Levels 200 and 90 on frame 0
  // show afterwards that the old frame moved to 2 unharmed.
  ASSERT_EQ(movie->ReplaceFrame(kChannelMask, 0.0, SolidPicture(kPictKindMatte, {0, 0, 0, 90})), S_OK);
  ComPtr<test::RecordingMovieFileLayer> image_only = test::NewMovie(2);
  PutOnClipboard(AviOf(image_only, {kChannelImage}));

  ASSERT_EQ(engine->PasteAviFromClipboard(calls, step), S_OK);
  EXPECT_EQ(Frames(), 12);
  EXPECT_EQ(ChannelAt(kChannelAlpha, 0), 128);  // the background's alpha
  // Selection and mask are filled with 0 for the two pasted frames: new frames come in unselected
  // and unmasked, whatever their neighbours hold.
  EXPECT_EQ(ChannelAt(kChannelSelection, 1), 0);
  EXPECT_EQ(ChannelAt(kChannelMask, 1), 0);
  EXPECT_EQ(ChannelAt(kChannelSelection, 2), 200);
  EXPECT_EQ(ChannelAt(kChannelMask, 2), 90);
}

TEST_F(EngineClip, AClipOfAnotherSizeIsCentredFrameByFrame) {
  struct SizeCase {
    // Size of the clip. `inside` is a point the centred clip covers and `outside` one it leaves
    // bare, with a negative x when there is none.
    std::int32_t width, height;
    IntPoint inside, outside;  // in the movie
  };
  // The movie is 8 wide. A clip 4 wide starts at column (8 - 4) / 2 = 2, so (2, 2) is covered and
  // (1, 1) is not. A clip 12 wide loses two columns on each side and covers the whole frame.
  for (const SizeCase& c : {SizeCase{4, 2, {2, 2}, {1, 1}}, SizeCase{12, 10, {0, 0}, {-1, -1}}}) {
    ComPtr<test::RecordingMovieFileLayer> other(NewComObject<test::RecordingMovieFileLayer>());
    ASSERT_EQ(other->CreateNew("AVIVideo", 0x1020, c.width, c.height, kFrame, 0, 0, 0, 255, 2), S_OK);
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(other->ReplaceFrame(kImageAndAlpha, i * kFrame,
                                    SolidPicture(kPictKindColor, {250, 0, 0, 255}, c.width, c.height)),
                S_OK);
    }
    PutOnClipboard(AviOf(other, {kChannelImage, kChannelAlpha}));
    // The same scripted window serves both sizes, so the count below has to start from nothing in
    // each pass.
    ui.progress_updates.clear();
    ASSERT_EQ(engine->PasteAviFromClipboard(calls, step), S_OK);
    EXPECT_EQ(ImageAt(1, c.inside.x, c.inside.y), (Rgba{250, 0, 0, 255})) << c.width;
    if (c.outside.x >= 0) {
      // What a smaller clip leaves bare is transparent black.
      EXPECT_EQ(ImageAt(1, c.outside.x, c.outside.y), (Rgba{0, 0, 0, 0})) << c.width;
    }
    EXPECT_EQ(ImageAt(2), FrameColour(0)) << c.width;
    // The image and selection layers show their own progress; the movie has
    // no mask to paste into.
    EXPECT_EQ(ui.progress_updates.size(), 6u) << c.width;
    // Undoing also puts the movie back to ten frames for the next size.
    step->ApplyAll();
    EXPECT_EQ(Frames(), 10);
  }
}

TEST_F(EngineClip, NoAviDataPastesNothing) {
  // The fixture has emptied the clipboard, so there is no RIFF data to find. The caller gets an
  // error code and the movie keeps its length.
  EXPECT_EQ(engine->PasteAviFromClipboard(calls, step), kAviErrNoData);
  EXPECT_EQ(Frames(), 10);
}

// Adds a sound channel to the movie. Whether sound takes part in cut, copy and paste is a static
// setting of the engine, shared by all engines in the process, so these tests have to put it back.
class EngineClipSound : public EngineClip {
 protected:
  // The movie gets four 2-byte audio samples, ten per second.
  EngineClipSound() {
    std::vector<ComPtr<IAVIStream>> streams = test::MakeStreams({{kStreamTypeAudio, 0, ""}});
    auto file = QueryAs<IMovieFile>(movie.get());
    // 0.4 at ten samples per second gives the four samples that the tests start from.
    EXPECT_EQ(file->WriteChannel(kChannelAudio, 0.0, 0.4, streams[0], 0), S_OK);
  }
  // Puts the shared setting back to 1, so later tests do not inherit the last value set here.
  ~EngineClipSound() override { CEditEngine::SetIncludeSoundInCutCopyPaste(1); }
  // Reads the stream's header afresh on each call. Its length counts samples, not seconds.
  AviStreamInfo Sound() {
    IAVIStream* stream = nullptr;
    EXPECT_EQ(QueryAs<IMovieFile>(movie.get())->GetChannelStream(kChannelAudio, &stream), S_OK);
    AviStreamInfo info;
    stream->Info(&info);
    return info;
  }
};

TEST_F(EngineClipSound, SoundMovesWithTheFramesOnlyWhenItTravels) {
  // The clip has three frames and no sound of its own. With the flag at 1 the movie's sound is
  // lengthened by the same 0.3, three samples, from 4 to 7, and so keeps in step with the frames.
  // With 0 it stays at 4.
  for (std::int16_t flag : {0, 1}) {
    CEditEngine::SetIncludeSoundInCutCopyPaste(0);
    ComPtr<test::RecordingMovieFileLayer> silent_clip = test::NewMovie(3);
    PutOnClipboard(AviOf(silent_clip, {kChannelImage, kChannelAlpha}));
    CEditEngine::SetIncludeSoundInCutCopyPaste(flag);
    // Pastes at frame 1, inside the sound, where moving the frames without the sound would shift
    // one against the other.
    engine->SetCurrentTime(kFrame, nullptr);
    ASSERT_EQ(engine->PasteAviFromClipboard(calls, step), S_OK);
    EXPECT_EQ(Sound().length, flag ? 7u : 4u) << flag;
    step->ApplyAll();
    EXPECT_EQ(Sound().length, 4u);
  }
}

// Render.

TEST_F(EngineClip, RenderingWithoutTheEndKeyframeLeavesItsFrame) {
  // Paints a white square of 2 by 2 in the corner. It covers (1, 1), the pixel ImageAt reads by
  // default.
  script->on_render = [](IPict* picture, double) {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(0, 0, 2, 2, 255, 255, 255, 255);
    return nullptr;
  };
  for (bool include_end : {false, true}) {
    // The object spans frames 1 to 3. Frames 1 and 2 are painted in both passes, frame 3 only when
    // the end is included, and frame 0 lies before the span.
    Segment(1, 3);
    CreateObjectOverTime(0.1, 0.3);
    engine->SetCurrentTime(kFrame, nullptr);
    engine->SetScope(kScopeFirstKeyframe, nullptr);

    engine->RenderActiveObject(step, calls, include_end);
    EXPECT_EQ(ImageAt(0), FrameColour(0));
    EXPECT_EQ(ImageAt(1), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ImageAt(2), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(ImageAt(3) == FrameColour(3), !include_end);
    // The scope was set to the first keyframe before the render and must be both keyframes
    // afterwards.
    EXPECT_EQ(engine->UpdateScope(), kScopeBothKeyframes);
    // This object had no "finalRender" to begin with, so none may be left in its settings.
    EXPECT_FALSE(engine->GetActiveObject()->GetSettings()->Lookup("finalRender"));
    step->ApplyAll();
    EXPECT_EQ(ImageAt(1), FrameColour(1));
    // The undo above gives the pixels back. The object is cleared separately, so that the next
    // pass renders a new one.
    engine->ClearActiveObject(nullptr, nullptr);
  }
}

// Every byte of every frame: the render changes exactly the object's pixels
// (image and alpha, over frames whose alpha varies and has rows of 0), and
// the undo gives back every byte.
TEST_F(EngineClip, RenderChangesOnlyTheObjectsPixelsAndUndoGivesBackEveryByte) {
  // Gives each pixel values that depend on its place and, but for green, on the frame, so shifted
  // or swapped pixels show up. The casts wrap at 256: at x = 7, y = 3 in frame 0 the alpha is 259
  // + 33 = 292, stored as 36. Row 4 has alpha 0 over colours that are not black, which a render
  // might lose by blending.
  auto pattern = [](int frame) {
    ComPtr<IPict> picture;
    CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out());
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const auto a = static_cast<std::uint8_t>(y == 4 ? 0 : 37 * x + 11 * y + frame);
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(x * 29 + frame), static_cast<std::uint8_t>(y * 41),
                                       static_cast<std::uint8_t>(x ^ y ^ frame), a};
        access->WritePixel(pixel, x, y);
      }
    }
    return picture;
  };
  // Reads all pixels of a frame row by row, so pixel (x, y) is at index y * kWidth + x.
  auto frame_bytes = [&](int frame) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    std::vector<Rgba> pixels;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelAt(picture, x, y));
    }
    return pixels;
  };
  for (int f = 0; f < Frames(); ++f) ASSERT_EQ(movie->ReplaceFrame(kImageAndAlpha, f * kFrame, pattern(f)), S_OK);
  std::vector<std::vector<Rgba>> before;
  // The reference is read back from the movie instead of being taken from `pattern`, so a change
  // made by storing a picture is not blamed on the render.
  for (int f = 0; f < Frames(); ++f) before.push_back(frame_bytes(f));
  script->on_render = [](IPict* picture, double) {
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    // Left and top come first, then width and height: columns 2 to 4 and rows 1 to 2, the same
    // area the expected pixels are changed in below.
    access->FillRect(2, 1, 3, 2, 90, 80, 70, 128);
    return nullptr;
  };
  Segment(1, 3);
  CreateObjectOverTime(0.1, 0.3);
  engine->RenderActiveObject(step, calls, true);
  for (int f = 0; f < Frames(); ++f) {
    std::vector<Rgba> expected = before[static_cast<std::size_t>(f)];
    // The end keyframe is included here, so frames 1, 2 and 3 are all painted and the rest must
    // match to the byte.
    if (f >= 1 && f <= 3) {
      for (int y = 1; y < 3; ++y) {
        for (int x = 2; x < 5; ++x) expected[static_cast<std::size_t>(y * kWidth + x)] = Rgba{90, 80, 70, 128};
      }
    }
    EXPECT_EQ(frame_bytes(f), expected) << "frame " << f;
  }
  step->ApplyAll();
  for (int f = 0; f < Frames(); ++f) EXPECT_EQ(frame_bytes(f), before[static_cast<std::size_t>(f)]) << "frame " << f;
}

// A fill's object carries "finalRender" from its tool: a render (or a
// duplicate, which leaves the object) puts it back as it was.
TEST_F(EngineClip, RenderingKeepsAFinalRenderTheObjectHadBefore) {
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
  parameters->SetValueAndRelease("time", CreateDoubleValue(0.0), nullptr);
  // Stored as a double of 1.0. The checks on type and value below would notice if the render left
  // a value of its own in place of this one.
  parameters->SetValueAndRelease("finalRender", CreateDoubleValue(1.0), nullptr);
  engine->CreateActiveObject(parameters, nullptr, nullptr);
  engine->RenderActiveObject(step, calls, true);
  ISettingValue* kept = engine->GetActiveObject()->GetSettings()->Lookup("finalRender");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->GetType(), SettingType::kDouble);
  EXPECT_EQ(kept->GetDouble(), 1.0);
}

TEST_F(EngineClip, AnInkThatAsksGetsAFrameNoticePerKey) {
  ComPtr<NoticeInk> ink(NewComObject<NoticeInk>());
  // A value other than 0 for code 5 is how this ink asks for the notices.
  ink->notices = 1;
  host->current_ink = ink.Clone();
  // The view looks at time 0.0, the time of the object, so the object's one key is also the time
  // on view.
  ComPtr<test::RecordingViewSite> view(NewComObject<test::RecordingViewSite>(document.get(), 0.0));
  document->views.push_back(view);
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
  parameters->SetValueAndRelease("time", CreateDoubleValue(0.0), nullptr);
  engine->CreateActiveObject(parameters, nullptr, nullptr);
  engine->RenderActiveObject(step, calls, true);
  // The notice at the viewed time, then the one over the whole range.
  EXPECT_EQ(calls->GetCount(), 2);
}

// Paste of a picture.

ClipBytes PackedDib(std::int32_t width, std::int32_t height) {
  // A 24-bit DIB stores blue first, so the bytes 10, 20, 30 read back as red 30, green 20, blue
  // 10. It has no alpha, and the pasted layer shows 255.
  Dib dib = MakeDib(width, height, 24);
  for (std::int32_t y = 0; y < height; ++y) {
    std::uint8_t* row = dib.Row(y);
    for (std::int32_t x = 0; x < width; ++x) {
      row[3 * x] = 10;       // blue
      row[3 * x + 1] = 20;   // green
      row[3 * x + 2] = 30;   // red
    }
  }
  return WritePackedDib(dib);
}

TEST_F(EngineClip, APicturePasteMakesAFloatingSelectionObject) {
  // The tool in use before the paste. It is expected to come back as "previousShaper" in the new
  // object's table.
  host->settings->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
  std::vector<std::pair<std::uint16_t, ComPtr<ISettingsTable>>> executed;
  // Records the actions without carrying them out, so this test checks what the engine asks for
  // and not the finished object. Each parameter table is shared, to keep it alive after its action
  // is gone.
  host->execute = [&](IAction* action) {
    executed.emplace_back(action->GetId(), ComPtr<ISettingsTable>::Share(action->GetParameters()));
    return kActionDone;
  };
  TestData data;
  data.formats[kCfDib] = PackedDib(5, 3);

  EXPECT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionDone);
  ASSERT_TRUE(engine->GetFloatingLayer());
  EXPECT_EQ(engine->GetFloatingLayer()->GetWidth(), 5);
  ComPtr<IPict> floating(engine->GetFloatingLayer()->GetFrameReader()->GetFrameAt(0.0));
  EXPECT_EQ(PixelAt(floating, 0, 0), (Rgba{30, 20, 10, 255}));
  // The tool is changed before the object is created, and the order is part of the check.
  ASSERT_EQ(executed.size(), 2u);
  EXPECT_EQ(executed[0].first, kActionChangeTool);
  EXPECT_EQ(executed[1].first, kActionCreateObject);
  ISettingsTable* table = executed[1].second;
  EXPECT_STREQ(table->Lookup("shaper")->GetString(), "Floating Selection");
  EXPECT_STREQ(table->Lookup("previousShaper")->GetString(), "Rectangle");
  // The reference point is the middle of the picture in whole pixels: 5 / 2 = 2 and 3 / 2 = 1.
  EXPECT_EQ(table->Lookup("floaterXRefOffset")->GetShort(), 2);
  EXPECT_EQ(table->Lookup("floaterYRefOffset")->GetShort(), 1);
  EXPECT_EQ(table->Lookup("floaterLoopType")->GetShort(), 3);
  EXPECT_EQ(table->Lookup("xScale")->GetDouble(), 1.0);
  IPointList* path = table->Lookup("path")->GetPointList();
  // No paste point was given, so the path leads to the centre of the movie.
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(1).x, kWidth / 2);
  EXPECT_EQ(path->GetPoint(1).y, kHeight / 2);

  // The floating layer belongs to the same step and goes away with the undo.
  step->ApplyAll();
  EXPECT_FALSE(engine->GetFloatingLayer());
}

TEST_F(EngineClip, PicturesThatCannotBePastedChangeNothing) {
  struct BadCase {
    ClipFormat format;
    ClipBytes bytes;
    unsigned message;
  };
  // Five bytes are too few for a DIB header, so the format is accepted but the data cannot be
  // read.
  const ClipBytes damaged = {40, 0, 0, 0, 1};
  // The two failures have different messages: one for data in no usable format, one for a picture
  // that is damaged.
  for (const BadCase& c : {BadCase{kCfText, {'h', 'i'}, 60027}, BadCase{kCfDib, damaged, 60026}}) {
    TestData data;
    data.formats[c.format] = c.bytes;
    // Cleared first, so a message left by the case before cannot satisfy the check.
    SetActionErrorId(0);
    EXPECT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionFailed);
    EXPECT_EQ(GetActionErrorId(), c.message);
    EXPECT_FALSE(engine->GetFloatingLayer());
    EXPECT_EQ(step->ItemCount(), 0);
  }
}

// Paste of a shape.

ClipBytes ShapeBytes(ISettingsTable* table) {
  // Writes the table the way a shape lies on the clipboard. `held` takes a reference of its own,
  // and a temporary table passed by the caller lives until the full expression ends.
  CArchive archive;
  ComPtr<ISettingsTable> held = ComPtr<ISettingsTable>::Share(table);
  SerializeSettingsTable(held, archive);
  return archive.Data();
}

// Holds little more than a shape needs to be pasted: its kind, time mode 0 and a path of two
// points with times 0 and 0.5. Tests overwrite single entries to spoil the table or extend it.
ComPtr<ISettingsTable> ShapeTable(const char* kind) {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  table->SetValueAndRelease("shaper", CreateStringValue(kind), nullptr);
  table->SetValueAndRelease("timeMode", CreateShortValue(0), nullptr);
  ComPtr<IPointList> path(CreatePointList());
  path->Append({10.0, 10.0}, 0.0, 1.0);
  path->Append({20.0, 30.0}, 0.5, 1.0);
  table->SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  return table;
}

TEST_F(EngineClip, AShapeBecomesTheActiveObjectAtThePastePoint) {
  Segment(2, 5);
  engine->SetCurrentTime(3 * kFrame, nullptr);
  // Tells the engine that the shape sits at (10, 10). Pasting at (4, 2) must then move it by (-6,
  // -8), so the path point (20, 30) lands on (14, 22).
  script->position_at = [](double) { return RealPoint{10.0, 10.0}; };
  ComPtr<ISettingsTable> table = ShapeTable("Rectangle");
  TestData data;
  data.formats[ShapeClipFormat()] = ShapeBytes(table);
  ComPtr<IAviLayer> layer(CreateAviVideoStream());
  // The token stands for a layer in this process. The paste must find that very object again,
  // which is why the pointers are compared at the end.
  data.formats[LayerClipFormat()] = IssueLayerToken(layer);
  const RealPoint at{4.0, 2.0};

  EXPECT_EQ(engine->PasteAsFloatingSelection(&at, calls, step, document, data), kActionDone);
  IObjectInstance* object = engine->GetActiveObject();
  ASSERT_TRUE(object);
  ISettingsTable* settings = object->GetSettings();
  // The shape takes its times from the engine and not from the clipboard: the current time 0.3 and
  // the segment from 0.2 to 0.5.
  EXPECT_NEAR(settings->Lookup("time")->GetDouble(), 0.3, 1e-9);
  EXPECT_NEAR(settings->Lookup("startTime")->GetDouble(), 0.2, 1e-9);
  EXPECT_NEAR(settings->Lookup("endTime")->GetDouble(), 0.5, 1e-9);
  EXPECT_EQ(settings->Lookup("timeMode")->GetShort(), 1);  // converted by the envelope
  IPointList* path = settings->Lookup("path")->GetPointList();
  EXPECT_EQ(path->GetPoint(0), (RealPoint{4.0, 2.0}));
  EXPECT_EQ(path->GetPoint(1), (RealPoint{14.0, 22.0}));
  // The move changes where the points are, not when they are reached.
  EXPECT_DOUBLE_EQ(path->GetTime(1), 0.5);
  EXPECT_EQ(engine->GetFloatingLayer(), layer.get());

  // Undo removes both results of the paste, the object and the floating layer.
  step->ApplyAll();
  EXPECT_FALSE(engine->GetActiveObject());
  EXPECT_FALSE(engine->GetFloatingLayer());
}

// A pasted shape's time mode out of range is held to the two modes (no
// cast of any number to the enum) and then converted to the movie's.
TEST_F(EngineClip, APastedTimeModeOutOfRangeIsHeldToTheModes) {
  // Two numbers far outside a short, one that is no number, a negative short, and a valid mode
  // stored as a double.
  for (ISettingValue* mode : {CreateDoubleValue(1e10), CreateDoubleValue(-40000.5), CreateDoubleValue(std::nan("")),
                              CreateShortValue(-3), CreateDoubleValue(0.0)}) {
    // Puts the engine in time mode, so whichever mode the value is held to, the result after
    // conversion is 1.
    Segment(2, 5);
    ComPtr<ISettingsTable> table = ShapeTable("Rectangle");
    table->SetValueAndRelease("timeMode", mode, nullptr);
    TestData data;
    data.formats[ShapeClipFormat()] = ShapeBytes(table);
    ASSERT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionDone);
    ASSERT_TRUE(engine->GetActiveObject());
    ISettingValue* held = engine->GetActiveObject()->GetSettings()->Lookup("timeMode");
    // The value is stored again as a short, also where it arrived as a double.
    ASSERT_EQ(held->GetType(), SettingType::kShort);
    EXPECT_EQ(held->GetShort(), 1);
    step->ApplyAll();
  }
}

TEST_F(EngineClip, ALayerTokenOfAnotherProcessIsIgnored) {
  TestData data;
  data.formats[ShapeClipFormat()] = ShapeBytes(ShapeTable("Rectangle"));
  ComPtr<IAviLayer> layer(CreateAviVideoStream());
  data.formats[LayerClipFormat()] = IssueLayerToken(layer);
  // The token was issued here and would be found, so this flag alone makes the paste leave it out.
  // The shape itself does not depend on the token and is still pasted.
  data.ours = false;
  EXPECT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionDone);
  EXPECT_FALSE(engine->GetFloatingLayer());
}

TEST_F(EngineClip, AShapeWithGrabEnvironmentTakesTheSettings) {
  script->environment_keys.Reset(CreateStringList());
  // Names the settings this shaper takes from its surroundings. A "color" in the host's settings
  // then wins over the one stored with the shape.
  script->environment_keys->Add("color");
  host->settings->SetValueAndRelease("color", CreateRGBValue(RGBColor(1, 2, 3)), nullptr);
  ComPtr<ISettingsTable> table = ShapeTable("Rectangle");
  table->SetValueAndRelease("grabEnvironment", CreateShortValue(1), nullptr);
  table->SetValueAndRelease("color", CreateRGBValue(RGBColor(9, 9, 9)), nullptr);
  TestData data;
  data.formats[ShapeClipFormat()] = ShapeBytes(table);
  ASSERT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionDone);
  ISettingsTable* settings = engine->GetActiveObject()->GetSettings();
  // The mark has done its work at the paste and is removed, so it does not stay with the object.
  EXPECT_FALSE(settings->Lookup("grabEnvironment"));
  EXPECT_EQ(settings->Lookup("color")->GetRGB(), RGBColor(1, 2, 3));
}

TEST_F(EngineClip, ShapesThatCannotBeReadChangeNothing) {
  ComPtr<ISettingsTable> unknown = ShapeTable("Teapot");
  ComPtr<ISettingsTable> bad_path = ShapeTable("Rectangle");
  bad_path->SetValueAndRelease("path", CreateStringValue("10 10"), nullptr);
  ComPtr<ISettingsTable> no_kind(CreateSettingsTable());
  // In order: bytes that are no table, a kind nobody registered, a path that is a string, a table
  // without a shaper, and no bytes at all. All of them end in the same message, with no object and
  // nothing to undo.
  const std::vector<ClipBytes> cases = {{1, 0, 5}, ShapeBytes(unknown), ShapeBytes(bad_path), ShapeBytes(no_kind), {}};
  for (const ClipBytes& bytes : cases) {
    TestData data;
    data.formats[ShapeClipFormat()] = bytes;
    SetActionErrorId(0);
    EXPECT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionFailed);
    EXPECT_EQ(GetActionErrorId(), 60070u);
    EXPECT_FALSE(engine->GetActiveObject());
    EXPECT_EQ(step->ItemCount(), 0);
  }
}

struct VisibilityCase {
  // Frame shown when the paste happens. Frame 3 lies within the segment of 2 to 5, frame 8 after
  // it.
  int current;           // frame
  IntRect object;        // its transformed bounds
  RealPoint centre;
  std::string message;   // "" for none
};

TEST_F(EngineClip, TheUserHearsWhenThePastedShapeIsOutOfView) {
  ComPtr<test::RecordingViewSite> view(NewComObject<test::RecordingViewSite>(document.get(), 0.0));
  // The visible area is 100 by 100, and the bounds and centres of the cases are measured against
  // it.
  view->client = {0, 0, 100, 100};
  document->active_view = view;
  const std::string outside(LoadMessageText(60035));
  const std::string outside_start(LoadMessageText(60036));
  const std::string centre(LoadMessageText(60037));
  const std::string centre_start(LoadMessageText(60038));
  // Bounds of 200 to 220 lie wholly outside. Bounds of 90 to 120 are partly visible, so the centre
  // decides: 105 is out and brings the message, 99.5 is just in and brings none. Frame 8 repeats
  // the two failing cases with the messages about the segment start.
  for (const VisibilityCase& c : {VisibilityCase{3, {10, 10, 20, 20}, {15, 15}, ""},
                                  VisibilityCase{3, {200, 10, 220, 20}, {210, 15}, outside},
                                  VisibilityCase{3, {90, 10, 120, 20}, {105, 15}, centre},
                                  VisibilityCase{8, {200, 10, 220, 20}, {210, 15}, outside_start},
                                  VisibilityCase{8, {90, 10, 120, 20}, {105, 15}, centre_start},
                                  VisibilityCase{3, {90, 10, 120, 20}, {99.5, 15}, ""}}) {
    Segment(2, 5);
    engine->SetCurrentTime(c.current * kFrame, nullptr);
    std::vector<double> asked;
    // Notes each time the engine asks for the outline, so the test can tell at which moment the
    // visibility was judged. Detach hands the new points over to the caller.
    script->points_at = [&](double t) {
      asked.push_back(t);
      return MakeRectanglePoints(c.object.left, c.object.top, c.object.right, c.object.bottom).Detach();
    };
    script->position_at = [&](double) { return c.centre; };
    TestData data;
    data.formats[ShapeClipFormat()] = ShapeBytes(ShapeTable("Rectangle"));
    // The messages of earlier passes are dropped, because exactly one is expected per case, or
    // none.
    ui.shown.clear();
    ASSERT_EQ(engine->PasteAsFloatingSelection(nullptr, calls, step, document, data), kActionDone);
    if (c.message.empty()) {
      EXPECT_TRUE(ui.shown.empty()) << c.current;
    } else {
      ASSERT_EQ(ui.shown.size(), 1u) << c.current;
      EXPECT_EQ(ui.shown[0].text, c.message);
    }
    // After the segment the segment start is looked at.
    ASSERT_FALSE(asked.empty());
    EXPECT_NEAR(asked.back(), c.current == 8 ? 0.2 : 0.3, 1e-9);
    // Removes the pasted object, so the next case starts without one.
    step->ApplyAll();
  }
}

}  // namespace
}  // namespace mosaro

/*
 * Runs the channel operations on a small movie and checks the pixels, selection extents, progress
 * updates and recorded calls they leave behind. The fixture puts three layers over one movie and
 * attaches them to an engine; a test writes source pixels straight into the movie, picks frames
 * through the engine, runs an operation and reads the movie back. The undo step and the call list
 * are shared by the operations of one test, so the list grows from one operation to the next. The
 * host supplies the ink and settings, and the scripted UI records progress and can cancel it.
 */
#include "model/channel_operations.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/exceptions.h"
#include "core/interface_list.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/key_track.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "model/avi_video_layer.h"
#include "model/channel_filter_chain.h"
#include "model/edit_engine.h"
#include "model/fade_frame.h"
#include "movie_fixture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_undo_step.h"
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

constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

// A matte frame of the movie's size, 255 inside the rectangle and 0 elsewhere.
ComPtr<IPict> RectMatte(int x, int y, int width, int height) {
  ComPtr<IPict> frame = SolidPicture(kPictKindMatte, {0, 0, 0, 0});
  ComPtr<IPictAccess> access;
  // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
  EXPECT_EQ(frame->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()), S_OK);
  access->FillRect(x, y, width, height, 0, 0, 0, 255);
  return frame;
}

// The application's current ink for the tests: paints its rectangle red and
// counts its calls.
class FillInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t, IPict*, std::int32_t, std::int32_t,
                std::int16_t) override {
    ++applied;
    ComPtr<IPictAccess> access;
    ThrowIfFailed(target->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()));
    return access->FillRect(x, y, width, height, 255, 0, 0, 255);
  }
  HRESULT SetSettings(ISettingsTable* settings) override {
    // Counts only non-null tables, so a later call that passes null leaves the count as it was.
    settings_given += settings != nullptr;
    return S_OK;
  }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }
  int applied = 0;
  int settings_given = 0;
};

// The three layers of a document over one movie, an engine over them, a
// host with a test ink and recorded progress windows.
class ChannelOperations : public ::testing::Test {
 protected:
  // The members are built in their order of declaration, and the body then connects them. The host
  // needs its settings and ink before an operation asks for them, and each layer is initialised on
  // the shared movie before the engine is attached to it.
  explicit ChannelOperations(int frames = 5)
      : movie(test::NewMovie(frames)),
        document(NewComObject<test::RecordingMovieDocument>("movie")),
        host(NewComObject<test::RecordingAppHost>()),
        image(CreateAviVideoLayer()),
        selection(CreateAviVideoLayer()),
        mask(CreateAviVideoLayer()),
        engine(CreateEditEngine()),
        ui_scope(&ui) {
    document->engine->time_edit = time_edit.get();
    document->host = host;
    host->settings.Reset(CreateSettingsTable());
    // The host gets the same object the fixture keeps, which lets a test read the ink's counters
    // after an operation.
    host->current_ink = ComPtr<IInkInstance>::Share(ink.get());
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
  }

  // Selects the frames first to last, both included, and switches the engine to time mode. A test
  // that doesn't call this stays in the engine's initial mode, where FilterChannel, for instance,
  // changes just the frame at the current time.
  void Segment(int first, int last) {
    engine->SetTimeMode(kTimeMode, nullptr);
    engine->SetSegmentStart(first * kFrame, nullptr);
    engine->SetSegmentEnd(last * kFrame, nullptr);
  }
  // The byte at (x, y) of the channel's frame in the movie.
  std::uint8_t ChannelAt(std::uint16_t channel, int frame, int x = 1, int y = 1) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(channel, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return picture ? PixelAt(picture, x, y)[0] : 0;
  }
  Rgba ImageAt(int frame, int x = 1, int y = 1) {
    ComPtr<IPict> picture;
    EXPECT_EQ(movie->GetFramePicture(kImageAndAlpha, frame * kFrame, nullptr, picture.Out(), nullptr), S_OK);
    return PixelAt(picture, x, y);
  }
  // Writes behind the engine's back: the pixels change but the selection extents do not. Tests
  // that need an extent for a selection frame set it themselves. A failed ASSERT leaves only this
  // helper, and the calling test goes on.
  void WriteChannel(std::uint16_t channel, int frame, IPict* picture) {
    ASSERT_EQ(movie->ReplaceFrame(channel, frame * kFrame, picture), S_OK);
  }

  ComPtr<test::RecordingMovieFileLayer> movie;
  ComPtr<test::RecordingMovieDocument> document;
  // The document's engine double only points at it.
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<test::RecordingAppHost> host;
  ComPtr<FillInk> ink{NewComObject<FillInk>()};
  ComPtr<IAviLayer> image;
  ComPtr<IAviLayer> selection;
  ComPtr<IAviLayer> mask;
  ComPtr<CEditEngine> engine;
  // Must stay declared before ui_scope, which is built from its address. Destruction runs in
  // reverse, so the scope ends while the object it points to still exists.
  test::ScriptedUi ui;
  ScopedUi ui_scope;
  ComPtr<test::RecordingUndoStep> step{NewComObject<test::RecordingUndoStep>()};
  ComPtr<IInterfaceList> calls{CreateInterfaceList()};
};

// A fill has to keep two things in step: the selection bytes in the movie and the extent track in
// the engine. Filling with 255 gives each frame of the segment a key with the full picture
// rectangle, and filling with 0 removes those keys again.
TEST_F(ChannelOperations, SelectAllThenDeselectAllOnTheSelectionTrack) {
  Segment(1, 3);
  FillChannel(step, calls, kChannelSelection, 255, engine);
  IKeyTrack* track = engine->GetSelectionExtents();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(track->GetValueAt(i * kFrame), nullptr) << i;
    EXPECT_EQ(track->GetValueAt(i * kFrame)->GetRect(), (IntRect{0, 0, kWidth, kHeight}));
    EXPECT_EQ(ChannelAt(kChannelSelection, i), 255);
  }
  // Frames 0 and 4 lie just outside the segment and show that neither the track nor the pixels
  // spill over its ends.
  EXPECT_EQ(track->GetValueAt(0.0), nullptr);
  EXPECT_EQ(ChannelAt(kChannelSelection, 4), 0);
  // Three frames are enough for progress in CopyChannel, but the fill reports none.
  EXPECT_TRUE(ui.progress_updates.empty());

  FillChannel(step, calls, kChannelSelection, 0, engine);
  EXPECT_FALSE(engine->GetSelectionExtents()->HasKeysInRange(0.0, 0.4));
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ChannelAt(kChannelSelection, i), 0);
  EXPECT_GT(calls->GetCount(), 0);
}

TEST_F(ChannelOperations, ProgressFromThreeFramesOnAndNotForTwo) {
  Segment(1, 2);
  CopyChannel(step, calls, kChannelMask, kChannelAlpha, engine);
  EXPECT_TRUE(ui.progress_updates.empty());
  Segment(1, 3);
  CopyChannel(step, calls, kChannelMask, kChannelAlpha, engine);
  // One opening update comes first, then one for each frame with its index from 0, which is why
  // {0, 3} appears twice. Three frames therefore give four updates. The two-frame copy before it
  // added nothing to the list.
  EXPECT_EQ(ui.progress_updates, (std::vector<std::pair<int, int>>{{0, 3}, {0, 3}, {1, 3}, {2, 3}}));
  // The source alpha is 255 here, so the copied mask byte is 255 too.
  EXPECT_EQ(ChannelAt(kChannelMask, 3), 255);
}

// A copy takes effect as a whole or not at all. The cancel arrives when two frames have been
// worked on, yet their mask bytes are still 0 and no call has been added to the list, so results
// must not reach the movie before the last chance to cancel.
TEST_F(ChannelOperations, ACancelAtFrameTwoOfFiveLeavesTheMovieUnchanged) {
  Segment(0, 4);
  ui.cancel_progress_at = 2;  // the update after the second frame
  EXPECT_THROW(CopyChannel(step, calls, kChannelMask, kChannelAlpha, engine), CUserException);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ChannelAt(kChannelMask, i), 0) << i;
  EXPECT_EQ(calls->GetCount(), 0);
}

// The extent is worked out again from the filtered pixels. Inverting a 3 x 2 corner block sets the
// rest of the 8 x 6 picture, whose bounding box is the full picture; inverting again brings the
// box back to (0, 0, 3, 2).
TEST_F(ChannelOperations, InvertingTwiceGivesTheChannelBack) {
  ComPtr<IPict> frame = RectMatte(0, 0, 3, 2);
  WriteChannel(kChannelSelection, 0, frame);
  FilterChannel(step, calls, kChannelSelection, kChannelSelection, 61354, 61355, kChannelInvert, 0, nullptr, false,
                engine);
  EXPECT_EQ(ChannelAt(kChannelSelection, 0, 1, 1), 0);
  EXPECT_EQ(ChannelAt(kChannelSelection, 0, 5, 4), 255);
  EXPECT_EQ(engine->GetSelectionExtents()->GetValueAt(0.0)->GetRect(), (IntRect{0, 0, kWidth, kHeight}));
  FilterChannel(step, calls, kChannelSelection, kChannelSelection, 61354, 61355, kChannelInvert, 0, nullptr, false,
                engine);
  EXPECT_EQ(ChannelAt(kChannelSelection, 0, 1, 1), 255);
  EXPECT_EQ(ChannelAt(kChannelSelection, 0, 5, 4), 0);
  EXPECT_EQ(engine->GetSelectionExtents()->GetValueAt(0.0)->GetRect(), (IntRect{0, 0, 3, 2}));
  EXPECT_EQ(ChannelAt(kChannelSelection, 1, 1, 1), 0) << "frame mode changes the current frame only";
}

TEST_F(ChannelOperations, LoadMaskCentresOtherSizes) {
  // A 4 x 2 source lands at (2, 2) of the 8 x 6 movie; of a 12 x 10 one the
  // part from (2, 2) is taken.
  struct Case {
    int width, height;
    int x, y;       // a destination pixel inside the copied part
    int outside_x;  // a destination column the copy does not reach (-1: none)
  };
  // The offsets are half the size differences: (8 - 4) / 2 = 2 and (6 - 2) / 2 = 2 for the small
  // source, and the same 2 cut from the left and top of the large one. The centre column is 2 + 2
  // = 4 in the first case and 6 - 2 = 4 in the second.
  for (const Case& c : {Case{4, 2, 2, 2, 1}, Case{12, 10, 0, 0, -1}}) {
    ComPtr<test::RecordingMovieFileLayer> other(NewComObject<test::RecordingMovieFileLayer>());
    ASSERT_EQ(other->CreateNew("AVIVideo", 0x1020, c.width, c.height, kFrame, 0, 0, 0, 255, 3), S_OK);
    // Alpha 90 everywhere but 200 in the source's centre pixel column.
    ComPtr<IPict> frame = SolidPicture(kPictKindColor, {90, 90, 90, 90}, c.width, c.height);
    ComPtr<IPictAccess> access;
    ASSERT_EQ(frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
    access->FillRect(c.width / 2, 0, 1, c.height, 200, 200, 200, 200);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(other->ReplaceFrame(kImageAndAlpha, i * kFrame, frame), S_OK);

    // No segment is set, yet frames 0 to 2 are loaded: the source's three frames decide how far
    // the copy goes, not the current time.
    CopyChannelFromLayer(step, calls, kChannelMask, other, kChannelAlpha, engine);
    EXPECT_EQ(ChannelAt(kChannelMask, 2, 4, c.y), 200) << c.width << ": the source's centre column lands at 4";
    EXPECT_EQ(ChannelAt(kChannelMask, 2, c.x, c.y), 90);
    if (c.outside_x >= 0) {
      EXPECT_EQ(ChannelAt(kChannelMask, 0, c.outside_x, c.y), 0);
      // The row above the copied part, which starts at row 2 for the small source, stays 0 as
      // well.
      EXPECT_EQ(ChannelAt(kChannelMask, 0, c.x, c.y - 1), 0);
    }
    EXPECT_EQ(ChannelAt(kChannelMask, 3, 4, c.y), 0) << "only as many frames as the source has";
  }
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

class TenFrames : public ChannelOperations {
 protected:
  TenFrames() : ChannelOperations(10) {}
};

// Builds the settings that kChannelKeyColor reads; the filter chain refuses that type when it gets
// no table. The index and the soft edge stay at 0, so a test varies only the colour and the
// tolerance.
ComPtr<ISettingsTable> KeyParameters(int red, int green, int blue, int tolerance) {
  ComPtr<ISettingsTable> table(CreateSettingsTable());
  const std::pair<const char*, int> values[] = {{"chromaKeyIndex", 0},          {"chromaKeyRed", red},
                                                {"chromaKeyGreen", green},      {"chromaKeyBlue", blue},
                                                {"chromaKeyTolerance", tolerance}, {"chromaKeySoftEdge", 0}};
  for (auto [key, value] : values) table->SetValueAndRelease(key, CreateShortValue(static_cast<std::int16_t>(value)), nullptr);
  return table;
}

TEST_F(TenFrames, KeyingPureGreenWithToleranceZeroClearsAlphaExactlyThere) {
  for (int i = 0; i < 10; ++i) WriteChannel(kImageAndAlpha, i, test::GreenDotFrame(i));
  Segment(2, 3);  // whatever the segment, the whole movie is keyed
  ComPtr<ISettingsTable> parameters = KeyParameters(0, 255, 0, 0);
  FilterChannel(step, calls, kChannelImage, kChannelImage, 61356, 61357, kChannelKeyColor, 0, parameters, true,
                engine);
  for (int i = 0; i < 10; ++i) {
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        // The dot moves one column per frame and wraps at the picture width of 8, so frames 8 and
        // 9 have it in columns 0 and 1.
        const bool green = x == i % kWidth && y == 2;
        EXPECT_EQ(ImageAt(i, x, y)[3], green ? 0 : 255) << i << " (" << x << "," << y << ")";
      }
    }
  }
  // One opening update and one for each of the ten frames. The segment of two frames would have
  // given none.
  EXPECT_EQ(ui.progress_updates.size(), 11u);
}

// With a single current frame the painted picture is held in the image layer's cache and the movie
// keeps its old pixels. Code that reads the movie at this point gets the frame without the ink.
TEST_F(ChannelOperations, ApplyInkInFrameModeStaysPending) {
  engine->SetCurrentTime(2 * kFrame, nullptr);
  ApplyInkToFrames(step, calls, engine);
  EXPECT_EQ(ink->applied, 1);
  EXPECT_EQ(ink->settings_given, 1) << "the table, then none";
  EXPECT_TRUE(image->HasCachedFrame());
  EXPECT_EQ(ImageAt(2), FrameColour(2)) << "nothing written to the movie yet";
  ComPtr<IPict> pending(image->GetCachedFrameAt(2 * kFrame));
  ASSERT_TRUE(pending);
  EXPECT_EQ(PixelAt(pending, 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_TRUE(ui.progress_updates.empty());
}

// With this selection tool set, the extents decide which frames are inked. Frames 1 and 3 have a
// rectangle and frame 2 has none, so three frames in the segment give two ink calls.
TEST_F(ChannelOperations, ApplyInkOverASegmentWithASelectionToolSkipsFramesWithoutExtent) {
  host->settings->SetValueAndRelease("shaper", CreateStringValue("Lasso Selection"), nullptr);
  // The extents are changed on a clone and handed back through SetSelectionExtents, so the engine
  // takes the new track in one step.
  ComPtr<IKeyTrack> track(engine->GetSelectionExtents()->Clone());
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, 1 * kFrame, IntRect{0, 0, 2, 2});
  track->SetRectAt(cursor, 3 * kFrame, IntRect{0, 0, 2, 2});
  engine->SetSelectionExtents(track, nullptr);
  Segment(1, 3);
  ApplyInkToFrames(step, calls, engine);
  EXPECT_EQ(ink->applied, 2);
  EXPECT_EQ(ImageAt(1, 1, 1), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(ImageAt(2, 1, 1), FrameColour(2));
  EXPECT_EQ(ImageAt(3, 3, 3), FrameColour(3)) << "outside the extent";
  // Over a segment the result goes into the movie directly and nothing stays pending, unlike the
  // single-frame case.
  EXPECT_FALSE(image->HasCachedFrame());
}

TEST_F(ChannelOperations, AFourFrameFadeLeavesTheFirstFrameAndMakesTheLastTheColour) {
  // The fade takes its range from these two times, so no segment is set. Its four frames get the
  // fractions 0, 1/3, 2/3 and 1: frame 1 keeps its pixels and frame 4 is the plain colour.
  FadeSegment(step, calls, FadeColor{0, 0, 255, 255}, 1 * kFrame, 4 * kFrame, true, engine);
  EXPECT_EQ(ImageAt(1), FrameColour(1));
  EXPECT_EQ(ImageAt(4), (Rgba{0, 0, 255, 255}));
  EXPECT_NE(ImageAt(2), FrameColour(2));
  EXPECT_EQ(ImageAt(0), FrameColour(0));
  EXPECT_EQ(ui.progress_updates.front(), (std::pair<int, int>{0, 4}));
  // The last update of a fade reports the full count, 4 of 4, whereas CopyChannel stops at the
  // index of its last frame.
  EXPECT_EQ(ui.progress_updates.back(), (std::pair<int, int>{4, 4}));
}

TEST_F(ChannelOperations, AOneFrameFadeGetsTheEndLevel) {
  // A lone frame fading out takes level 255 and becomes the colour, while one fading in takes
  // level 0 and keeps its picture.
  FadeSegment(step, calls, FadeColor{0, 0, 255, 255}, 2 * kFrame, 2 * kFrame, true, engine);
  EXPECT_EQ(ImageAt(2), (Rgba{0, 0, 255, 255}));
  FadeSegment(step, calls, FadeColor{0, 255, 0, 255}, 3 * kFrame, 3 * kFrame, false, engine);
  EXPECT_EQ(ImageAt(3), FrameColour(3));
}

TEST_F(ChannelOperations, SoftEdgeSkipsFramesWithoutSelection) {
  ComPtr<IPict> frame = RectMatte(2, 1, 4, 4);
  WriteChannel(kChannelSelection, 1, frame);
  WriteChannel(kChannelSelection, 2, frame);
  ComPtr<IKeyTrack> track(engine->GetSelectionExtents()->Clone());
  IKeyTrack::Cursor cursor = 0;
  // The same area as the matte, but given as left, top, right and bottom: 2 + 4 = 6 and 1 + 4 = 5.
  // Only frame 1 gets it, so frame 2 has selected pixels without an extent, and the filter goes by
  // the extent.
  track->SetRectAt(cursor, 1 * kFrame, IntRect{2, 1, 6, 5});
  engine->SetSelectionExtents(track, nullptr);
  Segment(1, 2);
  FilterChannel(step, calls, kChannelSelection, kChannelSelection, 61354, 61355, kChannelSoftEdgeIn, 1, nullptr,
                false, engine);
  EXPECT_LT(ChannelAt(kChannelSelection, 1, 2, 1), 255) << "softened";
  EXPECT_EQ(ChannelAt(kChannelSelection, 2, 2, 1), 255) << "no selection rectangle: left alone";
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

TEST_F(ChannelOperations, MaskTheForegroundByKeyOrByAlpha) {
  ComPtr<IPict> frame = SolidPicture(kPictKindColor, {10, 20, 30, 255});
  ComPtr<IPictAccess> access;
  ASSERT_EQ(frame->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out()), S_OK);
  // Transparent black, different from the key in both colour and alpha, so the two ways of masking
  // give this block opposite results.
  access->FillRect(0, 0, 2, 2, 0, 0, 0, 0);
  WriteChannel(kImageAndAlpha, 0, frame);
  MaskForeground(step, calls, RGBAColor(10, 20, 30, 255), engine);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 4, 4), 0) << "the key colour";
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 1, 1), 255) << "the alpha plays no part";
  // A key colour with alpha 0 switches to the other source: the mask becomes a copy of the
  // picture's alpha and the colour is not compared.
  MaskForeground(step, calls, RGBAColor(10, 20, 30, 0), engine);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 4, 4), 255) << "from the alpha";
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 1, 1), 0);
}

TEST_F(ChannelOperations, CopyMaskToAlphaAndLightness) {
  ComPtr<IPict> matte = RectMatte(0, 0, 3, 3);
  WriteChannel(kChannelMask, 0, matte);
  CopyMaskToAlpha(step, calls, engine);
  EXPECT_EQ(ImageAt(0, 1, 1)[3], 255);
  EXPECT_EQ(ImageAt(0, 5, 4)[3], 0);
  // A uniform black frame, so a difference in brightness afterwards can only come from the mask.
  WriteChannel(kImageAndAlpha, 1, SolidPicture(kPictKindColor, {0, 0, 0, 255}));
  WriteChannel(kChannelMask, 1, matte);
  // The operation works on the current frame, so the time has to move to frame 1 before the call.
  engine->SetCurrentTime(kFrame, nullptr);
  CopyMaskToLightness(step, calls, engine);
  EXPECT_GT(ImageAt(1, 1, 1)[0], ImageAt(1, 5, 4)[0]);
}

}  // namespace
}  // namespace mosaro

namespace mosaro {
namespace {

TEST_F(ChannelOperations, AddAndSubtractTheSelectionAndMaskTheLightness) {
  WriteChannel(kChannelMask, 0, RectMatte(0, 0, 2, 2));
  WriteChannel(kChannelSelection, 0, RectMatte(1, 1, 3, 3));
  AddChannel(step, calls, kChannelMask, kChannelSelection, engine);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 0, 0), 255);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 3, 3), 255);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 5, 5), 0);
  // Works on the union left by the add. Pixel (1, 1) was in the mask from the start but is also
  // selected, so it is cleared; (0, 0) lies outside the selection and stays.
  SubtractChannel(step, calls, kChannelMask, kChannelSelection, engine);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 0, 0), 255);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 1, 1), 0);
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 3, 3), 0);

  WriteChannel(kImageAndAlpha, 0, SolidPicture(kPictKindColor, {200, 200, 200, 255}));
  MaskFromLightness(step, calls, engine);
  // This pixel was 0 after the subtraction, so 200 shows that the lightness replaces the old mask.
  // For a grey of 200 the lightness is 200 itself.
  EXPECT_EQ(ChannelAt(kChannelMask, 0, 2, 2), 200);
}

}  // namespace
}  // namespace mosaro

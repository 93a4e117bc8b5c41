/*
 * Exercises an AVI-backed movie layer through its interfaces and checks the pixels, counts and
 * status codes that come back. A test usually builds a small movie filled with one known colour,
 * writes recognisable pictures at given times, and reads them back as bytes. Later groups cover
 * edit sessions with versions and reverting, then layers opened on disk files, where those on one
 * path share a record. Layers must be let go before a record count or a fresh read from disk means
 * anything, so the order of the resets to null matters there.
 */
#include "files/movie_file_layer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/interfaces/pict.h"
#include "files/channel_streams.h"
#include "files/movie_file_record.h"
#include "files/movie_save.h"
#include "movie_test_support.h"
#include "tests/support/scripted_ui.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/frame_memory.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

using test::PatternPicture;
using test::PictureBytes;

// The small odd width matters for sizes: 6 pixels of 3 bytes make 18, padded to 20 per row, so a
// colour frame of 4 rows takes 80 bytes. Width and height also differ, so swapped axes would show.
constexpr std::int32_t kWidth = 6;
constexpr std::int32_t kHeight = 4;
constexpr double kFrame = 1.0 / 15.0;

using test::FileOf;
using test::Frame;

// Each frame starts with the colour 10, 20, 30, so a first byte of 10 in later checks means a
// frame nobody has written to.
CMovieLayerPtr NewMovie(std::int32_t frames, std::uint8_t alpha = 255) {
  return test::NewMovie(kWidth, kHeight, kFrame, frames, 10, 20, 30, alpha);
}

// The first colour byte of every frame of the image.
std::vector<int> Reds(IMovieLayer* layer) {
  // Takes one sample at the start time of each frame, using kFrame and not the layer's own
  // duration, so the list is only right while the layer runs at kFrame. A frame that gives no
  // picture becomes -1, which no real byte can equal.
  std::vector<int> reds;
  for (std::int32_t f = 0; f < layer->GetFrameCount(); ++f) {
    auto p = Frame(layer, kChannelImage, f * kFrame);
    reds.push_back(p ? PictureBytes(p)[0] : -1);
  }
  return reds;
}

// The pattern picture only supplies a surface of the right kind and size; the fill then covers all
// of it with one grey level and alpha 255. A test can therefore recognise the frame by its first
// byte alone.
ComPtr<IPict> Solid(std::uint8_t red) {
  ComPtr<IPict> p = PatternPicture(kPictKindColor, kWidth, kHeight, 0);
  ComPtr<IPictAccess> access;
  p->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
  access->FillRect(0, 0, kWidth, kHeight, red, red, red, 255);
  return p;
}

TEST(MovieFileLayer, AnswersItsInterfacesAndNoOthers) {
  CMovieLayerPtr layer = NewMovie(1);
  struct Case {
    Guid iid;
    bool answered;
  };
  for (const Case& c : {Case{IUnknown::kIid, true}, Case{IFrameLayer::kIid, true}, Case{IMovieLayer::kIid, true},
                        Case{IMovieFile::kIid, true}, Case{IPict::kIid, false}}) {
    // Starts as a non-null value, so the refused interface passes only if the call itself writes
    // null.
    void* out = reinterpret_cast<void*>(1);
    const HRESULT status = layer->QueryInterface(c.iid, &out);
    EXPECT_EQ(status, c.answered ? S_OK : E_NOINTERFACE);
    EXPECT_EQ(out != nullptr, c.answered);
    // A successful QueryInterface hands over a reference, which is given back here so that the
    // layer can still be destroyed.
    if (out) static_cast<IUnknown*>(out)->Release();
  }
  // The frame layer interface must be the very same pointer as the movie layer interface, not
  // merely another view of the same object.
  void* frame = nullptr;
  layer->QueryInterface(IFrameLayer::kIid, &frame);
  EXPECT_EQ(frame, static_cast<void*>(static_cast<IMovieLayer*>(layer.get())));
  static_cast<IUnknown*>(frame)->Release();
}

// Both channels exist from the start, but only the alpha stream carries the disabled flag. The
// fill alpha of 128 differs from the usual 255, so reading it back proves that the alpha channel
// was really filled and merged.
TEST(MovieFileLayer, NewMovieHasImageAndDisabledAlphaOfTheFill) {
  CMovieLayerPtr layer = NewMovie(3, 128);
  EXPECT_EQ(layer->GetFrameCount(), 3);
  EXPECT_EQ(layer->GetWidth(), kWidth);
  EXPECT_EQ(layer->GetHeight(), kHeight);
  // The duration is held in whole microseconds: 1/15 s is 66666.67, stored as 66667 over a rate of
  // 1000000. That is about 0.0000003 s too long per frame, hence the tolerances here instead of
  // exact comparison.
  EXPECT_NEAR(layer->GetFrameDuration(), kFrame, 1e-6);
  EXPECT_NEAR(layer->GetLength(), 3 * kFrame, 1e-5);
  EXPECT_EQ(layer->HasChannels(kChannelImage | kChannelAlpha), 1);
  EXPECT_EQ(layer->HasChannels(kChannelSelection), 0);
  EXPECT_EQ(layer->GetVersion(), 1);
  const auto bytes = PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, 2 * kFrame));
  EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.begin() + 4), (std::vector<int>{10, 20, 30, 128}));
  CMovieFilePtr file = FileOf(layer);
  IAVIStream* image = nullptr;
  IAVIStream* alpha = nullptr;
  ASSERT_EQ(file->GetChannelStream(kChannelImage, &image), S_OK);
  ASSERT_EQ(file->GetChannelStream(kChannelAlpha, &alpha), S_OK);
  AviStreamInfo info;
  image->Info(&info);
  EXPECT_EQ(info.flags & kStreamDisabled, 0u);
  EXPECT_EQ(info.name, "New Mosaro Studio Avi Stream");
  EXPECT_EQ(info.rate, 1000000u);
  EXPECT_EQ(info.scale, 66667u);
  alpha->Info(&info);
  EXPECT_EQ(info.flags & kStreamDisabled, kStreamDisabled);
  // An absent channel is not an error: the status is S_FALSE and the pointer is cleared, which the
  // non-null starting value makes visible.
  IAVIStream* missing = reinterpret_cast<IAVIStream*>(1);
  EXPECT_EQ(file->GetChannelStream(kChannelMask, &missing), S_FALSE);
  EXPECT_EQ(missing, nullptr);
  EXPECT_EQ(file->IsModified(), 0);
}

// With frames 0 and 2 marked 1 and 3 and the middle one left at 10, a time of -5 must give 1 and a
// time of 99 must give 3. Writing frames outside an edit session also marks the file as modified.
TEST(MovieFileLayer, ReadsClampToTheFirstAndLastFrame) {
  CMovieLayerPtr layer = NewMovie(3);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage, 0.0, Solid(1)), S_OK);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage, 2 * kFrame, Solid(3)), S_OK);
  EXPECT_EQ(PictureBytes(Frame(layer, kChannelImage, -5.0))[0], 1);
  EXPECT_EQ(PictureBytes(Frame(layer, kChannelImage, 99.0))[0], 3);
  EXPECT_EQ(Reds(layer), (std::vector<int>{1, 10, 3}));
  EXPECT_EQ(FileOf(layer)->IsModified(), 1);
}

TEST(MovieFileLayer, MissingGreyChannelsReadAsZeroAndAreMadeOnWrite) {
  CMovieLayerPtr layer = NewMovie(3);
  // Reading a channel that does not exist still succeeds and gives a full-sized picture of zeros,
  // one byte per pixel, 24 in all.
  const auto selection = PictureBytes(Frame(layer, kChannelSelection, 0.0));
  EXPECT_EQ(selection, std::vector<std::uint8_t>(kWidth * kHeight, 0));
  ComPtr<IPict> matte = PatternPicture(kPictKindMatte, kWidth, kHeight, 2);
  // The write at frame 1 creates the mask channel. Frame 0 of it must then read as 0, and the
  // movie must keep its 3 frames.
  ASSERT_EQ(layer->ReplaceFrame(kChannelMask, kFrame, matte), S_OK);
  EXPECT_EQ(layer->HasChannels(kChannelMask), 1);
  EXPECT_EQ(PictureBytes(Frame(layer, kChannelMask, kFrame)), PictureBytes(matte));
  EXPECT_EQ(PictureBytes(Frame(layer, kChannelMask, 0.0)), std::vector<std::uint8_t>(kWidth * kHeight, 0));
  EXPECT_EQ(layer->GetFrameCount(), 3);
}

// Frames with rows of 0 (a small selection in a large frame) read back
// exactly, whether their memory is new (those rows are then left as the
// system cleared them) or a buffer kept from an earlier frame still holding
// its bytes; for the image and a grey channel, a width with row padding.
TEST(MovieFileLayer, FramesWithEmptyRowsReadBackOverNewAndKeptMemory) {
  // At this width a colour row is 963 bytes padded to 964 and a grey row 321 padded to 324, so
  // mixing up row length and stride would shift the rows.
  constexpr std::int32_t kW = 321, kH = 240;
  const std::size_t budget = movie::FrameMemoryKeptBudget();
  for (const std::uint16_t channel : {kChannelSelection, kChannelImage}) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(testing::Message() << "channel " << channel << (kept ? " kept memory" : " new memory"));
      // Dropping the budget to 0 and restoring it gives each pass a start without buffers kept by
      // the one before; otherwise the "new memory" case could get used memory.
      movie::SetFrameMemoryKept(0);
      movie::SetFrameMemoryKept(budget);
      CMovieLayerPtr layer = test::NewMovie(kW, kH, kFrame, 1);
      const Guid kind = channel == kChannelImage ? kPictKindColor : kPictKindMatte;
      ComPtr<IPict> full = test::PatternPicture(kind, kW, kH, 0);
      {
        ComPtr<IPictAccess> access;
        full->OpenAccess(kind, kPictAccessWrite, access.Out());
        // The 0xEE fill is what would show through if a reused buffer's empty rows were skipped
        // instead of cleared.
        access->FillRect(0, 0, kW, kH, 0xEE, 0xEE, 0xEE, 0xEE);
      }
      // Written twice, the first frame's buffer is let go and kept.
      if (kept) {
        ASSERT_EQ(layer->ReplaceFrame(channel, 0.0, full), S_OK);
        ASSERT_EQ(layer->ReplaceFrame(channel, 0.0, full), S_OK);
      } else {
        movie::SetFrameMemoryKept(0);
      }
      ComPtr<IPict> sparse = test::PatternPicture(kind, kW, kH, 3);
      {
        ComPtr<IPictAccess> access;
        sparse->OpenAccess(kind, kPictAccessWrite, access.Out());
        // Leaves only rows 100 to 139 with pattern data, between two blocks of 100 empty rows. The
        // single zeroed pixel at 7,120 lies inside a filled row, so zeros there must be written as
        // well.
        access->FillRect(0, 0, kW, 100, 0, 0, 0, 0);
        access->FillRect(0, 140, kW, kH - 140, 0, 0, 0, 0);
        access->FillRect(7, 120, 1, 1, 0, 0, 0, 0);
      }
      ASSERT_EQ(layer->ReplaceFrame(channel, 0.0, sparse), S_OK);
      std::vector<std::uint8_t> want = PictureBytes(sparse), got = PictureBytes(Frame(layer, channel, 0.0));
      if (channel == kChannelImage) {
        // The image frame holds no alpha: compare the colour bytes.
        for (std::size_t i = 3; i < want.size(); i += 4) want[i] = got[i];
      }
      EXPECT_EQ(got, want);
    }
  }
  movie::SetFrameMemoryKept(0);
  movie::SetFrameMemoryKept(budget);
}

// A colour read of a rectangle: inside the frame the frame's colour and
// alpha, outside it 0, whatever the memory held before (a dropped picture of
// the same size filled with 0xAB is made first each time).
TEST(MovieFileLayer, ColourReadsOfARectangleFillItWholeAndClearWhatLiesOutside) {
  // The movie starts with alpha 0 and the pattern is written to both channels, so the comparison
  // below covers alpha as well as colour. The whole frame is checked against the pattern first and
  // then serves as the reference for each rectangle.
  CMovieLayerPtr layer = NewMovie(1, 0);
  const std::uint16_t channels = kChannelImage | kChannelAlpha;
  ComPtr<IPict> pattern = PatternPicture(kPictKindColor, kWidth, kHeight, 5);
  ASSERT_EQ(layer->ReplaceFrame(channels, 0.0, pattern), S_OK);
  const std::vector<std::uint8_t> frame = PictureBytes(Frame(layer, channels, 0.0));
  ASSERT_EQ(frame, PictureBytes(pattern));
  // The rectangles are the whole frame, one fully inside, one over the top left corner and one
  // past the bottom right. For the third, pixel 2,1 of the result is frame pixel 0,0; for the
  // last, only 4 of the 25 pixels lie inside the frame.
  for (const MovieRect rect : {MovieRect{0, 0, kWidth, kHeight}, MovieRect{1, 1, 4, 3}, MovieRect{-2, -1, 3, 2},
                               MovieRect{4, 2, 9, 7}}) {
    const std::int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    {
      // This picture has the size of the coming read and is released at the end of the block,
      // before that read, so that its memory may be handed out again with 0xAB still in it.
      ComPtr<IPict> garbage = PatternPicture(kPictKindColor, w, h, 0);
      ComPtr<IPictAccess> access;
      garbage->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
      access->FillRect(0, 0, w, h, 0xAB, 0xAB, 0xAB, 0xAB);
    }
    ComPtr<IPict> read;
    ASSERT_EQ(layer->GetFramePicture(channels, 0.0, &rect, read.Out(), nullptr), S_OK);
    const std::vector<std::uint8_t> bytes = PictureBytes(read);
    ASSERT_EQ(bytes.size(), static_cast<std::size_t>(4 * w * h));
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const std::int32_t fx = rect.left + x, fy = rect.top + y;
        const bool inside = fx >= 0 && fy >= 0 && fx < kWidth && fy < kHeight;
        for (int c = 0; c < 4; ++c) {
          const std::uint8_t want = inside ? frame[static_cast<std::size_t>(4 * (fy * kWidth + fx) + c)] : 0;
          ASSERT_EQ(bytes[static_cast<std::size_t>(4 * (y * w + x) + c)], want)
              << rect.left << "," << rect.top << " pixel " << x << "," << y << " byte " << c;
        }
      }
    }
  }
}

// A movie made without alpha gains that channel on the first write that names it. The frames not
// written, such as frame 0, must become opaque and not transparent, and the new stream must cover
// all 3 frames and be disabled like one made with the movie.
TEST(MovieFileLayer, AlphaIsAddedFilledWith255) {
  CMovieLayerPtr layer;
  ASSERT_EQ(CreateMovieFile("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 0, 0, layer.Out()), S_OK);
  // Each insert goes in at the current end of the movie, which grows from empty to 3 frames.
  for (int f = 0; f < 3; ++f) ASSERT_EQ(layer->InsertFrames(kChannelImage, f * kFrame, Solid(50), 1), S_OK);
  EXPECT_EQ(layer->HasChannels(kChannelAlpha), 0);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, kFrame, PatternPicture(kPictKindColor, kWidth, kHeight, 4)),
            S_OK);
  ASSERT_EQ(layer->HasChannels(kChannelAlpha), 1);
  const auto first = PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, 0.0));
  EXPECT_EQ(first[3], 255);
  const auto written = PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, kFrame));
  EXPECT_EQ(written, PictureBytes(PatternPicture(kPictKindColor, kWidth, kHeight, 4)));
  IAVIStream* alpha = nullptr;
  ASSERT_EQ(FileOf(layer)->GetChannelStream(kChannelAlpha, &alpha), S_OK);
  AviStreamInfo info;
  alpha->Info(&info);
  EXPECT_EQ(info.length, 3u);
  EXPECT_EQ(info.flags & kStreamDisabled, kStreamDisabled);
}

// The frame filter a resize scales from gives the pixels GetFramePicture
// gives for the same channels and time (clamped to the movie), or none where
// the channels hold no image.
TEST(MovieFileLayer, ColorFrameFiltersGiveTheFramePictures) {
  CMovieLayerPtr layer = NewMovie(3);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, kFrame, PatternPicture(kPictKindColor, kWidth, kHeight, 4)),
            S_OK);
  ASSERT_EQ(layer->ReplaceFrame(kChannelSelection, 2 * kFrame, PatternPicture(kPictKindMatte, kWidth, kHeight, 5)), S_OK);
  // The selection takes the place of alpha in the last combination. Frame 2 holds a selection
  // pattern while the other frames have none, and the alpha pattern sits on frame 1, so both
  // written and untouched frames are compared. The times -5 and 99 must land on frames 0 and 2.
  for (std::uint16_t channels : {std::uint16_t{kChannelImage}, std::uint16_t{kChannelImage | kChannelAlpha},
                                 std::uint16_t{kChannelImage | kChannelSelection}}) {
    for (double t : {-5.0, kFrame, 2 * kFrame, 99.0}) {
      SCOPED_TRACE("channels " + std::to_string(channels) + " at " + std::to_string(t));
      VXFilterPtr filter = MovieColorFrameFilter(layer, channels, t);
      ASSERT_TRUE(filter);
      ComPtr<IPict> rendered;
      CreatePicture(kPictKindColor, kWidth, kHeight, rendered.Out());
      ASSERT_EQ(rendered->RenderFilter(std::move(filter), 0, 0, 0), S_OK);
      EXPECT_EQ(PictureBytes(rendered), PictureBytes(Frame(layer, channels, t)));
    }
  }
  // No filter comes back for a grey channel alone, for an image with two grey channels at once, or
  // for a null layer.
  EXPECT_FALSE(MovieColorFrameFilter(layer, kChannelSelection, 0.0));
  EXPECT_FALSE(MovieColorFrameFilter(layer, kChannelImage | kChannelAlpha | kChannelMask, 0.0));
  EXPECT_FALSE(MovieColorFrameFilter(nullptr, kChannelImage, 0.0));
}

// A movie's colour frames where it holds them: the image's colours of the
// picture GetFramePicture gives at the same time (clamped to the movie),
// whatever alpha that merges in; a layer without a movie has none.
TEST(MovieFileLayer, StoredColourRowsAreTheFramePicturesColours) {
  CMovieLayerPtr layer = NewMovie(3);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage | kChannelAlpha, kFrame, PatternPicture(kPictKindColor, kWidth, kHeight, 4)),
            S_OK);
  const auto frames = QueryAs<IStoredColourFrames>(layer.get());
  ASSERT_TRUE(frames);
  for (double t : {-5.0, kFrame, 2 * kFrame, 99.0}) {
    SCOPED_TRACE(t);
    StoredColourRows rows;
    ASSERT_EQ(frames->GetStoredColourRows(t, &rows), S_OK);
    ASSERT_EQ(rows.width, kWidth);
    ASSERT_EQ(rows.height, kHeight);
    const auto picture = PictureBytes(Frame(layer, kChannelImage | kChannelAlpha, t));
    for (std::int32_t y = 0; y < kHeight; ++y)
      for (std::int32_t x = 0; x < kWidth; ++x)
        for (int c = 0; c < 3; ++c)
          ASSERT_EQ(rows.top[y * rows.stride + 3 * x + 2 - c], picture[static_cast<std::size_t>(4 * (y * kWidth + x) + c)])
              << x << "," << y;
  }
  // A layer object made directly, with no movie opened or created in it, reports S_FALSE and
  // leaves no row pointer to read from.
  ComPtr<CMovieFileLayer> none{NewComObject<CMovieFileLayer>()};
  StoredColourRows rows;
  EXPECT_EQ(none->GetStoredColourRows(0.0, &rows), S_FALSE);
  EXPECT_EQ(rows.top, nullptr);
}

// The frame calls refuse an empty mask, audio, and two grey channels together; audio stays refused
// even beside the image. WriteChannel is stricter and takes one channel at a time, so image with
// alpha fails there although ReplaceFrame accepts it.
TEST(MovieFileLayer, MasksOutsideTheRulesAreRefused) {
  CMovieLayerPtr layer = NewMovie(2);
  for (std::uint16_t mask : {std::uint16_t{0}, kChannelAudio, std::uint16_t(kChannelAlpha | kChannelMask),
                             std::uint16_t(kChannelImage | kChannelAudio)}) {
    EXPECT_EQ(layer->ReplaceFrame(mask, 0.0, Solid(1)), E_NOTIMPL) << mask;
    EXPECT_EQ(layer->InsertFrames(mask, 0.0, Solid(1), 1), E_NOTIMPL) << mask;
  }
  EXPECT_EQ(FileOf(layer)->WriteChannel(kChannelImage | kChannelAlpha, 0.0, kFrame, Solid(1), 0), E_NOTIMPL);
  EXPECT_EQ(FileOf(layer)->CreateChannels(kChannelAudio, 0.0, kFrame, 0, 0, 0, 0, 0, 0, 0, 0, 0), E_NOTIMPL);
  std::vector<std::uint8_t> dib;
  EXPECT_EQ(layer->GetFrameDib(kChannelAudio, 0.0, &dib), E_NOTIMPL);
  EXPECT_EQ(layer->SetFrameDuration(0.0), E_INVALIDARG);
  // Zero is refused, but even an enormous duration is accepted. It is set back to kFrame before
  // the span checks, which give their times in kFrame units.
  EXPECT_EQ(layer->SetFrameDuration(1e300), S_OK);
  EXPECT_EQ(layer->SetFrameDuration(kFrame), S_OK);
  // Spans: negative is refused, empty does nothing.
  EXPECT_EQ(FileOf(layer)->WriteChannel(kChannelImage, 0.0, -kFrame, Solid(1), 1), E_INVALIDARG);
  EXPECT_EQ(FileOf(layer)->WriteChannel(kChannelImage, 0.0, 0.0, Solid(1), 1), S_OK);
  EXPECT_EQ(layer->GetFrameCount(), 2);
}

// Each test starts with first bytes 10, 5, 10. The 5 in the middle lets a revert be told apart
// from a return to the original fill. The version is read after that write, so the tests count
// from it and not from a fixed number.
class EditSessions : public ::testing::Test {
 protected:
  void SetUp() override {
    layer = NewMovie(3);
    // A frame of its own, outside any session.
    layer->ReplaceFrame(kChannelImage, kFrame, Solid(5));
    base = layer->GetVersion();
  }
  CMovieLayerPtr layer;
  std::int32_t base = 0;
};

// Sessions nest by depth and only the outermost end commits. The inner end already reports the
// number the commit will get, base + 1, while the layer's version stays at base.
TEST_F(EditSessions, NestedSessionsCommitOnceAndRevertToTheStateBefore) {
  ASSERT_EQ(layer->BeginEdit(), S_OK);
  ASSERT_EQ(layer->BeginEdit(), S_OK);
  EXPECT_EQ(layer->GetEditDepth(), 2);
  ASSERT_EQ(layer->ReplaceFrame(kChannelImage, kFrame, Solid(7)), S_OK);
  std::int32_t inner = 0;
  ASSERT_EQ(layer->EndEdit(&inner), S_OK);
  EXPECT_EQ(inner, base + 1);
  EXPECT_EQ(layer->GetVersion(), base);
  // Inserting in front shifts the frame just written from index 1 to 2, giving 8, 10, 7, 10. The
  // revert below must therefore undo the insertion as well as the replaced frame.
  ASSERT_EQ(layer->InsertFrames(kChannelImage | kChannelAlpha, 0.0, Solid(8), 1), S_OK);
  std::int32_t version = 0;
  ASSERT_EQ(layer->EndEdit(&version), S_OK);
  EXPECT_EQ(version, base + 1);
  EXPECT_EQ(layer->GetVersion(), base + 1);
  EXPECT_EQ(Reds(layer), (std::vector<int>{8, 10, 7, 10}));
  // The session let go of one frame: 4 rows of 6 pixels, padded to 20 bytes.
  EXPECT_EQ(layer->GetVersionMemorySize(version, 0), 80);

  // A newer version than the current one: nothing to do.
  EXPECT_EQ(layer->RevertToVersion(version + 5), S_OK);
  EXPECT_EQ(Reds(layer), (std::vector<int>{8, 10, 7, 10}));
  // The argument names the session to undo, not the state to go to: reverting to this version
  // brings back what held before it, so the layer ends at base.
  EXPECT_EQ(layer->RevertToVersion(version), S_OK);
  EXPECT_EQ(Reds(layer), (std::vector<int>{10, 5, 10}));
  EXPECT_EQ(layer->GetVersion(), base);
}

// One abort closes both open levels. The selection channel first created inside the session
// disappears again, and the deleted frame returns in image and alpha.
TEST_F(EditSessions, AbortPutsEverythingBackAndClosesAllLevels) {
  ASSERT_EQ(layer->BeginEdit(), S_OK);
  ASSERT_EQ(layer->BeginEdit(), S_OK);
  ASSERT_EQ(layer->ReplaceFrame(kChannelSelection, 0.0, PatternPicture(kPictKindMatte, kWidth, kHeight, 1)), S_OK);
  ASSERT_EQ(layer->DeleteFrames(kChannelImage | kChannelAlpha, 0.0, 1), S_OK);
  ASSERT_EQ(layer->AbortEdit(), S_OK);
  EXPECT_EQ(layer->GetEditDepth(), 0);
  EXPECT_EQ(layer->GetVersion(), base);
  EXPECT_EQ(layer->GetFrameCount(), 3);
  EXPECT_EQ(layer->HasChannels(kChannelSelection), 0);
}

TEST_F(EditSessions, RevertKeepsTheFrameDurationSetOutsideTheEdits) {
  // The playback speed changes the duration outside any edit and undoes its
  // own change; reverting an edit made in between must not bring back the
  // duration that held when that edit began.
  ASSERT_EQ(layer->SetFrameDuration(0.2), S_OK);
  layer->BeginEdit();
  layer->ReplaceFrame(kChannelImage, 0.0, Solid(5));
  std::int32_t version = 0;
  layer->EndEdit(&version);
  ASSERT_EQ(layer->SetFrameDuration(0.1), S_OK);
  ASSERT_EQ(layer->RevertToVersion(version), S_OK);
  EXPECT_DOUBLE_EQ(layer->GetFrameDuration(), 0.1);
  // Only the first entry is meaningful here: the layer now runs at 0.1 s per frame while the
  // helper still steps by kFrame.
  EXPECT_NE(Reds(layer)[0], 5);
}

TEST_F(EditSessions, RevertWalksBackSeveralSessionsAndHistoryCanBeDropped) {
  std::vector<std::int32_t> versions;
  for (std::uint8_t red : {1, 2, 3}) {
    layer->BeginEdit();
    layer->ReplaceFrame(kChannelImage, 0.0, Solid(red));
    std::int32_t v = 0;
    layer->EndEdit(&v);
    versions.push_back(v);
  }
  EXPECT_EQ(layer->GetHistoryLevels(), 4);
  // Undoing the second session also undoes the third, which was built on it. The first byte goes
  // from 3 back to 1 and the version to that of the first session.
  EXPECT_EQ(layer->RevertToVersion(versions[1]), S_OK);
  EXPECT_EQ(Reds(layer)[0], 1);
  EXPECT_EQ(layer->GetVersion(), versions[0]);
  // Dropping history leaves the current frames alone and only gives up the way back, so no levels
  // and no held memory remain. The revert that follows still succeeds but changes nothing.
  ASSERT_EQ(layer->DropHistoryBefore(versions[0]), S_OK);
  EXPECT_EQ(layer->GetHistoryLevels(), 0);
  EXPECT_EQ(layer->GetVersionMemorySize(versions[0], 0), 0);
  // Too old to reach: the oldest level kept is as far as it goes.
  EXPECT_EQ(layer->RevertToVersion(0), S_OK);
  EXPECT_EQ(Reds(layer)[0], 1);
}

TEST(MovieFileRecords, TwoLayersOnOnePathShareARecordUntilTheSecondIsReleased) {
  test::TempDir dir;
  const std::string path = dir / "Shared.avi";
  CMovieLayerPtr made = NewMovie(2);
  ASSERT_EQ(FileOf(made)->SaveAs(path, 0, kAllChannels, nullptr), S_OK);
  // Let go before the baseline is counted, so that the layer used for saving cannot hold a record
  // that the count would include.
  made = nullptr;
  const int before = OpenMovieFileRecordCount();
  CMovieLayerPtr first, second, other;
  ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, first.Out()), S_OK);
  // The path is spelled differently but leads to the same file, so the second open must find the
  // existing record instead of adding one.
  ASSERT_EQ(OpenMovieFile(dir / "./sub/../Shared.avi", "AVIVideo", 0x1000, kAllChannels, second.Out()), S_OK);
  EXPECT_EQ(OpenMovieFileRecordCount(), before + 1);
  EXPECT_EQ(static_cast<CMovieFileLayer*>(first.get())->Record(), static_cast<CMovieFileLayer*>(second.get())->Record());
  // Names keep their letter case: another spelling is another file.
  EXPECT_NE(OpenMovieFile(dir / "shared.avi", "AVIVideo", 0x1000, kAllChannels, other.Out()), S_OK);
  // An edit through one layer is seen through the other.
  ASSERT_EQ(first->ReplaceFrame(kChannelImage, 0.0, Solid(99)), S_OK);
  EXPECT_EQ(PictureBytes(Frame(second, kChannelImage, 0.0))[0], 99);
  // The record lives as long as either layer: after the first is gone the second still reads its 2
  // frames, and the count drops only with the last release.
  first = nullptr;
  EXPECT_EQ(OpenMovieFileRecordCount(), before + 1);
  EXPECT_EQ(second->GetFrameCount(), 2);
  second = nullptr;
  EXPECT_EQ(OpenMovieFileRecordCount(), before);
}

TEST(MovieFileRecords, ADamagedFileGivesAPlayerErrorAndOpensNothing) {
  test::TempDir dir;
  const std::string path = dir / "bad.avi";
  // A well-formed RIFF header whose form type is WAVE instead of AVI; the size of 4 covers just
  // that type. The file can be read, so the failure comes from its content.
  const char wave[] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  // The temporary stream closes at the end of this statement, so the bytes are on disk before the
  // open below.
  std::ofstream(path, std::ios::binary).write(wave, sizeof wave);
  const int before = OpenMovieFileRecordCount();
  CMovieLayerPtr layer;
  const HRESULT status = OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, layer.Out());
  // The status carries the player facility together with the same code as the last player error,
  // whose text holds the message. A failed open must leave the layer null and the record count
  // unchanged.
  EXPECT_EQ(StatusFacility(status), kFacilityPlayer);
  EXPECT_EQ(StatusCode(status), LastPlayerError().code);
  EXPECT_NE(LastPlayerError().text.find("The movie file is damaged"), std::string::npos);
  EXPECT_FALSE(layer);
  EXPECT_EQ(OpenMovieFileRecordCount(), before);
  EXPECT_NE(OpenMovieFile(dir / "none.avi", "AVIVideo", 0x1000, kAllChannels, layer.Out()), S_OK);
}

// A movie file cut short after its 20th of 30 frames: the 20 whole frames
// open with a message that says so; the movie is not modified by that (the
// user changed nothing), and the file stays as it was until the user saves
// over it after a warning that defaults to No.
TEST(MovieFileRecords, AFileCutShortOpensItsWholeFramesWithAMessage) {
  test::TempDir dir;
  const std::string path = dir / "cut.avi";
  CMovieLayerPtr made = NewMovie(30);
  // Times are taken at the middle of a frame. A stored frame lasts slightly longer than kFrame, so
  // f * kFrame falls just before the start of frame f, while the middle stays well inside it even
  // at frame 29.
  for (int f = 0; f < 30; ++f) ASSERT_EQ(made->ReplaceFrame(kChannelImage, (f + 0.5) * kFrame, Solid(f)), S_OK);
  ASSERT_EQ(FileOf(made)->SaveAs(path, 0, kAllChannels, nullptr), S_OK);
  made = nullptr;
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  in.close();
  std::size_t frame21 = 0;
  // Each search starts one byte past the last hit, so 21 rounds stop at the 21st image chunk, the
  // one that follows the 20 frames to be kept.
  for (int n = 0; n < 21; ++n) frame21 = bytes.find("00db", frame21 + 1);
  ASSERT_NE(frame21, std::string::npos);
  // Keeps the 8-byte chunk header and 22 of the 80 bytes of that frame, so the cut falls inside
  // its data and the chunk is visibly incomplete.
  bytes.resize(frame21 + 30);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;

  // Collects the messages shown and supplies the answers set beforehand, so no real dialog
  // appears. It is declared before the scope object that points to it and so outlives it.
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  CMovieLayerPtr layer;
  ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, layer.Out()), S_OK);
  EXPECT_EQ(layer->GetFrameCount(), 20);
  for (int f = 0; f < 20; ++f) EXPECT_EQ(PictureBytes(Frame(layer, kChannelImage, (f + 0.5) * kFrame))[0], f) << f;
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "The movie file " + path + " is cut short: 20 of its 30 frames could be read.");
  EXPECT_EQ(FileOf(layer)->IsModified(), 0);
  // Reads the file afresh on each call, so the checks compare what is on disk at that moment with
  // the cut bytes.
  const auto file_bytes = [&] {
    std::ifstream again(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  };
  EXPECT_EQ(file_bytes(), bytes);

  // A copy elsewhere asks nothing. Over the file itself the warning comes
  // first; its default, No, leaves the file alone.
  ASSERT_EQ(FileOf(layer)->SaveAs(dir / "copy.avi", kSaveCopy, kAllChannels, nullptr), S_OK);
  EXPECT_EQ(ui.shown.size(), 1u);
  // The answer has to be set before the save, because the question is asked inside that call. A No
  // comes back as kSaveCancelled, not as success.
  ui.Answer(kIdNo);
  EXPECT_EQ(FileOf(layer)->SaveAs(path, 0, kAllChannels, nullptr), kSaveCancelled);
  ASSERT_EQ(ui.shown.size(), 2u);
  EXPECT_EQ(ui.shown[1].text, "The movie file " + path +
                                  " was cut short when it was opened: only 20 of its 30 frames could be read. Saving "
                                  "over it leaves only the frames that could be read; the other 10 will be gone from "
                                  "the file for good.\n\nSave over it anyway?");
  EXPECT_EQ(ui.shown[1].style, static_cast<std::uint32_t>(kMbYesNo | kMbIconExclamation | kMbDefButton2));
  EXPECT_EQ(file_bytes(), bytes);
  ui.Answer(kIdYes);
  ASSERT_EQ(FileOf(layer)->SaveAs(path, 0, kAllChannels, nullptr), S_OK);
  EXPECT_EQ(FileOf(layer)->IsModified(), 0);
  // Written whole, it is no longer cut short: a second save asks nothing.
  ASSERT_EQ(FileOf(layer)->SaveAs(path, 0, kAllChannels, nullptr), S_OK);
  EXPECT_EQ(ui.shown.size(), 3u);
  // Layers on one path share a record, so this one is released first; otherwise the reopened movie
  // could show frames held in memory instead of what was saved.
  layer = nullptr;
  CMovieLayerPtr back;
  ASSERT_EQ(OpenMovieFile(path, "AVIVideo", 0x1000, kAllChannels, back.Out()), S_OK);
  EXPECT_EQ(back->GetFrameCount(), 20);
  // Still the three earlier messages: the one at opening and the two warnings, answered No and
  // Yes. A fourth would mean that the saved file still counts as cut short.
  EXPECT_EQ(ui.shown.size(), 3u) << "the saved file is whole";
}

}  // namespace
}  // namespace mosaro

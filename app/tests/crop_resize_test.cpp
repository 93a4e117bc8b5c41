/*
 * Checks first the calculations behind crop and resize (start values, limits, moved keys, titles
 * and scale mode) and then the movies built from them. The building tests put a movie factory and
 * a scripted user interface in place before they start, since progress and cancelling go through
 * the latter. For the threaded resize, ResizedOneByOne builds the same movie frame by frame and
 * Stored turns both into comparable values. The tests that change the thread count save it first
 * and put it back at their end.
 */
#include "app/crop_resize.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "app/tests/movie_helpers.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/movie/sample_source.h"
#include "tests/support/recording_document.h"
#include "tests/support/child_process.h"
#include "tests/support/scripted_ui.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

using test::MakeMovie;
using test::PixelOf;

constexpr double kD = 1.0 / 15;

// An engine over layers that have a size, a duration and a frame count but no real movie: enough
// for calculations that read no pixels.
struct EngineOnLayers {
  EngineOnLayers(std::int32_t w, std::int32_t h, std::int32_t frames)
      : document(NewComObject<test::RecordingMovieDocument>("movie", "", false)), engine(CreateEditEngine()) {
    for (auto& layer : layers) layer.Reset(NewComObject<test::RecordingAviLayer>(w, h, frames, kD));
    engine->Attach(document, layers[0], layers[1], layers[2]);
  }
  ComPtr<test::RecordingMovieDocument> document;
  ComPtr<test::RecordingAviLayer> layers[3];
  ComPtr<CEditEngine> engine;
};

// Each key starts with a cursor of its own at 0, so keys can be added in any order of time, as the
// crop test does.
void AddKey(IKeyTrack* track, double t, IntRect r) {
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, t, r);
}

TEST(CropStartValues, TheSegmentOrTheSelection) {
  EngineOnLayers e(320, 240, 30);
  e.engine->SetSegmentEnd(9 * kD, nullptr);
  e.engine->SetSegmentStart(5 * kD, nullptr);
  // Frames 5 to 9 become first frame 6, counted from 1, and 9 - 5 + 1 = 5 frames. Without a
  // selection the rectangle is the whole frame.
  EXPECT_EQ(CropStartValues(*e.engine), (CropValues{0, 0, 320, 240, 6, 5}));

  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  AddKey(keys, 6 * kD, {10, 20, 50, 60});
  AddKey(keys, 8 * kD, {30, 40, 90, 70});
  AddKey(keys, 20 * kD, {0, 0, 300, 200});  // outside the segment: not in the rectangle
  e.engine->SetSelectionExtents(keys, nullptr);
  // The keys at frames 6 and 8 join to {10, 20, 90, 70}, which is 80 by 50. The key at frame 20
  // adds nothing to the rectangle but does extend the frames: from 6 to 20 is 15 frames, starting
  // at 7 when counted from 1.
  EXPECT_EQ(CropStartValues(*e.engine), (CropValues{10, 20, 80, 50, 7, 15}));
}

// Positions are limited first, then sizes to what is left after them: left 300 leaves 320 - 300 =
// 20 columns, and frame 28 of 30 leaves 3 frames. Sizes and counts don't fall below 1, so even a
// position on the last pixel or frame gives a crop that isn't empty.
TEST(ClampCropValues, EachFieldThenTheFrame) {
  struct Case {
    CropValues in;
    CropValues out;
  };
  const Case cases[] = {
      {{300, 0, 100, 240, 1, 30}, {300, 0, 20, 240, 1, 30}},
      {{0, 0, 320, 240, 28, 10}, {0, 0, 320, 240, 28, 3}},
      {{-5, 500, 0, 0, 0, 0}, {0, 239, 1, 1, 1, 1}},
      {{319, 239, 999, 999, 31, 99}, {319, 239, 1, 1, 30, 1}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampCropValues(c.in, 320, 240, 30), c.out) << c.in.left;
}

TEST(CroppedSelectionExtents, KeysMoveWithTheCropAndItsFrames) {
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  AddKey(keys, 2 * kD, {50, 50, 150, 150});
  AddKey(keys, 3 * kD, {0, 0, 40, 10});        // outside the rectangle
  AddKey(keys, 4 * kD, {250, 210, 400, 260});  // cut at the crop's edges
  AddKey(keys, 1 * kD, {100, 20, 200, 200});   // before the first cropped frame
  AddKey(keys, 9 * kD, {100, 20, 200, 200});   // after the last
  // The crop is 200 by 200 with its origin at (100, 20), and that origin is taken off every key's
  // edges.
  const IntRect crop{100, 20, 300, 220};
  ComPtr<IKeyTrack> none = CroppedSelectionExtents(keys, crop, 0, 30, kD);
  ASSERT_NE(none->GetValueAt(2 * kD), nullptr);
  // {50, 50, 150, 150} moves to {-50, 30, 50, 130}, and the left edge is cut at 0.
  EXPECT_EQ(none->GetValueAt(2 * kD)->GetRect(), (IntRect{0, 30, 50, 130}));
  EXPECT_EQ(none->GetValueAt(3 * kD), nullptr);
  // Of the five keys only the one at frame 3 is dropped: it ends at column 40, left of the crop,
  // so nothing of it would remain.
  EXPECT_EQ(none->GetKeyCount(), 4);

  // Five frames from frame 2 are frames 2 to 6, so the keys at 1 and 9 fall out as well. The two
  // that stay move back by two frames, to 0 and 2.
  ComPtr<IKeyTrack> shifted = CroppedSelectionExtents(keys, crop, 2, 5, kD);
  EXPECT_EQ(shifted->GetKeyTimes().size(), 2u);
  ASSERT_NE(shifted->GetValueAt(0.0), nullptr);
  EXPECT_EQ(shifted->GetValueAt(0.0)->GetRect(), (IntRect{0, 30, 50, 130}));
  ASSERT_NE(shifted->GetValueAt(2 * kD), nullptr);
  // {250, 210, 400, 260} moves to {150, 190, 300, 240} and is cut at the crop's size of 200 on
  // both axes.
  EXPECT_EQ(shifted->GetValueAt(2 * kD)->GetRect(), (IntRect{150, 190, 200, 200}));
}

TEST(ResizedSelectionExtents, EdgesScaledAndRounded) {
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  AddKey(keys, 0.5, {1, 3, 5, 7});
  ComPtr<IKeyTrack> resized = ResizedSelectionExtents(keys, 1.5, 0.5);
  ASSERT_NE(resized->GetValueAt(0.5), nullptr);
  // All four scaled edges end in a half (1.5, 1.5, 7.5 and 3.5) and go up here, where truncation
  // would give {1, 1, 7, 3}.
  EXPECT_EQ(resized->GetValueAt(0.5)->GetRect(), (IntRect{2, 2, 8, 4}));
  // The result is a new track; the source keys must keep their values because the source document
  // goes on using them.
  EXPECT_EQ(keys->GetValueAt(0.5)->GetRect(), (IntRect{1, 3, 5, 7}));
}

// Mode 1 needs both sides to be whole multiples of the source, and a factor of 1 counts, so 320 by
// 120 from 160 by 120 qualifies. One uneven side, a reduction or a source side of zero gives mode
// 2.
TEST(ResizeScaleMode, WholeEnlargementsRepeatPixels) {
  EXPECT_EQ(ResizeScaleMode(160, 120, 320, 240), 1);
  EXPECT_EQ(ResizeScaleMode(160, 120, 160, 120), 1);
  EXPECT_EQ(ResizeScaleMode(160, 120, 300, 240), 2);
  EXPECT_EQ(ResizeScaleMode(160, 120, 80, 60), 2);
  EXPECT_EQ(ResizeScaleMode(160, 120, 320, 120), 1);
  EXPECT_EQ(ResizeScaleMode(0, 120, 320, 240), 2);
}

TEST(NewMovieTitles, CroppedAndResizedCountApart) {
  // The counters live for the run: other tests of this program may have
  // used them (the journey pins the first titles of a fresh run).
  const std::string first = NextCroppedTitle();
  ASSERT_EQ(first.rfind("Cropped", 0), 0u);
  // Both prefixes are seven characters long, so the number starts at position 7.
  const int n = std::stoi(first.substr(7));
  const std::string resized = NextResizedTitle();
  ASSERT_EQ(resized.rfind("Resized", 0), 0u);
  const int m = std::stoi(resized.substr(7));
  // A title of the other kind was taken in between, so a shared counter would be off by one here.
  EXPECT_EQ(NextCroppedTitle(), "Cropped" + std::to_string(n + 1));
  EXPECT_EQ(NextResizedTitle(), "Resized" + std::to_string(m + 1));
}

TEST(CropMovie, TheRectangleAndFramesWithTheirChannels) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  ComPtr<IMovieLayer> source = MakeMovie(8, 6, kD, 10);
  ComPtr<IPict> selection = test::FramePicture(7, 8, 6);
  // Only frame 5 gets a selection, so the crop, which starts at frame 3, has to show it at its own
  // frame 2.
  ASSERT_EQ(source->ReplaceFrame(kChannelSelection, 5 * kD, selection), S_OK);
  // Columns 2 to 5 and rows 1 to 4 of frames 3 to 6: right and bottom are exclusive, and the last
  // argument is a count.
  ComPtr<IMovieLayer> cropped = CropMovie(source, {2, 1, 6, 5}, 3, 4);
  EXPECT_EQ(cropped->GetWidth(), 4);
  EXPECT_EQ(cropped->GetHeight(), 4);
  EXPECT_EQ(cropped->GetFrameCount(), 4);
  EXPECT_NEAR(cropped->GetFrameDuration(), kD, 1e-6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(PixelOf(cropped, kChannelImage, i * kD, 0, 0), test::FramePixel(3 + i, 2, 1)) << i;
    // The far corner (3, 3) comes from source pixel (5, 4), so both the origin and the size of the
    // cut are checked.
    EXPECT_EQ(PixelOf(cropped, kChannelImage, i * kD, 3, 3), test::FramePixel(3 + i, 5, 4)) << i;
  }
  EXPECT_EQ(cropped->HasChannels(kChannelSelection), 1);
  EXPECT_EQ(PixelOf(cropped, kChannelSelection, 2 * kD, 0, 0), PixelOf(source, kChannelSelection, 5 * kD, 2, 1));
  EXPECT_EQ(ui.progress_updates.back(), std::make_pair(4, 4));
}

TEST(CropMovie, CancelAbandonsTheNewMovie) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ui.cancel_progress_at = 2;
  ScopedUi scoped(&ui);
  ComPtr<IMovieLayer> source = MakeMovie(8, 6, kD, 10);
  // Cancelling leaves through an exception, so the caller never gets a partly built movie.
  EXPECT_THROW(CropMovie(source, {0, 0, 8, 6}, 0, 10), CUserException);
  EXPECT_EQ(source->GetFrameCount(), 10);
}

TEST(ResizeMovie, EveryFrameScaled) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  ComPtr<IMovieLayer> source = MakeMovie(4, 3, kD, 5);
  ComPtr<IMovieLayer> doubled = ResizeMovie(source, 8, 6);
  EXPECT_EQ(doubled->GetFrameCount(), 5);
  EXPECT_EQ(doubled->GetWidth(), 8);
  for (int i = 0; i < 5; ++i) {
    // At double size each source pixel fills a 2 by 2 block: (7, 5) comes from (3, 2), and (2, 3)
    // from (1, 1).
    EXPECT_EQ(PixelOf(doubled, kChannelImage, i * kD, 7, 5), test::FramePixel(i, 3, 2)) << i;
    EXPECT_EQ(PixelOf(doubled, kChannelImage, i * kD, 2, 3), test::FramePixel(i, 1, 1)) << i;
  }
  ComPtr<IMovieLayer> halved = ResizeMovie(source, 2, 2);
  EXPECT_EQ(halved->GetFrameCount(), 5);
  EXPECT_EQ(halved->GetHeight(), 2);
  EXPECT_EQ(PixelOf(halved, kChannelImage, 4 * kD, 0, 0)[0], 80);
}

// The movie every frame of which is read, scaled and written one after
// another on one thread, each channel set as the resize writes it.
ComPtr<IMovieLayer> ResizedOneByOne(IMovieLayer* source, std::int32_t width, std::int32_t height,
                                    const std::vector<std::uint16_t>& sets) {
  const double d = source->GetFrameDuration();
  const std::int32_t sw = source->GetWidth(), sh = source->GetHeight();
  ComPtr<IMovieLayer> movie;
  EXPECT_EQ(CreateModelMovie(width, height, d, 0, 0, 0, 255, 1, movie.Out()), S_OK);
  // One picture is the target of every frame and channel set, rendered anew before each write.
  ComPtr<IPict> target;
  CreatePicture(kPictKindColor, width, height, target.Out());
  for (std::int32_t i = 0; i < source->GetFrameCount(); ++i) {
    for (std::uint16_t channels : sets) {
      ComPtr<IPict> frame;
      EXPECT_EQ(source->GetFramePicture(channels, i * d, nullptr, frame.Out(), nullptr), S_OK);
      std::unique_ptr<VXFILTER> reader;
      frame->CreateReadFilter(0, 0, sw, sh, 0, &reader);
      // Only the set of image and alpha together is rendered as colour; selection and mask take
      // the grey path.
      const bool grey = channels != (kChannelImage | kChannelAlpha);
      target->RenderFilter(NEWVXFSCALE(std::move(reader), static_cast<double>(width) / sw,
                                       static_cast<double>(height) / sh, ResizeScaleMode(sw, sh, width, height)),
                           0, 0, grey ? 1 : 0);
      // From the second frame on the colour set inserts the frame, and the grey channels then
      // replace their part of it. The colour set therefore has to come first in sets. Frame 0 is
      // replaced, not inserted.
      if (!grey && i > 0) {
        EXPECT_EQ(movie->InsertFrames(channels, i * d, target, 1), S_OK);
      } else {
        EXPECT_EQ(movie->ReplaceFrame(channels, i * d, target), S_OK);
      }
    }
  }
  return movie;
}

// What a movie stores: per channel its stream's information and every
// frame's format and bits.
struct StoredMovie {
  std::vector<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::string>> streams;
  std::vector<std::vector<std::uint8_t>> frames;
  bool operator==(const StoredMovie&) const = default;
};

StoredMovie Stored(IMovieLayer* movie) {
  StoredMovie stored;
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie);
  // The fixed order of channels makes two results comparable element by element.
  for (std::uint16_t bit : {kChannelImage, kChannelAlpha, kChannelSelection, kChannelMask}) {
    IAVIStream* stream = nullptr;
    // A channel without a stream is skipped, so the number of streams also tells which movies have
    // all four.
    if (file->GetChannelStream(bit, &stream) != S_OK || !stream) continue;
    AviStreamInfo info;
    stream->Info(&info);
    stored.streams.emplace_back(bit, info.rate, info.scale, info.length, info.name);
    for (std::int32_t i = 0; i < movie->GetFrameCount(); ++i) {
      stored.frames.emplace_back();
      EXPECT_EQ(movie->GetFrameDib(bit, i * movie->GetFrameDuration(), &stored.frames.back()), S_OK);
    }
  }
  return stored;
}

// Frames with uneven alpha, a selection and a mask: read and scaled several
// at once on one, two or four threads (three batches, two uneven ones, one),
// the new movie stores exactly what scaling and writing the frames one by
// one stores, for both scale modes.
TEST(ResizeMovie, FramesInFlightStoreWhatOneByOneStores) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  // The thread count outlives this test, so it is kept here and set again at the end.
  const int threads = VxThreadCount();
  constexpr std::int32_t kW = 30, kH = 20, kFrames = 38;
  // Colour frames whose alpha (which the grey channels take) differs in
  // every pixel and frame.
  const auto see_through = [](int i) {
    ComPtr<IPict> picture = test::FramePicture(i, kW, kH);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    for (std::int32_t y = 0; y < kH; ++y) {
      for (std::int32_t x = 0; x < kW; ++x) {
        // The value steps by 7 along a row, 13 down a column and 31 per frame, modulo 256, so a
        // pixel, row or frame put in the wrong place shows up in the comparison.
        const std::uint8_t a = static_cast<std::uint8_t>((x * 7 + y * 13 + i * 31) % 256);
        const std::uint8_t pixel[4] = {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3),
                                       static_cast<std::uint8_t>(a / 4), a};
        access->WritePixel(pixel, x, y);
      }
    }
    return picture;
  };
  ComPtr<IMovieLayer> source = MakeMovie(kW, kH, kD, kFrames);
  for (int i = 0; i < kFrames; ++i) {
    ASSERT_EQ(source->ReplaceFrame(kChannelImage | kChannelAlpha, i * kD, see_through(i)), S_OK);
    // The offsets of 100 and 200 shift the pattern by 28 and 56 (3100 % 256 and 6200 % 256), so a
    // mix-up of channels can't pass for the right result.
    ASSERT_EQ(source->ReplaceFrame(kChannelSelection, i * kD, see_through(i + 100)), S_OK);
    ASSERT_EQ(source->ReplaceFrame(kChannelMask, i * kD, see_through(i + 200)), S_OK);
  }
  const std::vector<std::uint16_t> sets{kChannelImage | kChannelAlpha, kChannelSelection, kChannelMask};
  // 13 by 7 is a reduction and takes scale mode 2; 60 by 40 doubles both sides and takes mode 1.
  for (auto [width, height] : {std::pair{13, 7}, std::pair{60, 40}}) {
    // Built once for each size, so every thread count is held to the same expected movie.
    const StoredMovie expect = Stored(ResizedOneByOne(source, width, height, sets));
    ASSERT_EQ(expect.streams.size(), 4u);
    for (int pool : {1, 2, 4}) {
      VxSetThreadCount(pool);
      // The same ui serves all the runs; without this the last update of an earlier run could pass
      // for this one's.
      ui.progress_updates.clear();
      ComPtr<IMovieLayer> resized = ResizeMovie(source, width, height);
      EXPECT_EQ(resized->GetFrameCount(), kFrames);
      // Compared as a plain truth value, so a failure prints the size and thread count, not the
      // bytes of every frame.
      EXPECT_TRUE(Stored(resized) == expect) << width << " x " << height << " on " << pool << " threads";
      ASSERT_FALSE(ui.progress_updates.empty());
      EXPECT_EQ(ui.progress_updates.back(), std::make_pair(kFrames, kFrames));
    }
  }
  VxSetThreadCount(threads);
}

// Cancel while frames are in flight, and a file that another program cut
// short under the movie read from it (opened without a read lease, as on a
// file system that grants none: with one, the file is copied before the cut
// and the resize goes on): nothing comes of the resize, and the source is as
// it was.
TEST(ResizeMovie, CancelAndAFailedReadAbandonTheNewMovie) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  const int threads = VxThreadCount();
  VxSetThreadCount(4);
  ui.cancel_progress_at = 3;
  ComPtr<IMovieLayer> source = MakeMovie(16, 12, kD, 40);
  EXPECT_THROW(ResizeMovie(source, 8, 6), CUserException);
  EXPECT_EQ(source->GetFrameCount(), 40);

  // With cancelling switched off, the resize below can end early only because of the file.
  ui.cancel_progress_at = -1;
  test::TempDir dir;
  const std::string path = dir / "cut.avi";
  // The movie is saved and opened again so that its frames come from a file that can be cut.
  ASSERT_EQ(QueryAs<IMovieFile>(source.get())->SaveAs(path, kSaveCopy, kAllChannels, nullptr), S_OK);
  ComPtr<IMovieLayer> opened;
  // The setting isn't tied to one movie, so it is off only for this open and back on straight
  // after.
  movie::SetReadLeases(false);
  ASSERT_EQ(OpenModelMovie(path, "", 0, kAllChannels, opened.Out()), S_OK);
  movie::SetReadLeases(true);
  ASSERT_EQ(opened->GetFrameCount(), 40);
  const pid_t child = test::ForkChild([&] { ::truncate(path.c_str(), 4000); });
  // Waiting for the child makes sure that the file is short before the resize starts to read.
  ASSERT_TRUE(test::WaitForChild(child));
  // The kind of exception is left open; what counts is that the failed read reaches the caller and
  // no movie is returned.
  EXPECT_ANY_THROW(ResizeMovie(opened, 8, 6));
  EXPECT_EQ(opened->GetFrameCount(), 40);
  VxSetThreadCount(threads);
}

}  // namespace
}  // namespace mosaro

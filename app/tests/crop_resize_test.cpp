#include "app/crop_resize.h"

#include <gtest/gtest.h>

#include "app/tests/movie_helpers.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "model/edit_engine.h"
#include "model/key_track.h"
#include "tests/support/recording_document.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

using test::MakeMovie;
using test::PixelOf;

constexpr double kD = 1.0 / 15;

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

void AddKey(IKeyTrack* track, double t, IntRect r) {
  IKeyTrack::Cursor cursor = 0;
  track->SetRectAt(cursor, t, r);
}

TEST(CropStartValues, TheSegmentOrTheSelection) {
  EngineOnLayers e(320, 240, 30);
  e.engine->SetSegmentEnd(9 * kD, nullptr);
  e.engine->SetSegmentStart(5 * kD, nullptr);
  EXPECT_EQ(CropStartValues(*e.engine), (CropValues{0, 0, 320, 240, 6, 5}));

  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  AddKey(keys, 6 * kD, {10, 20, 50, 60});
  AddKey(keys, 8 * kD, {30, 40, 90, 70});
  AddKey(keys, 20 * kD, {0, 0, 300, 200});  // outside the segment: not in the rectangle
  e.engine->SetSelectionExtents(keys, nullptr);
  EXPECT_EQ(CropStartValues(*e.engine), (CropValues{10, 20, 80, 50, 7, 15}));
}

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
  const IntRect crop{100, 20, 300, 220};
  ComPtr<IKeyTrack> none = CroppedSelectionExtents(keys, crop, 0, 30, kD);
  ASSERT_NE(none->GetValueAt(2 * kD), nullptr);
  EXPECT_EQ(none->GetValueAt(2 * kD)->GetRect(), (IntRect{0, 30, 50, 130}));
  EXPECT_EQ(none->GetValueAt(3 * kD), nullptr);
  EXPECT_EQ(none->GetKeyCount(), 4);

  ComPtr<IKeyTrack> shifted = CroppedSelectionExtents(keys, crop, 2, 5, kD);
  EXPECT_EQ(shifted->GetKeyTimes().size(), 2u);
  ASSERT_NE(shifted->GetValueAt(0.0), nullptr);
  EXPECT_EQ(shifted->GetValueAt(0.0)->GetRect(), (IntRect{0, 30, 50, 130}));
  ASSERT_NE(shifted->GetValueAt(2 * kD), nullptr);
  EXPECT_EQ(shifted->GetValueAt(2 * kD)->GetRect(), (IntRect{150, 190, 200, 200}));
}

TEST(ResizedSelectionExtents, EdgesScaledAndRounded) {
  ComPtr<IKeyTrack> keys(CreateKeyTrack());
  AddKey(keys, 0.5, {1, 3, 5, 7});
  ComPtr<IKeyTrack> resized = ResizedSelectionExtents(keys, 1.5, 0.5);
  ASSERT_NE(resized->GetValueAt(0.5), nullptr);
  EXPECT_EQ(resized->GetValueAt(0.5)->GetRect(), (IntRect{2, 2, 8, 4}));
  EXPECT_EQ(keys->GetValueAt(0.5)->GetRect(), (IntRect{1, 3, 5, 7}));
}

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
  const int n = std::stoi(first.substr(7));
  const std::string resized = NextResizedTitle();
  ASSERT_EQ(resized.rfind("Resized", 0), 0u);
  const int m = std::stoi(resized.substr(7));
  EXPECT_EQ(NextCroppedTitle(), "Cropped" + std::to_string(n + 1));
  EXPECT_EQ(NextResizedTitle(), "Resized" + std::to_string(m + 1));
}

TEST(CropMovie, TheRectangleAndFramesWithTheirChannels) {
  test::ScopedMovieFactory factory;
  test::ScriptedUi ui;
  ScopedUi scoped(&ui);
  ComPtr<IMovieLayer> source = MakeMovie(8, 6, kD, 10);
  ComPtr<IPict> selection = test::FramePicture(7, 8, 6);
  ASSERT_EQ(source->ReplaceFrame(kChannelSelection, 5 * kD, selection), S_OK);
  ComPtr<IMovieLayer> cropped = CropMovie(source, {2, 1, 6, 5}, 3, 4);
  EXPECT_EQ(cropped->GetWidth(), 4);
  EXPECT_EQ(cropped->GetHeight(), 4);
  EXPECT_EQ(cropped->GetFrameCount(), 4);
  EXPECT_NEAR(cropped->GetFrameDuration(), kD, 1e-6);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(PixelOf(cropped, kChannelImage, i * kD, 0, 0), test::FramePixel(3 + i, 2, 1)) << i;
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
    EXPECT_EQ(PixelOf(doubled, kChannelImage, i * kD, 7, 5), test::FramePixel(i, 3, 2)) << i;
    EXPECT_EQ(PixelOf(doubled, kChannelImage, i * kD, 2, 3), test::FramePixel(i, 1, 1)) << i;
  }
  ComPtr<IMovieLayer> halved = ResizeMovie(source, 2, 2);
  EXPECT_EQ(halved->GetFrameCount(), 5);
  EXPECT_EQ(halved->GetHeight(), 2);
  EXPECT_EQ(PixelOf(halved, kChannelImage, 4 * kD, 0, 0)[0], 80);
}

}  // namespace
}  // namespace mosaro

/*
 * Pins the exact bytes a round tip is rasterized to, the way a dab is merged into a mask, and what
 * the stamp cache reuses between requests. The expected numbers follow an envelope through profile
 * rows, sub-pixel tables and reduced levels to a picture. Disc draws one tip into a new mask and
 * reads it back, and a cached picture is later compared with that result. A cache gets its profile
 * and diameter from Init before a tip or picture is requested.
 */
#include "strokes/stamp_cache.h"

#include <gtest/gtest.h>

#include <vector>

#include "strokes/tests/stroke_fixtures.h"

namespace mosaro {
namespace {

using test::Rows;

Rows Disc(std::int32_t d, const CEnvelopePointList* profile) {
  ComPtr<IPict> picture = test::NewMask(d, d);
  // The mask is read back while this write plane is still in scope, so the result depends on
  // writes reaching the picture at once.
  MaskPlane plane = OpenMaskPlane(*picture, kPictAccessWrite);
  RasterizeRoundTipToPicture(plane, 0, 0, d, profile);
  return test::ReadMask(*picture);
}

TEST(RoundTipTest, Rasters) {
  const CEnvelopePointList half{{0.0f, 0.5f}, {1.0f, 0.5f}};
  // Half of 255 is 127.5, which rounds up to 128.
  EXPECT_EQ(Disc(1, &half), (Rows{{128}}));
  EXPECT_EQ(Disc(1, &test::LinearProfile()), (Rows{{255}}));
  // At diameter 3 a corner pixel's centre lies 1.41 from the middle, inside the radius of 1.5. At
  // diameter 4 it lies 2.12 away, beyond the radius of 2, and stays 0.
  EXPECT_EQ(Disc(3, &test::FlatProfile()), (Rows{{255, 255, 255}, {255, 255, 255}, {255, 255, 255}}));
  EXPECT_EQ(Disc(4, &test::FlatProfile()),
            (Rows{{0, 255, 255, 0}, {255, 255, 255, 255}, {255, 255, 255, 255}, {0, 255, 255, 0}}));
  const Rows five = Disc(5, &test::LinearProfile());
  // The value falls with distance over radius: 2 of 2.5 leaves 0.2, hence 51, and 1 of 2.5 leaves
  // 0.6, hence 153.
  EXPECT_EQ(five[2], (std::vector<std::uint8_t>{51, 153, 255, 153, 51}));
  EXPECT_EQ(five[1], (std::vector<std::uint8_t>{27, 111, 153, 111, 27}));
  EXPECT_EQ(five[3], five[1]);
  EXPECT_EQ(five[0][0], 0);
  EXPECT_EQ(five[4][4], 0);
  EXPECT_EQ(Disc(4, &test::LinearProfile()),
            (Rows{{0, 85, 85, 0}, {85, 197, 197, 85}, {85, 197, 197, 85}, {0, 85, 85, 0}}));
  // A profile beyond the unit square is held to 0..255, never wrapped.
  const CEnvelopePointList loud{{0.0f, 3.0f}, {1.0f, 3.0f}};
  EXPECT_EQ(Disc(1, &loud), (Rows{{255}}));
}

TEST(RoundTipTest, CrossSectionsAndLevels) {
  std::uint8_t row[4];
  BuildProfileRow(&test::LinearProfile(), row, 4);
  EXPECT_EQ(std::vector<std::uint8_t>(row, row + 4), (std::vector<std::uint8_t>{96, 223, 223, 96}));
  SubpixelProfileTable table(&test::LinearProfile(), 1, 4);
  ASSERT_EQ(table.Phases(), 2);
  EXPECT_EQ(std::vector<std::uint8_t>(table.Row(0), table.Row(0) + 5),
            (std::vector<std::uint8_t>{96, 223, 223, 96, 0}));
  // Phase 1 is the same section moved by half a pixel, so each entry is the mean of two
  // neighbours: 0 and 96 give 48, 96 and 223 give 160. The shift spills into one more pixel, which
  // is why a row holds width plus one entries.
  EXPECT_EQ(std::vector<std::uint8_t>(table.Row(1), table.Row(1) + 5),
            (std::vector<std::uint8_t>{48, 160, 223, 160, 48}));
  EXPECT_EQ(table.RowAt(1.0), table.Row(1)) << "a fraction of exactly 1 finds the last row";
  // The fraction times the phase count is truncated: 0.49 * 2 = 0.98 selects row 0.
  EXPECT_EQ(table.RowAt(0.49), table.Row(0));

  // Levels: (v + 4) >> 3.
  std::uint8_t levels[3];
  LevelBufferRowSink sink(levels, 3);
  // 255 becomes 259 >> 3 = 32, the top level; 4 is the smallest value that still reaches level 1.
  const std::uint8_t values[3] = {255, 4, 3};
  sink.WriteRow(0, 0, 3, values);
  EXPECT_EQ(std::vector<std::uint8_t>(levels, levels + 3), (std::vector<std::uint8_t>{32, 1, 0}));
  std::vector<std::uint8_t> buffer(9);
  RasterizeRoundTipToBuffer(&test::FlatProfile(), 3, buffer.data());
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(9, 32));
}

TEST(StampClippedTest, StampingTwiceEqualsOnceAndEdgesClip) {
  const Rows dab = {{10, 20, 30}, {40, 250, 60}, {70, 80, 90}};
  ComPtr<IPict> source = test::MaskOf(dab);
  struct Case {
    std::int32_t dx, dy;
  };
  // Over each of the four edges and each corner of a 4 x 4 target.
  const Case cases[] = {{-1, 1}, {2, 1}, {1, -2}, {1, 3}, {-2, -2}, {3, 3}, {-3, 0}, {4, 0}};
  // The last two offsets lie wholly outside the target, which must then stay unchanged.
  for (const Case& k : cases) {
    // At offset (-1, 1) the dab brings 30 to the pixel holding 100, which tells a maximum from an
    // overwrite.
    Rows base = {{5, 5, 5, 5}, {5, 100, 5, 5}, {5, 5, 5, 5}, {5, 5, 5, 5}};
    ComPtr<IPict> target = test::MaskOf(base);
    MaskPlane from = OpenMaskPlane(*source, kPictAccessRead);
    MaskPlane to = OpenMaskPlane(*target, kPictAccessWrite);
    StampClipped(from, 0, 0, 3, 3, to, k.dx, k.dy);
    const Rows once = test::ReadMask(*target);
    StampClipped(from, 0, 0, 3, 3, to, k.dx, k.dy);
    EXPECT_EQ(test::ReadMask(*target), once) << k.dx << "," << k.dy;
    Rows expected = base;
    for (std::int32_t y = 0; y < 3; ++y)
      for (std::int32_t x = 0; x < 3; ++x) {
        const std::int32_t tx = k.dx + x, ty = k.dy + y;
        if (tx < 0 || ty < 0 || tx >= 4 || ty >= 4) continue;
        expected[ty][tx] = std::max(expected[ty][tx], dab[y][x]);
      }
    EXPECT_EQ(once, expected) << k.dx << "," << k.dy;
  }
}

TEST(StampCacheTest, SlotsAnswerOnlyWhatTheyWereMadeFor) {
  StampCache cache;
  cache.Init(&test::LinearProfile(), 9);
  EXPECT_EQ(cache.GetTip(1, 5, 1.0f).Width(), 5);
  const SubpixelProfileTable* five = &cache.GetTip(1, 5, 1.0f);
  EXPECT_EQ(&cache.GetTip(1, 5, 1.0f), five) << "the same request is answered from the slot";
  // 37 and 5 share slot 5: the slot is taken by the other width.
  EXPECT_EQ(cache.GetTip(1, 37, 1.0f).Width(), 37);
  EXPECT_EQ(cache.GetTip(1, 5, 1.0f).Width(), 5);
  // The level is part of the key: a changed level is used at once.
  EXPECT_EQ(cache.GetTip(1, 5, 1.0f).Phases(), 2);
  // The phase count is two to the power of the level, so level 3 gives 8.
  EXPECT_EQ(cache.GetTip(3, 5, 1.0f).Phases(), 8);
}

TEST(StampCacheTest, OneStampPictureOfTheLastDiameter) {
  StampCache cache;
  // The cache keeps the profile's address, as the GetProfile check below shows, so the profile has
  // to outlive its use there.
  cache.Init(&test::FlatProfile(), 10);
  IPict* full = cache.GetStampPicture(1.0);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(full->GetWidth(), 10);
  EXPECT_EQ(cache.GetStampPicture(1.0), full);
  IPict* small = cache.GetStampPicture(0.26);
  // The scale applies to the diameter given to Init: 0.26 * 10 = 2.6 rounds to 3.
  EXPECT_EQ(small->GetWidth(), 3);
  EXPECT_EQ(test::ReadMask(*small), Disc(3, &test::FlatProfile()));
  EXPECT_EQ(cache.GetStampPicture(0.01)->GetWidth(), 1) << "at least one pixel";
  cache.Init(nullptr, 4);
  EXPECT_EQ(cache.GetProfile(), &test::FlatProfile()) << "Init without a profile keeps the one it has";
  EXPECT_EQ(cache.GetStampPicture(1.0)->GetWidth(), 4);
}

}  // namespace
}  // namespace mosaro

// The airbrush's dabs: saturating sums, partial levels, clipping at every
// edge, rescaled tips and the round tip as levels.

#include <optional>
#include <vector>

#include "strokes/airbrush_dabs.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro::test {
namespace {

// A target of one grey level and a square mask of one level.
struct DabBench {
  DabBench(std::int32_t w, std::int32_t h, std::uint8_t start = 0) : picture(NewMask(w, h)) {
    plane = OpenMaskPlane(*picture, kPictAccessWrite);
    plane.access->FillRect(0, 0, w, h, start, start, start, start);
  }
  // Gives up the write access before ReadMask opens the picture, and the rows before the plane
  // they were built from. The plane is then reopened for writing, so a test can go on stamping
  // after a read; the next Target call builds new rows over it.
  Rows Read() {
    rows.reset();
    plane = {};
    Rows read = ReadMask(*picture);
    plane = OpenMaskPlane(*picture, kPictAccessWrite);
    return read;
  }
  // The picture as a run of dabs writes it.
  CoverageRows& Target() {
    // Built on first use and kept until Read, so a run of dabs shares one set of rows.
    if (!rows) rows.emplace(plane);
    return *rows;
  }
  ComPtr<IPict> picture;
  MaskPlane plane;
  std::optional<CoverageRows> rows;
};

std::vector<std::uint8_t> Square(std::int32_t size, std::uint8_t level) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(size * size), level);
}

// A partial level scales the mask by k = trunc(255 x level) + 1 and a shift of 8. At 0.5 k is 128,
// so 32 gives 16 and 1 gives 0; at 0.003 k is 1 and 32 gives 0. A level of 7.0 counts as 1.0, and
// a negative one adds nothing.
TEST(AirbrushDabs, AFullDabAddsItsLevelWithSaturation) {
  struct Case {
    std::uint8_t start, mask;
    double level;
    std::uint8_t expected;
  } cases[] = {{100, 32, 1.0, 132}, {240, 32, 1.0, 255}, {0, 32, 0.5, 16}, {0, 1, 0.5, 0},
               {10, 32, 7.0, 42},   {10, 32, 0.003, 10}, {10, 32, -1.0, 10}};
  for (const Case& c : cases) {
    DabBench bench(1, 1, c.start);
    const std::vector<std::uint8_t> mask = Square(1, c.mask);
    DabCache cache;
    StampAirbrushDab(bench.Target(), {0, 0}, 1, mask.data(), cache, c.level, 1.0);
    EXPECT_EQ(bench.Read()[0][0], c.expected) << int(c.start) << " + " << int(c.mask) << " at " << c.level;
  }
}

TEST(AirbrushDabs, EightFullDabsOfThirtyTwoSaturateAPixel) {
  DabBench bench(3, 3);
  const std::vector<std::uint8_t> mask = Square(3, 32);
  DabCache cache;
  // Eight times 32 is 256, one more than a byte holds, so a sum that wrapped would read 0 here.
  for (int i = 0; i < 8; ++i) StampAirbrushDab(bench.Target(), {1, 1}, 3, mask.data(), cache, 1.0, 1.0);
  EXPECT_EQ(bench.Read()[1][1], 255);
}

TEST(AirbrushDabs, WideRunsAddTheSameBytesAsThePixelRule) {
  // Runs longer than a vector of bytes (with tails of 5 and of 8 + 5), at
  // full and partial level.
  for (const std::int32_t size : {37, 45}) {
    std::vector<std::uint8_t> mask(static_cast<std::size_t>(size * size));
    // Steps of 7 modulo 33 run through the levels 0..32 out of order, so bytes added at the wrong
    // offset show up as a mismatch.
    for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = static_cast<std::uint8_t>(i * 7 % 33);
    for (double level : {1.0, 0.73}) {
      // From 200 the largest sum is 232, so this test checks the scaling and the positions of the
      // bytes; saturation is left to the tests above.
      DabBench bench(size, size, 200);
      DabCache cache;
      StampAirbrushDab(bench.Target(), {size / 2, size / 2}, size, mask.data(), cache, level, 1.0);
      const Rows rows = bench.Read();
      // The pixel rule worked out independently of the stamping code: at 0.73 k is 186 + 1 = 187,
      // and a mask byte of 32 adds (32 x 187) >> 8 = 23. Full level adds the mask byte unscaled.
      const std::int32_t k = static_cast<std::int32_t>(255.0 * level) + 1;
      for (std::int32_t y = 0; y < size; ++y)
        for (std::int32_t x = 0; x < size; ++x) {
          const std::int32_t m = mask[static_cast<std::size_t>(y * size + x)];
          const std::int32_t add = level == 1.0 ? m : (m * k) >> 8;
          ASSERT_EQ(rows[y][x], std::min(255, 200 + add)) << x << "," << y << " at " << level << " size " << size;
        }
    }
  }
}

TEST(AirbrushDabs, DabsAtAndBeyondTheEdgesPaintOnlyTheirVisiblePart) {
  // A 4 x 4 dab of distinct bytes: half = 2, so a dab at (x, y) covers
  // x - 2 .. x + 1.
  std::vector<std::uint8_t> mask(16);
  for (std::size_t i = 0; i < 16; ++i) mask[i] = static_cast<std::uint8_t>(i + 1);
  {
    DabBench bench(8, 8);
    AccumulateDabCoverage(bench.Target(), 0, 0, 1.0, 4, mask.data());
    const Rows rows = bench.Read();
    // The mask starts at (half, half).
    EXPECT_EQ(rows[0][0], mask[2 * 4 + 2]);
    EXPECT_EQ(rows[1][1], mask[3 * 4 + 3]);
    // The dab reaches x = 1 at most, so column 2 must stay untouched.
    EXPECT_EQ(rows[0][2], 0);
    EXPECT_EQ(CountNonZero(rows), 4);
  }
  {
    // An 8 x 8 dab at (-3, 5) covers x -7 .. 0 and y 1 .. 8: its last
    // column, clipped at the bottom.
    std::vector<std::uint8_t> wide(64);
    for (std::size_t i = 0; i < 64; ++i) wide[i] = static_cast<std::uint8_t>(i + 1);
    DabBench bench(8, 8);
    AccumulateDabCoverage(bench.Target(), -3, 5, 1.0, 8, wide.data());
    const Rows rows = bench.Read();
    EXPECT_EQ(CountNonZero(rows), 7);
    for (std::int32_t j = 0; j < 7; ++j) EXPECT_EQ(rows[1 + j][0], wide[j * 8 + 7]) << j;
  }
  {
    // Two of the three dabs miss the picture altogether: at x = -3 the columns are -5..-2, and at
    // 10 they are 8..11. The dab at (8, 8) covers 6..9 and keeps its first two rows and columns,
    // so the visible part starts at the mask's first byte.
    DabBench bench(8, 8);
    AccumulateDabCoverage(bench.Target(), -3, 5, 1.0, 4, mask.data());
    AccumulateDabCoverage(bench.Target(), 10, 10, 1.0, 4, mask.data());
    AccumulateDabCoverage(bench.Target(), 8, 8, 1.0, 4, mask.data());
    const Rows rows = bench.Read();
    EXPECT_EQ(CountNonZero(rows), 4) << "only 6..7 x 6..7 of the dab at (8, 8)";
    EXPECT_EQ(rows[6][6], mask[0]);
    EXPECT_EQ(rows[7][7], mask[1 * 4 + 1]);
  }
}

TEST(AirbrushDabs, ASizeOneDabCoversItsCentreAndAScaleRoundingToZeroNothing) {
  DabBench bench(5, 5);
  const std::vector<std::uint8_t> one = Square(1, 32);
  DabCache cache;
  StampAirbrushDab(bench.Target(), {2, 3}, 1, one.data(), cache, 1.0, 1.0);
  Rows rows = bench.Read();
  EXPECT_EQ(rows[3][2], 32);
  EXPECT_EQ(CountNonZero(rows), 1);

  const std::vector<std::uint8_t> four = Square(4, 32);
  StampAirbrushDab(bench.Target(), {2, 2}, 4, four.data(), cache, 1.0, 0.1);  // 0.4 rounds to 0
  StampAirbrushDab(bench.Target(), {2, 2}, 4, four.data(), cache, 1.0, 3.0);  // never larger than the tip
  rows = bench.Read();
  // The dab held to the tip's size covers 0..3 both ways, and the earlier pixel at (2, 3) lies
  // inside it, which leaves 16. A dab of 12 would have filled all 25 pixels of the picture.
  EXPECT_EQ(CountNonZero(rows), 16);
}

TEST(AirbrushDabs, DabsOfOneSizeRescaleTheTipOnce) {
  std::vector<std::uint8_t> mask(100);
  for (std::size_t i = 0; i < 100; ++i) mask[i] = static_cast<std::uint8_t>(i % 33);
  DabBench bench(20, 20);
  DabCache cache;
  // The cache is keyed by the rounded size, not by the position: two dabs of size 5 share one
  // rescaled mask, and the change to size 3 makes a second.
  StampAirbrushDab(bench.Target(), {5, 5}, 10, mask.data(), cache, 1.0, 0.5);
  StampAirbrushDab(bench.Target(), {12, 12}, 10, mask.data(), cache, 1.0, 0.5);
  EXPECT_EQ(cache.rescales, 1);
  EXPECT_EQ(cache.size, 5);
  StampAirbrushDab(bench.Target(), {12, 12}, 10, mask.data(), cache, 1.0, 0.3);
  EXPECT_EQ(cache.rescales, 2);

  // Nearest neighbour at the centres: 10 -> 5 reads 1, 3, 5, 7, 9.
  std::vector<std::uint8_t> small(25);
  RescaleDabMask(mask.data(), 10, small.data(), 5);
  for (std::int32_t r = 0; r < 5; ++r)
    for (std::int32_t c = 0; c < 5; ++c) EXPECT_EQ(small[r * 5 + c], mask[(2 * r + 1) * 10 + 2 * c + 1]);
}

TEST(AirbrushTip, TheRoundTipIsItsRasterAsLevelsAndTheStepATenthOfItsSize) {
  const DabTip tip = CopyAirbrushTipBits({kBrushTipCircle, 9, 0, &LinearProfile()});
  ASSERT_EQ(tip.width, 9);
  ASSERT_EQ(tip.mask.size(), 81u);
  ComPtr<IPict> raster = NewMask(9, 9);
  MaskPlane plane = OpenMaskPlane(*raster, kPictAccessWrite);
  RasterizeRoundTipToPicture(plane, 0, 0, 9, &LinearProfile());
  // Lets go of the write access before the raster is read back.
  plane = {};
  const Rows rows = ReadMask(*raster);
  for (std::int32_t y = 0; y < 9; ++y)
    for (std::int32_t x = 0; x < 9; ++x) EXPECT_EQ(tip.mask[y * 9 + x], (rows[y][x] + 4) >> 3);
  // The full value of 255 at the centre becomes (255 + 4) >> 3 = 32, the highest level.
  EXPECT_EQ(tip.mask[4 * 9 + 4], 32);
  // A tip of size 0 is raised to one pixel.
  EXPECT_EQ(CopyAirbrushTipBits({kBrushTipCircle, 0, 0, nullptr}).width, 1);
  EXPECT_EQ(DabTipStep(40, 40), 5);
  EXPECT_EQ(DabTipStep(9, 25), 1);
}

}  // namespace
}  // namespace mosaro::test

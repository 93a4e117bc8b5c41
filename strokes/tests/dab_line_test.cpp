/*
 * Checks DrawDabLine against a reference built by stamping the tip's disc at one point after
 * another. DabLine draws a line into a new mask and returns its rows; PixelsAlong and DiscsAt
 * produce the rows to compare them with. Axis-aligned lines with caps must match the reference
 * exactly and slanted ones to within a pixel, while a clipped line must equal the same part of a
 * larger canvas. Other cases cover zero length, end caps, shared pixels, far coordinates and a tip
 * that draws nothing.
 */
#include "strokes/dab_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "strokes/stamp_cache.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro {
namespace {

using test::Rows;

// The disc of the tip max-combined at each point.
Rows DiscsAt(IBrushTip& tip, std::int32_t width, std::int32_t height, const std::vector<IntPoint>& points) {
  ComPtr<IPict> target = test::NewMask(width, height);
  ComPtr<IPict> disc = ComPtr<IPict>::Share(tip.GetStampCache()->GetStampPicture(1.0));
  MaskPlane from = OpenMaskPlane(*disc, kPictAccessRead);
  MaskPlane to = OpenMaskPlane(*target, kPictAccessWrite);
  // The stamp is taken as square, and d / 2 rounds down: an odd d is centred on the point, an even
  // one reaches a pixel further left and up. At p.x = 10 a stamp 5 wide covers columns 8 to 12,
  // one 8 wide covers 6 to 13.
  const std::int32_t d = from.width;
  for (IntPoint p : points) StampClipped(from, 0, 0, d, d, to, p.x - d / 2, p.y - d / 2);
  return test::ReadMask(*target);
}

// The integer points of the segment, one per step along its longer side.
std::vector<IntPoint> PixelsAlong(IntPoint a, IntPoint b) {
  std::vector<IntPoint> out;
  // Both ends are included, so n + 1 points come out. From (0, 0) to (4, 2), n is 4 and the points
  // are (0, 0), (1, 1), (2, 1), (3, 2), (4, 2).
  const std::int32_t n = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
  for (std::int32_t i = 0; i <= n; ++i) {
    // Equal ends give n = 0; t stays 0 instead of 0 / 0 and the loop yields that one point.
    const double t = n ? static_cast<double>(i) / n : 0.0;
    // The floor keeps rounding the same on both sides of zero: -1.7 becomes -2, where a bare cast
    // of -1.7 + 0.5 would cut it to -1. Lines starting off the target need this.
    out.push_back({static_cast<std::int32_t>(std::floor(a.x + t * (b.x - a.x) + 0.5)),
                   static_cast<std::int32_t>(std::floor(a.y + t * (b.y - a.y) + 0.5))});
  }
  return out;
}

Rows DabLine(IBrushTip& tip, std::int32_t width, std::int32_t height, IntPoint p0, IntPoint p1, bool start_cap,
             bool end_cap, std::int32_t level = 1) {
  ComPtr<IPict> target = test::NewMask(width, height);
  DrawDabLine(*target, p0, p1, tip, start_cap, end_cap, level);
  return test::ReadMask(*target);
}

// A zero-length line has no body, so one cap alone has to supply the whole disc.
TEST(DabLineTest, EqualPointsDrawTheDiscOnlyWithACap) {
  ComPtr<IBrushTip> tip = test::Circle(5, test::LinearProfile());
  const Rows disc = DiscsAt(*tip, 12, 12, {{6, 6}});
  EXPECT_EQ(test::CountNonZero(DabLine(*tip, 12, 12, {6, 6}, {6, 6}, false, false)), 0);
  EXPECT_EQ(DabLine(*tip, 12, 12, {6, 6}, {6, 6}, true, false), disc);
  EXPECT_EQ(DabLine(*tip, 12, 12, {6, 6}, {6, 6}, false, true), disc);
}

TEST(DabLineTest, StraightLinesWithCapsAreTheDiscAtEveryPixel) {
  ComPtr<IBrushTip> tip = test::Circle(7, test::LinearProfile());
  struct Case {
    IntPoint p0, p1;
  };
  // Both directions of a row and of a column are drawn, then a row that starts and ends outside
  // the 30-pixel target, so that clipping is compared too.
  for (const Case& k : {Case{{10, 10}, {20, 10}}, Case{{20, 10}, {10, 10}}, Case{{8, 3}, {8, 25}},
                        Case{{8, 25}, {8, 3}}, Case{{-2, 12}, {40, 12}}}) {
    EXPECT_EQ(DabLine(*tip, 30, 30, k.p0, k.p1, true, true), DiscsAt(*tip, 30, 30, PixelsAlong(k.p0, k.p1)))
        << k.p0.x << "," << k.p0.y << " " << k.p1.x << "," << k.p1.y;
  }
}

TEST(DabLineTest, HorizontalEndsAreFlatWithoutCaps) {
  ComPtr<IBrushTip> tip = test::Circle(5, test::FlatProfile());
  // The body takes the start column but not the end column: 10 to 19 for a line from 10 to 20. Its
  // rows are 10 - 2 to 10 + 2 for the tip of 5.
  const Rows flat = DabLine(*tip, 40, 30, {10, 10}, {20, 10}, false, false);
  for (std::int32_t y = 0; y < 30; ++y)
    for (std::int32_t x = 0; x < 40; ++x)
      EXPECT_EQ(flat[y][x] != 0, x >= 10 && x <= 19 && y >= 8 && y <= 12) << x << "," << y;
  // The caps add the disc's left half before column 10 and its right half
  // from column 20.
  const Rows capped = DabLine(*tip, 40, 30, {10, 10}, {20, 10}, true, true);
  const Rows start = DiscsAt(*tip, 40, 30, {{10, 10}});
  const Rows end = DiscsAt(*tip, 40, 30, {{20, 10}});
  for (std::int32_t y = 0; y < 30; ++y)
    for (std::int32_t x = 0; x < 40; ++x) {
      // The start disc spans columns 8 to 12 and the end disc 18 to 22, so the caps add only
      // columns 8, 9 and 20 to 22 to the flat body.
      const std::uint8_t expected = x < 10 ? start[y][x] : x >= 20 ? end[y][x] : flat[y][x];
      EXPECT_EQ(capped[y][x], expected) << x << "," << y;
    }
  // One cap: the flags belong to their points, whatever order the line takes.
  const Rows reversed = DabLine(*tip, 40, 30, {20, 10}, {10, 10}, false, true);
  for (std::int32_t y = 0; y < 30; ++y) {
    // The cap asked for at the second point, (10, 10), shows in column 8. Column 21 would be
    // filled only by a cap at (20, 10), which was not asked for.
    EXPECT_EQ(reversed[y][8], start[y][8]);
    EXPECT_EQ(reversed[y][21], 0);
  }
}

TEST(DabLineTest, TipWiderThanTheTargetDownItsLeftEdge) {
  ComPtr<IBrushTip> tip = test::Circle(15, test::FlatProfile());
  // The tip reaches 7 pixels to either side, so at x = 0 its middle row spans -7 to 7 and covers
  // all six columns. The rows from 2 to 17 must therefore have no gap, straight down or slightly
  // slanted.
  for (const IntPoint bottom : {IntPoint{0, 17}, IntPoint{1, 17}, IntPoint{3, 17}}) {
    const Rows r = DabLine(*tip, 6, 20, {0, 2}, bottom, true, true);
    for (std::int32_t y = 2; y <= 17; ++y)
      for (std::int32_t x = 0; x < 6; ++x) EXPECT_NE(r[y][x], 0) << x << "," << y << " to " << bottom.x;
  }
  // Straight down, the end cap lies under the start cap.
  const Rows straight = DabLine(*tip, 6, 30, {0, 5}, {0, 14}, true, true);
  EXPECT_EQ(straight, DiscsAt(*tip, 6, 30, PixelsAlong({0, 5}, {0, 14})));
  // Rows 4 to 0 above the start mirror rows 15 to 19 below the end. Five are compared because the
  // target has only five rows above row 5, though the disc reaches seven.
  for (std::int32_t i = 1; i <= 5; ++i) EXPECT_EQ(straight[5 - i], straight[14 + i]) << i;
}

TEST(DabLineTest, DiagonalLinesStayWithinAPixelOfDiscsAlongThem) {
  // Lines anywhere over a 60 x 50 target and beyond its edges. Drawn into a
  // canvas with a margin of M pixels, each stays within a pixel of the discs
  // stamped at every pixel along it; drawn into the target itself, it is
  // exactly the canvas's inner part: clipping changes nothing inside.
  std::mt19937 random(33);
  // Points lie at most 10 pixels outside the target and a disc reaches at most 7 further, so a
  // margin of 20 holds the whole line with room for the one-pixel tolerance.
  const std::int32_t W = 60, H = 50, M = 20;
  for (int n = 0; n < 400; ++n) {
    const std::int16_t d = static_cast<std::int16_t>(2 + random() % 14);
    const std::int32_t level = static_cast<std::int32_t>(random() % 4);
    ComPtr<IBrushTip> tip = test::Circle(d, test::FlatProfile());
    // The cast comes before the subtraction, so that the result can go below zero: x runs from -10
    // to 69, y from -10 to 59.
    const IntPoint p0{static_cast<std::int32_t>(random() % 80) - 10, static_cast<std::int32_t>(random() % 70) - 10};
    const IntPoint p1{static_cast<std::int32_t>(random() % 80) - 10, static_cast<std::int32_t>(random() % 70) - 10};
    const IntPoint q0{p0.x + M, p0.y + M}, q1{p1.x + M, p1.y + M};
    const Rows canvas = DabLine(*tip, W + 2 * M, H + 2 * M, q0, q1, true, true, level);
    const Rows reference = DiscsAt(*tip, W + 2 * M, H + 2 * M, PixelsAlong(q0, q1));
    const Rows clipped = DabLine(*tip, W, H, p0, p1, true, true, level);
    // Tells whether any of the nine reference pixels around (x, y) passes the test. It does no
    // bounds check, so callers must keep one pixel away from the canvas edge.
    const auto near = [&](std::int32_t x, std::int32_t y, auto test) {
      for (std::int32_t j = -1; j <= 1; ++j)
        for (std::int32_t i = -1; i <= 1; ++i)
          if (test(reference[y + j][x + i])) return true;
      return false;
    };
    const auto where = [&](std::int32_t x, std::int32_t y) {
      return testing::Message() << x << "," << y << " d " << d << " level " << level << " line " << p0.x << ","
                                << p0.y << " - " << p1.x << "," << p1.y;
    };
    for (std::int32_t y = 1; y + 1 < H + 2 * M; ++y)
      for (std::int32_t x = 1; x + 1 < W + 2 * M; ++x) {
        if (canvas[y][x] != 0) {
          ASSERT_TRUE(near(x, y, [](std::uint8_t v) { return v != 0; })) << "outside the band at " << where(x, y);
        }
        // Only pixels whose whole neighbourhood is covered must be hit; the band's rim may differ
        // by a pixel. Values are not compared, just zero against non-zero.
        if (reference[y][x] == 255 && !near(x, y, [](std::uint8_t v) { return v == 0; })) {
          ASSERT_NE(canvas[y][x], 0) << "missed inside the band at " << where(x, y);
        }
      }
    for (std::int32_t y = 0; y < H; ++y)
      for (std::int32_t x = 0; x < W; ++x)
        ASSERT_EQ(clipped[y][x], canvas[y + M][x + M]) << "clipping changed " << where(x, y);
  }
}

TEST(DabLineTest, OneRowAndOneColumnTargetsHoldThatRowOrColumnOfTheLine) {
  // Every kind of line, drawn into a target one pixel high (or wide) at each
  // row (or column) of a 40 x 30 canvas, gives exactly the canvas's row (or
  // column) there.
  const std::int32_t W = 40, H = 30;
  struct Case {
    IntPoint p0, p1;
    bool cap0, cap1;
  };
  // An odd and an even diameter, since the two sit differently around their centre.
  for (const std::int16_t d : {std::int16_t{9}, std::int16_t{8}}) {
    ComPtr<IBrushTip> tip = test::Circle(d, test::LinearProfile());
    for (const Case& k : {Case{{12, 4}, {20, 26}, true, true}, Case{{30, 25}, {6, 8}, true, false},
                          Case{{3, 9}, {36, 20}, false, true}, Case{{5, 15}, {35, 15}, true, true},
                          Case{{20, 3}, {20, 27}, false, false}, Case{{-5, -3}, {45, 33}, true, true}}) {
      const Rows canvas = DabLine(*tip, W, H, k.p0, k.p1, k.cap0, k.cap1);
      for (std::int32_t y = 0; y < H; ++y) {
        // The line is moved up by y instead of moving the target, so canvas row y lands on row 0.
        // With y = 20 the first line runs from (12, -16) to (20, 6), mostly outside the target.
        const Rows row = DabLine(*tip, W, 1, {k.p0.x, k.p0.y - y}, {k.p1.x, k.p1.y - y}, k.cap0, k.cap1);
        ASSERT_EQ(row[0], canvas[y]) << "d " << d << " row " << y << " of " << k.p0.x << "," << k.p0.y << " - "
                                     << k.p1.x << "," << k.p1.y;
      }
      for (std::int32_t x = 0; x < W; ++x) {
        const Rows column = DabLine(*tip, 1, H, {k.p0.x - x, k.p0.y}, {k.p1.x - x, k.p1.y}, k.cap0, k.cap1);
        for (std::int32_t y = 0; y < H; ++y)
          ASSERT_EQ(column[y][0], canvas[y][x]) << "d " << d << " column " << x << " at " << y << " of " << k.p0.x
                                                << "," << k.p0.y << " - " << k.p1.x << "," << k.p1.y;
      }
    }
  }
}

TEST(DabLineTest, DrawingIntoAPictureThatSharesItsPixelsLeavesTheOtherAlone) {
  ComPtr<IBrushTip> tip = test::Circle(7, test::FlatProfile());
  const Rows blank = test::ReadMask(*test::NewMask(30, 30));
  // The ends give a shallow, a steep, a horizontal and a vertical line and a single point, so that
  // each of these shapes has to detach the shared pixels before writing.
  for (const IntPoint p1 : {IntPoint{25, 12}, IntPoint{12, 25}, IntPoint{25, 5}, IntPoint{5, 25}, IntPoint{5, 5}}) {
    ComPtr<IPict> target = test::NewMask(30, 30);
    ComPtr<IPict> copy;
    ASSERT_EQ(target->Clone(copy.Out()), S_OK);
    DrawDabLine(*target, {5, 5}, p1, *tip, true, true, 1);
    // Without this check a line that drew nothing would also leave the copy blank and pass.
    EXPECT_NE(test::ReadMask(*target), blank) << p1.x << "," << p1.y;
    EXPECT_EQ(test::ReadMask(*copy), blank) << p1.x << "," << p1.y;
  }
}

TEST(DabLineTest, FarPointsAndTipsWithoutACache) {
  ComPtr<IBrushTip> tip = test::Circle(9, test::FlatProfile());
  // Each coordinate fits in 32 bits but their difference, 4000000000, does not. Near the target
  // the line lies at about y = 10.5, so row 10 is covered from side to side and row 0 stays empty.
  const Rows band = DabLine(*tip, 20, 20, {-2000000000, 10}, {2000000000, 11}, true, true);
  EXPECT_NE(band[10][0], 0);
  EXPECT_NE(band[10][19], 0);
  EXPECT_EQ(band[0][5], 0);
  EXPECT_EQ(test::CountNonZero(DabLine(*tip, 20, 20, {5, -2000000000}, {6, 2000000000}, true, true)) > 0, true);
  ComPtr<IBrushTip> square = test::Tip(kBrushTipRectangle, 5, 5);
  // A rectangular tip gives an empty mask even with both caps requested.
  EXPECT_EQ(test::CountNonZero(DabLine(*square, 20, 20, {2, 2}, {15, 9}, true, true)), 0);
}

}  // namespace
}  // namespace mosaro

#include "strokes/scan_converter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace mosaro {
namespace {

// The reduced output of one fill as rows of bytes.
struct Coverage {
  std::int32_t width = 0;
  std::vector<std::vector<std::uint8_t>> rows;
  std::uint8_t at(std::int32_t x, std::int32_t y) const { return rows[y][x]; }
};

Coverage Fill(MaskRaster& raster, const std::vector<std::vector<IntPoint>>& contours, FillRule rule,
              std::int32_t level, std::int32_t raster_width, std::int32_t raster_height) {
  std::vector<IntPoint> points;
  std::vector<std::int32_t> counts;
  for (const auto& c : contours) {
    points.insert(points.end(), c.begin(), c.end());
    counts.push_back(static_cast<std::int32_t>(c.size()));
  }
  Coverage out;
  raster.Fill(points, counts, rule, level, raster_width, raster_height,
              [&](std::int32_t y, const std::uint8_t* bytes, std::int32_t width) {
                EXPECT_EQ(y, static_cast<std::int32_t>(out.rows.size())) << "rows come top to bottom, once each";
                out.width = width;
                out.rows.emplace_back(bytes, bytes + width);
              });
  return out;
}

Coverage Fill(const std::vector<std::vector<IntPoint>>& contours, FillRule rule, std::int32_t level,
              std::int32_t raster_width, std::int32_t raster_height) {
  MaskRaster raster;
  return Fill(raster, contours, rule, level, raster_width, raster_height);
}

std::vector<IntPoint> Box(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

TEST(ScanConverterTest, LevelZeroIsFullOrEmptyAndTopDown) {
  // A triangle wide at the top: its top row must come out first.
  Coverage c = Fill({{{0, 0}, {6, 0}, {0, 3}}}, FillRule::kEvenOdd, 0, 6, 4);
  ASSERT_EQ(c.rows.size(), 4u);
  const std::vector<std::vector<std::uint8_t>> expected = {
      {255, 255, 255, 255, 255, 0},  // centres at y 0.5: x < 5
      {255, 255, 255, 0, 0, 0},      // y 1.5: x < 3
      {255, 0, 0, 0, 0, 0},          // y 2.5: x < 1
      {0, 0, 0, 0, 0, 0},
  };
  EXPECT_EQ(c.rows, expected);
}

TEST(ScanConverterTest, SubPixelCountsGiveLevels) {
  struct Case {
    std::int32_t level;
    std::vector<std::vector<IntPoint>> shape;  // inside one output pixel
    std::uint8_t value;
  };
  const std::vector<Case> cases = {
      {1, {Box(0, 0, 1, 1)}, 64},
      {1, {Box(0, 0, 2, 1)}, 128},
      {1, {{{0, 0}, {2, 0}, {2, 2}, {1, 2}, {1, 1}, {0, 1}}}, 192},
      {1, {Box(0, 0, 2, 2)}, 255},
      {2, {Box(0, 0, 1, 1)}, 16},
      {2, {Box(0, 0, 4, 4)}, 255},
      {3, {Box(3, 5, 4, 6)}, 4},
      {3, {Box(0, 0, 8, 8)}, 255},
      {3, {Box(0, 0, 8, 7)}, 224},
  };
  for (const Case& k : cases) {
    const std::int32_t s = 1 << k.level;
    Coverage c = Fill(k.shape, FillRule::kEvenOdd, k.level, s, s);
    ASSERT_EQ(c.rows.size(), 1u);
    EXPECT_EQ(c.at(0, 0), k.value) << "level " << k.level << " value " << int(k.value);
  }
}

TEST(ScanConverterTest, EdgeBlocksCountOnlySubPixelsInsideTheRaster) {
  // 10 x 6 sub-pixels at level 2: 3 x 2 output pixels; the last column and
  // row hold 2 sub-pixel columns and rows.
  Coverage c = Fill({Box(-5, -5, 50, 50)}, FillRule::kEvenOdd, 2, 10, 6);
  ASSERT_EQ(c.width, 3);
  ASSERT_EQ(c.rows.size(), 2u);
  EXPECT_EQ(c.rows[0], (std::vector<std::uint8_t>{255, 255, 128}));
  EXPECT_EQ(c.rows[1], (std::vector<std::uint8_t>{128, 128, 64}));
}

TEST(ScanConverterTest, FillRules) {
  // A pentagram in one contour: its centre is wound twice.
  const std::vector<IntPoint> star = {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}};
  const IntPoint centre{50, 50};
  // Two squares of the same orientation overlapping in the middle, and a
  // square with a hole drawn in either orientation.
  const auto a = Box(0, 0, 60, 60), b = Box(40, 40, 100, 100);
  const auto inner_same = Box(30, 30, 70, 70);
  const std::vector<IntPoint> inner_reversed = {{30, 30}, {30, 70}, {70, 70}, {70, 30}};
  const auto outer = Box(0, 0, 100, 100);
  struct Case {
    const char* name;
    std::vector<std::vector<IntPoint>> shape;
    IntPoint probe;
    std::uint8_t even_odd, non_zero, united;
  };
  const std::vector<Case> cases = {
      {"pentagram centre", {star}, centre, 0, 255, 0},
      {"pentagram point", {star}, {50, 10}, 255, 255, 255},
      {"overlap of two contours", {a, b}, centre, 0, 255, 255},
      {"outside both", {a, b}, {90, 10}, 0, 0, 0},
      {"hole drawn the same way", {outer, inner_same}, centre, 0, 255, 255},
      {"hole drawn reversed", {outer, inner_reversed}, centre, 0, 0, 255},
      {"ring", {outer, inner_reversed}, {10, 50}, 255, 255, 255},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(Fill(k.shape, FillRule::kEvenOdd, 0, 100, 100).at(k.probe.x, k.probe.y), k.even_odd) << k.name;
    EXPECT_EQ(Fill(k.shape, FillRule::kNonZero, 0, 100, 100).at(k.probe.x, k.probe.y), k.non_zero) << k.name;
    EXPECT_EQ(Fill(k.shape, FillRule::kUnion, 0, 100, 100).at(k.probe.x, k.probe.y), k.united) << k.name;
  }
}

TEST(ScanConverterTest, NeighboursSharingAnEdgeCoverEverySubPixelOnce) {
  // The diagonal runs through sub-pixel centres: each centre on it belongs to
  // exactly one of the two triangles.
  for (std::int32_t n : {8, 13, 64}) {
    Coverage lower = Fill({{{0, 0}, {n, n}, {0, n}}}, FillRule::kEvenOdd, 0, n, n);
    Coverage upper = Fill({{{0, 0}, {n, 0}, {n, n}}}, FillRule::kEvenOdd, 0, n, n);
    for (std::int32_t y = 0; y < n; ++y)
      for (std::int32_t x = 0; x < n; ++x)
        ASSERT_EQ(lower.at(x, y) + upper.at(x, y), 255) << x << "," << y << " size " << n;
  }
}

TEST(ScanConverterTest, FarPointsAreClippedNotWrapped) {
  // A band from far left to far right over rows 1 and 2; the vertices would
  // wrap in 16 bits (70000 is 4464 there).
  Coverage c = Fill({Box(-70000, 1, 70000, 3)}, FillRule::kEvenOdd, 0, 5, 4);
  const std::vector<std::vector<std::uint8_t>> expected = {
      {0, 0, 0, 0, 0}, {255, 255, 255, 255, 255}, {255, 255, 255, 255, 255}, {0, 0, 0, 0, 0}};
  EXPECT_EQ(c.rows, expected);
  // Vertices at the ends of the 32-bit range neither crash nor spill.
  Coverage extreme = Fill({Box(INT_MIN, INT_MIN, INT_MAX, INT_MAX)}, FillRule::kNonZero, 1, 6, 6);
  for (const auto& row : extreme.rows)
    for (std::uint8_t v : row) EXPECT_EQ(v, 255);
}

TEST(ScanConverterTest, DegenerateInputCoversNothing) {
  MaskRaster raster;
  std::vector<IntPoint> points = {{1, 1}, {3, 3}};
  // A single point, a line (two points), counts past the points, negative counts.
  for (const std::vector<std::int32_t>& counts :
       std::vector<std::vector<std::int32_t>>{{1, 1}, {2}, {5}, {-3, 2}, {}}) {
    std::int32_t rows = 0;
    raster.Fill(points, counts, FillRule::kEvenOdd, 1, 8, 8, [&](std::int32_t, const std::uint8_t* bytes, std::int32_t w) {
      ++rows;
      for (std::int32_t x = 0; x < w; ++x) EXPECT_EQ(bytes[x], 0);
    });
    EXPECT_EQ(rows, 4);
  }
  // Levels outside 0..3 and empty rasters write nothing.
  for (std::int32_t level : {-1, 4, 16}) {
    bool called = false;
    raster.Fill(points, std::vector<std::int32_t>{2}, FillRule::kEvenOdd, level, 8, 8,
                [&](std::int32_t, const std::uint8_t*, std::int32_t) { called = true; });
    EXPECT_FALSE(called) << level;
  }
}

// The coverage counted the slow way: every sub-pixel centre tested against
// every edge in exact integer arithmetic (a centre at or right of an edge's
// crossing is past it), the covered centres of each block counted.
Coverage CountSubPixels(const std::vector<std::vector<IntPoint>>& contours, FillRule rule, std::int32_t level,
                        std::int32_t raster_width, std::int32_t raster_height) {
  const std::int32_t s = 1 << level;
  Coverage out;
  out.width = (raster_width + s - 1) / s;
  out.rows.assign(static_cast<std::size_t>((raster_height + s - 1) / s),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(out.width), 0));
  std::vector<std::vector<std::int32_t>> counts(out.rows.size(), std::vector<std::int32_t>(out.width, 0));
  for (std::int32_t y = 0; y < raster_height; ++y)
    for (std::int32_t x = 0; x < raster_width; ++x) {
      std::int32_t winding = 0, crossings = 0;
      bool any_odd = false;
      for (const auto& c : contours) {
        std::int32_t own = 0;
        for (std::size_t i = 0; c.size() >= 2 && i < c.size(); ++i) {
          IntPoint a = c[i], b = c[(i + 1) % c.size()];
          if (a.y == b.y) continue;
          const std::int32_t direction = a.y < b.y ? 1 : -1;
          if (a.y > b.y) std::swap(a, b);
          if (y < a.y || y >= b.y) continue;
          const std::int64_t dy = b.y - a.y;
          if ((2 * std::int64_t{x} + 1) * dy < 2 * std::int64_t{a.x} * dy + (2 * std::int64_t{y - a.y} + 1) * (b.x - a.x))
            continue;
          ++own;
          winding += direction;
        }
        crossings += own;
        any_odd = any_odd || own % 2 == 1;
      }
      const bool covered = rule == FillRule::kEvenOdd ? crossings % 2 == 1
                           : rule == FillRule::kNonZero ? winding != 0
                                                        : any_odd;
      if (covered) ++counts[static_cast<std::size_t>(y / s)][static_cast<std::size_t>(x / s)];
    }
  for (std::size_t y = 0; y < out.rows.size(); ++y)
    for (std::size_t x = 0; x < out.rows[y].size(); ++x)
      out.rows[y][x] = static_cast<std::uint8_t>(std::min(counts[y][x] << (8 - 2 * level), 255));
  return out;
}

// The fill's rows as FillSpans hands them over, each rebuilt from its range
// alone (the range must lie within the row).
std::vector<std::vector<std::uint8_t>> FillSpansRows(MaskRaster& raster, const std::vector<IntPoint>& points,
                                                     const std::vector<std::int32_t>& counts, FillRule rule,
                                                     std::int32_t level, std::int32_t width, std::int32_t height,
                                                     std::int32_t out_width) {
  std::vector<std::vector<std::uint8_t>> rows;
  raster.FillSpans(points, counts, rule, level, width, height,
                   [&](std::int32_t, const std::uint8_t* bytes, std::int32_t begin, std::int32_t end) {
                     rows.emplace_back(static_cast<std::size_t>(out_width), 0);
                     ASSERT_LE(0, begin);
                     ASSERT_LE(begin, end);
                     ASSERT_LE(end, out_width);
                     std::copy(bytes + begin, bytes + end, rows.back().begin() + begin);
                   });
  return rows;
}

TEST(ScanConverterTest, EveryRowEqualsTheSubPixelCountHandedOverOrWrittenInPlace) {
  // Random contours of these kinds: a few long edges across a wide raster
  // (rows of far-apart spans, also rows whose touched columns need more than
  // one word of the word bits), many short ones in a small area (spans close
  // together), and edges from vertices millions of sub-pixels away mixed with
  // near ones; all with vertices beyond the raster on every side.
  struct Kind {
    const char* name;
    std::int32_t max_contours, max_points, width, height, reach;
  };
  const Kind kinds[] = {{"wide and sparse", 3, 5, 2400, 24, 20},
                        {"small and busy", 2, 40, 37, 23, 20},
                        {"far vertices", 3, 6, 50, 30, 4000000},
                        {"walked step by step", 2, 12, 41, 29, 0},
                        {"rows of more than 4096 pixels", 3, 5, 40000, 10, 20}};
  std::mt19937 random(36);
  MaskRaster raster;
  for (const Kind& kind : kinds)
    for (std::int32_t trial = 0; trial < 40; ++trial) {
      const std::int32_t level = trial % 4;
      const FillRule rule = static_cast<FillRule>(trial % 3);
      const std::int32_t width = kind.width + trial % 3, height = kind.height + trial % 5;
      std::uniform_int_distribution<std::int32_t> xs(-20, width + 20), ys(-20, height + 20);
      std::uniform_int_distribution<std::int32_t> far(-kind.reach, kind.reach);
      std::vector<std::vector<IntPoint>> contours(std::uniform_int_distribution<std::int32_t>(1, kind.max_contours)(random));
      for (auto& c : contours) {
        c.resize(std::uniform_int_distribution<std::size_t>(3, kind.max_points)(random));
        for (IntPoint& p : c) {
          p = {xs(random), ys(random)};
          if (kind.reach > 20 && random() % 3 == 0) p = {far(random), far(random)};
        }
        if (kind.reach == 0) {
          // Straight runs of equal steps (a vertex at every step, some
          // repeated), as an outline walked pixel by pixel gives.
          std::vector<IntPoint> walked = {c[0]};
          for (std::size_t run = 0; run < c.size(); ++run) {
            const IntPoint step{static_cast<std::int32_t>(random() % 5) - 2, static_cast<std::int32_t>(random() % 5) - 2};
            for (std::uint32_t k = random() % 9; k > 0; --k)
              walked.push_back({walked.back().x + step.x, walked.back().y + step.y});
          }
          c = walked;
        }
      }
      const Coverage expected = CountSubPixels(contours, rule, level, width, height);
      EXPECT_EQ(Fill(raster, contours, rule, level, width, height).rows, expected.rows)
          << kind.name << " trial " << trial;

      std::vector<IntPoint> points;
      std::vector<std::int32_t> counts;
      for (const auto& c : contours) {
        points.insert(points.end(), c.begin(), c.end());
        counts.push_back(static_cast<std::int32_t>(c.size()));
      }
      EXPECT_EQ(FillSpansRows(raster, points, counts, rule, level, width, height, expected.width), expected.rows)
          << kind.name << " trial " << trial << ": spans";

      // Written in place over rows holding other bytes, every third row
      // dropped: the others still come out whole.
      std::vector<std::vector<std::uint8_t>> written(expected.rows.size(),
                                                     std::vector<std::uint8_t>(expected.width, 0xab));
      raster.FillInto(points, counts, rule, level, width, height,
                      [&](std::int32_t y) { return y % 3 == 1 ? nullptr : written[y].data(); });
      for (std::size_t y = 0; y < written.size(); ++y)
        if (y % 3 != 1) {
          EXPECT_EQ(written[y], expected.rows[y]) << kind.name << " trial " << trial << " row " << y;
        }

      // As runs of one sub-pixel a pixel, on every row and on every other one.
      const Coverage sub_pixels = level == 0 ? expected : CountSubPixels(contours, rule, 0, width, height);
      for (std::int32_t step : {1, 2}) {
        std::vector<std::vector<std::uint8_t>> from_runs, wanted;
        raster.FillRuns(points, counts, rule, width, height, step,
                        [&](std::int32_t y, std::span<const CoverageRun> runs) {
                          EXPECT_EQ(y, static_cast<std::int32_t>(from_runs.size()) * step);
                          std::vector<std::uint8_t> row(static_cast<std::size_t>(width), 0);
                          std::int32_t end = 0;
                          for (const CoverageRun& run : runs) {
                            EXPECT_LE(end, run.begin) << "in order, none overlapping";
                            EXPECT_LT(run.begin, run.end) << "none empty";
                            EXPECT_LE(run.end, width);
                            std::fill(row.begin() + run.begin, row.begin() + run.end, 255);
                            end = run.end;
                          }
                          from_runs.push_back(std::move(row));
                        });
        for (std::size_t y = 0; y < sub_pixels.rows.size(); y += static_cast<std::size_t>(step))
          wanted.push_back(sub_pixels.rows[y]);
        EXPECT_EQ(from_runs, wanted) << kind.name << " trial " << trial << ": runs, step " << step;
      }
    }
}

// A closed polygon of n vertices on an ellipse, in sub-pixels; reversed
// runs the other way round.
std::vector<IntPoint> EllipseAround(double cx, double cy, double rx, double ry, int n, bool reversed = false) {
  std::vector<IntPoint> out;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * 3.141592653589793 * (reversed ? n - i : i) / n;
    out.push_back({static_cast<std::int32_t>(std::lround(cx + rx * std::cos(a))),
                   static_cast<std::int32_t>(std::lround(cy + ry * std::sin(a)))});
  }
  return out;
}

TEST(ScanConverterTest, ShapesOfTheToolsMatchTheSubPixelCountInEveryForm) {
  // Whole rows whose edges lie far apart, rows where edges begin and end,
  // edges sharing a block, edges crossing inside a row, blocks cut by the
  // raster's edge: each form of output against the slow count.
  struct Case {
    const char* what;
    std::vector<std::vector<IntPoint>> contours;
    std::vector<FillRule> rules;
    std::vector<std::int32_t> levels;
    std::int32_t width, height;  // in pixels at level 0; times s below
    std::int32_t trim = 0;       // sub-pixels off the raster's right and bottom
  };
  const std::vector<FillRule> both = {FillRule::kEvenOdd, FillRule::kNonZero};
  std::vector<Case> cases = {
      {"ellipse", {EllipseAround(400, 300, 360, 270, 120)}, both, {2}, 200, 150},
      {"ellipse at every level", {EllipseAround(200, 130, 190, 120, 60)}, both, {1, 3}, 100, 70},
      {"polygon with holes",
       {Box(20, 20, 600, 400), EllipseAround(160, 200, 100, 120, 40, true), Box(330, 60, 560, 90),
        {{300, 380}, {450, 120}, {590, 370}}},
       both, {2, 3}, 160, 110},
      {"self-intersecting star",
       {{{300, 10}, {480, 560}, {20, 220}, {580, 220}, {120, 560}}},
       both, {1, 2}, 160, 150},
      {"partly outside the frame", {EllipseAround(560, 380, 300, 250, 80), Box(-50, -40, 90, 700)},
       both, {2}, 150, 110, 3},
      {"tiny shapes",
       {Box(5, 5, 6, 7), {{12, 3}, {15, 4}, {13, 9}}, Box(21, 2, 31, 12), {{40, 1}, {41, 1}, {41, 6}}},
       both, {1, 2, 3}, 6, 2},
      {"thin slivers",
       {{{100, 0}, {103, 0}, {140, 400}, {139, 400}}, {{0, 200}, {600, 203}, {600, 204}, {0, 201}},
        {{300, 20}, {300, 380}, {301, 380}}},
       both, {2, 3}, 80, 55},
      {"neighbours a sub-pixel apart", {EllipseAround(150, 200, 140, 190, 64), EllipseAround(431, 200, 140, 190, 64)},
       both, {2}, 150, 100},
      {"edges crossing within rows", {{{0, 0}, {400, 300}, {400, 0}, {0, 300}}, {{0, 310}, {37, 399}, {36, 310}, {1, 399}}},
       both, {2}, 100, 100},
  };
  MaskRaster raster;
  for (const Case& k : cases)
    for (FillRule rule : k.rules)
      for (std::int32_t level : k.levels) {
        const std::int32_t s = 1 << level;
        // The cases are drawn at level 2: scaled to the level's raster.
        std::vector<std::vector<IntPoint>> contours = k.contours;
        for (auto& c : contours)
          for (IntPoint& p : c) p = {p.x * s / 4, p.y * s / 4};
        const std::int32_t width = k.width * s - k.trim, height = k.height * s - k.trim;
        const Coverage expected = CountSubPixels(contours, rule, level, width, height);
        const std::string what = std::string(k.what) + " level " + std::to_string(level) + " rule " +
                                 std::to_string(static_cast<int>(rule));
        EXPECT_EQ(Fill(raster, contours, rule, level, width, height).rows, expected.rows) << what;

        std::vector<IntPoint> points;
        std::vector<std::int32_t> counts;
        for (const auto& c : contours) {
          points.insert(points.end(), c.begin(), c.end());
          counts.push_back(static_cast<std::int32_t>(c.size()));
        }
        std::vector<std::vector<std::uint8_t>> written(expected.rows.size(),
                                                       std::vector<std::uint8_t>(expected.width, 0x5a));
        raster.FillInto(points, counts, rule, level, width, height, [&](std::int32_t y) { return written[y].data(); });
        EXPECT_EQ(written, expected.rows) << what << ": in place";

        EXPECT_EQ(FillSpansRows(raster, points, counts, rule, level, width, height, expected.width), expected.rows)
            << what << ": spans";
      }
}

TEST(ScanConverterTest, KeepThresholdDecidesWhenTheRasterGoesBack) {
  struct Case {
    std::int16_t threshold;
    std::int16_t count;
    std::int16_t answer;
    bool kept;
  };
  const std::vector<Case> cases = {
      {3, 0, 3, true}, {3, 1, 3, true}, {3, 2, 3, true}, {3, 3, 0, false},
      {1, 0, 1, true}, {1, 1, 0, false}, {1, 2, 0, false}, {0, 0, 0, false},
  };
  for (const Case& k : cases) {
    MaskRaster raster;
    int reads = 0;
    raster.SetThresholdSource([&] {
      ++reads;
      return k.threshold;
    });
    Fill(raster, {Box(0, 0, 4, 4)}, FillRule::kEvenOdd, 1, 8, 8);
    ASSERT_GT(raster.Capacity(), 0u);
    EXPECT_EQ(raster.Trim(k.count), k.answer) << k.threshold << " " << k.count;
    EXPECT_EQ(raster.Capacity() > 0, k.kept) << k.threshold << " " << k.count;
    raster.Trim(k.count);
    EXPECT_EQ(reads, 1) << "the threshold is read once";
    // The raster comes back with the next fill and fills as before.
    EXPECT_EQ(Fill(raster, {Box(0, 0, 2, 2)}, FillRule::kEvenOdd, 1, 2, 2).at(0, 0), 255);
  }
  MaskRaster defaults;
  EXPECT_EQ(defaults.Trim(3), 3) << "nothing to give back yet";
  Fill(defaults, {Box(0, 0, 2, 2)}, FillRule::kEvenOdd, 1, 2, 2);
  EXPECT_EQ(defaults.Trim(2), 3);
  EXPECT_EQ(defaults.Trim(3), 0);
}

}  // namespace
}  // namespace mosaro

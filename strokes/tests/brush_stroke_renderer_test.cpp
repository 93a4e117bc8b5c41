/*
 * Checks polygon, spline, path, selection and perspective renders pixel by pixel, either against
 * masks worked out by hand or against masks rebuilt from lower steps such as DrawDabLine,
 * StampTipAlongPath and the shared raster's Fill. The antialias level is shared by the whole
 * program, so the fixture puts it back to 1 after each of its tests, and the rebuilt masks assume
 * that level. The last test works without the fixture: it installs the renderer factory itself,
 * follows the mask buffer through its trims, and uninstalls the factory again.
 */
#include "strokes/brush_stroke_renderer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "strokes/dab_line.h"
#include "strokes/mask_fill.h"
#include "strokes/path_stamping.h"
#include "strokes/scan_converter.h"
#include "strokes/stroke_outline.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro {
namespace {

using test::Path;
using test::Rows;

class RendererTest : public testing::Test {
 protected:
  // Tests here change the program-wide level, and others compare with masks built at level 1, so
  // without this reset the results would depend on the order in which the tests run.
  ~RendererTest() override { renderer->SetAntialiasLevel(1); }
  CBrushStrokeRendererPtr renderer = NewBrushStrokeRenderer();
};

// The last corner is not joined back to the first; the fill closes the shape. The right and bottom
// sides are exclusive: Box(0, 0, 1, 1) covers pixel (0, 0) alone.
CPointListPtr Box(double x0, double y0, double x1, double y1) {
  return Path({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// The path with its point i marked as a pen-up.
CPointListPtr PenLifted(CPointListPtr path, std::int32_t i) {
  // A pressure of -1 is the pen-up mark. The point keeps its place, but its time becomes 0.
  path->SetAt(i, path->GetPoint(i), 0.0, -1.0);
  return path;
}

TEST_F(RendererTest, LevelsOfThePolygonMask) {
  renderer->SetAntialiasLevel(0);
  // At level 0 a pixel is either full or empty, judged at its centre. The slanted side is at x = 6
  // - 2y, so the row centres 0.5, 1.5 and 2.5 give 5, 3 and 1 pixels.
  ComPtr<IPict> top_heavy = renderer->RenderPolygonMask(*Path({{0, 0}, {6, 0}, {0, 3}}), 6, 4);
  EXPECT_EQ(test::ReadMask(*top_heavy), (Rows{{255, 255, 255, 255, 255, 0},
                                              {255, 255, 255, 0, 0, 0},
                                              {255, 0, 0, 0, 0, 0},
                                              {0, 0, 0, 0, 0, 0}}));
  struct Case {
    std::int16_t level;
    CPointListPtr shape;
    std::uint8_t value;
  };
  // Level n splits a pixel into 4^n sub-pixels, and the value is 256 times the covered share, held
  // to 255. So one sub-pixel gives 64 at level 1, 16 at level 2 and 4 at level 3, and a full pixel
  // gives 255 instead of 256.
  const Case cases[] = {
      {1, Box(0, 0, 0.5, 0.5), 64},
      {1, Box(0, 0, 1, 0.5), 128},
      {1, Path({{0, 0}, {1, 0}, {1, 1}, {0.5, 1}, {0.5, 0.5}, {0, 0.5}}), 192},
      {1, Box(0, 0, 1, 1), 255},
      {2, Box(0, 0, 0.25, 0.25), 16},
      {3, Box(0.5, 0.5, 0.625, 0.625), 4},
      {3, Box(0, 0, 1, 1), 255},
  };
  for (const Case& k : cases) {
    renderer->SetAntialiasLevel(k.level);
    ComPtr<IPict> mask = renderer->RenderPolygonMask(*k.shape, 2, 2);
    ASSERT_TRUE(mask);
    EXPECT_EQ(test::ReadMask(*mask)[0][0], k.value) << "level " << k.level;
    EXPECT_EQ(test::ReadMask(*mask)[1][1], 0);
  }
}

TEST_F(RendererTest, LevelIsProgramWideAndHeldToZeroToThree) {
  renderer->SetAntialiasLevel(3);
  EXPECT_EQ(NewBrushStrokeRenderer()->GetAntialiasLevel(), 3);
  EXPECT_EQ(CurrentAntialiasLevel(), 3);
  // Levels out of range are ignored, not clamped. The case -1 is the one that shows it, since a
  // clamp would give 0, while clamping 4 or 100 would also end at 3.
  for (std::int16_t bad : {-1, 4, 100}) {
    renderer->SetAntialiasLevel(bad);
    EXPECT_EQ(renderer->GetAntialiasLevel(), 3) << bad;
  }
}

TEST_F(RendererTest, TheFillWritesReplaceOrKeepTheLarger) {
  // A box over columns 2.5 .. 5 of rows 1 .. 2 at level 1 (column 2 half
  // covered), filled into targets that hold 100 (200 in one pixel of the
  // box): as wide as the fill, and narrower than it.
  const RasterContours box = PathToRaster(*Box(2.5, 1, 5, 3), 1);
  const std::vector<std::uint8_t> blank(8, 0), held(8, 100);
  const std::vector<std::uint8_t> covered = {0, 0, 128, 255, 255, 0, 0, 0};
  // This is the larger of 100 and the coverage in each column. Replacing, by contrast, also writes
  // the zeros, so the old 100 disappears outside the box too.
  const std::vector<std::uint8_t> kept = {100, 100, 128, 255, 255, 100, 100, 100};
  struct Case {
    const char* what;
    std::int32_t target_width;
    FillWrite write;
    Rows expected;  // of the first target_width columns
  };
  const Case cases[] = {
      {"replace", 8, FillWrite::kReplace, {blank, covered, covered, blank}},
      {"replace in a narrower target", 4, FillWrite::kReplace, {blank, covered, covered, blank}},
      {"max", 8, FillWrite::kMax, {held, kept, kept, held}},
      {"max in a narrower target", 4, FillWrite::kMax, {held, kept, kept, held}},
  };
  for (const Case& k : cases) {
    Rows start(4, std::vector<std::uint8_t>(static_cast<std::size_t>(k.target_width), 100));
    // This pixel is in the half covered column: replacing lowers it to 128, while keeping the
    // larger value leaves it at 200.
    start[2][2] = 200;
    Rows expected = k.expected;
    for (auto& row : expected) row.resize(static_cast<std::size_t>(k.target_width));
    if (k.write == FillWrite::kMax) expected[2][2] = 200;
    ComPtr<IPict> target = test::MaskOf(start);
    // The fill is told 8 columns even when the target has only 4, so it has to cut its rows to the
    // target's width.
    FillContoursInto(*target, box, FillRule::kEvenOdd, 1, 8, 4, k.write);
    EXPECT_EQ(test::ReadMask(*target), expected) << k.what;
  }
}

TEST_F(RendererTest, SizesOutsideTheLimitsAreRefused) {
  const CPointListPtr square = Box(0, 0, 5, 5);
  ComPtr<IBrushTip> tip = test::Tip(kBrushTipRectangle, 3, 3);
  struct Case {
    std::int32_t w, h;
    bool made;
  };
  // The largest size is 2000 x 1500 and the smallest 1 x 1. One bad side is enough to refuse the
  // whole render, and every mask function must agree on this.
  const Case cases[] = {{2001, 10, false}, {10, 1501, false}, {0, 10, false}, {10, 0, false},
                        {-5, 10, false},   {2000, 1500, true}, {1, 1, true}};
  for (const Case& k : cases) {
    EXPECT_EQ(bool(renderer->RenderPolygonMask(*square, k.w, k.h)), k.made) << k.w << "x" << k.h;
    EXPECT_EQ(bool(renderer->RenderSplineMask(*square, k.w, k.h)), k.made) << k.w << "x" << k.h;
    EXPECT_EQ(bool(renderer->RenderSplineOutline(*square, {k.w, k.h}, tip.get(), kOutlinePath)), k.made);
  }
  ComPtr<IPict> made = renderer->RenderPolygonMask(*square, 2000, 1500);
  EXPECT_EQ(made->GetWidth(), 2000);
  EXPECT_EQ(made->GetHeight(), 1500);
  // Refused sizes draw nothing into a given target.
  ComPtr<IPict> target = test::NewMask(10, 10);
  renderer->RenderContoursToPicture(target.get(), *square, 2001, 10);
  renderer->RenderPolygonToPicture(target.get(), *square, 10, 0);
  renderer->RenderPath(target.get(), *square, tip.get(), 0, 10, false);
  EXPECT_EQ(test::CountNonZero(test::ReadMask(*target)), 0);
}

TEST_F(RendererTest, PentagramAlternateAgainstWinding) {
  // The five lines wind round the star's centre twice and round each arm once. RenderPolygonMask
  // fills by even-odd and leaves the centre empty, while RenderPolygonToPicture fills by winding
  // and covers it. The arm at (50, 10) is filled by both.
  const CPointListPtr star = Path({{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}});
  ComPtr<IPict> alternate = renderer->RenderPolygonMask(*star, 100, 100);
  ComPtr<IPict> winding = test::NewMask(100, 100);
  renderer->RenderPolygonToPicture(winding.get(), *star, 100, 100);
  EXPECT_EQ(test::ReadMask(*alternate)[50][50], 0);
  EXPECT_EQ(test::ReadMask(*winding)[50][50], 255);
  EXPECT_EQ(test::ReadMask(*alternate)[10][50], 255);
  EXPECT_EQ(test::ReadMask(*winding)[10][50], 255);
}

// A glyph "O": an outer and an inner ring of four quadratic pieces each.
CPointListPtr Ring(double cx, double cy, double outer, double inner) {
  CPointListPtr list(CreatePointList());
  for (double r : {outer, inner}) {
    const RealPoint c{cx, cy};
    // Even entries are the ends of the pieces, on the axes, and odd entries are their control
    // points, at the corners. Each piece is stored as start, control and end, and the last piece
    // wraps round to entry 0.
    const RealPoint pts[8] = {{r, 0}, {r, r}, {0, r}, {-r, r}, {-r, 0}, {-r, -r}, {0, -r}, {r, -r}};
    for (int piece = 0; piece < 4; ++piece) {
      // A pressure of 1 on the first point of a ring starts a new contour. Both rings run the same
      // way round, so a winding fill closes the hole and only an even-odd fill keeps it.
      list->Append(c + pts[2 * piece], 1.0, piece == 0 ? 1.0 : 0.0);
      list->Append(c + pts[2 * piece + 1], 0.0, 0.0);
      list->Append(c + pts[(2 * piece + 2) % 8], 0.0, 0.0);
    }
  }
  return list;
}

TEST_F(RendererTest, GlyphHoleStaysEmptyOnlyInTheSplineMask) {
  const CPointListPtr glyph = Ring(30, 30, 20, 10);
  ComPtr<IPict> spline = renderer->RenderSplineMask(*glyph, 60, 60);
  ComPtr<IPict> united = test::NewMask(60, 60);
  renderer->RenderContoursToPicture(united.get(), *glyph, 60, 60);
  const Rows s = test::ReadMask(*spline), u = test::ReadMask(*united);
  EXPECT_EQ(s[30][30], 0) << "the hole";
  EXPECT_EQ(u[30][30], 255);
  EXPECT_EQ(s[30][15], 255) << "the ring";
  EXPECT_EQ(u[30][15], 255);
  EXPECT_EQ(s[30][5], 0) << "outside";
  // The curved rim: each piece bulges to 0.75 of its corner, 21.2 pixels out
  // at 45 degrees.
  EXPECT_EQ(s[30 - 13][30 + 13], 255);
  EXPECT_EQ(s[30 - 17][30 + 17], 0);
}

TEST_F(RendererTest, SoftTipPathsByTheirLength) {
  ComPtr<IBrushTip> tip = test::Circle(7, test::LinearProfile());
  const auto rendered = [&](const CPointListPtr& path) {
    ComPtr<IPict> target = test::NewMask(60, 40);
    renderer->RenderPath(target.get(), *path, tip.get(), 60, 40, false);
    return test::ReadMask(*target);
  };
  // One sample: one dab at the floored point.
  {
    ComPtr<IPict> expected = test::NewMask(60, 40);
    DrawDabLine(*expected, {12, 9}, {12, 9}, *tip, true, true, 1);
    EXPECT_EQ(rendered(Path({{12.7, 9.2}})), test::ReadMask(*expected));
  }
  // Two to four: dab lines between the floored points.
  {
    const CPointListPtr path = Path({{5.5, 5.5}, {30.2, 12.9}, {40, 30}, {10, 35}});
    ComPtr<IPict> expected = test::NewMask(60, 40);
    DrawDabLine(*expected, {5, 5}, {30, 12}, *tip, true, true, 1);
    // Only the first line passes true for the first flag. Each later line starts at the point
    // where the one before it ended.
    DrawDabLine(*expected, {30, 12}, {40, 30}, *tip, false, true, 1);
    DrawDabLine(*expected, {40, 30}, {10, 35}, *tip, false, true, 1);
    EXPECT_EQ(rendered(path), test::ReadMask(*expected));
  }
  // Five or more: the tip stamped at every pixel of the path.
  {
    // Five samples are the fewest that take the stamping route; the block above ends at four.
    const CPointListPtr path = Path({{5, 5}, {15, 8}, {25, 5}, {35, 20}, {45, 30}});
    ComPtr<IPict> expected = test::NewMask(60, 40);
    const CPointListPtr pixels = path->Rasterize(0, -1, 1);
    StampTipAlongPath(*expected, {0, 0, 60, 40}, *pixels, 0, pixels->GetCount(), *tip);
    EXPECT_EQ(rendered(path), test::ReadMask(*expected));
    // Guards against a comparison of two empty masks, which would pass as well.
    EXPECT_GT(test::CountNonZero(test::ReadMask(*expected)), 200);
  }
}

TEST_F(RendererTest, HardCircleCapsDabOnlyTheEnds) {
  ComPtr<IBrushTip> tip = test::Circle(9, test::FlatProfile());
  const CPointListPtr path = Path({{10, 30}, {30, 10}, {50, 30}});
  for (bool caps : {false, true}) {
    ComPtr<IPict> target = test::NewMask(60, 45);
    renderer->RenderPath(target.get(), *path, tip.get(), 60, 45, caps);
    ComPtr<IPict> expected = test::NewMask(60, 45);
    // The expected mask is the filled outline with dabs stamped over it. Without caps all three
    // samples get a dab, including the bend at (30, 10); with caps only samples 0 and 2 do.
    renderer->RenderContoursToPicture(expected.get(), *BuildStrokeOutline(*path, *tip, caps), 60, 45);
    if (caps) {
      StampTipAlongPath(*expected, {}, *path, 0, 1, *tip);
      StampTipAlongPath(*expected, {}, *path, 2, 1, *tip);
    } else {
      StampTipAlongPath(*expected, {}, *path, 0, 3, *tip);
    }
    EXPECT_EQ(test::ReadMask(*target), test::ReadMask(*expected)) << caps;
  }
}

// A selection polygon's pixel is set where the fill covers its sample point
// (x + 1/4, y + 1/4) or where the closed outline passes. Wide frames and odd
// vertices give rows whose covered ranges start and end on odd sub-pixels,
// several ranges a row, and ranges cut by the frame's sides.
TEST_F(RendererTest, SelectionPolygonIsItsSampledFillWithItsOutline) {
  struct Case {
    const char* name;
    CPointListPtr points;
    std::int32_t width, height;
  };
  // For the half-pixel box the left side 1.5 becomes sub-pixel 3 and the right side 38.5 becomes
  // 77, so the even sub-pixels inside are those of columns 2 .. 38. The path of two points
  // encloses no area, so its pixels can come from the outline alone.
  const Case cases[] = {
      {"triangle", Path({{3, 1}, {70, 4}, {9, 14}}), 73, 16},
      {"half-pixel box", Box(1.5, 2.5, 38.5, 9.5), 40, 12},
      {"box past the sides", Box(-7, -3, 52, 6), 45, 9},
      {"crossing star", Path({{2, 10}, {30, 1}, {60, 10}, {5, 3}, {55, 3}}), 63, 12},
      {"one row", Path({{0, 0}, {33, 0}}), 35, 2},
      {"pen lifted", PenLifted(Path({{4, 2}, {40, 3}, {44, 11}, {20, 13}, {3, 9}}), 2), 48, 15},
  };
  for (const Case& k : cases) {
    ComPtr<IPict> mask = renderer->RenderSelectionPolygon(*k.points, k.width, k.height);
    ASSERT_TRUE(mask) << k.name;
    const Rows got = test::ReadMask(*mask);
    Rows expected(static_cast<std::size_t>(k.height), std::vector<std::uint8_t>(static_cast<std::size_t>(k.width), 0));
    RasterContours contours = PathToRaster(*k.points, 1);
    SharedMaskRaster().Fill(contours.points, contours.counts, FillRule::kEvenOdd, 0, 2 * k.width, 2 * k.height,
                            [&](std::int32_t y, const std::uint8_t* bytes, std::int32_t) {
                              // The raster is twice as fine in both directions. Sub-pixel (2x, 2y)
                              // has its centre at (x + 1/4, y + 1/4), so only even rows and even
                              // bytes are sampled.
                              if (y % 2 != 0) return;
                              for (std::int32_t x = 0; x < k.width; ++x)
                                expected[static_cast<std::size_t>(y / 2)][static_cast<std::size_t>(x)] = bytes[2 * x];
                            });
    // The outline goes through pen-ups too.
    CPointListPtr closed(CreatePointList());
    // Every point is copied with pressure 0, which drops the pen-up mark, and the first point is
    // added again to close the outline.
    for (std::int32_t i = 0; i < k.points->GetCount(); ++i) closed->Append(k.points->GetPoint(i), 0.0, 0.0);
    closed->Append(k.points->GetPoint(0), 0.0, 0.0);
    CPointListPtr outline = closed->Rasterize(0, -1, 1);
    for (std::int32_t i = 0; i < outline->GetCount(); ++i) {
      const IntPoint p = outline->GetPoint(i).FloorToPoint();
      // The box past the sides has outline points at negative and too large positions, which must
      // be dropped before they are used as indices.
      if (p.x >= 0 && p.y >= 0 && p.x < k.width && p.y < k.height)
        expected[static_cast<std::size_t>(p.y)][static_cast<std::size_t>(p.x)] = 255;
    }
    EXPECT_EQ(got, expected) << k.name;
  }
}

TEST_F(RendererTest, EveryContourOfAnOutlineStays) {
  // Two separate contours stroked in turn with a hard tip: the second must
  // not wipe the first.
  ComPtr<IBrushTip> tip = test::Tip(kBrushTipRectangle, 3, 3);
  // A pressure of 1 starts a contour, so this is an angle of three points followed by a separate
  // line of two. Pixel (35, 15) lies off both and must stay empty.
  CPointListPtr contours = Path({{5, 5, 0, 1}, {15, 5, 0, 0}, {15, 15, 0, 0}, {30, 5, 0, 1}, {40, 5, 0, 0}});
  ComPtr<IPict> mask = renderer->RenderSplineOutline(*contours, {50, 20}, tip.get(), kOutlineContours);
  const Rows r = test::ReadMask(*mask);
  EXPECT_NE(r[5][10], 0) << "the first contour";
  EXPECT_NE(r[10][15], 0);
  EXPECT_NE(r[5][35], 0) << "the second contour";
  EXPECT_EQ(r[15][35], 0);
  ComPtr<IPict> other = renderer->RenderSplineOutline(*contours, {50, 20}, tip.get(), 7);
  EXPECT_EQ(test::CountNonZero(test::ReadMask(*other)), 0) << "an unknown mode gives the empty mask";
}

TEST_F(RendererTest, StampSegmentRanges) {
  ComPtr<IBrushTip> tip = test::Circle(3, test::FlatProfile());
  const CPointListPtr path = Path({{2, 2, 0.0}, {8, 2, 5.0}, {14, 2, 10.0}});
  const auto stamped = [&](std::int32_t first, std::int32_t count, std::int32_t kind) {
    ComPtr<IPict> target = test::NewMask(20, 5);
    renderer->StampSegment(target.get(), {}, *path, false, false, tip.get(), first, count, kind, 0.0, 10.0);
    return test::ReadMask(*target);
  };
  // The tip covers 3 x 3 pixels, so 27 means that all three samples were stamped: with a negative
  // count the first index of 1 is ignored as well.
  EXPECT_EQ(test::CountNonZero(stamped(1, -1, TrailBody)), 27) << "a negative count is the whole list";
  EXPECT_EQ(test::CountNonZero(stamped(0, 0, TrailBody)), 0);
  EXPECT_EQ(test::CountNonZero(stamped(1, 1, TrailBody)), 9);
  // Over the times 0 .. 10 the fade-in weakens towards the later samples: full at 0, 255 / 2 cut
  // down to 127 at time 5, and nothing at 10.
  const Rows fading = stamped(0, 3, TrailFadeIn);
  EXPECT_EQ(fading[2][2], 255);
  EXPECT_EQ(fading[2][8], 127);
  EXPECT_EQ(fading[2][14], 0);
}

TEST_F(RendererTest, TipsOfNoKindDrawNothingOnEveryRoute) {
  const CPointListPtr path = Path({{5, 5, 0, 0.5}, {10, 5, 1, 0.5}, {15, 8, 2, 0.5}, {20, 9, 3, 0.5},
                                   {25, 5, 4, 0.5}, {30, 5, 5, 0.5}});
  for (std::int16_t kind : {-1, 3, 7}) {
    ComPtr<IBrushTip> tip = test::Tip(kind, 5, 5);
    // One target takes all the stamps and paths of a kind, so the single check after the loops
    // catches a pixel from any of them. Six samples also send the path down the route for long
    // paths.
    ComPtr<IPict> target = test::NewMask(40, 20);
    renderer->StampAlongPath(target.get(), {}, *path, tip.get());
    for (bool intensity : {false, true})
      for (bool size : {false, true})
        for (std::int32_t section : {0, 1, 2, 3})
          renderer->StampSegment(target.get(), {}, *path, intensity, size, tip.get(), 0, -1, section, 0, 5);
    for (bool caps : {false, true}) renderer->RenderPath(target.get(), *path, tip.get(), 40, 20, caps);
    EXPECT_EQ(test::CountNonZero(test::ReadMask(*target)), 0) << kind;
    for (std::int32_t mode : {0, 1, 2}) {
      ComPtr<IPict> outline = renderer->RenderSplineOutline(*path, {40, 20}, tip.get(), mode);
      EXPECT_EQ(test::CountNonZero(test::ReadMask(*outline)), 0) << kind << " mode " << mode;
    }
  }
}

TEST_F(RendererTest, PerspectiveIdentityIsACopy) {
  Rows rows(6, std::vector<std::uint8_t>(8));
  // Each pixel gets its own value, 10 * y + x, so a shift or swap of axes shows at once. The
  // region at (2, 1) must start with 12.
  for (std::size_t y = 0; y < rows.size(); ++y)
    for (std::size_t x = 0; x < rows[y].size(); ++x) rows[y][x] = static_cast<std::uint8_t>(10 * y + x);
  ComPtr<IPict> source = test::MaskOf(rows);
  const auto render = [&](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, RealPoint& origin,
                          double z_rotation) {
    return renderer->RenderPerspectiveImage(source.get(), x, y, w, h, false, origin, 0, {1, 1}, 0, 0, z_rotation,
                                            {0, 0}, {100, 100});
  };
  RealPoint origin{3, 4};
  ComPtr<IPict> whole = render(0, 0, 8, 6, origin, 0.0);
  ASSERT_TRUE(whole);
  EXPECT_EQ(test::ReadMask(*whole), rows);
  EXPECT_EQ(origin, RealPoint(3, 4));
  // The sine of 2 * pi is not exactly 0 in floating point, so a full turn has to be recognised as
  // no turn for the copy to stay exact.
  ComPtr<IPict> part = render(2, 1, 3, 2, origin, 2 * std::numbers::pi);
  ASSERT_TRUE(part);
  EXPECT_EQ(test::ReadMask(*part), (Rows{{12, 13, 14}, {22, 23, 24}})) << "a full turn is no turn";
  // A quarter turn makes a 4 x 2 region 2 x 4, its origin the new top-left.
  RealPoint at_zero{0, 0};
  ComPtr<IPict> turned = render(0, 0, 4, 2, at_zero, std::numbers::pi / 2);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->GetWidth(), 2);
  EXPECT_EQ(turned->GetHeight(), 4);
  // A quarter turn takes (x, y) to (-y, x). The corner (4, 2) goes to (-2, 4) and (0, 2) to (-2,
  // 0), so the new top-left is (-2, 0). The cosine of pi / 2 is not exactly 0, hence the
  // tolerance.
  EXPECT_NEAR(at_zero.x, -2.0, 1e-9);
  EXPECT_NEAR(at_zero.y, 0.0, 1e-9);
  // A region outside the source leaves nothing.
  RealPoint away{0, 0};
  EXPECT_FALSE(render(50, 50, 4, 4, away, 0.0));
}

TEST(RendererInstallTest, FactoryAndMaskBufferCache) {
  for (std::int16_t keep : {1, 3}) {
    InstallBrushStrokeRenderer([keep] { return keep; });
    CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
    ASSERT_TRUE(renderer);
    // This render makes the shared raster allocate its buffer; without it the capacity check below
    // would have nothing to find.
    EXPECT_TRUE(renderer->RenderPolygonMask(*Box(1, 1, 5, 5), 10, 10));
    EXPECT_EQ(TrimMaskBufferCache(0), keep);
    EXPECT_GT(SharedMaskRaster().Capacity(), 0u);
    // With keep 1 this trim already frees the buffer, while with keep 3 the buffer survives until
    // the trim with 3. The three calls return 1, 0, 1 for keep 1 and 3, 3, 0 for keep 3.
    EXPECT_EQ(TrimMaskBufferCache(1), keep == 1 ? 0 : 3);
    EXPECT_EQ(SharedMaskRaster().Capacity() > 0, keep != 1);
    EXPECT_EQ(TrimMaskBufferCache(3), keep == 1 ? 1 : 0) << "freed at exit";
    EXPECT_EQ(SharedMaskRaster().Capacity(), 0u);
    // After this the factory returns null and a trim returns 0. The loop then installs afresh with
    // the other value, and the test leaves nothing installed behind it.
    UninstallBrushStrokeRenderer();
    EXPECT_FALSE(CreateBrushStrokeRenderer());
    EXPECT_EQ(TrimMaskBufferCache(3), 0) << "nothing installed";
  }
}

}  // namespace
}  // namespace mosaro

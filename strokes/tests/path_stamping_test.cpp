#include "strokes/path_stamping.h"

#include <gtest/gtest.h>

#include "core/interfaces/brush_stroke_renderer.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro {
namespace {

using test::Path;
using test::Rows;

// The tip's mask stamped with its hot spot at each point.
Rows MasksAt(IBrushTip& tip, std::int32_t width, std::int32_t height, std::initializer_list<IntPoint> points,
             double factor = 1.0) {
  ComPtr<IPict> target = test::NewMask(width, height);
  ComPtr<IPict> mask(tip.GetMaskPicture());
  const Rows m = test::ReadMask(*mask);
  Rows out = test::ReadMask(*target);
  const BrushTipSize hot = tip.GetHotSpot();
  for (IntPoint p : points)
    for (std::size_t y = 0; y < m.size(); ++y)
      for (std::size_t x = 0; x < m[y].size(); ++x) {
        const std::int32_t tx = p.x - hot.width + static_cast<std::int32_t>(x);
        const std::int32_t ty = p.y - hot.height + static_cast<std::int32_t>(y);
        if (tx < 0 || ty < 0 || tx >= width || ty >= height) continue;
        out[ty][tx] = std::max<std::uint8_t>(out[ty][tx], static_cast<std::uint8_t>(m[y][x] * factor));
      }
  return out;
}

TEST(PathStampingTest, EachPixelOnceAndPenUpsNever) {
  ComPtr<IBrushTip> tip = test::Circle(5, test::LinearProfile());
  ComPtr<IPict> target = test::NewMask(30, 20);
  // The clip's top-left (5, 2) is where the target's (0, 0) lies.
  CPointListPtr path = Path({{10.2, 8.9}, {10.7, 8.1}, {20.5, 10.5}, {25, 4, 0, -1}, {20.9, 10.0}});
  StampTipAlongPath(*target, {5, 2, 0, 0}, *path, 0, -1 + 6, *tip);
  EXPECT_EQ(test::ReadMask(*target), MasksAt(*tip, 30, 20, {{5, 6}, {15, 8}}));
  // Stamping again changes nothing: dabs combine by the maximum.
  StampTipAlongPath(*target, {5, 2, 0, 0}, *path, 0, 5, *tip);
  EXPECT_EQ(test::ReadMask(*target), MasksAt(*tip, 30, 20, {{5, 6}, {15, 8}}));
  // A range held to the list; one starting mid-list stamps its first sample.
  ComPtr<IPict> part = test::NewMask(30, 20);
  StampTipAlongPath(*part, {5, 2, 0, 0}, *path, 1, 100, *tip);
  EXPECT_EQ(test::ReadMask(*part), MasksAt(*tip, 30, 20, {{5, 6}, {15, 8}}));
}

TEST(PathStampingTest, DabIntensity) {
  CPointListPtr path = Path({{0, 0, 0.0, 0.5}, {0, 0, 5.0, 0.5}, {0, 0, 10.0, 1.0}, {0, 0, 20.0, 1.0}, {0, 0, 5.0, -1}});
  struct Case {
    std::int32_t i;
    bool flag;
    std::int32_t kind;
    double t0, t1, expected;
  };
  const Case cases[] = {
      {0, false, TrailFadeIn, 0, 10, 1.0},   {2, false, TrailFadeIn, 0, 10, 0.0},
      {1, false, TrailFadeIn, 0, 10, 0.5},   {0, false, TrailFadeOut, 0, 10, 0.0},
      {2, false, TrailFadeOut, 0, 10, 1.0},  {3, false, TrailFadeOut, 0, 10, 1.0},  // after t1 counts as t1
      {3, false, TrailFadeIn, 0, 10, 0.0},   {1, false, TrailFadeIn, 5, 5, 1.0},    // t0 = t1: no fade
      {1, true, TrailFadeOut, 0, 10, 0.25},  {1, true, TrailBody, 0, 10, 0.5},
      {1, true, TrailWhole, 0, 10, 0.5},     {4, true, TrailFadeIn, 0, 10, -1.0},   // a pen-up as it is
      {4, false, TrailBody, 0, 10, 1.0},
  };
  for (const Case& k : cases)
    EXPECT_DOUBLE_EQ(DabIntensity(*path, k.i, k.flag, k.kind, k.t0, k.t1), k.expected)
        << k.i << " " << k.flag << " " << k.kind;
}

TEST(PathStampingTest, FadedDabsAreScaledCopies) {
  ComPtr<IBrushTip> tip = test::Circle(5, test::FlatProfile());
  ComPtr<IPict> target = test::NewMask(40, 10);
  CPointListPtr path = Path({{5, 5, 0.0}, {15, 5, 5.0}, {25, 5, 10.0}, {35, 5, 4.0, -1}});
  StampFadedTipAlongPath(*target, {}, *path, 0, 4, *tip, false, TrailFadeIn, 0.0, 10.0);
  const Rows r = test::ReadMask(*target);
  EXPECT_EQ(r[5][5], 255);
  EXPECT_EQ(r[5][15], 127);  // trunc(255 x 0.5)
  EXPECT_EQ(r[5][25], 0);
  EXPECT_EQ(r[5][35], 0) << "a pen-up sample is not stamped";
  Rows expected = MasksAt(*tip, 40, 10, {{5, 5}});
  const Rows faded = MasksAt(*tip, 40, 10, {{15, 5}}, 0.5);
  for (std::size_t y = 0; y < expected.size(); ++y)
    for (std::size_t x = 0; x < expected[y].size(); ++x) expected[y][x] = std::max(expected[y][x], faded[y][x]);
  EXPECT_EQ(r, expected);
}

TEST(PathStampingTest, PressureSizesTheDabUpToTheTipsSize) {
  ComPtr<IBrushTip> tip = test::Circle(9, test::FlatProfile());
  // A pressure above 1 (a pasted or replayed stroke) is held to 1: the dab
  // is the full tip, not a larger one written past the copy.
  ComPtr<IPict> over = test::NewMask(40, 20);
  StampPressureSizedTipAlongPath(*over, {}, *Path({{20, 10, 0, 3.0}}), 0, 1, *tip, false, TrailBody, 0, 0);
  ComPtr<IPict> full = test::NewMask(40, 20);
  StampPressureSizedTipAlongPath(*full, {}, *Path({{20, 10, 0, 1.0}}), 0, 1, *tip, false, TrailBody, 0, 0);
  EXPECT_EQ(test::ReadMask(*over), test::ReadMask(*full));
  EXPECT_EQ(test::ReadMask(*full), MasksAt(*tip, 40, 20, {{20, 10}}));
  // Half pressure: a disc of round(9 x 0.5) = 5 about the point; with the
  // intensity flag its values are halved too.
  ComPtr<IPict> half = test::NewMask(40, 20);
  StampPressureSizedTipAlongPath(*half, {}, *Path({{20, 10, 0, 0.5}, {30, 10, 0, -1}}), 0, 2, *tip, true,
                                 TrailBody, 0, 0);
  const Rows h = test::ReadMask(*half);
  EXPECT_EQ(test::CountNonZero(h), 21);  // the 5 x 5 disc without its corners
  EXPECT_EQ(h[10][20], 127);
  EXPECT_EQ(h[10][18], 127);
  EXPECT_EQ(h[10][17], 0);
  // Two pressures of one rounded diameter answer the cache's one picture:
  // only the cache holds it afterwards.
  ComPtr<IPict> twice = test::NewMask(40, 20);
  StampPressureSizedTipAlongPath(*twice, {}, *Path({{10, 10, 0, 0.5}, {20, 10, 0, 0.52}}), 0, 2, *tip, false,
                                 TrailBody, 0, 0);
  IPict* stamp = tip->GetStampCache()->GetStampPicture(0.5);
  stamp->AddRef();
  EXPECT_EQ(stamp->Release(), 1);
}

}  // namespace
}  // namespace mosaro

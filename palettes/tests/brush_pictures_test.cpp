/*
 * Checks brush pictures and gradient bands by their pixels. Brushes are rendered with kWhite, so
 * Marked can collect whatever is not white and compare it with coordinates worked out by hand.
 * Bands are probed at chosen columns, where the expected colour follows from the two end colours
 * and the direction. Empty rectangles are covered for brushes, bands and drawing into a device
 * context.
 */
#include "palettes/brush_pictures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <set>
#include <utility>

#include "core/color.h"
#include "platform/ui/device_context.h"

namespace mosaro::palettes {
namespace {

constexpr ui::ColorRef kWhite = ui::Rgb(255, 255, 255);

BrushRecord Line(int length, int angle) {
  BrushRecord b;
  b.kind = kBrushLine;
  b.first = static_cast<std::int16_t>(length);
  b.second = static_cast<std::int16_t>(angle);
  return b;
}

// The pixels of the picture that are not white.
std::set<std::pair<int, int>> Marked(const QImage& image) {
  std::set<std::pair<int, int>> out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)) != QColor(Qt::white)) out.insert({x, y});
  return out;
}

TEST(BrushPicturesTest, Shapes) {
  const QRect preview(0, 0, 32, 24);
  std::set<std::pair<int, int>> vertical, horizontal;
  // Both lines are centred on (16, 12), the middle of the preview. For the same length of 12 the
  // upright line marks 11 pixels and the level one 13, so the two ranges are not interchangeable.
  for (int y = 7; y <= 17; ++y) vertical.insert({16, y});
  for (int x = 10; x <= 22; ++x) horizontal.insert({x, 12});
  EXPECT_EQ(Marked(RenderBrushImage(Line(12, 0), kWhite, preview)), vertical);
  EXPECT_EQ(Marked(RenderBrushImage(Line(12, 90), kWhite, preview)), horizontal);
  // A line of length 0 still marks its centre pixel.
  EXPECT_EQ(Marked(RenderBrushImage(Line(0, 45), kWhite, preview)), (std::set<std::pair<int, int>>{{16, 12}}));
  // 135 degrees runs from the upper left to the lower right.
  const auto slant = Marked(RenderBrushImage(Line(12, 135), kWhite, preview));
  // Half the length along a diagonal is 6 x 0.707 = 4.24, so both ends lie 4 pixels from the
  // centre in x and in y.
  EXPECT_TRUE(slant.count({12, 8}) && slant.count({20, 16}));

  BrushRecord block;
  block.kind = kBrushRectangle;
  block.first = block.second = 32;
  // The 32 x 32 block is taller than the preview and is clipped to its 24 rows.
  EXPECT_EQ(Marked(RenderBrushImage(block, kWhite, preview)).size(), 32u * 24u);
  block.first = 6, block.second = 4;
  const auto small = Marked(RenderBrushImage(block, kWhite, preview));
  EXPECT_EQ(small.size(), 24u);
  // Centred, the block starts at (16 - 3, 12 - 2) and ends at (18, 13). These opposite corners and
  // the count of 24 together fix its place and size.
  EXPECT_TRUE(small.count({13, 10}) && small.count({18, 13}));

  BrushRecord none;
  // A default record draws nothing but still yields a picture, while a rectangle without width
  // yields a null image.
  EXPECT_TRUE(Marked(RenderBrushImage(none, kWhite, preview)).empty());
  EXPECT_TRUE(RenderBrushImage(none, kWhite, QRect(0, 0, 0, 5)).isNull());
}

TEST(BrushPicturesTest, ACircleLargerThanTheTargetShowsItsMiddle) {
  BrushRecord large;
  large.kind = kBrushCircle;
  large.first = 32;
  // A profile of 1 from end to end makes the circle solid, so a pixel is either inside or outside.
  large.profile = CEnvelopePointList{{0.0f, 1.0f}, {1.0f, 1.0f}};
  const QImage image = RenderBrushImage(large, kWhite, QRect(0, 0, 32, 24));
  EXPECT_EQ(QColor(image.pixel(16, 12)), QColor(Qt::black));
  // The radius is 16, which reaches column 0 in the middle row. The corner is 16 across and 12 up
  // from the centre, a distance of 20, and so lies outside.
  EXPECT_EQ(QColor(image.pixel(0, 12)), QColor(Qt::black)) << "the middle rows reach both sides";
  EXPECT_EQ(QColor(image.pixel(0, 0)), QColor(Qt::white)) << "the corners lie outside the circle";
  for (int y = 0; y < 24; ++y) EXPECT_EQ(image.pixel(3, y), image.pixel(3, 23 - y)) << "centred: row " << y;
  // A soft circle shows its values as greys.
  large.first = 9;
  large.profile = CEnvelopePointList{{0.0f, 0.0f}, {1.0f, 1.0f}};
  const QImage soft = RenderBrushImage(large, kWhite, QRect(0, 0, 32, 24));
  EXPECT_EQ(QColor(soft.pixel(16, 12)), QColor(Qt::black));
  // Three pixels from the centre is inside the radius of 4.5, part of the way along the ramp, so
  // the grey must be neither black nor white.
  EXPECT_GT(QColor(soft.pixel(19, 12)).red(), 0);
  EXPECT_LT(QColor(soft.pixel(19, 12)).red(), 255);
}

GradientRecord Hls(RGBColor start, RGBColor end, int direction) {
  GradientRecord g;
  g.start = start;
  g.end = end;
  g.interpolation = 0;
  g.direction = static_cast<std::int16_t>(direction);
  return g;
}

double HueAt(const QImage& image, int x) {
  const QColor c(image.pixel(x, 0));
  return RgbToHls(RgbComponents(RGBColor(c.red(), c.green(), c.blue()))).h.ToFraction();
}

TEST(BrushPicturesTest, HlsBands) {
  const QRect band(0, 0, 60, 4);
  // Equal hues: the hue stays.
  const QImage reds = MakeGradientBitmap(band, 0, Hls({255, 0, 0}, {100, 0, 0}, 0));
  for (int x = 0; x < 60; ++x) {
    const QColor c(reds.pixel(x, 2));
    EXPECT_EQ(c.green(), 0) << x;
    EXPECT_EQ(c.blue(), 0) << x;
  }
  // Green to blue downward runs through red (hue 0) and wraps; upward
  // through cyan.
  const QImage down = MakeGradientBitmap(band, 0, Hls({0, 255, 0}, {0, 0, 255}, 1));
  // Green has hue 1/3 and blue 2/3. Downward the way is 2/3 long, so its middle is hue 0, and
  // three quarters along, at x 45, it has wrapped to about 0.83. Upward the way is 1/3 long and
  // its middle is 1/2, cyan.
  EXPECT_EQ(QColor(down.pixel(30, 0)), QColor(255, 0, 0));
  EXPECT_GT(HueAt(down, 45), 0.7);
  const QImage up = MakeGradientBitmap(band, 0, Hls({0, 255, 0}, {0, 0, 255}, 0));
  EXPECT_EQ(QColor(up.pixel(30, 0)), QColor(0, 255, 255));
  // One pixel wide: the start colour; empty: nothing.
  const QImage one = MakeGradientBitmap(QRect(0, 0, 1, 3), 0, Hls({10, 200, 30}, {0, 0, 255}, 1));
  EXPECT_EQ(QColor(one.pixel(0, 1)), QColor(10, 200, 30));
  EXPECT_TRUE(MakeGradientBitmap(QRect(0, 0, 0, 3), 0, Hls({10, 200, 30}, {0, 0, 255}, 1)).isNull());
  ui::MemoryDC dc(4, 4);
  DrawGradientBand(dc, QRect(1, 1, 0, 2), 0, Hls({0, 0, 0}, {0, 0, 0}, 0));
  // The band is black, so a white pixel shows that nothing was drawn.
  EXPECT_EQ(QColor(dc.Image().pixel(1, 1)), QColor(Qt::white));
}

TEST(BrushPicturesTest, LevelModeIsAGreyRampOverAChecker) {
  GradientRecord g;
  g.start_level = 0;
  g.end_level = 0;
  const QImage levels = MakeGradientBitmap(QRect(0, 0, 16, 16), 1, g);
  int white = 0, black = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const QColor c(levels.pixel(x, y));
      white += c == QColor(Qt::white);
      black += c == QColor(Qt::black);
    }
  // A grey cell would be counted in neither total, so 256 proves that there are just two colours.
  EXPECT_EQ(white + black, 256);
  EXPECT_EQ(white, 128) << "half of the cells are white";
  // RGB interpolation: from the start colour toward the end.
  g.start = {200, 0, 0};
  g.end = {0, 0, 200};
  const QImage rgb = MakeGradientBitmap(QRect(0, 0, 10, 2), 0, g);
  EXPECT_EQ(QColor(rgb.pixel(0, 0)), QColor(200, 0, 0));
  // The last of ten pixels is at nine tenths of the way or at the end, giving a blue of 180 or
  // 200; the limit accepts both.
  EXPECT_GT(QColor(rgb.pixel(9, 0)).blue(), 150);
}

}  // namespace
}  // namespace mosaro::palettes

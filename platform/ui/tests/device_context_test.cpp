/*
 * Draws on small in-memory images through the device contexts and compares single pixels with
 * values worked out by hand, or whole images with the result of a second way of drawing. Figures,
 * clipping, text and blits come first, then the drawing of premultiplied RGBA pixels, where sizes
 * such as 37 are chosen to leave a tail after the wide steps. The band test changes the engine's
 * thread count, which is shared, and puts it back. The last tests show real windows and count how
 * often they are asked to draw.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dib/dib.h"
#include "platform/imaging/filter.h"
#include "platform/imaging/filters.h"
#include "platform/ui/backing_window.h"
#include "platform/ui/device_context.h"

namespace mosaro::ui {
namespace {

// A target whose every pixel differs from its neighbours, so that a figure
// drawn in the wrong place or an operation applied twice shows.
QImage Noise(int w = 64, int h = 48) {
  // A step to the right changes red by 37 and a step down by 11, modulo 256, so two neighbours are
  // never equal.
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * 5 + y * 71) & 0xFF, (x * y) & 0xFF));
  return image;
}

// The name is more than a label: "pattern fill" makes the test select a pattern brush, and the
// names of the generated tests are built from it.
struct Figure {
  const char* name;
  std::function<void(DeviceContext&)> draw;
};

// The points are ordered so that the edges cross. A pixel reached by two edges must come back like
// the others when the figure is drawn again.
const QPoint kStar[] = {{10, 5}, {40, 40}, {5, 20}, {50, 15}, {12, 42}};

const Figure kFigures[] = {
    {"line", [](DeviceContext& dc) { dc.MoveTo({3, 3}); dc.LineTo({60, 30}); dc.LineTo({20, 45}); }},
    {"polyline", [](DeviceContext& dc) { dc.Polyline(kStar); }},
    {"polygon", [](DeviceContext& dc) { dc.Polygon(kStar); }},
    {"rectangle", [](DeviceContext& dc) { dc.Rectangle({4, 4, 30, 20}); }},
    {"thin rectangle", [](DeviceContext& dc) { dc.Rectangle({4, 4, 1, 20}); }},
    {"ellipse", [](DeviceContext& dc) { dc.Ellipse({2, 3, 50, 40}); }},
    {"wide pen", [](DeviceContext& dc) { dc.SelectPen({Pen::kSolid, 3, Rgb(200, 10, 90)}); dc.Polyline(kStar); }},
    {"pattern fill", [](DeviceContext& dc) { dc.Rectangle({-5, -5, 70, 30}); }},
    {"off the edge", [](DeviceContext& dc) { dc.Ellipse({40, 30, 90, 70}); }},
    {"clipped", [](DeviceContext& dc) { dc.ExcludeClipRect({10, 10, 20, 20}); dc.Polygon(kStar); }},
    {"clipped lines", [](DeviceContext& dc) {
       // The lines start beyond the left edge, turn beyond the right one and end above the top,
       // passing the hole on the way, so clipping at the edges and at the hole are tried together.
       dc.ExcludeClipRect({10, 10, 20, 20});
       dc.MoveTo({-6, 14});
       dc.LineTo({70, 26});
       dc.LineTo({15, -9});
     }},
    {"scrolled", [](DeviceContext& dc) { dc.SetViewportOrg({-7, 5}); dc.Ellipse({2, 3, 50, 40}); }},
};

class InvertTwiceTest : public ::testing::TestWithParam<std::tuple<Figure, int>> {};

TEST_P(InvertTwiceTest, DrawingTwiceLeavesTheImageAsItWas) {
  const auto& [figure, rop] = GetParam();
  const QImage before = Noise();
  QImage image = before;
  // Each drawing has a context of its own, so no pen position, clip or origin is carried over from
  // the first to the second.
  auto draw = [&] {
    DeviceContext dc(&image);
    dc.SetRop2(rop);
    // Selected before the figure draws, so that a figure such as "wide pen" can put its own pen in
    // its place.
    dc.SelectPen({Pen::kSolid, 1, Rgb(255, 255, 255)});
    Brush brush = Brush::Solid(Rgb(30, 60, 90));
    if (std::string(figure.name) == "pattern fill") brush.pattern = std::array<std::uint8_t, 8>{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    dc.SelectBrush(brush);
    figure.draw(dc);
  };
  draw();
  // Without this check a figure that draws nothing at all would pass the comparison below.
  EXPECT_NE(image, before) << figure.name;
  draw();
  EXPECT_EQ(image, before) << figure.name;
}

INSTANTIATE_TEST_SUITE_P(Figures, InvertTwiceTest,
                         ::testing::Combine(::testing::ValuesIn(kFigures), ::testing::Values(kR2Not, kR2XorPen)),
                         [](const auto& info) {
                           std::string n = std::get<0>(info.param).name;
                           // Test names may hold only letters, digits and underscores, so the
                           // spaces have to go.
                           std::replace(n.begin(), n.end(), ' ', '_');
                           return n + (std::get<1>(info.param) == kR2Not ? "_not" : "_xor");
                         });

TEST(InvertTwiceTest, PatternInvertBlitTwiceRestores) {
  const QImage before = Noise();
  QImage image = before;
  for (int i = 0; i < 2; ++i) {
    DeviceContext dc(&image);
    dc.SelectBrush({false, Rgb(255, 255, 255), std::array<std::uint8_t, 8>{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}});
    dc.SetBkColor(0);
    // Both operations undo themselves when repeated. They cover different rows, 5 and 6 here and 8
    // to 27 below, so each has to restore its own part.
    dc.PatBlt({5, 5, 40, 2}, kPatInvert);
    dc.InvertRect({8, 8, 20, 20});
    if (i == 0) {
      EXPECT_NE(image, before);
    }
  }
  EXPECT_EQ(image, before);
}

QImage White(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::white);
  return image;
}

// Lines crossing an excluded rectangle and the image's edges, on a colour
// and on a monochrome image: the same pixels change, none inside the hole.
TEST(FigureTest, ClippedLinesSkipTheHoleAlikeInColourAndMonochrome) {
  const QRect hole(10, 10, 20, 20);
  // Draws the same lines on either kind of image and lists the changed pixels row by row, so that
  // two results can be compared directly.
  const auto changed = [&](bool mono) {
    MemoryDC dc(64, 48, mono);
    // A deep copy, because the lines are drawn into the context's own image afterwards.
    const QImage before = dc.Image().copy();
    dc.SetRop2(kR2Not);
    // Excluded before the origin moves: the hole stays at image coordinates, as the check below
    // needs, while the lines are shifted by (-3, 2).
    dc.ExcludeClipRect(hole);
    dc.SetViewportOrg({-3, 2});
    dc.MoveTo({-6, 14});
    dc.LineTo({70, 26});
    dc.LineTo({15, -9});
    std::vector<QPoint> out;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        if (dc.Image().pixel(x, y) != before.pixel(x, y)) out.emplace_back(x, y);
    return out;
  };
  const std::vector<QPoint> colour = changed(false);
  // The first line crosses all 64 columns, 20 of them inside the hole, which leaves 44. More than
  // 60 pixels therefore means that the second line was drawn too.
  EXPECT_GT(colour.size(), 60u);
  for (const QPoint p : colour) EXPECT_FALSE(hole.contains(p)) << p.x() << "," << p.y();
  // Some pixels must lie to the right of the hole, so a line may not simply stop where it meets
  // it.
  EXPECT_TRUE(std::any_of(colour.begin(), colour.end(), [](QPoint p) { return p.x() > 30 && p.y() < 30; }));
  EXPECT_EQ(colour, changed(true));
}

TEST(FigureTest, LineLeavesOutItsEndPointAndRectangleStaysInside) {
  QImage image = White(20, 20);
  DeviceContext dc(&image);
  dc.SelectPen({Pen::kSolid, 1, Rgb(0, 0, 0)});
  dc.MoveTo({2, 2});
  dc.LineTo({6, 2});
  EXPECT_EQ(dc.GetPixel({2, 2}), 0u);
  EXPECT_EQ(dc.GetPixel({5, 2}), 0u);
  EXPECT_EQ(dc.GetPixel({6, 2}), Rgb(255, 255, 255));

  dc.SelectBrush(Brush::Solid(Rgb(255, 0, 0)));
  // A QRect made from two corners holds both of them, here 5 x 4 pixels, so column 10 and row 9
  // must stay white.
  dc.Rectangle(QRect(QPoint(5, 5), QPoint(9, 8)));
  EXPECT_EQ(dc.GetPixel({5, 5}), 0u);      // frame
  EXPECT_EQ(dc.GetPixel({9, 8}), 0u);      // last frame pixel
  EXPECT_EQ(dc.GetPixel({10, 8}), Rgb(255, 255, 255));
  EXPECT_EQ(dc.GetPixel({9, 9}), Rgb(255, 255, 255));
  EXPECT_EQ(dc.GetPixel({6, 6}), Rgb(255, 0, 0));  // fill
}

TEST(ClipTest, IntersectExcludeAndRestore) {
  QImage image = White(20, 20);
  DeviceContext dc(&image);
  dc.SaveDC();
  // Both corners belong to the rectangle, which is 10 x 10 pixels, columns and rows 2 to 11.
  dc.IntersectClipRect(QRect(QPoint(2, 2), QPoint(11, 11)));
  dc.ExcludeClipRect({4, 4, 2, 2});
  dc.FillSolidRect({0, 0, 20, 20}, Rgb(0, 0, 255));
  EXPECT_EQ(dc.GetPixel({1, 1}), Rgb(255, 255, 255));
  EXPECT_EQ(dc.GetPixel({2, 2}), Rgb(0, 0, 255));
  EXPECT_EQ(dc.GetPixel({4, 4}), Rgb(255, 255, 255));
  EXPECT_EQ(dc.GetPixel({12, 12}), Rgb(255, 255, 255));
  // The clip box is the bounding rectangle, so the hole inside it does not make it smaller.
  EXPECT_EQ(dc.GetClipBox(), QRect(2, 2, 10, 10));
  ASSERT_TRUE(dc.RestoreDC(-1));
  EXPECT_EQ(dc.GetClipBox(), QRect(0, 0, 20, 20));
  // SaveDC was called once and that state has been taken back, so there is nothing left to
  // restore.
  EXPECT_FALSE(dc.RestoreDC(-1));
}

TEST(TextTest, OpaqueClippedTextChangesNothingOutsideItsRectangle) {
  QImage image = Noise();
  const QImage before = image;
  DeviceContext dc(&image);
  dc.SetBkColor(Rgb(255, 0, 0));
  dc.SetTextColor(Rgb(255, 255, 255));
  const QRect rect(10, 10, 20, 12);
  dc.ExtTextOut({12, 10}, kEtoOpaque | kEtoClipped, rect, "100% done");
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (!rect.contains(x, y)) {
        ASSERT_EQ(image.pixel(x, y), before.pixel(x, y)) << x << "," << y;
      }
  // The text starts at column 12, so column 10 shows the opaque background alone.
  EXPECT_EQ(dc.GetPixel({10, 10}), Rgb(255, 0, 0));
  bool text_drawn = false;
  // The shape of the letters depends on the font, so the whole part of the rectangle from the
  // text's start on is searched for any pixel that is not background.
  for (int x = 12; x < 30; ++x)
    for (int y = 10; y < 22; ++y) text_drawn |= dc.GetPixel({x, y}) != Rgb(255, 0, 0);
  EXPECT_TRUE(text_drawn);
}

TEST(BlitTest, TernaryOperationsCombineSourceBrushAndTarget) {
  struct Case {
    Rop3 rop;
    // The eight bits of F0, CC and AA run through every combination of brush, source and target,
    // so each result byte is the operation's own truth table. For 0x00E20746 that is E2, found in
    // its bits 16 to 23; for kSrcInvert it is CC ^ AA = 66.
    std::uint32_t expected;  // for P = 0xF0F0F0, S = 0xCCCCCC, D = 0xAAAAAA
  };
  const Case cases[] = {
      {kSrcCopy, 0xCCCCCC}, {kSrcInvert, 0x666666},  {kSrcAnd, 0x888888},   {kSrcPaint, 0xEEEEEE},
      {kDstInvert, 0x555555}, {kPatInvert, 0x5A5A5A}, {kPatCopy, 0xF0F0F0}, {kBlackness, 0},
      {kWhiteness, 0xFFFFFF}, {0x00E20746, 0xE2E2E2}, {kNotSrcCopy, 0x333333}, {kSrcErase, 0x444444},
  };
  for (const Case& c : cases) EXPECT_EQ(ApplyRop3(c.rop, 0xF0F0F0, 0xCCCCCC, 0xAAAAAA), c.expected) << std::hex << c.rop;
  // C0 ^ AA is 6A, and inverted that is 95. The merge below is C0 | AA = EA.
  EXPECT_EQ(ApplyRop2(kR2NotXorPen, 0xC0C0C0, 0xAAAAAA), 0x959595u);
  EXPECT_EQ(ApplyRop2(kR2MergePen, 0xC0C0C0, 0xAAAAAA), 0xEAEAEAu);
}

TEST(BlitTest, ColourAndMonochromeConvertThroughTheContextColours) {
  MemoryDC colour(4, 1);
  colour.SetPixel({0, 0}, Rgb(255, 0, 255));
  colour.SetPixel({1, 0}, Rgb(10, 20, 30));
  colour.SetBkColor(Rgb(255, 0, 255));
  MemoryDC mono(4, 1, true);
  // On the way to monochrome, pixels of the source's background colour turn white and others
  // black, so SetBkColor on the source has to come before the blit.
  mono.BitBlt({0, 0, 4, 1}, &colour, {0, 0}, kSrcCopy);
  EXPECT_EQ(mono.GetPixel({0, 0}), Rgb(255, 255, 255));  // the background colour
  EXPECT_EQ(mono.GetPixel({1, 0}), 0u);

  MemoryDC target(4, 1);
  target.SetTextColor(Rgb(1, 2, 3));
  target.SetBkColor(Rgb(9, 8, 7));
  // On the way back the target's own colours count: white becomes its background colour and black
  // its text colour.
  target.BitBlt({0, 0, 4, 1}, &mono, {0, 0}, kSrcCopy);
  EXPECT_EQ(target.GetPixel({0, 0}), Rgb(9, 8, 7));
  EXPECT_EQ(target.GetPixel({1, 0}), Rgb(1, 2, 3));
}

TEST(BlitTest, StretchSamplesTheNearestSourcePixel) {
  MemoryDC src(2, 1);
  src.SetPixel({0, 0}, Rgb(255, 0, 0));
  src.SetPixel({1, 0}, Rgb(0, 0, 255));
  MemoryDC dst(4, 2);
  // Everything doubles: target columns 0 and 1 read source column 0, columns 2 and 3 read column
  // 1, and both target rows read the single source row.
  dst.StretchBlt({0, 0, 4, 2}, &src, {0, 0, 2, 1}, kSrcCopy);
  EXPECT_EQ(dst.GetPixel({1, 1}), Rgb(255, 0, 0));
  EXPECT_EQ(dst.GetPixel({2, 0}), Rgb(0, 0, 255));
  // kSrcCopy needs a source, so a null one makes the call fail.
  EXPECT_FALSE(dst.BitBlt({0, 0, 1, 1}, nullptr, {0, 0}, kSrcCopy));
}

TEST(DibTest, PalettedRowsComeTopRowFirst) {
  Dib dib = MakeDib(2, 2, 8);
  dib.palette[0] = {0, 0, 255, 0};  // blue, green, red, reserved
  // In the order blue, green, red, entry 0 is red and this one is blue. Two pixels are set to 1
  // below, and the others keep index 0 and must come out red.
  dib.palette[1] = {255, 0, 0, 0};
  dib.Row(0)[0] = 1;
  dib.Row(1)[1] = 1;
  const QImage image = DibToImage(dib);
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
  EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 0));
  EXPECT_EQ(image.pixel(1, 1), qRgb(0, 0, 255));
}

TEST(DrawTargetTest, PremultipliedPixelsAreScaledAndBlendedInsideTheClip) {
  // Opaque red, then half-transparent green (premultiplied), then clear.
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 0, 0};
  MemoryDC dc(8, 2);
  dc.FillSolidRect({0, 0, 8, 2}, Rgb(0, 0, 200));
  dc.ExcludeClipRect({5, 0, 1, 2});
  DrawTarget& target = dc;
  // Three pixels over six columns take two each: 0 and 1 red, 2 and 3 green, 4 and 5 clear. The
  // last argument in the first braces is the length of a source row in bytes.
  target.DrawPixels({rgba, 3, 1, sizeof rgba}, {0, 0, 6, 2});
  EXPECT_EQ(dc.GetPixel({1, 1}), Rgb(255, 0, 0));
  EXPECT_EQ(dc.GetPixel({2, 0}), Rgb(0, 128, 100));  // 128 + 0 x 127/255, 200 x 127/255
  EXPECT_EQ(dc.GetPixel({4, 0}), Rgb(0, 0, 200));
  EXPECT_EQ(dc.GetPixel({5, 0}), Rgb(0, 0, 200));    // clipped
  EXPECT_EQ(dc.GetPixel({6, 0}), Rgb(0, 0, 200));    // outside the rectangle
}

// At 2x each source row gives two target rows: an opaque one is drawn the
// same twice; a translucent one blends over each target row's own pixels.
TEST(DrawTargetTest, ScaledRowsBlendOverEachTargetRow) {
  const std::uint8_t rgba[] = {255, 0, 0, 255, 0, 255, 0, 255,      // opaque red, opaque green
                               255, 255, 255, 255, 0, 128, 0, 128};  // opaque white, half green
  MemoryDC dc(4, 4);
  dc.FillSolidRect({0, 0, 4, 2}, Rgb(0, 0, 200));
  dc.FillSolidRect({0, 2, 4, 1}, Rgb(200, 0, 0));
  // The lower source row lands on target rows 2 and 3, which are given different backgrounds. If
  // the blended row 2 were simply copied to row 3, its red would show there.
  dc.FillSolidRect({0, 3, 4, 1}, Rgb(0, 0, 200));
  DrawTarget& target = dc;
  target.DrawPixels({rgba, 2, 2, 8}, {0, 0, 4, 4});
  for (int y : {0, 1}) {
    EXPECT_EQ(dc.GetPixel({1, y}), Rgb(255, 0, 0)) << y;
    EXPECT_EQ(dc.GetPixel({2, y}), Rgb(0, 255, 0)) << y;
  }
  EXPECT_EQ(dc.GetPixel({0, 3}), Rgb(255, 255, 255));
  EXPECT_EQ(dc.GetPixel({3, 2}), Rgb(100, 128, 0));  // over red
  EXPECT_EQ(dc.GetPixel({3, 3}), Rgb(0, 128, 100));  // over blue
}

// Twice as wide, eight source pixels a step: each lands on two target
// words, a step holding a translucent pixel blends that one over each of its
// two words, and a clip starting and ending on the second half of a pair
// draws only those halves. Rows 2 and 3 come from a translucent source row,
// so each blends over its own background.
TEST(DrawTargetTest, DoubledRowsMatchPixelByPixelInsideTheClip) {
  // 21 is two steps of eight and a tail of five, so the stepped part and the rest are both run.
  constexpr int kW = 21;
  std::vector<std::uint8_t> rgba(2 * 4 * kW);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < kW; ++x) {
      // The one translucent pixel, number 9 of the second source row, lies in the second step of
      // eight and lands on target columns 18 and 19 in rows 2 and 3.
      const int a = y == 1 && x == 9 ? 100 : 255;
      std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * (y * kW + x))];
      p[0] = static_cast<std::uint8_t>((x * 11 + y * 40) * a / 255);
      p[1] = static_cast<std::uint8_t>(x * 5 * a / 255);
      p[2] = static_cast<std::uint8_t>((200 - x) * a / 255);
      p[3] = static_cast<std::uint8_t>(a);
    }
  }
  const ColorRef backgrounds[] = {Rgb(0, 0, 200), Rgb(10, 20, 30), Rgb(200, 0, 0), Rgb(0, 90, 0)};
  struct Case {
    int left, right;  // the clip's columns, right excluded
  } cases[] = {{0, 2 * kW}, {3, 2 * kW - 1}};
  for (const Case& c : cases) {
    MemoryDC dc(2 * kW, 4);
    for (int y = 0; y < 4; ++y) dc.FillSolidRect({0, y, 2 * kW, 1}, backgrounds[y]);
    dc.IntersectClipRect({c.left, 0, c.right - c.left, 4});
    DrawTarget& target = dc;
    target.DrawPixels({rgba.data(), kW, 2, 4 * kW}, {0, 0, 2 * kW, 4});
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 2 * kW; ++x) {
        const ColorRef under = backgrounds[y];
        ColorRef want = under;
        if (x >= c.left && x < c.right) {
          // Halving both coordinates finds the source pixel under a target pixel, 18 and 19 both
          // giving 9.
          const std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * ((y / 2) * kW + x / 2))];
          const int keep = 255 - p[3];
          // The source is already multiplied by its alpha, so only the background is scaled, and
          // adding 127 rounds to the nearest value. With alpha 100, keep is 155, and a background
          // of 200 adds (200 * 155 + 127) / 255 = 122.
          const auto over = [keep](int v, int u) { return std::min(255, v + (u * keep + 127) / 255); };
          want = Rgb(over(p[0], RedOf(under)), over(p[1], GreenOf(under)), over(p[2], BlueOf(under)));
        }
        EXPECT_EQ(dc.GetPixel({x, y}), want) << "clip " << c.left << " pixel " << x << "," << y;
      }
    }
  }
}

// Unscaled rows in steps of sixteen and eight pixels: an all-opaque step is copied with
// red and blue in their target places, a step with one translucent pixel
// blends that one and copies the rest, and the tail is drawn too.
TEST(DrawTargetTest, UnscaledRowsDrawOpaqueAndTranslucentSteps) {
  // 37 is two steps of sixteen and a tail of five.
  constexpr int kW = 37;
  std::vector<std::uint8_t> rgba(4 * kW);
  for (int x = 0; x < kW; ++x) {
    // Pixel 11 falls in the first step of sixteen, so that step has to blend while the second is
    // opaque throughout.
    const int a = x == 11 ? 128 : 255;
    rgba[4 * x] = static_cast<std::uint8_t>(x * 11 * a / 255);
    rgba[4 * x + 1] = static_cast<std::uint8_t>(x * 5 * a / 255);
    rgba[4 * x + 2] = static_cast<std::uint8_t>((200 - x) * a / 255);
    rgba[4 * x + 3] = static_cast<std::uint8_t>(a);
  }
  MemoryDC dc(kW, 1);
  dc.FillSolidRect({0, 0, kW, 1}, Rgb(0, 0, 200));
  DrawTarget& target = dc;
  target.DrawPixels({rgba.data(), kW, 1, 4 * kW}, {0, 0, kW, 1});
  for (int x = 0; x < kW; ++x) {
    const std::uint8_t* p = &rgba[static_cast<std::size_t>(4 * x)];
    const int keep = 255 - p[3];
    const auto over = [keep](int v, int under) { return std::min(255, v + (under * keep + 127) / 255); };
    // The background is (0, 0, 200), so red and green blend with 0 and only blue takes anything
    // from below.
    EXPECT_EQ(dc.GetPixel({x, 0}), Rgb(over(p[0], 0), over(p[1], 0), over(p[2], 200))) << x;
  }
}

// Pixels laid over their under pixels as they are drawn give what drawing
// the laid rows gives: opaque and translucent unders, rows of every step and
// tail, clipped around a hole, moved by the origin, scaled and monochrome.
TEST(DrawTargetTest, PixelsLaidOverUnderAsTheyAreDrawn) {
  constexpr int kW = 37, kH = 3;
  std::vector<std::uint8_t> rgba(4 * kW * kH), opaque(4 * kW * kH), translucent(4 * kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    // In every four pixels one is opaque, one is clear and two have changing alphas, so short runs
    // of each kind meet inside one step.
    const int a = i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : (i * 53) % 256;
    for (int c = 0; c < 3; ++c) {
      // The remainder is taken before the scaling, so a colour is never greater than its alpha, as
      // premultiplied pixels require.
      rgba[4 * i + c] = static_cast<std::uint8_t>((i * 11 + c * 70) % 256 * a / 255);
      opaque[4 * i + c] = static_cast<std::uint8_t>(i % 8 < 4 ? 0 : 255);
      // Colours stay below 120 while the alpha below is at least 120, which keeps these pixels
      // validly premultiplied as well.
      translucent[4 * i + c] = static_cast<std::uint8_t>((i * 7 + c) % 120);
    }
    rgba[4 * i + 3] = static_cast<std::uint8_t>(a);
    opaque[4 * i + 3] = 255;
    translucent[4 * i + 3] = static_cast<std::uint8_t>(120 + i % 100);
  }
  struct Case {
    const char* name;
    int width, height;  // of the destination
    bool clipped, moved, monochrome;
  } cases[] = {{"plain", kW, kH, false, false, false},
               {"clipped", kW, kH, true, false, false},
               {"moved", kW, kH, false, true, false},
               {"scaled", 2 * kW, 2 * kH, true, false, false},
               {"monochrome", kW, kH, false, false, true}};
  for (const auto* under : {&opaque, &translucent}) {
    std::vector<std::uint8_t> laid(rgba.size());
    // Lays the rows beforehand, giving the image that drawing both layers in one call has to
    // match. The length is in bytes, not pixels.
    VxOverRow(rgba.data(), under->data(), laid.data(), static_cast<std::int32_t>(laid.size()));
    for (const Case& c : cases) {
      const auto drawn = [&](bool over) {
        // 78 x 8 pixels, enough for the largest case, which is scaled to 74 x 6, and for the one
        // moved by (3, 2).
        MemoryDC dc(2 * kW + 4, 2 * kH + 2, c.monochrome);
        // Every row has its own colour, so a row blended over the wrong background shows.
        for (int y = 0; y < 2 * kH + 2; ++y) dc.FillSolidRect({0, y, 2 * kW + 4, 1}, Rgb(10 * y, 0, 200 - y));
        if (c.clipped) dc.ExcludeClipRect({9, 1, 5, 1});
        if (c.moved) dc.SetViewportOrg({3, 2});
        if (over)
          dc.DrawPixelsOver({rgba.data(), kW, kH, 4 * kW}, {under->data(), kW, kH, 4 * kW}, {0, 0, c.width, c.height});
        else
          dc.DrawPixels({laid.data(), kW, kH, 4 * kW}, {0, 0, c.width, c.height});
        return dc.Image();
      };
      EXPECT_TRUE(drawn(true) == drawn(false)) << c.name << (under == &opaque ? " over opaque" : " over translucent");
    }
  }
}

// Bands of unscaled rows drawn apart (last band first, or on the pool's
// threads) give what one DrawPixels or DrawPixelsOver gives, inside the clip
// only, and touch what it touches; a monochrome target has no such rows.
TEST(DrawTargetTest, UnscaledRowsInBandsDrawWhatOneCallDraws) {
  // 11 rows in bands of 3 make four bands, the last of only 2 rows.
  constexpr int kW = 37, kH = 11, kBand = 3;
  std::vector<std::uint8_t> rgba(4 * kW * kH), under(4 * kW * kH);
  for (int i = 0; i < kW * kH; ++i) {
    const int a = i % 3 == 0 ? 255 : (i * 53) % 256;
    for (int c = 0; c < 3; ++c) {
      rgba[4 * i + c] = static_cast<std::uint8_t>((i * 11 + c * 70) % 256 * a / 255);
      under[4 * i + c] = static_cast<std::uint8_t>((i * 7 + c) % 120);
    }
    rgba[4 * i + 3] = static_cast<std::uint8_t>(a);
    under[4 * i + 3] = static_cast<std::uint8_t>(120 + i % 100);
  }
  // In the last case the clip starts at column 60 while the canvas is 37 + 6 = 43 wide. Nothing
  // can be drawn then, yet BeginUnscaledRows still has to give rows.
  struct Case {
    const char* name;
    std::function<void(DeviceContext&)> set_up;
  } cases[] = {{"plain", [](DeviceContext&) {}},
               {"around a hole and a cut column", [](DeviceContext& dc) {
                  dc.ExcludeClipRect({9, 4, 5, 4});
                  dc.ExcludeClipRect({20, 0, 2, 20});
                }},
               {"moved and cut at the edges", [](DeviceContext& dc) {
                  dc.SetViewportOrg({3, 2});
                  dc.IntersectClipRect({-1, 1, 30, 8});
                }},
               {"clipped away", [](DeviceContext& dc) { dc.IntersectClipRect({60, 0, 4, 4}); }}};
  const auto canvas = [] {
    auto dc = std::make_unique<MemoryDC>(kW + 6, kH + 4);
    for (int y = 0; y < kH + 4; ++y) dc->FillSolidRect({0, y, kW + 6, 1}, Rgb(10 * y, 0, 200 - y));
    return dc;
  };
  // Kept so that the count can be put back after each run with another one.
  const int pool = VxThreadCount();
  for (const bool over : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(c.name) + (over ? ", laid over" : "");
      auto whole = canvas();
      c.set_up(*whole);
      if (over)
        whole->DrawPixelsOver({rgba.data(), kW, kH, 4 * kW}, {under.data(), kW, kH, 4 * kW}, {1, 1, kW, kH});
      else
        whole->DrawPixels({rgba.data(), kW, kH, 4 * kW}, {1, 1, kW, kH});
      // One run is on a single thread and one on four or more, even where the pool is normally
      // smaller.
      for (const int threads : {1, std::max(pool, 4)}) {
        VxSetThreadCount(threads);
        auto banded = canvas();
        c.set_up(*banded);
        const auto rows = banded->BeginUnscaledRows({1, 1, kW, kH});
        ASSERT_TRUE(rows) << what;
        EXPECT_EQ(rows->Height(), kH);
        // Rounds up, so that rows left over get a band: (11 + 2) / 3 = 4.
        const int bands = (kH + kBand - 1) / kBand;
        VxForTasks(bands, [&](std::int32_t k) {
          // Counts from the bottom: task 0 gets top = 9 and n = min(3, 11 - 9) = 2, and task 3
          // gets top = 0. Bands share no row, so the tasks never write to the same pixels.
          const int top = (bands - 1 - k) * kBand, n = std::min(kBand, kH - top);
          // The byte offset of the band's first row, four bytes a pixel; the rows object is told
          // the same row through top.
          const std::ptrdiff_t at = 4 * static_cast<std::ptrdiff_t>(top) * kW;
          if (over)
            rows->DrawOver({rgba.data() + at, kW, n, 4 * kW}, {under.data() + at, kW, n, 4 * kW}, top);
          else
            rows->Draw({rgba.data() + at, kW, n, 4 * kW}, top);
        });
        // Called once, after all the bands are drawn and before the touched rectangle is compared.
        banded->FinishRows(*rows);
        VxSetThreadCount(pool);
        EXPECT_TRUE(banded->Image() == whole->Image()) << what << " on " << threads << " threads";
        EXPECT_EQ(banded->TouchedRect(), whole->TouchedRect()) << what;
      }
    }
  }
  MemoryDC mono(8, 8, true);
  EXPECT_FALSE(mono.BeginUnscaledRows({0, 0, 8, 8}));
}

// Counts the requests to draw and fills more than the window with one green, so a test can tell a
// new drawing from what was there before.
class CountingWindow : public BackingWindow {
 public:
  int draws = 0;

 protected:
  void OnDraw(DeviceContext& dc) override {
    ++draws;
    dc.FillSolidRect({0, 0, 100, 100}, Rgb(0, 128, 0));
  }
};

TEST(BackingWindowTest, FeedbackStaysUntilInvalidated) {
  CountingWindow w;
  w.resize(40, 30);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.repaint();
  // How often a window draws while it is being shown depends on the window system, so the test
  // counts from here on.
  const int draws = w.draws;
  EXPECT_GE(draws, 1);
  {
    // The scope ends the context before the window is painted again.
    auto dc = w.GetDC();
    dc->SetRop2(kR2Not);
    dc->MoveTo({0, 5});
    dc->LineTo({40, 5});
    EXPECT_TRUE(dc->TouchedRect().contains(QRect(0, 5, 40, 1)));
  }
  w.repaint();
  // The repaint shows the backing image as it is, with no call to OnDraw, and so the inverted line
  // survives.
  EXPECT_EQ(w.draws, draws);
  // The inverse of (0, 128, 0) is (255, 127, 255).
  EXPECT_EQ(w.Backing().pixel(3, 5), qRgb(255, 127, 255));
  EXPECT_EQ(w.grab().toImage().pixel(3, 5), qRgb(255, 127, 255));
  // Rows 0 to 9 include the line in row 5, so drawing them anew wipes it out.
  w.Invalidate(QRect(0, 0, 40, 10));
  w.repaint();
  EXPECT_EQ(w.draws, draws + 1);
  EXPECT_EQ(w.Backing().pixel(3, 5), qRgb(0, 128, 0));
}

// A window whose picture is its background while `plain` holds: it keeps
// no image of its size then, and draws everything again once it has one.
class PlainWindow : public CountingWindow {
 public:
  bool plain = true;
  int dropped = 0;

 protected:
  ColorRef BackgroundColor() const override { return Rgb(128, 128, 128); }
  bool ShowsBackgroundOnly() const override { return plain; }
  void OnBackingDropped() override { ++dropped; }
};

TEST(BackingWindowTest, BackgroundOnlyWindowKeepsNoImageAndRedrawsWhollyAfter) {
  PlainWindow w;
  w.resize(40, 30);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  w.Invalidate();
  w.repaint();
  // Even after Invalidate a window that shows only its background is not asked to draw; the fill
  // comes from BackgroundColor.
  EXPECT_EQ(w.draws, 0);
  EXPECT_EQ(w.dropped, 1);
  EXPECT_EQ(w.grab().toImage().pixel(39, 29), qRgb(128, 128, 128));
  // A new size while plain must not make an image, so there is nothing to let go of a second time.
  w.resize(60, 30);
  w.repaint();
  EXPECT_EQ(w.grab().toImage().pixel(59, 29), qRgb(128, 128, 128));
  EXPECT_EQ(w.dropped, 1) << "let go once";

  // Once it shows more than the background, a part invalidated means the
  // whole image, made again, is drawn.
  w.plain = false;
  w.Invalidate(QRect(0, 0, 5, 5));
  EXPECT_EQ(w.Backing().size(), QSize(60, 30));
  // Only 5 x 5 pixels were named, but a newly made image holds nothing yet, so all 60 x 30 are
  // marked.
  EXPECT_EQ(w.InvalidRegion(), QRegion(0, 0, 60, 30));
  w.repaint();
  EXPECT_EQ(w.draws, 1);
  EXPECT_EQ(w.grab().toImage().pixel(59, 29), qRgb(0, 128, 0));
  EXPECT_EQ(w.Backing().pixel(59, 29), qRgb(0, 128, 0));

  w.plain = true;
  // No Invalidate is needed on the way back: the next paint sees the flag and lets the image go.
  w.repaint();
  EXPECT_EQ(w.dropped, 2);
  EXPECT_EQ(w.grab().toImage().pixel(3, 3), qRgb(128, 128, 128));
}

}  // namespace
}  // namespace mosaro::ui

/*
 * Pins down the drawing, dialog-unit, file-filter and memory helpers by exact results. The drawing
 * tests paint on small memory contexts and read back single pixels, some inside the target and
 * some just beyond it, so both a wrong colour and a spill past an edge show up. Rounding differs
 * between the helpers, which is why the expected channels are written out as numbers. Window
 * centring is checked relative to the primary screen's size, and dialog units relative to the
 * current base units, so those tests hold on different displays.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/dib/dib.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/resource_set.h"
#include "views/drawing_utilities.h"

namespace mosaro::views {
namespace {

using ui::MemoryDC;
using ui::Rgb;

// A new MemoryDC starts out white, so in these tests this colour also means "not drawn on".
constexpr ColorRef kWhite = Rgb(255, 255, 255);

TEST(GradientTest, VerticalRowsStopOneStepShortOfTheBottomColour) {
  MemoryDC dc(3, 6);
  FillVerticalGradient(dc, QRect(0, 1, 3, 4), Rgb(0, 0, 0), Rgb(255, 0, 0), false);
  // Row i is 255 x i / 4 rounded to nearest: 63.75 gives 64, 127.5 gives 128 and 191.25 gives 191.
  // Full red would need i = 4, which is already below the rectangle.
  const int reds[] = {0, 64, 128, 191};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dc.GetPixel({1, 1 + i}), Rgb(reds[i], 0, 0)) << i;
  EXPECT_EQ(dc.GetPixel({1, 0}), kWhite);
  EXPECT_EQ(dc.GetPixel({1, 5}), kWhite);
}

TEST(GradientTest, HorizontalWithTheCheckerAlternatesEveryFourColumns) {
  MemoryDC dc(12, 20);
  const ColorRef grey = Rgb(100, 100, 100);
  // Both ends have the same grey, so the checker is the only thing that can change a pixel here.
  FillHorizontalGradient(dc, QRect(0, 10, 12, 8), grey, grey, false, true);
  // Pieces [10, 12), [12, 14), [14, 16), [16, 18).
  const int tops[] = {10, 12, 14, 16};
  for (int column = 0; column < 12; ++column) {
    // Columns 4 to 7 start with a gradient piece at the top; the groups on either side start with
    // a white one.
    const bool gradient_first = column >= 4 && column < 8;
    for (int piece = 0; piece < 4; ++piece) {
      // True for even pieces in columns 4 to 7 and for odd pieces elsewhere: column 0 is white in
      // piece 0 and grey in piece 1.
      const bool gradient = (piece % 2 == 0) == gradient_first;
      for (int y = tops[piece]; y < tops[piece] + 2; ++y)
        EXPECT_EQ(dc.GetPixel({column, y}), gradient ? grey : kWhite) << column << "," << y;
    }
  }
  EXPECT_EQ(dc.GetPixel({0, 9}), kWhite);
  FillHorizontalGradient(dc, QRect(0, 0, 4, 1), Rgb(0, 0, 0), Rgb(0, 0, 200), false, false);
  // The last of four columns is three steps along: 200 x 3 / 4 = 150.
  EXPECT_EQ(dc.GetPixel({3, 0}), Rgb(0, 0, 150));
}

TEST(GradientTest, DiagonalRunsFromTopLeftToBottomRight) {
  MemoryDC dc(10, 10);
  FillDiagonalGradient(dc, QRect(0, 0, 10, 10), Rgb(0, 0, 0), Rgb(200, 100, 0));
  EXPECT_EQ(dc.GetPixel({0, 0}), Rgb(0, 0, 0));  // t = 0
  // Bottom-right pixel: t = 9b / (9b + a) with a = b, a hair below 0.9 in
  // doubles; channels are truncated, with no rounding term.
  EXPECT_EQ(dc.GetPixel({9, 9}), Rgb(179, 89, 0));
  // Left of the split: t = (x - left) a / ((x - left) a + (bottom - y) b).
  EXPECT_EQ(dc.GetPixel({1, 5}), Rgb(33, 16, 0));

  MemoryDC solid(4, 4);
  FillDiagonalGradient(solid, QRect(1, 1, 2, 2), Rgb(5, 6, 7), Rgb(5, 6, 7));
  EXPECT_EQ(solid.GetPixel({2, 2}), Rgb(5, 6, 7));
  EXPECT_EQ(solid.GetPixel({3, 3}), kWhite);
  MemoryDC empty(4, 4);
  FillDiagonalGradient(empty, QRect(1, 1, 0, 3), Rgb(0, 0, 0), Rgb(9, 9, 9));
  // A rectangle of zero width must leave the context equal to a fresh one.
  EXPECT_EQ(empty.Image(), MemoryDC(4, 4).Image());

  const QImage bitmap = CreateGradientBitmap(10, 10, Rgb(0, 0, 0), Rgb(200, 100, 0));
  // The bitmap form must match the drawn form pixel for pixel, given the same size and colours.
  EXPECT_EQ(bitmap, dc.Image());
  EXPECT_TRUE(CreateGradientBitmap(0, 5, 0, 1).isNull());
}

TEST(GradientDibTest, BytesAreBlueGreenRedAndBottomUp) {
  const ColorRef first = Rgb(10, 20, 30), second = Rgb(50, 60, 70);
  std::optional<std::vector<std::uint8_t>> dib = CreateGradientDib(4, 4, first, second, true);
  ASSERT_TRUE(dib);
  // A 40-byte header, then 4 rows of 4 x 3 = 12 bytes. Twelve is a multiple of four, so the rows
  // need no padding.
  ASSERT_EQ(dib->size(), 40u + 4 * 4 * 3);
  // Low bytes of the little-endian header fields: header size, width, height, planes and bits per
  // pixel.
  EXPECT_EQ((*dib)[0], 40);
  EXPECT_EQ((*dib)[4], 4);
  EXPECT_EQ((*dib)[8], 4);
  EXPECT_EQ((*dib)[12], 1);
  EXPECT_EQ((*dib)[14], 24);
  // First row in memory: the first colour, blue first; then one step of 10.
  EXPECT_EQ((*dib)[40], 30);
  EXPECT_EQ((*dib)[41], 20);
  EXPECT_EQ((*dib)[42], 10);
  // The second row starts 12 bytes on, and red is the third byte of a pixel: 10 + (50 - 10) / 4 =
  // 20.
  EXPECT_EQ((*dib)[40 + 12 + 2], 20);
  // Drawn, the first colour shows at the bottom of the picture.
  const QImage picture = ui::DibToImage(ParsePackedDib(*dib));
  EXPECT_EQ(picture.pixel(0, 3), qRgb(10, 20, 30));
  // The top row is the last in memory, three steps from the first colour: 10 + 3 x 10 = 40.
  EXPECT_EQ(picture.pixel(0, 0), qRgb(40, 50, 60));

  dib = CreateGradientDib(8, 1, first, second, false);
  ASSERT_TRUE(dib);
  EXPECT_EQ((*dib)[40 + 3 * 2 + 2], 20);  // red of column 2: 10 + 2 x 5
  // Ten pixels make 30 bytes, not a multiple of four, so no DIB is made; a width of 8 gives 24 and
  // passes.
  EXPECT_FALSE(CreateGradientDib(10, 2, first, second, false));  // rows would need padding
  EXPECT_FALSE(CreateGradientDib(0, 2, first, second, false));
}

TEST(DrawDibClippedTest, DrawsNothingOutsideItsRectangleAndDoesNotStretch) {
  // Red rises by 160 / 16 = 10 per column, so a pixel's red value tells which source column it
  // came from.
  std::optional<std::vector<std::uint8_t>> dib = CreateGradientDib(16, 4, Rgb(0, 0, 0), Rgb(160, 0, 0), false);
  ASSERT_TRUE(dib);
  const Dib picture = ParsePackedDib(*dib);
  MemoryDC dc(30, 10);
  dc.FillSolidRect(QRect(0, 0, 30, 10), Rgb(1, 2, 3));
  const QImage before = dc.Image();
  ASSERT_TRUE(DrawDibClipped(dc, 5, 3, 10, 4, picture, 0, 0, 10, 4, 0));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 30; ++x) {
      if (QRect(5, 3, 10, 4).contains(x, y)) {
        EXPECT_EQ(dc.GetPixel({x, y}), Rgb((x - 5) * 10, 0, 0)) << x;  // one source column per pixel
      } else {
        EXPECT_EQ(dc.Image().pixel(x, y), before.pixel(x, y)) << x << "," << y;
      }
    }
  }
  // The clip used while drawing must be gone afterwards, leaving the whole context drawable.
  EXPECT_EQ(dc.GetClipBox(), QRect(0, 0, 30, 10));
}

TEST(BitmapTest, TransparentColourIsLeftOut) {
  QImage bitmap(3, 1, QImage::Format_RGB32);
  bitmap.setPixel(0, 0, qRgb(255, 0, 255));
  bitmap.setPixel(1, 0, qRgb(10, 20, 30));
  bitmap.setPixel(2, 0, qRgb(255, 0, 255));
  MemoryDC dc(5, 2);
  dc.FillSolidRect(QRect(0, 0, 5, 2), Rgb(7, 7, 7));
  // The zero width makes the call fall back to the bitmap's own 3 x 1 size, so the height of 5 is
  // ignored.
  EXPECT_EQ(DrawBitmap(dc, &bitmap, {1, 0}, QSize(0, 5), ui::kSrcCopy, Rgb(255, 0, 255)), 1);
  EXPECT_EQ(dc.GetPixel({1, 0}), Rgb(7, 7, 7));
  EXPECT_EQ(dc.GetPixel({2, 0}), Rgb(10, 20, 30));
  EXPECT_EQ(dc.GetPixel({3, 0}), Rgb(7, 7, 7));
  EXPECT_EQ(dc.GetPixel({2, 1}), Rgb(7, 7, 7));  // own size: one row
  EXPECT_EQ(dc.GetBkColor(), kWhite);            // colours restored

  dc.SetBkColor(Rgb(0, 200, 0));
  DrawTransparentBitmap(dc, 2, 1, bitmap, Rgb(255, 0, 255));
  // Unlike DrawBitmap above, this call paints the transparent pixels in the context's background
  // colour.
  EXPECT_EQ(dc.GetPixel({2, 1}), Rgb(0, 200, 0));
  EXPECT_EQ(dc.GetPixel({3, 1}), Rgb(10, 20, 30));

  EXPECT_EQ(DrawBitmap(dc, nullptr, {0, 0}, {}, ui::kSrcCopy, ui::kNoColor), 0);
  // With kNoColor no colour is left out, so the magenta pixels are copied like the others.
  EXPECT_EQ(DrawBitmap(dc, &bitmap, {0, 1}, {}, ui::kSrcCopy, ui::kNoColor), 1);
  EXPECT_EQ(dc.GetPixel({0, 1}), Rgb(255, 0, 255));
}

TEST(FrameTest, ThreeDFrameAndCrossOut) {
  MemoryDC dc(8, 8);
  const ColorRef a = Rgb(1, 0, 0), b = Rgb(2, 0, 0), c = Rgb(3, 0, 0), d = Rgb(4, 0, 0);
  // The colours go in the order outer top-left, inner top-left, outer bottom-right, inner
  // bottom-right. The two corners where the sides meet take the bottom-right colour.
  Draw3DFrame(dc, QRect(0, 0, 8, 8), a, b, c, d);
  EXPECT_EQ(dc.GetPixel({0, 0}), a);
  EXPECT_EQ(dc.GetPixel({0, 6}), a);  // from (left, bottom - 2) up
  EXPECT_EQ(dc.GetPixel({7, 0}), c);
  EXPECT_EQ(dc.GetPixel({7, 7}), c);
  EXPECT_EQ(dc.GetPixel({0, 7}), c);
  EXPECT_EQ(dc.GetPixel({1, 1}), b);
  EXPECT_EQ(dc.GetPixel({6, 6}), d);
  EXPECT_EQ(dc.GetPixel({1, 6}), d);
  EXPECT_EQ(dc.GetPixel({3, 3}), kWhite);

  MemoryDC untouched(8, 8);
  const ui::Pen pen{ui::Pen::kSolid, 2, Rgb(9, 9, 9)};
  untouched.SelectPen(pen);
  // kNoColor leaves a side undrawn, and the caller's selected pen must survive the call.
  Draw3DFrame(untouched, QRect(0, 0, 8, 8), ui::kNoColor, ui::kNoColor, ui::kNoColor, ui::kNoColor);
  EXPECT_EQ(untouched.Image(), MemoryDC(8, 8).Image());
  EXPECT_EQ(untouched.GetPen().width, 2);

  MemoryDC cross(12, 12);
  DrawCrossOut(cross, QRect(0, 0, 12, 12), Rgb(255, 0, 0), Rgb(0, 0, 0));
  EXPECT_EQ(cross.GetPixel({4, 4}), Rgb(255, 0, 0));
  // The second colour lies one pixel to the right of the first.
  EXPECT_EQ(cross.GetPixel({5, 4}), Rgb(0, 0, 0));
  EXPECT_EQ(cross.GetPixel({7, 4}), Rgb(255, 0, 0));  // the other diagonal
  EXPECT_EQ(cross.GetPixel({0, 0}), kWhite);
}

TEST(InterpolatedLineTest, RoundsEachChannel) {
  MemoryDC dc(6, 1);
  // The arguments after the context are the row, then the first and last column, both of which are
  // drawn.
  DrawInterpolatedLine(dc, 0, 1, 3, {0, 0, 0}, {255, 10, 1});
  EXPECT_EQ(dc.GetPixel({1, 0}), Rgb(0, 0, 0));
  EXPECT_EQ(dc.GetPixel({2, 0}), Rgb(128, 5, 1));  // trunc(0.5 + 127.5), trunc(0.5 + 0.5)
  EXPECT_EQ(dc.GetPixel({3, 0}), Rgb(255, 10, 1));
  EXPECT_EQ(dc.GetPixel({4, 0}), kWhite);
}

TEST(CenterWindowTest, CentresOnTheOwnerAndClampsToTheScreen) {
  const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
  QWidget owner;
  owner.setGeometry(screen.width() - 100, 100, 80, 60);
  QWidget window(&owner, Qt::Window);
  window.resize(200, 50);
  CenterWindowOnOwner(&window);
  // The owner's centre is at width - 60, which would put the left edge at width - 160 and the
  // right edge 40 pixels off the screen; the window is moved back to width - 200.
  EXPECT_EQ(window.pos(), QPoint(screen.width() - 200, (100 + 160) / 2 - 25));

  QWidget wide;
  wide.resize(screen.width() + 40, 10);
  CenterWindowOnOwner(&wide);
  // Centring would give x = -20. A window wider than the screen cannot fit, so its left edge is
  // kept at 0.
  EXPECT_EQ(wide.pos(), QPoint(0, screen.height() / 2 - 5));

  QWidget plain;
  plain.resize(100, 40);
  CenterWindowOnOwner(&plain);
  EXPECT_EQ(plain.pos(), QPoint(screen.width() / 2 - 50, screen.height() / 2 - 20));
}

TEST(DialogUnitTest, ScalesByTheBaseUnits) {
  const ui::BaseUnits base = ui::DialogBaseUnits();
  EXPECT_EQ(DialogUnitsToPixelsX(10.5), static_cast<int>(10.5 * base.x * 0.25));
  EXPECT_EQ(DialogUnitsToPixelsY(7), static_cast<int>(7 * base.y * 0.125));
  std::uint16_t w = 40, h = 16;
  DialogUnitsToPixels(w, h);
  EXPECT_EQ(w, (40 * base.x) >> 2);
  EXPECT_EQ(h, (16 * base.y) >> 3);
  std::uint16_t big = 0xFFFF, big_h = 0;
  DialogUnitsToPixels(big, big_h);
  // The product wraps to 16 bits before the shift. With a base of 8, 0xFFFF x 8 keeps 0xFFF8, and
  // the shift gives 0x3FFE.
  EXPECT_EQ(big, static_cast<std::uint16_t>(static_cast<std::uint16_t>(0xFFFF * base.x) >> 2));
}

TEST(FileFilterTest, AddsEntriesAndPicksTheDefault) {
  ui::ResourceSet r;
  r.Parse("STRINGTABLE\n 11 \"Windows AVI (*.avi)\"\n 12 \"Mosaro Pro FLIC (*.flc.*.cel)\"\nEND\n", ".");
  FileFilters filters;
  EXPECT_TRUE(AddFileFilter(filters, r.Strings(), 11, ".avi", 3));
  EXPECT_TRUE(AddFileFilter(filters, r.Strings(), 12, ".avi", 4));
  EXPECT_FALSE(AddFileFilter(filters, r.Strings(), 99, ".avi", 5));
  EXPECT_EQ(filters.count, 2);
  // This is the number passed with the .avi entry, not its place in the list; the failed call for
  // string 99 changes neither it nor the count.
  EXPECT_EQ(filters.default_index, 3);
  EXPECT_EQ(filters.entries[0].second, "*.avi");
  // Of the two patterns in the parentheses, the last one is kept.
  EXPECT_EQ(filters.entries[1].second, "*.cel");
}

TEST(MemoryTest, MoveOverlapsAndSetFills) {
  char text[] = "abcdef";
  // Source and target overlap: copying forwards byte by byte would reread the overwritten 'a' and
  // give "ababaf".
  HugeMemMove(text + 2, text, 3);
  EXPECT_STREQ(text, "ababcf");
  // The overlap now runs the other way, where copying backwards would give "bbbbcf".
  HugeMemMove(text, text + 1, 3);
  EXPECT_STREQ(text, "babbcf");
  // The count comes before the fill value, the reverse of memset.
  HugeMemSet(text, 2, 'z');
  EXPECT_STREQ(text, "zzbbcf");
  EXPECT_EQ(StringsDiffer("Tool", "tool"), 1);
  EXPECT_EQ(StringsDiffer("Tool", "Tool"), 0);
}

}  // namespace
}  // namespace mosaro::views

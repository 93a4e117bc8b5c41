// Swatch rows, the premixed colours' layout and clicks, the eyedropper's
// cancel, and the colour selector's arithmetic and clicks.

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "palettes/color_palette.h"
#include "palettes/color_rows.h"
#include "palettes/color_selector.h"
#include "palettes/tests/palette_fixture.h"

namespace mosaro::palettes {
namespace {

TEST(ColorRowsTest, RowTexts) {
  const std::string row = "255,0,0,255,153,0,248,232,8,125,255,0,0,252,152,0,176,248,8,0,248,168,0,248";
  const std::vector<RGBColor> colors = ParseRowColors(row, 8);
  ASSERT_EQ(colors.size(), 8u);
  EXPECT_EQ(colors[1], RGBColor(255, 153, 0));
  EXPECT_EQ(colors[7], RGBColor(168, 0, 248));
  // The comparison is exact, so the output has no spaces and no trailing comma.
  EXPECT_EQ(FormatRowColors(colors), row) << "round trip";

  // Numbers are reduced to their low byte: 256 gives 0, -1 gives 255, 300 gives 44 and 513 gives
  // 1. The twenty-digit number does not fit 64 bits and must give 255, the low byte of the largest
  // integer. Digits before a letter count, so 9y is 9.
  const struct {
    const char* text;
    RGBColor first;
    RGBColor second;
  } cases[] = {
      {"256,1,2,3,4,5", {0, 1, 2}, {3, 4, 5}},           // only the low 8 bits
      {"-1,300,513", {255, 44, 1}, {0, 0, 0}},           // negative and large
      {"10,20", {10, 20, 0}, {0, 0, 0}},                 // a short row: 0 for the rest
      {"x,  7,9y,1,,3", {0, 7, 9}, {1, 0, 3}},           // unreadable or empty numbers are 0
      {"", {0, 0, 0}, {0, 0, 0}},
      {"99999999999999999999,1,1", {255, 1, 1}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    const std::vector<RGBColor> got = ParseRowColors(c.text, 2);
    // The number of colours comes from the argument, not from the text, so even an empty text
    // gives two.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], c.first) << c.text;
    EXPECT_EQ(got[1], c.second) << c.text;
  }
}

TEST(ColorRowsTest, RecentInks) {
  std::vector<std::string> remembered{"Hue Ink"};
  std::vector<std::string> list = InitialInkList({"Sharpen Ink", "Color Ink", "Brighten Ink", "Hue Ink", "Darken Ink"}, remembered);
  // The recent inks stand above the separator, and the available ones follow below it in
  // alphabetical order.
  const std::vector<std::string> expected{"Sharpen Ink", "Hue Ink",      "Brighten Ink", "Darken Ink", "Color Ink",
                                          kInkSeparator, "Brighten Ink", "Color Ink",    "Darken Ink", "Hue Ink",
                                          "Sharpen Ink"};
  EXPECT_EQ(list, expected) << "fewer than five remembered: the fixed five";
  // Too short a list is left as it was, unlike the full one further down, which is emptied.
  EXPECT_EQ(remembered.size(), 1u);

  // The ink is already on top, so false means that the list did not change.
  EXPECT_FALSE(PromoteRecentInk(list, "Sharpen Ink"));
  // The fourth entry moves to the top and the three above it shift down by one.
  EXPECT_TRUE(PromoteRecentInk(list, "Darken Ink"));
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 6),
            (std::vector<std::string>{"Darken Ink", "Sharpen Ink", "Hue Ink", "Brighten Ink", "Color Ink", kInkSeparator}))
      << "a recent ink moves to the top, none is lost";
  EXPECT_TRUE(PromoteRecentInk(list, "Plug Ink"));
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 6),
            (std::vector<std::string>{"Plug Ink", "Darken Ink", "Sharpen Ink", "Hue Ink", "Brighten Ink", kInkSeparator}))
      << "another drops the fifth recent entry";
  // One name came in and one went out, so the length of 11 holds.
  EXPECT_EQ(list.size(), expected.size());

  std::vector<std::string> five{"A", "B", "C", "D", "E"};
  list = InitialInkList({"Z"}, five);
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "C", "D", "E", kInkSeparator, "Z"}));
  EXPECT_TRUE(five.empty()) << "the remembered list is taken";

  // A hand-edited profile: the separator or empty names do not count.
  std::vector<std::string> edited{kInkSeparator, "A", "", "B", "C", "D"};
  // Six entries hold just four usable names, so the fixed five are used.
  list = InitialInkList({"Z"}, edited);
  EXPECT_EQ(list[0], "Sharpen Ink") << "four names are too few";
  edited = {"A", kInkSeparator, "B", "C", "D", "E", "F"};
  list = InitialInkList({"Z"}, edited);
  // Six names remain without the separator; the first five are taken and F is dropped.
  EXPECT_EQ(list, (std::vector<std::string>{"A", "B", "C", "D", "E", kInkSeparator, "Z"}));
}

class ColorPaletteTest : public ::testing::Test {
 protected:
  // The colour is set before the palette is laid out and shown, so the tests start from a known
  // setting.
  ColorPaletteTest() : colors(nullptr, env.context) {
    env.Set("color", CreateRGBValue(RGBColor(1, 2, 3)));
    // With base units of 8 x 16, a dialog unit is 2 pixels wide and 2 high: 52 x 60 units become
    // 104 x 120 pixels, and 8 columns by 8 rows give cells of 13 x 15.
    colors.SetupColorCells(52.0, 60.0, 64, 8, kCaptionTop, none, ui::BaseUnits{8, 16});
    colors.show();
    QApplication::processEvents();
  }
  // Declared before the palette, which is built with its context: members are constructed in this
  // order and destroyed in reverse, so the context outlives the palette.
  test::PaletteHost env;
  // An empty list of remembered rows, which leaves the palette with its default swatches.
  std::vector<std::string> none;
  CWispColorPalette colors;
};

TEST_F(ColorPaletteTest, LayoutAndDefaultRows) {
  EXPECT_EQ(colors.Geometry().cell_width, 13);
  EXPECT_EQ(colors.Geometry().cell_height, 15);
  EXPECT_EQ(colors.GetGridRect().size(), QSize(104, 120));
  EXPECT_EQ(colors.SwatchColor(0), RGBColor(254, 207, 207));
  EXPECT_EQ(colors.SwatchColor(63), RGBColor(2, 2, 2));
  // Each row text names one colour out of eight, so the other seven become black.
  std::vector<std::string> rows(8, "1,2,3");
  CWispColorPalette remembered(nullptr, env.context);
  remembered.SetupColorCells(52.0, 60.0, 64, 8, kCaptionTop, rows, ui::BaseUnits{8, 16});
  // The remembered rows are taken from the caller's list, which is left empty.
  EXPECT_TRUE(rows.empty());
  // Swatch 8 is the first of the second row, so this shows that later rows are read too.
  EXPECT_EQ(remembered.SwatchColor(8), RGBColor(1, 2, 3));
  EXPECT_EQ(remembered.SwatchColor(9), RGBColor(0, 0, 0));
  // A short row is written back in full, as 24 numbers.
  EXPECT_EQ(remembered.RowTexts()[1], "1,2,3,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
}

TEST_F(ColorPaletteTest, ASwatchClickSetsTheColourAndAReleaseOffItNothing) {
  const QPoint swatch = colors.GetItemRect(9).center();
  QTest::mousePress(&colors, Qt::LeftButton, {}, swatch);
  // The press was on swatch 9 and the release is on its neighbour, so the click is given up.
  QTest::mouseRelease(&colors, Qt::LeftButton, {}, colors.GetItemRect(10).center());
  EXPECT_TRUE(env.executed.empty());
  QTest::mouseClick(&colors, Qt::LeftButton, {}, swatch);
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.executed[0].id, 1);
  EXPECT_EQ(env.context.GetRGB("color"), colors.SwatchColor(9));
}

TEST_F(ColorPaletteTest, EscapeInTheEyedropperRestoresTheSwatch) {
  colors.SetRightClickedItem(4);
  const RGBColor start = colors.SwatchColor(4);
  // The stub returns the same colour for whatever point is asked, so the mouse position does not
  // matter.
  env.context.pick_image_color = [](QPoint) { return std::optional<RGBColor>(RGBColor(9, 9, 9)); };
  // The timer is set before the call because its events have to arrive while Eyedropper is still
  // running; it fires when the event loop turns inside that call.
  QTimer::singleShot(0, [this] {
    // Despite its name this is a left-button press, which is enough to make the swatch show the
    // picked colour.
    QMouseEvent move(QEvent::MouseButtonPress, QPointF(2, 2), colors.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                     Qt::LeftButton, {});
    QApplication::sendEvent(&colors, &move);
    EXPECT_EQ(colors.SwatchColor(4), RGBColor(9, 9, 9)) << "the live colour";
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, {});
    QApplication::sendEvent(&colors, &escape);
  });
  colors.Eyedropper(false);
  // Escape undoes the live colour, releases the item, forgets which one was right-clicked and
  // executes nothing.
  EXPECT_EQ(colors.SwatchColor(4), start);
  EXPECT_EQ(colors.Item(4).state, kItemUp);
  EXPECT_EQ(colors.GetRightClickedItem(), -1);
  EXPECT_TRUE(env.executed.empty());

  QTimer::singleShot(0, [this] {
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), colors.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                   Qt::NoButton, {});
    QApplication::sendEvent(&colors, &up);
  });
  // With true the picked colour goes to the background, and the release ends the pick. The alpha
  // of 255 is added, since the stub supplies RGB alone.
  colors.Eyedropper(true);
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.context.GetRGBA("backgroundColor"), RGBAColor(9, 9, 9, 255));
}

// The selector laid out by hand: bar rows 10..60, triangle (30, 10)-(80, 61).
SelectorGeometry Parts() {
  // The bottom is one past the last row: both parts are 51 rows high, and the triangle is 50
  // columns wide.
  SelectorGeometry g;
  g.bar_left = 10;
  g.bar_top = 10;
  g.bar_right = 20;
  g.bar_bottom = 61;
  g.left = 30;
  g.top = 10;
  g.right = 80;
  g.bottom = 61;
  return g;
}

TEST(ColorSelectorTest, Conversions) {
  const SelectorGeometry g = Parts();
  // Hue falls from 1 at the top to 0 at the bottom, as 1 - (y - 10) / 51. Row 35 is 25 rows down;
  // rows 5 and 70 lie outside and take the nearest end.
  const struct {
    int y;
    double hue;
  } hues[] = {{5, 1.0}, {10, 1.0}, {61, 0.0}, {70, 0.0}, {35, 1.0 - 25.0 / 51}};
  for (const auto& c : hues) EXPECT_DOUBLE_EQ(g.HueOfBarY(c.y), c.hue) << c.y;
  EXPECT_EQ(g.BarYOfHue(1.0), 10);
  EXPECT_EQ(g.BarYOfHue(0.0), 61);
  // Half of 51 is 25.5, which rounds to 26 and gives row 35.
  EXPECT_EQ(g.BarYOfHue(0.5), 61 - 26);
  EXPECT_DOUBLE_EQ(g.LightnessOfY(9), 1.0);
  EXPECT_EQ(g.YOfLightness(0.5), 35);
  // Boundary: left + |y - top - h/2 - 1| * 2w / h, h = 51, w = 50.
  EXPECT_EQ(g.LeftBoundary(36), 30);
  // In whole numbers 26 x 100 / 51 is 50, so the boundary meets the right edge at 80 and the row
  // has no width.
  EXPECT_EQ(g.LeftBoundary(10), 30 + 26 * 100 / 51);
  EXPECT_DOUBLE_EQ(g.SaturationAt(30, 36), 1.0);
  EXPECT_DOUBLE_EQ(g.SaturationAt(80, 36), 0.0);
  // Column 55 is 25 columns from the right edge in a row 50 wide, hence one half.
  EXPECT_DOUBLE_EQ(g.SaturationAt(55, 36), 25.0 / 50);
  // The zero width must give a saturation of 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(g.SaturationAt(79, 10), 0.0) << "no span at the tip";
  // In row 12 the boundary is 30 + 24 x 100 / 51 = 77, which leaves a span of 3 and a saturation
  // of one third.
  EXPECT_DOUBLE_EQ(g.SaturationAt(79, 12), 1.0 / (80 - g.LeftBoundary(12)));
  EXPECT_EQ(g.XOfSaturation(0.0, 36), 80);
  EXPECT_EQ(g.XOfSaturation(1.0, 36), 30);
  const auto [first, last] = g.VerticalExtent(55);
  // This is 650 / 49 = 13 in whole numbers, so column 55 runs from row 23 to row 47.
  const int k = ((51 / 2) * 25 + 25) / 49;
  EXPECT_EQ(first, 10 + 25 - k + 1);
  EXPECT_EQ(last, 10 + 25 + k - 1);
  // A first row greater than the last stands for an empty extent, so a loop over it does nothing.
  EXPECT_GT(g.VerticalExtent(29).first, g.VerticalExtent(29).second) << "left of the triangle: none";
  EXPECT_EQ(g.VerticalExtent(80), std::make_pair(10, 60));
}

class ColorSelectorClickTest : public ::testing::Test {
 protected:
  ColorSelectorClickTest() : selector(nullptr, env.context) {
    env.Set("color", CreateRGBValue(RGBColor(0, 0, 255)));
    selector.CreateChildren(kCaptionTop);
    selector.show();
    QApplication::processEvents();
    selector.UpdateFromSettings();
  }
  void Drag(QPoint from, QPoint to) {
    QTest::mousePress(&selector, Qt::LeftButton, {}, from);
    // Built by hand so that the left button counts as held; a move changes no button itself, hence
    // NoButton.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), selector.mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&selector, &move);
    QTest::mouseRelease(&selector, Qt::LeftButton, {}, to);
  }
  test::PaletteHost env;
  CWispColorSelector selector;
};

TEST_F(ColorSelectorClickTest, BarClicksAndDragsOutsideChangeNothing) {
  const SelectorGeometry& g = selector.Parts();
  const QPoint bar((g.bar_left + g.bar_right) / 2, g.bar_top + 5);
  QTest::mouseClick(&selector, Qt::LeftButton, {}, bar);
  EXPECT_TRUE(env.executed.empty()) << "a click without a move";
  // The move and the release are both 400 pixels to the right, so the drag ends without a change.
  Drag(bar, QPoint(bar.x() + 400, bar.y()));
  EXPECT_TRUE(env.executed.empty()) << "released far outside the margin";
  Drag(bar, QPoint(bar.x(), g.bar_top));
  ASSERT_EQ(env.executed.size(), 1u);
  // Blue has full saturation and a lightness of one half; keeping both and moving the hue to 1
  // gives pure red.
  EXPECT_EQ(env.context.GetRGB("color"), RGBColor(255, 0, 0)) << "the top of the bar is red";
}

TEST_F(ColorSelectorClickTest, ANearGreyFromTheTriangleKeepsTheHue) {
  env.Set("color", CreateRGBValue(RGBColor(10, 200, 90)));
  selector.UpdateFromSettings();
  const double hue = selector.Current().h;
  const SelectorGeometry& g = selector.Parts();
  // Near black at the right edge: too little colour left for its own hue.
  Drag(selector.TriangleMarker(), QPoint(g.right - 1, g.bottom - 2));
  ASSERT_EQ(env.executed.size(), 1u);
  const RGBColor dark = env.context.GetRGB("color");
  // Guards the premise: if the dark colour still had the old hue, the check below would pass
  // without proving anything.
  ASSERT_GT(std::fabs(ToHls(dark).h - hue), 0.01) << "the colour alone would move the hue";
  selector.UpdateFromSettings();
  // The hue comes from before the drag although the stored colour no longer holds it, while the
  // lightness comes from the colour.
  EXPECT_DOUBLE_EQ(selector.Current().h, hue);
  EXPECT_DOUBLE_EQ(selector.Current().l, ToHls(dark).l);
  // The same colour set elsewhere brings its own hue.
  env.Set("color", CreateRGBValue(RGBColor(90, 90, 90)));
  // The update with a different colour in between is needed: it drops the kept hue, so the dark
  // colour then counts as newly set.
  selector.UpdateFromSettings();
  env.Set("color", CreateRGBValue(dark));
  selector.UpdateFromSettings();
  EXPECT_DOUBLE_EQ(selector.Current().h, ToHls(dark).h);
}

}  // namespace
}  // namespace mosaro::palettes

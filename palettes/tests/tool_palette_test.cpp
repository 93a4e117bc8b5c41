// The tool palette: cell size and glyph sheet, the tool table, clicks that
// do or do not pick a tool, and following "shaper".

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "palettes/tests/palette_fixture.h"
#include "palettes/tool_palette.h"
#include "resources/program_resources.h"

namespace mosaro::palettes {
namespace {

// The button size is given in dialog units, a quarter of the base width and an eighth of the base
// height: 13 * 8 / 4 = 26 and 12 * 16 / 8 = 24 pixels.
TEST(ToolPaletteTest, CellSizeAndGlyphSheet) {
  PaletteContext context;
  CWispToolPalette tools(nullptr, context);
  ASSERT_TRUE(tools.SetupButtons(QSize(13, 12), kToolCount, 4, kCaptionTop, ui::BaseUnits{8, 16}));
  EXPECT_EQ(tools.Geometry().cell_width, 26);
  EXPECT_EQ(tools.Geometry().cell_height, 24);
  EXPECT_EQ(tools.GlyphSheet(), 109) << "29 x 24 glyphs do not fit 22 x 20";
  EXPECT_EQ(tools.GetRowCount(), 5);
  EXPECT_EQ(tools.size(), QSize(4 * 26 + 2, 5 * 24 + tools.CaptionThickness() + 1));
  // The strip is four cells wide with one row of cells per tool, so tool 7 starts at 7 * 24 = 168.
  EXPECT_EQ(tools.Strip().size(), QSize(4 * 26, 20 * 24));
  EXPECT_EQ(tools.Item(7).strip_y, 7 * 24);

  // A sheet is chosen when the cell is at least 4 pixels larger than its glyphs both ways, and the
  // largest that fits wins. Sheet 108 has 29 by 24 glyphs and so needs 33 by 28; one pixel less in
  // width falls back to 109. Below 17 by 15 nothing fits and the answer is 0.
  const struct {
    int width, height, sheet;
  } sheets[] = {{33, 28, 108}, {32, 28, 109}, {23, 20, 109}, {22, 20, 110}, {17, 15, 110}, {16, 15, 0}};
  for (const auto& c : sheets) EXPECT_EQ(ChooseGlyphSheet(c.width, c.height, 20), c.sheet) << c.width << "x" << c.height;
  // A sheet is four glyphs wide and one glyph high per tool: 4 * 29 = 116 and 20 * 24 = 480.
  EXPECT_EQ(GlyphSheetSize(108, 20), QSize(116, 480));
  EXPECT_EQ(GlyphSheetSize(110, 20), QSize(52, 220));

  CWispToolPalette tiny(nullptr, context);
  // Base units of 4 by 8 make the cell 13 by 12 pixels, too small for the smallest glyphs, so the
  // setup fails.
  EXPECT_FALSE(tiny.SetupButtons(QSize(13, 12), kToolCount, 4, kCaptionTop, ui::BaseUnits{4, 8}));
}

TEST(ToolPaletteTest, ToolInfoTable) {
  const struct {
    int command;
    const char* name;
    int dialog;
    int status;
  } rows[] = {{34500, "Marquee Selection", 127, 58071}, {34504, "Paintbrush", 126, 58075},
              {34507, "Sprite", 141, 58088},            {34512, "Polyline", 310, 58082},
              {34519, "Text", 147, 58089}};
  for (const auto& r : rows) {
    std::string name;
    // Starting from values that no row expects shows that the call really writes both numbers.
    int dialog = -5;
    int status = -5;
    CWispToolPalette::GetToolInfo(r.command, name, dialog, status);
    EXPECT_EQ(name, r.name);
    EXPECT_EQ(dialog, r.dialog);
    EXPECT_EQ(status, r.status);
  }
  // Every tool's status text starts with its name and "tool", one space
  // between words (two stand only between sentences).
  for (int command = 34500; command <= 34519; ++command) {
    std::string tool;
    int page = 0, prompt = 0;
    CWispToolPalette::GetToolInfo(command, tool, page, prompt);
    const std::string text = ProgramResources().Strings().Load(prompt);
    const std::string first = text.substr(0, text.find('.'));
    EXPECT_FALSE(first.empty()) << tool;
    EXPECT_EQ(first.find("  "), std::string::npos) << text;
  }
  std::string name = "kept?";
  int dialog = 9;
  int status = 77;
  // This is the first id past the last tool. The name and dialog are reset, but a caller must not
  // take the status as a sign of success, since it keeps its old value.
  CWispToolPalette::GetToolInfo(34520, name, dialog, status);
  EXPECT_EQ(name, "");
  EXPECT_EQ(dialog, 0);
  EXPECT_EQ(status, 77) << "the status text id stays as it was";
}

class ToolPaletteClickTest : public ::testing::Test {
 protected:
  // The buttons are set up before the window is shown, and the tool starts as Rectangle, which is
  // button 9, so that a click on button 10 is a real change.
  ToolPaletteClickTest() : tools(nullptr, env.context) {
    env.Set("shaper", CreateStringValue("Rectangle"));
    tools.SetupButtons(QSize(13, 12), kToolCount, 4, kCaptionTop, ui::BaseUnits{8, 16});
    env.context.tools = &tools;
    tools.show();
    QApplication::processEvents();
  }
  QPoint Centre(int index) { return tools.GetItemRect(index).center(); }

  // Declared before the palette, which is constructed from its context.
  test::PaletteHost env;
  CWispToolPalette tools;
};

// The click does not set the tool directly: it executes action 14, and the recording host writes
// the parameter into the table as the application would. The action count therefore shows whether
// a click was taken as a change.
TEST_F(ToolPaletteClickTest, AClickPicksTheToolThroughTheChangeToolAction) {
  QTest::mouseClick(&tools, Qt::LeftButton, {}, Centre(10));
  ASSERT_EQ(env.executed.size(), 1u);
  EXPECT_EQ(env.executed[0].id, 14);
  EXPECT_EQ(env.context.GetString("shaper"), "Ellipse");
  EXPECT_EQ(tools.GetSelectedItem(), 10);
  // The current tool again executes nothing.
  QTest::mouseClick(&tools, Qt::LeftButton, {}, Centre(10));
  EXPECT_EQ(env.executed.size(), 1u);
}

TEST_F(ToolPaletteClickTest, AReleaseOffTheButtonOrOnAnotherPicksNothing) {
  QTest::mousePress(&tools, Qt::LeftButton, {}, Centre(10));
  QTest::mouseRelease(&tools, Qt::LeftButton, {}, Centre(11));
  QTest::mousePress(&tools, Qt::LeftButton, {}, Centre(10));
  // The point lies 20 pixels past the right edge, so this release happens outside the window
  // altogether.
  QTest::mouseRelease(&tools, Qt::LeftButton, {}, QPoint(tools.width() + 20, 5));
  EXPECT_TRUE(env.executed.empty());
  EXPECT_EQ(tools.Item(10).state, kItemUp);
}

TEST_F(ToolPaletteClickTest, FollowsTheShaperAndTheFloatingSelection) {
  std::vector<std::pair<int, bool>> shown;
  // The properties window is described as a dialog already showing page 128. The callback below
  // just records requests and never updates this description, so it stays at 128 throughout.
  ToolPropertiesWindow window{ToolPropertiesWindow::kDialog, 128, true};
  env.context.tool_properties_window = [&window] { return window; };
  env.context.show_tool_properties = [&shown](int id, bool activate) { shown.emplace_back(id, activate); };

  tools.UpdateFromSettings();
  EXPECT_EQ(tools.GetSelectedItem(), 9) << "Rectangle";
  EXPECT_TRUE(shown.empty()) << "the dialog already shows the rectangle's page";

  env.Set("shaper", CreateStringValue(kFloatingSelection));
  tools.UpdateFromSettings();
  EXPECT_EQ(tools.GetSelectedItem(), -1) << "no button for the floating selection";
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(193, true));
  // The answer depends on the current tool as well as on the name: during a floating selection
  // Ellipse gives 193, and once Ellipse is the tool itself it gives 140.
  EXPECT_EQ(tools.GetPropertiesDialogId("Ellipse"), 193);

  env.Set("shaper", CreateStringValue("No Such Tool"));
  tools.UpdateFromSettings();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].first, 0) << "no tool selected closes the properties window";

  env.Set("shaper", CreateStringValue("Ellipse"));
  EXPECT_EQ(tools.GetPropertiesDialogId("Ellipse"), 140);
  // Star is button 18, and its command is 34500 + 18. Names are matched with case, and an unknown
  // one gives 0.
  EXPECT_EQ(tools.GetToolCommand("Star"), 34518);
  EXPECT_EQ(tools.GetToolCommand("star"), 0);
}

TEST_F(ToolPaletteClickTest, ARefreshThatChangesNothingRepaintsNothing) {
  // The first update brings the selection in line with the table and the repaint clears what that
  // left invalid, so that the second update is measured from an empty region.
  tools.UpdateFromSettings();
  tools.repaint();
  ASSERT_TRUE(tools.InvalidRegion().isEmpty());
  tools.UpdateFromSettings();
  EXPECT_TRUE(tools.InvalidRegion().isEmpty());
  env.Set("shaper", CreateStringValue("Star"));
  tools.UpdateFromSettings();
  // Button 9, Rectangle, loses the selection and button 18, Star, gains it.
  EXPECT_EQ(tools.InvalidRegion(), QRegion(tools.GetItemRect(9)) + tools.GetItemRect(18)) << "the two buttons only";
}

TEST_F(ToolPaletteClickTest, DoubleClickPicksAndOpensTheProperties) {
  std::vector<std::pair<int, bool>> shown;
  env.context.show_tool_properties = [&shown](int id, bool activate) { shown.emplace_back(id, activate); };
  // The single click picks the tool without asking for its properties; the one request recorded
  // comes from the double click.
  QTest::mouseClick(&tools, Qt::LeftButton, {}, Centre(16));
  QTest::mouseDClick(&tools, Qt::LeftButton, {}, Centre(16));
  EXPECT_EQ(env.context.GetString("shaper"), "Flood Fill");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::make_pair(137, true));
}

}  // namespace
}  // namespace mosaro::palettes

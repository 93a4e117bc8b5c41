/*
 * Checks that window positions, visibility flags and lists survive a trip through profile text,
 * and that default placement yields the expected coordinates. The storage tests build a Profile
 * from text or from SampleLayout, run it through SaveLayout, RestoreLayout or ReadWindowPlacement,
 * and compare the results or the raw keys. The placement tests need no profile: they pass a screen
 * size and measurements to the layout functions and compare points. kUnsetPoint links the two
 * halves, since restoring yields it for a position that was not stored and the placement functions
 * fill in just such points.
 */
#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "views/window_layout.h"

namespace mosaro::views {
namespace {

constexpr QSize kScreen{1024, 768};

FrameLayout SampleLayout() {
  FrameLayout layout;
  // The leading 22 is the length that marks a placement as read. It is not written to the profile,
  // so the stored text has ten numbers.
  layout.main = {22, 2, 3, {-1, -1}, {-1, -1}, 10, 20, 810, 620};
  layout.browser = {22, 0, 1, {-1, -1}, {-1, -1}, 5, 6, 305, 406};
  layout.panels = {QPoint(1, 2), QPoint(3, 4), QPoint(5, 6), QPoint(7, 8)};
  // These flags, like the hidden time bar, differ from the defaults 1,0,1,1 that a failed restore
  // gives, so a round trip that fell back to defaults would be noticed.
  layout.panel_visible = {1, 1, 0, 1};
  layout.time_bar_visible = 0;
  layout.browser_visible = 1;
  layout.browser_columns = 4;
  layout.tool_properties_exist = 1;
  layout.recent_inks = {"Color Ink", "Darken Ink", "Brighten Ink", "Hue Ink", "Sharpen Ink"};
  layout.color_rows = {"a", "b", "c", "d", "e", "f", "g", "h"};
  layout.environment_rows = {"x", "y"};
  // Each dialog gets its own point, so that two swapped keys would show up as a mismatch.
  for (int i = 0; i < kDialogPositionCount; ++i) layout.dialogs[i] = QPoint(100 + i, 200 + i);
  return layout;
}

const LayoutOwners kEverything{{true, true, true, true}, true};

TEST(WindowLayoutTest, TheWindowSectionRoundTrips) {
  Profile profile = Profile::Parse("");
  const FrameLayout saved = SampleLayout();
  SaveLayout(profile, saved, kEverything, kScreen);
  // Parsing the written text again makes the comparison cover the text form and not just the
  // values held in memory.
  const FrameLayout read = RestoreLayout(Profile::Parse(profile.Text()), kScreen);
  EXPECT_EQ(read.previous_screen, kScreen);
  EXPECT_EQ(read.main, saved.main);
  EXPECT_EQ(read.browser, saved.browser);
  EXPECT_EQ(read.panels, saved.panels);
  EXPECT_EQ(read.panel_visible, saved.panel_visible);
  EXPECT_EQ(read.time_bar_visible, 0);
  EXPECT_EQ(read.browser_columns, 4);
  EXPECT_EQ(read.tool_properties_exist, 1);
  EXPECT_EQ(read.recent_inks, saved.recent_inks);
  EXPECT_EQ(read.color_rows, saved.color_rows);
  EXPECT_EQ(read.environment_rows, saved.environment_rows);
  EXPECT_EQ(read.dialogs, saved.dialogs);
  EXPECT_EQ(profile.GetString("Window", "Main Frame Position"), "2,3,-1,-1,-1,-1,10,20,810,620");
  EXPECT_EQ(profile.GetString("Window", "Tool Box Position"), "1,2");
  EXPECT_EQ(profile.GetString("Inks", "MRU4"), "Sharpen Ink");
}

// The stored screen size is still reported after a mismatch, while positions, flags and lists fall
// back to unset, default or empty.
TEST(WindowLayoutTest, ALayoutSavedAtAnotherScreenSizeRestoresNothing) {
  Profile profile = Profile::Parse("");
  SaveLayout(profile, SampleLayout(), kEverything, kScreen);
  const FrameLayout read = RestoreLayout(profile, {800, 600});
  EXPECT_EQ(read.previous_screen, kScreen);
  EXPECT_FALSE(read.main.Valid());
  EXPECT_FALSE(read.browser.Valid());
  for (QPoint p : read.panels) EXPECT_TRUE(IsUnset(p));
  EXPECT_EQ(read.panel_visible, (std::array<int, kPanelCount>{1, 0, 1, 1}));
  EXPECT_EQ(read.time_bar_visible, 1);
  EXPECT_TRUE(read.recent_inks.empty());
  EXPECT_TRUE(read.color_rows.empty());
  for (QPoint p : read.dialogs) EXPECT_TRUE(IsUnset(p));
}

// MRU0 to MRU2 are present but MRU3 is not, so the whole ink list is dropped instead of being
// returned short. A colour row ends at its first space.
TEST(WindowLayoutTest, ListsNeedEveryKeyAndRowsKeepTheirFirstWord) {
  Profile profile = Profile::Parse(
      "[Window]\nPrevious Screen Width=1024\nPrevious Screen Height=768\n"
      "[Inks]\nMRU0=Color Ink\nMRU1=Hue Ink\nMRU2=Darken Ink\n"
      "[Colors]\nEnvironmentColorPaletteRow0=ff0000,00ff00 trailing words\nEnvironmentColorPaletteRow1=0000ff\n");
  const FrameLayout read = RestoreLayout(profile, kScreen);
  EXPECT_TRUE(read.recent_inks.empty()) << "MRU3 is absent";
  EXPECT_EQ(read.environment_rows, (std::vector<std::string>{"ff0000,00ff00", "0000ff"}));
}

TEST(WindowLayoutTest, PlacementsNeedAllTenNumbers) {
  const struct {
    const char* text;
    bool valid;
  } cases[] = {{"0,1,-1,-1,-1,-1,10,20,30,40", true},
               {" 2, 3,-1,-1,-1,-1,10,20,30,40", true},
               {"0,1,-1,-1,-1,-1,10,20,30", false},
               {"0,1,-1,-1,-1,-1,10,20,30,x", false},
               {"", false}};
  // Blanks before a number are accepted. Nine numbers, a letter in the last place or empty text
  // all fail, and the length then stays 0 instead of 22.
  for (const auto& c : cases) {
    Profile profile = Profile::Parse(std::string("[Window]\nP=") + c.text + "\n");
    StoredPlacement p;
    EXPECT_EQ(ReadWindowPlacement(profile, "P", p), c.valid) << c.text;
    EXPECT_EQ(p.length, c.valid ? 22u : 0u) << c.text;
  }
}

// With no owners the old position texts survive the save. The column count is still written, as
// -1, although the sample holds 4.
TEST(WindowLayoutTest, WithoutOwnersPositionsAndTheBrowserPlacementStayAsStored) {
  Profile profile = Profile::Parse("[Window]\nTool Box Position=40,50\nFile Browser Position=0,1,0,0,0,0,1,2,3,4\n");
  SaveLayout(profile, SampleLayout(), LayoutOwners{}, kScreen);
  EXPECT_EQ(profile.GetString("Window", "Tool Box Position"), "40,50");
  EXPECT_EQ(profile.GetString("Window", "File Browser Position"), "0,1,0,0,0,0,1,2,3,4");
  EXPECT_EQ(profile.GetString("Window", "File Browser Columns"), "-1");
}

TEST(WindowLayoutTest, DefaultMainFrameRectanglePerScreen) {
  const struct {
    QSize screen;
    QRect want;  // left, top, width, height
  } cases[] = {
      {{640, 480}, QRect(0, 0, 640, 481)},
      {{800, 600}, QRect(120, 0, 680, 600)},
      {{1024, 768}, QRect(120, 0, 904, 768)},
      {{1280, 1024}, QRect(160, 128, 960, 768)},
      {{1000, 700}, QRect(125, 87, 750, 526)},
  };
  // 120 is the strip kept free at the left on 800x600 and 1024x768, giving widths 800 - 120 = 680
  // and 1024 - 120 = 904. The last two rows leave an eighth on each side: 700 / 8 truncates to 87,
  // and 700 - 2 * 87 = 526.
  for (const auto& c : cases) EXPECT_EQ(DefaultMainFrameRect(c.screen, 120), c.want) << c.screen.width();
}

TEST(WindowLayoutTest, PanelsStackByScreenClassAndOnlyUnsetOnesMove) {
  // The sizes are in panel index order, which is not the stacking order. On the large screen the
  // tops are 0, then 0 + 200, then 200 + 250 = 450, then 450 + 180 = 630.
  const std::array<QSize, kPanelCount> sizes{QSize(60, 200), QSize(100, 150), QSize(120, 180), QSize(110, 250)};
  const std::array<QPoint, kPanelCount> unset{kUnsetPoint, kUnsetPoint, kUnsetPoint, kUnsetPoint};
  // Large: tool palette, paint control panel, colour selector, premixed colours from the top.
  auto large = LayoutPanels({1280, 1024}, unset, sizes, 90, 20);
  EXPECT_EQ(large[kToolBoxPanel], QPoint(0, 0));
  EXPECT_EQ(large[kEnvironmentPanel], QPoint(0, 200));
  EXPECT_EQ(large[kColorSelectorPanel], QPoint(0, 450));
  EXPECT_EQ(large[kColorPalettePanel], QPoint(0, 630));
  // Medium: the premixed colours move to the right when they would leave the screen.
  auto medium = LayoutPanels({800, 600}, unset, sizes, 90, 20);
  EXPECT_EQ(medium[kColorSelectorPanel], QPoint(0, 450));
  // At y 630 the palette would start below a 600 pixel screen. It goes 2 pixels in from the right
  // edge and 2 below the free area's top of 90.
  EXPECT_EQ(medium[kColorPalettePanel], QPoint(800 - 100 - 2, 92));
  // Small: two columns under the free area's top less a caption.
  auto small = LayoutPanels({640, 480}, unset, sizes, 90, 20);
  // Both columns start at 90 - 20 = 70, and the right one at x 640 - 120 = 520, the colour
  // selector's width in from the edge.
  EXPECT_EQ(small[kToolBoxPanel], QPoint(0, 70));
  EXPECT_EQ(small[kEnvironmentPanel], QPoint(0, 270));
  EXPECT_EQ(small[kColorSelectorPanel], QPoint(520, 70));
  EXPECT_EQ(small[kColorPalettePanel], QPoint(520, 250));
  // A stored position stays; the running coordinate still advances past it.
  std::array<QPoint, kPanelCount> stored = unset;
  stored[kToolBoxPanel] = QPoint(300, 300);
  auto kept = LayoutPanels({1280, 1024}, stored, sizes, 90, 20);
  EXPECT_EQ(kept[kToolBoxPanel], QPoint(300, 300));
  EXPECT_EQ(kept[kEnvironmentPanel], QPoint(0, 200));
}

TEST(WindowLayoutTest, PropertyWindowsByScreenClassAndCaption) {
  const struct {
    QSize screen;
    int caption;
    int page_width;
    QPoint tool, ink;
  } cases[] = {
      {{640, 480}, 20, 0, {340, 10}, {320, 30}},
      {{800, 600}, 25, 0, {410, 12}, {360, 37}},
      {{800, 600}, 20, 0, {495, 100 - 120}, {455, 100 - 100}},
      {{1024, 768}, 25, 0, {650, 100 - 75}, {600, 50}},
      {{1024, 768}, 20, 0, {727, 80}, {687, 100}},
      {{1024, 768}, 20, 300, {724, 80}, {684, 100}},
  };
  // In each row the ink window lies one caption height below the tool window. It is also two
  // caption heights to the left, or one at 640x480. A page width of 300 gives x = 1024 - 300 =
  // 724.
  for (const auto& c : cases) {
    // Both points start unset on each pass, because a point that is already set would be left
    // alone.
    QPoint tool = kUnsetPoint;
    QPoint ink = kUnsetPoint;
    PlacePropertyWindows(c.screen, 100, c.caption, c.page_width, tool, ink);
    EXPECT_EQ(tool, c.tool) << c.screen.width() << " " << c.caption;
    EXPECT_EQ(ink, c.ink) << c.screen.width() << " " << c.caption;
  }
  QPoint tool(5, 5);
  QPoint ink = kUnsetPoint;
  PlacePropertyWindows({1024, 768}, 100, 20, 0, tool, ink);
  EXPECT_EQ(tool, QPoint(5, 5)) << "a stored position stays";
}

}  // namespace
}  // namespace mosaro::views

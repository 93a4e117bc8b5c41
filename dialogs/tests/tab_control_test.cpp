/*
 * Checks tabs from the bare geometry up to the control that replaces a dialog's buttons. The
 * layout functions turn label sizes, a strip size and a style into outlines of six points; a strip
 * owns tabs and lays them out with these functions, and answers hits and clicks from the result. A
 * tab control stacks several strips as rows and moves the chosen row to the front, while a tab set
 * builds that control from a dialog's buttons and passes the chosen tab's id on as a command.
 * Expected pixels are worked out by hand for the geometry and compared with a fresh layout for the
 * widgets.
 */
#include "dialogs/tab_control.h"

#include <gtest/gtest.h>

#include <QTest>
#include <memory>

#include "platform/ui/dialog.h"
#include "platform/ui/resource_set.h"

namespace mosaro::dialogs {
namespace {

using Outline = std::array<QPoint, 6>;

// The first point of an outline is its bottom left corner, so its x is where the tab begins.
std::vector<int> Lefts(const std::vector<Outline>& shapes) {
  std::vector<int> xs;
  for (const Outline& s : shapes) xs.push_back(s[0].x());
  return xs;
}

// Width of a chamfered tab from its outline (x + w + 8 at the right).
std::vector<int> ChamferedWidths(const std::vector<Outline>& shapes) {
  std::vector<int> ws;
  for (const Outline& s : shapes) ws.push_back(s[5].x() - s[0].x() - 8);
  return ws;
}

// The arguments are left edge, bottom, width and height, and the points run from bottom left over
// the top to bottom right. The top is 30 - 16 = 14 in both styles. Slanted sides take 8 pixels
// each, ending at 10 + 40 + 16 = 66, and their doubled end points keep the count at six. Chamfered
// corners cut off 4 pixels each, ending at 10 + 40 + 8 = 58.
TEST(TabLayoutTest, OutlinesOfBothStyles) {
  EXPECT_EQ(TabOutline(kTabSlanted, 10, 30, 40, 16),
            (Outline{QPoint(10, 30), QPoint(10, 30), QPoint(18, 14), QPoint(58, 14), QPoint(66, 30), QPoint(66, 30)}));
  EXPECT_EQ(TabOutline(kTabChamfered, 10, 30, 40, 16),
            (Outline{QPoint(10, 30), QPoint(10, 18), QPoint(14, 14), QPoint(54, 14), QPoint(58, 18), QPoint(58, 30)}));
}

TEST(TabLayoutTest, EqualWidthsShareTheStripWithTheRemainderInFront) {
  // (101 - 1) / 3 = 33 rem 1: widths 26, 25, 25, each followed by 8 pixels.
  const auto shapes = LayoutTabs({{20, 10}, {30, 12}, {10, 10}}, QSize(101, 30), kTabChamfered, true);
  ASSERT_EQ(shapes.size(), 3u);
  EXPECT_EQ(ChamferedWidths(shapes), (std::vector<int>{26, 25, 25}));
  // Each left edge is the previous one plus its width and 8: 0 + 26 + 8 = 34, then 34 + 25 + 8 =
  // 67. The last tab ends at 67 + 25 + 8 = 100, the last column of the strip.
  EXPECT_EQ(Lefts(shapes), (std::vector<int>{0, 34, 67}));
  // Bottom 3 pixels above the client bottom; height = tallest + 2 + 4.
  EXPECT_EQ(shapes[0][0].y(), 27);
  // Point 2 lies on the top edge. The tallest label is 12, so the height is 12 + 2 + 4 = 18 for
  // every tab.
  EXPECT_EQ(shapes[0][2].y(), 27 - 18);
}

struct NaturalCase {
  const char* name;
  int style;
  int client_width;
  std::vector<int> lefts;
};

TEST(TabLayoutTest, NaturalWidthsFollowTheStyleAndOverlapWhenTooWide) {
  // Three labels 40 x 10: style 2 is W 46, H 16, step 54; style 1 is W 40,
  // H 12, step 46 (the slanted sides overlap).
  const NaturalCase cases[] = {
      {"chamfered fits", kTabChamfered, 200, {0, 54, 108}},
      {"slanted fits", kTabSlanted, 200, {0, 46, 92}},
      // 108 + 54 = 162 is 42 too wide: s = 21, tabs move left 21 and 42.
      {"chamfered too wide", kTabChamfered, 120, {0, 33, 66}},
      // 92 + 52 = 144 is 1 too wide, below n - 1 = 2: s = 1.
      {"slanted one pixel too wide", kTabSlanted, 143, {0, 45, 90}},
  };
  for (const NaturalCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument switches equal widths off, so each tab keeps the width of its label and
    // only the positions give way when space runs short.
    EXPECT_EQ(Lefts(LayoutTabs({{40, 10}, {40, 10}, {40, 10}}, QSize(c.client_width, 30), c.style, false)), c.lefts);
  }
}

// The excess is shared among the n - 1 tabs after the first, which leaves nothing to divide by
// when there is one tab. It stays at 0 even when it is far wider than the strip.
TEST(TabLayoutTest, OneTabNeverMovesAndNoTabsGiveNoOutlines) {
  EXPECT_EQ(Lefts(LayoutTabs({{300, 10}}, QSize(50, 30), kTabChamfered, false)), (std::vector<int>{0}));
  EXPECT_TRUE(LayoutTabs({}, QSize(50, 30), kTabChamfered, false).empty());
}

// A strip of two tabs in equal widths, with every report of a selection recorded in order. It is
// never shown, so the tests also prove that layout and hit testing need no paint.
class TabStripTest : public ::testing::Test {
 protected:
  TabStripTest() : strip_(0) {
    strip_.resize(200, 40);
    strip_.SetFonts(QFont(), QFont());
    strip_.SetStyle(kTabChamfered, true);
    strip_.AddTab(1, "&One");
    strip_.AddTab(2, "&Two");
    QObject::connect(&strip_, &TabStrip::tabSelected, [this](TabStrip*, int index) { reported_.push_back(index); });
  }
  // Takes the middle between the bottom corners and between bottom and top. The outline is read
  // anew at each call, so the point stays right after a change of style or size.
  QPoint CentreOf(int index) const {
    const Outline& s = strip_.Tab(index).shape;
    return QPoint((s[0].x() + s[5].x()) / 2, (s[0].y() + s[2].y()) / 2);
  }
  TabStrip strip_;
  std::vector<int> reported_;
};

// An index past the end is ignored and keeps the selection, while -1 clears it on purpose. An
// unknown id also selects nothing. None of these calls emits the signal, which is kept for the
// user's own choices.
TEST_F(TabStripTest, SelectingMinusOneSelectsNothingAndPastTheEndChangesNothing) {
  strip_.SelectByIndex(1);
  EXPECT_EQ(strip_.Selected(), 1);
  strip_.SelectByIndex(2);
  EXPECT_EQ(strip_.Selected(), 1) << "past the last tab";
  strip_.SelectByIndex(-1);
  EXPECT_EQ(strip_.Selected(), -1);
  strip_.SelectById(99);
  EXPECT_EQ(strip_.Selected(), -1);
  strip_.SelectById(2);
  EXPECT_EQ(strip_.Selected(), 1);
  EXPECT_TRUE(reported_.empty()) << "selecting tells nobody";
}

TEST_F(TabStripTest, AClickSelectsAndReportsOnlyAnotherTab) {
  EXPECT_EQ(strip_.HitTest(CentreOf(1)), 1);
  // This point is near the top of the strip, above the tabs, so it hits none.
  EXPECT_EQ(strip_.HitTest(QPoint(199, 1)), -1);
  QTest::mouseClick(&strip_, Qt::LeftButton, {}, CentreOf(1));
  QTest::mouseClick(&strip_, Qt::LeftButton, {}, CentreOf(1));
  EXPECT_EQ(strip_.Selected(), 1);
  // The second click meets a tab that is already selected, so just one report arrives.
  EXPECT_EQ(reported_, (std::vector<int>{1}));
}

TEST_F(TabStripTest, CtrlShiftRightClickCyclesTheStyles) {
  struct Look {
    int style;
    bool equal;
  };
  // The fixture starts with equal chamfered tabs, the last look of the cycle. The first click
  // therefore wraps round to slanted, and the fourth does so again.
  const Look looks[] = {{kTabSlanted, false}, {kTabChamfered, false}, {kTabChamfered, true}, {kTabSlanted, false}};
  for (const Look& look : looks) {
    // The click is made outside the tabs, so that the style changes without a tab being aimed at.
    QTest::mouseClick(&strip_, Qt::RightButton, Qt::ControlModifier | Qt::ShiftModifier, QPoint(199, 1));
    EXPECT_EQ(strip_.Style(), look.style);
    EXPECT_EQ(strip_.EqualWidths(), look.equal);
    EXPECT_EQ(strip_.Tab(0).style, look.style) << "every tab takes the style";
  }
  // A plain right click on a tab selects it.
  QTest::mouseClick(&strip_, Qt::RightButton, {}, CentreOf(1));
  EXPECT_EQ(strip_.Selected(), 1);
  EXPECT_EQ(strip_.Style(), kTabSlanted);
}

TEST_F(TabStripTest, OutlinesFollowEveryChangeBeforeAnyPaint) {
  // What the strip shows is laid out for the fonts, labels, selection and
  // size of the moment it is looked at, painted or not.
  QFont big;
  big.setPointSize(30);
  // Computes the layout independently from the strip's current labels, size and style. The
  // ampersand is removed before measuring because it only marks the shortcut letter and takes no
  // width.
  const auto expected = [&](const QFont& font) {
    const QFontMetrics m(font);
    std::vector<QSize> labels;
    for (int i = 0; i < strip_.Count(); ++i) {
      labels.push_back(QSize(m.horizontalAdvance(QString::fromStdString(strip_.Tab(i).text).remove('&')), m.height()));
    }
    return LayoutTabs(labels, strip_.size(), strip_.Style(), strip_.EqualWidths());
  };
  const auto shown = [&] {
    std::vector<Outline> shapes;
    for (int i = 0; i < strip_.Count(); ++i) shapes.push_back(strip_.Tab(i).shape);
    return shapes;
  };
  EXPECT_EQ(shown(), expected(QFont()));
  strip_.AddTab(3, "A much longer label");
  strip_.SetStyle(kTabSlanted, false);
  EXPECT_EQ(shown(), expected(QFont()));
  // The first font is for normal tabs and the second for the selected one; setting the second
  // changes nothing until a tab is selected.
  strip_.SetFonts(QFont(), big);
  EXPECT_EQ(shown(), expected(QFont())) << "nothing selected: the normal font";
  strip_.SelectByIndex(2);
  EXPECT_EQ(shown(), expected(big)) << "a selection measures with the selected font";
  strip_.resize(120, 60);
  EXPECT_EQ(shown(), expected(big));
  // The new height is 60 and the tabs end 3 pixels above the bottom, at 57.
  EXPECT_EQ(strip_.Tab(0).shape[0].y(), 57) << "the bottom follows the new height";
  strip_.RemoveTab(0);
  // Removing another tab keeps the larger font in the measurement.
  EXPECT_EQ(shown(), expected(big));
  // A click is hit-tested against the layout of the moment too.
  EXPECT_EQ(strip_.HitTest(CentreOf(1)), 1);
}

// Builds a small dialog from resource text: group box 105 marks the place of the tabs, and buttons
// 11 and 12 are to become tabs. There is no control 21 or 13, which the tests use for the missing
// cases.
class TabControlTest : public ::testing::Test {
 protected:
  TabControlTest() {
    resources_.Parse(
        "DIALOG 1 0 0 200 120 \"Tabs\" WS_POPUP\n"
        "  CONTROL 105 Button 4 4 190 100 \"\" BS_GROUPBOX\n"
        "  CONTROL 11 Button 4 106 30 12 \"&Alpha\"\n"
        "  CONTROL 12 Button 40 106 30 12 \"&Beta\"\n"
        "END\n",
        ".");
    dialog_ = std::make_unique<ui::Dialog>(resources_.Dialog("1"), nullptr, ui::BaseUnits{6, 13});
  }
  ui::ResourceSet resources_;
  std::unique_ptr<ui::Dialog> dialog_;
  // Ids passed to the tab set's callback, in order.
  std::vector<int> commands_;
};

TEST_F(TabControlTest, ChoosingATabOfTheTopRowBringsItToTheFront) {
  TabSet tabs(dialog_.get(), 3, 105, [this](int id) { commands_.push_back(id); });
  ASSERT_TRUE(tabs.AddTab(0, 11));
  // No control has the id 21, so the tab needs a label of its own to be accepted.
  ASSERT_TRUE(tabs.AddTab(1, 21, "Row one"));
  ASSERT_TRUE(tabs.AddTab(2, 12));
  ASSERT_TRUE(tabs.CreateControl());
  TabControl* control = tabs.Control();
  // Row() counts in creation order and never changes its answer, while RowAt() counts places from
  // the front. Keeping these pointers lets the test follow each strip as it moves.
  TabStrip* bottom = control->Row(0);
  TabStrip* middle = control->Row(1);
  TabStrip* top = control->Row(2);
  EXPECT_EQ(bottom->Selected(), 0) << "index 0 selected at creation";
  EXPECT_GT(bottom->y(), middle->y());
  EXPECT_GT(middle->y(), top->y());
  // Row 2 stands two steps above the front, 2 x 12 = 24.
  EXPECT_EQ(top->x(), 24) << "each row above starts 12 pixels further right";
  // Saved before anything moves. A row takes over the place of the position it reaches, so later
  // positions are compared with these.
  const QRect bottom_place = bottom->geometry(), middle_place = middle->geometry(), top_place = top->geometry();

  // Unlike the plain select calls on a strip, this one reports the choice, and the report makes
  // the control reorder its rows. The chosen row goes to the front and those that stood before it
  // move back one place.
  top->SelectAndNotify(0);
  EXPECT_EQ(control->RowAt(0), top);
  EXPECT_EQ(control->RowAt(1), bottom) << "the former bottom row moves up";
  EXPECT_EQ(control->RowAt(2), middle);
  EXPECT_EQ(top->geometry().topLeft(), bottom_place.topLeft());
  EXPECT_EQ(bottom->geometry().topLeft(), middle_place.topLeft());
  EXPECT_EQ(middle->geometry().topLeft(), top_place.topLeft());
  EXPECT_EQ(bottom->Selected(), -1) << "the other rows lose their selection";
  EXPECT_EQ(commands_, (std::vector<int>{12})) << "the tab's button command goes to the dialog";

  // A tab without a control of its id is only selected.
  middle->SelectAndNotify(0);
  EXPECT_EQ(control->RowAt(0), middle);
  EXPECT_EQ(middle->Selected(), 0);
  // Still only the command from before: id 21 belongs to no control, so there is nothing to send.
  EXPECT_EQ(commands_.size(), 1u);

  // Selecting by index counts the rows in creation order.
  tabs.SelectTab(0, 2);
  EXPECT_EQ(control->RowAt(0), top);
  EXPECT_EQ(top->Selected(), 0);
  tabs.SelectTab(1, 11);
  EXPECT_EQ(control->RowAt(0), bottom);
}

TEST_F(TabControlTest, CategoryButtonsBecomeTabsAndShrinkToNothing) {
  TabSet tabs(dialog_.get(), 1, 105, [this](int id) { commands_.push_back(id); });
  EXPECT_TRUE(tabs.AddTab(0, 11));
  EXPECT_TRUE(tabs.AddTab(0, 12));
  // Without a label of its own a tab takes its text from the button, so a missing button makes the
  // call fail and adds no tab.
  EXPECT_FALSE(tabs.AddTab(0, 13)) << "no such button";
  ASSERT_TRUE(tabs.CreateControl());
  TabStrip* strip = tabs.Control()->Row(0);
  ASSERT_EQ(strip->Count(), 2);
  EXPECT_EQ(strip->Tab(1).text, "&Beta");
  // The button is shrunk and moved out of sight but not deleted, so the dialog can still look it
  // up by its id.
  EXPECT_EQ(dialog_->Control(12)->geometry(), QRect(-2, -2, 0, 0));
  // The control takes exactly the place of the group box.
  EXPECT_EQ(tabs.Control()->geometry(), dialog_->Control(105)->geometry());
}

}  // namespace
}  // namespace mosaro::dialogs

/*
 * Checks the texts of the status bar's value panes, the rules for its prompt in pane 0, and the
 * prompts a tool bar sends to it under the mouse. The prompt id and the pane text are separate
 * state: the id decides whether a prompt is shown again, and it can change while the text stays.
 * Tests that depend on painting, visibility or the mouse put the bars into a shown window, which
 * owns them.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QMainWindow>
#include <QTest>

#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"
#include "views/status_bar.h"
#include "views/tool_bars.h"

namespace mosaro::views {
namespace {

// Flag bits for the third argument of FormatXY. They combine freely: 0x10001 gives both the "dx"
// labels and the degree signs.
constexpr std::uint32_t kDegrees = 0x0001;
constexpr std::uint32_t kDeltas = 0x10000;

TEST(StatusBarTest, ReadoutFormats) {
  WispStatBar bar;
  const struct {
    std::string got;
    std::string want;
  } cases[] = {
      {bar.FormatXY(12, -3, 0), "x: 12  y: -3"},
      {bar.FormatXY(45, 90, kDegrees), "x: 45°  y: 90°"},
      {bar.FormatXY(4, 5, kDeltas), "dx: 4  dy: 5"},
      {bar.FormatXY(4, 5, kDeltas | kDegrees), "dx: 4°  dy: 5°"},
      {bar.FormatXYZ(1, 2, 3, false, false), "x:1  y:2  z:3"},
      {bar.FormatXYZ(10, 20, 30, false, true), "10° 20° 30°"},
      {bar.FormatXYZ(1, 2, 3, true, false), "dx:1  dy:2  dz:3"},
      {bar.FormatXYZ(1, 2, 3, true, true), "d>: 1 2 3"},
      {bar.FormatRGB(255, 0, 128), "r:255 g:0 b:128"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(StatusBarTest, RealReadoutsTruncateTowardZero) {
  WispStatBar bar;
  // The values tell truncation from the alternatives: -0.7 would floor to -1, 3.9 would round to
  // 4, and -12.99 would do either to -13.
  bar.ShowFirstXYReal(-0.7, 3.9, 0);
  EXPECT_EQ(bar.PaneText(1), "x: 0  y: 3");
  bar.ShowSecondXYReal(-12.99, 7.01, 0);
  EXPECT_EQ(bar.PaneText(2), "x: -12  y: 7");
}

// Counts the paints of the prompt pane.
class PaintCounter : public QObject {
 public:
  // Returning false lets the event go on to the pane, so counting does not stop it from painting.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
  int paints = 0;
};

TEST(StatusBarTest, TheSamePromptTwiceIsNotShownAgainButALiteralTextInBetweenResetsIt) {
  QMainWindow window;
  auto* bar = new WispStatBar(&window);
  window.setStatusBar(bar);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  PaintCounter counter;
  // Installed only once the window is exposed, to keep its opening paints out of the count.
  bar->Pane(0)->installEventFilter(&counter);

  bar->SetStatusPrompt(30001, false);
  EXPECT_EQ(bar->PaneText(0), "Undo the last action") << "the tool tip after the line break is not shown";
  const int after_first = counter.paints;
  // No event loop runs between the call and this check, so the paint must happen inside
  // SetStatusPrompt.
  EXPECT_GT(after_first, 0) << "shown at once";
  bar->SetStatusPrompt(30001, false);
  EXPECT_EQ(counter.paints, after_first);

  // A literal text replaces the current id with kLiteralText. Without that, the next call with
  // 30001 would count as a repeat and "Working" would stay on show.
  bar->SetStatusText("Working", false);
  EXPECT_EQ(bar->GetPromptId(), WispStatBar::kLiteralText);
  bar->SetStatusPrompt(30001, false);
  EXPECT_EQ(bar->PaneText(0), "Undo the last action");
  EXPECT_EQ(bar->GetPromptId(), 30001);
}

TEST(StatusBarTest, AReadoutAfterAFullWidthPromptBringsTheValuePanesBack) {
  QMainWindow window;
  auto* bar = new WispStatBar(&window);
  window.setStatusBar(bar);
  window.show();
  bar->SetStatusPrompt(30002, true);
  EXPECT_TRUE(bar->PromptFullWidth());
  EXPECT_FALSE(bar->Pane(1)->isVisible());
  // Writing a value is enough to end the full-width state; the test makes no separate call to
  // restore the panes.
  bar->ShowFirstRGB(1, 2, 3);
  EXPECT_FALSE(bar->PromptFullWidth());
  EXPECT_TRUE(bar->Pane(1)->isVisible());
  EXPECT_TRUE(bar->Pane(2)->isVisible());
  EXPECT_EQ(bar->PaneText(1), "r:1 g:2 b:3");
  bar->ClearFirstValue();
  EXPECT_EQ(bar->PaneText(1), "");
}

TEST(StatusBarTest, AnUnknownPromptBecomesCurrentButShowsNothingNew) {
  WispStatBar bar;
  bar.SetStatusPrompt(30001, false);
  bar.SetStatusPrompt(12345, false);
  EXPECT_EQ(bar.GetPromptId(), 12345);
  EXPECT_EQ(bar.PaneText(0), "Undo the last action");
}

TEST(ToolBarTest, HoveringAButtonShowsItsPromptAndASeparatorTheIdlePrompt) {
  QMainWindow window;
  auto* status = new WispStatBar(&window);
  window.setStatusBar(status);
  auto* bar = new WispToolBar("Movie", &window, status);
  bar->SetButtons(MovieToolBarIds(), ProgramResources().Strings());
  window.addToolBar(bar);
  window.resize(1200, 300);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

  // The actions follow the order of MovieToolBarIds: index 2 is the paste button and index 3 a
  // separator.
  QWidget* paste = bar->widgetForAction(bar->actions()[2]);
  QTest::mouseMove(paste, QPoint(3, 3));
  EXPECT_EQ(status->GetPromptId(), 57637);
  EXPECT_TRUE(status->PromptFullWidth());

  QWidget* separator = bar->widgetForAction(bar->actions()[3]);
  ASSERT_TRUE(separator);
  QTest::mouseMove(separator, separator->rect().center());
  EXPECT_EQ(status->GetPromptId(), WispStatBar::kIdlePrompt);
  EXPECT_EQ(status->PaneText(0), "For Help, press F1.");

  // With the button held the prompt stays.
  QMouseEvent drag(QEvent::MouseMove, QPointF(3, 3), paste->mapToGlobal(QPointF(3, 3)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  // A move event has no button of its own and carries the held one in buttons(). Had the bar
  // reacted, the id would be 57637 again.
  QApplication::sendEvent(paste, &drag);
  EXPECT_EQ(status->GetPromptId(), WispStatBar::kIdlePrompt);
}

}  // namespace
}  // namespace mosaro::views

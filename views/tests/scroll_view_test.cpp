/*
 * Checks how a scroll view inside a movie frame turns content size and client size into visible
 * bars, positions and steps. SetScrollSizes decides which of the frame's bars are needed, and
 * OnScroll moves the position within the range that results. ScrollingView records the content
 * movements, and each fixture shows a real window because the layout depends on its actual size.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "core/exceptions.h"

#include "views/movie_frame.h"
#include "views/scroll_view.h"
#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

class ScrollingView : public CWispScrollView {
 public:
  using CWispScrollView::CWispScrollView;
  std::vector<QPoint> scrolls;

 protected:
  // Replaces the movement of the content with a record of the distances, so tests can compare them
  // with the change in position.
  void ScrollContent(int dx, int dy) override { scrolls.emplace_back(dx, dy); }
};

// A movie frame of a given client size holding one scrolling view.
struct ViewFixture {
  explicit ViewFixture(QSize client) : frame(&document) {
    view = new ScrollingView(&document, &frame);
    frame.SetView(view);
    frame.resize(client);
    frame.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&frame));
  }
  // Asks for visibility relative to the frame, and a bar counts only if it is enabled as well.
  bool Shown(int which) {
    CStretchScroll* bar = frame.GetScrollBar(which);
    return bar->isVisibleTo(&frame) && bar->isEnabled();
  }
  ui::Document document;
  CWispFrame frame;
  ScrollingView* view;
};

TEST(ScrollViewTest, ZeroPageAndLineStepsAreTenthsOfTotalAndPage) {
  ViewFixture f({300, 200});
  f.view->SetScrollSizes(CWispScrollView::kMmText, {640, 480});
  // A tenth of 640 by 480 is 64 by 48, and a tenth of that page, cut to whole numbers, is 6 by 4.
  EXPECT_EQ(f.view->PageSize(), QSize(64, 48));
  EXPECT_EQ(f.view->LineSize(), QSize(6, 4));
  f.view->SetScrollSizes(CWispScrollView::kMmText, {640, 480}, {100, 0}, {0, 7});
  // Each direction is filled in separately: the page height 0 becomes 480 / 10 = 48, the line
  // width 0 becomes 100 / 10 = 10, and the given 100 and 7 are kept.
  EXPECT_EQ(f.view->PageSize(), QSize(100, 48));
  EXPECT_EQ(f.view->LineSize(), QSize(10, 7));
}

TEST(ScrollViewTest, OnlyTextMappingIsAccepted) {
  ViewFixture f({300, 200});
  EXPECT_THROW(f.view->SetScrollSizes(2, {640, 480}), CNotSupportedException);
}

// The last three fields are the expected bars; the size box appears only when both others do.
struct NeedCase {
  const char* name;
  QSize total;
  bool horizontal, vertical, size_box;
};

TEST(ScrollViewTest, BarsFollowTheNeedOfEachDirectionAndCascade) {
  const QSize client(300, 200);
  const NeedCase cases[] = {
      {"content equal to the client", {300, 200}, false, false, false},
      {"content only wider", {400, 150}, true, false, false},
      {"wider, and the bar's height makes it too tall", {400, 190}, true, true, true},
      {"content only taller", {250, 500}, false, true, false},
      {"taller, and the bar's width makes it too wide", {290, 500}, true, true, true},
      {"both larger", {800, 600}, true, true, true},
  };
  for (const NeedCase& c : cases) {
    ViewFixture f(client);
    f.view->SetScrollSizes(CWispScrollView::kMmText, c.total);
    EXPECT_EQ(f.Shown(0), c.horizontal) << c.name;
    EXPECT_EQ(f.Shown(1), c.vertical) << c.name;
    EXPECT_EQ(f.Shown(2), c.size_box) << c.name;
  }
}

TEST(ScrollViewTest, ShrinkingTheContentReturnsThePositionToTheStart) {
  ViewFixture f({300, 200});
  f.view->SetScrollSizes(CWispScrollView::kMmText, {800, 600});
  f.view->ScrollToPosition({250, 9999});
  // The horizontal bar takes its height from the client, so the vertical range is longer by
  // kCyHScroll, and the request for 9999 is cut to this limit.
  const int max_y = 600 - (200 - kCyHScroll);
  EXPECT_EQ(f.view->GetScrollPosition(), QPoint(250, max_y));
  f.view->SetScrollSizes(CWispScrollView::kMmText, {300, 200});
  EXPECT_EQ(f.view->GetScrollPosition(), QPoint(0, 0));
  EXPECT_FALSE(f.Shown(0));
  EXPECT_FALSE(f.Shown(1));
  EXPECT_EQ(f.view->scrolls.back(), QPoint(250, max_y)) << "the content moved back by what the bars moved";
}

TEST(ScrollViewTest, ScrollCodesStepByLinesPagesAndEnds) {
  ViewFixture f({300, 200});
  f.view->SetScrollSizes(CWispScrollView::kMmText, {800, 200 - kCyHScroll});  // horizontal range 500
  ASSERT_TRUE(f.Shown(0));
  ASSERT_FALSE(f.Shown(1));
  const struct {
    unsigned code;
    int want_x;
  } steps[] = {{0xFF00 | CStretchScroll::kSbLineDown, 8},   {0xFF00 | CStretchScroll::kSbPageDown, 88},
               {0xFF00 | CStretchScroll::kSbLineUp, 80},    {0xFF00 | CStretchScroll::kSbPageUp, 0},
               {0xFF00 | CStretchScroll::kSbBottom, 500},   {0xFF00 | CStretchScroll::kSbTop, 0},
               {0x0100 | 0xFF, 0}};  // a vertical step with no vertical bar goes nowhere
  // The low byte of the code is the horizontal step and the high byte the vertical one, with 0xFF
  // for none. Positions carry over: a line is 8 and a page 80, so the view goes 8, 88, 80, 0, then
  // to the end at 800 - 300 = 500 and back to 0.
  for (const auto& s : steps) {
    f.view->OnScroll(s.code, 0, true);
    EXPECT_EQ(f.view->GetScrollPosition().x(), s.want_x) << std::hex << s.code;
  }
}

TEST(ScrollViewTest, ThumbTrackingTakesTheBarsTrackingPositionNotTheMessagesOne) {
  ViewFixture f({300, 200});
  f.view->SetScrollSizes(CWispScrollView::kMmText, {800, 150});
  CStretchScroll* bar = f.frame.GetScrollBar(0);
  // Two pixels past the start of the thumb at position 0, so the press grabs the thumb and not the
  // track.
  const QPoint grab(bar->PixelOfPosition(0) + 2, 8);
  QTest::mousePress(bar, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(bar, grab + QPoint(30, 0));
  // Delivers posted events, so a scroll message the bar has queued reaches the view before the
  // position is read.
  QCoreApplication::sendPostedEvents();
  double tracking = 0;
  bar->GetScrollInfo(nullptr, nullptr, nullptr, nullptr, &tracking);
  // Without this check the comparison below would also pass if nothing had moved and both values
  // were 0.
  ASSERT_GT(tracking, 0);
  EXPECT_EQ(f.view->GetScrollPosition().x(), static_cast<int>(tracking));
  QTest::mouseRelease(bar, Qt::LeftButton, Qt::NoModifier, grab + QPoint(30, 0));
  QCoreApplication::sendPostedEvents();
}

TEST(ScrollViewTest, TheViewFillsWhatTheBarsLeave) {
  ViewFixture f({300, 200});
  f.view->SetScrollSizes(CWispScrollView::kMmText, {800, 600});
  // Setting the same size again would cause no resize event, so the width goes to 301 and back to
  // force a new layout.
  f.frame.resize(301, 200);
  f.frame.resize(300, 200);
  EXPECT_EQ(f.view->geometry(), QRect(0, 0, 300 - kCxVScroll, 200 - kCyHScroll));
}

}  // namespace
}  // namespace mosaro::views

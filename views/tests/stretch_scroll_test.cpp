/*
 * Checks the scroll bar's number rules, its geometry, its mouse handling and its painting. The bar
 * does not move itself: a press or drag posts a code to the receiver, which is expected to answer
 * with SetScrollPos. BarFixture shows a bar in a window, collects the posted codes and gives it
 * FakeTimers, so that a held button repeats only when a test calls Tick. Tests of pure numbers use
 * a bare bar without a window.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <map>

#include "platform/ui/window_timers.h"
#include "views/stretch_scroll.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

// Timers that tick only when the test says so.
class FakeTimers final : public ui::ControlTimers {
 public:
  // The owner is ignored and timers are kept by id alone, so one FakeTimers can serve only one
  // bar. Setting an id again replaces its period and handler.
  void Set(QObject*, int id, int period_ms, ui::TimerHandler handler) override {
    running[id] = {period_ms, std::move(handler)};
  }
  void Kill(QObject*, int id) override { running.erase(id); }
  // Fires timer `id` as its period elapsing would; false when it is not set.
  bool Tick(int id) {
    auto it = running.find(id);
    if (it == running.end()) return false;
    // Copied because the handler may kill its own timer, as the first repeat does, which erases
    // the map entry while the handler still runs.
    ui::TimerHandler handler = it->second.second;
    handler(id);
    return true;
  }
  std::map<int, std::pair<int, ui::TimerHandler>> running;
};

// The member order matters. The bar holds a pointer to timers, so timers must be built first and
// destroyed last. The bar also has to go before parent, since a Qt parent deletes the children it
// still has and this one is not on the heap. With the default size of 216 by 16 the arrows take 16
// pixels each, leaving a shaft of 184.
struct BarFixture {
  explicit BarFixture(std::uint32_t style = CStretchScroll::kWsVisible, QSize size = {216, 16}) : bar(&timers) {
    parent.resize(400, 300);
    bar.Create(&parent, style, 1);
    bar.setGeometry(QRect(QPoint(0, 0), size));
    bar.SetReceiver([this](int message, int code, CStretchScroll&) { posted.emplace_back(message, code); });
    parent.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
  }
  std::vector<int> Codes() {
    // The codes arrive through the event queue, so they must be delivered before posted is read.
    // Clearing it afterwards makes each call return only what came since the last one.
    QCoreApplication::sendPostedEvents();
    std::vector<int> out;
    for (auto [message, code] : posted) out.push_back(code);
    posted.clear();
    return out;
  }
  FakeTimers timers;
  QWidget parent;
  CStretchScroll bar;
  std::vector<std::pair<int, int>> posted;
};

struct InfoCase {
  const char* name;
  double position, page, minimum, maximum;
  double want_page, want_minimum, want_maximum;
};

TEST(StretchScrollTest, ScrollInfoCorrections) {
  // Both ends belong to the range, so 0 to 5 holds 6 units and a page of 10 shrinks to 6. A
  // negative page becomes 1 while a page of 0 is kept, a negative minimum becomes 0, and a maximum
  // below the minimum is raised to it.
  const InfoCase cases[] = {
      {"page larger than the range", 3, 10, 0, 5, 6, 0, 5},
      {"negative minimum", 0, 2, -4, 10, 2, 0, 10},
      {"maximum below minimum", 0, 0, 8, 3, 0, 8, 8},
      {"negative page", 0, -5, 0, 100, 1, 0, 100},
      {"negative page on an empty range", 0, -5, 0, 0, 1, 0, 0},
  };
  for (const InfoCase& c : cases) {
    CStretchScroll bar;
    bar.SetScrollInfo(c.position, c.page, c.minimum, c.maximum);
    double position, page, minimum, maximum;
    bar.GetScrollInfo(&position, &page, &minimum, &maximum, nullptr);
    EXPECT_EQ(page, c.want_page) << c.name;
    EXPECT_EQ(minimum, c.want_minimum) << c.name;
    EXPECT_EQ(maximum, c.want_maximum) << c.name;
    EXPECT_EQ(position, c.position) << c.name << ": the position is stored unchanged";
  }
}

TEST(StretchScrollTest, SetScrollPosLimitsToTheSettableRange) {
  CStretchScroll bar;
  // The highest settable position is the maximum less the page, 300 - 100 = 200. GetScrollRange
  // reports this limit as its maximum, not 300. SetScrollPos returns the position held before the
  // call.
  bar.SetScrollInfo(50, 100, 0, 300);
  EXPECT_EQ(bar.SetScrollPos(1000, false), 50);
  EXPECT_EQ(bar.GetScrollPos(), 200);
  EXPECT_EQ(bar.SetScrollPos(-7, false), 200);
  EXPECT_EQ(bar.GetScrollPos(), 0);
  int minimum = -1;
  int maximum = -1;
  bar.GetScrollRange(&minimum, &maximum);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 200);
}

TEST(StretchScrollTest, IntegerRangeAddsThePageAndKeepsThePositionInside) {
  CStretchScroll bar;
  bar.SetScrollInfo(900, 1, 0, 1000);
  // The first argument is the page. After the ends are swapped the maximum becomes 500 + 300 =
  // 800, so that the last settable position is again 500, and the old position of 900 is brought
  // down to it.
  bar.SetScrollRange(300, 500, 0, false);  // ends given the wrong way round
  double position, page, minimum, maximum;
  bar.GetScrollInfo(&position, &page, &minimum, &maximum, nullptr);
  EXPECT_EQ(minimum, 0);
  EXPECT_EQ(maximum, 800);
  EXPECT_EQ(page, 300);
  EXPECT_EQ(position, 500);
}

TEST(StretchScrollTest, AFreshBarHasNoSpanAndItsThumbFillsTheShaft) {
  BarFixture f;
  const int shaft = 216 - 2 * f.bar.ArrowLength();
  EXPECT_EQ(f.bar.ThumbLength(), shaft);
  EXPECT_EQ(f.bar.PixelOfPosition(0), f.bar.ArrowLength());
  // Without a span there is nothing to divide by, so whatever the position, the thumb starts right
  // after the arrow.
  EXPECT_EQ(f.bar.PixelOfPosition(9000), f.bar.ArrowLength());
}

TEST(StretchScrollTest, ThumbLengthFollowsThePageShare) {
  BarFixture f;
  f.bar.SetScrollInfo(0, 46, 0, 183);  // shaft 184 over a range of 184: one pixel per unit
  EXPECT_EQ(f.bar.ThumbLength(), 46);
  EXPECT_EQ(f.bar.PixelOfPosition(69), 16 + 69);
  // A page of 1 in 10001 units would get less than one of the 184 pixels, so the minimum length
  // applies.
  f.bar.SetScrollInfo(0, 1, 0, 10000);
  EXPECT_EQ(f.bar.ThumbLength(), f.bar.ArrowLength()) << "never shorter than an arrow";
}

TEST(StretchScrollTest, HeldArrowRepeatsAtOnceAfter200msThenEvery50ms) {
  BarFixture f;
  f.bar.SetScrollInfo(50, 10, 0, 100);
  // x = 5 lies on the left arrow. The press posts its code at once and sets the 200 ms timer; that
  // timer's tick posts again, then gives way to the 50 ms one.
  QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbLineUp}));
  ASSERT_EQ(f.timers.running.count(CStretchScroll::kFirstTimer), 1u);
  EXPECT_EQ(f.timers.running[CStretchScroll::kFirstTimer].first, 200);

  ASSERT_TRUE(f.timers.Tick(CStretchScroll::kFirstTimer));
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbLineUp}));
  EXPECT_EQ(f.timers.running.count(CStretchScroll::kFirstTimer), 0u);
  ASSERT_EQ(f.timers.running.count(CStretchScroll::kRepeatTimer), 1u);
  EXPECT_EQ(f.timers.running[CStretchScroll::kRepeatTimer].first, 50);
  f.timers.Tick(CStretchScroll::kRepeatTimer);
  f.timers.Tick(CStretchScroll::kRepeatTimer);
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbLineUp, CStretchScroll::kSbLineUp}));

  // Off the arrow (onto the thumb) the ticks post nothing until it returns.
  const int thumb = f.bar.PixelOfPosition(50) + 2;
  QTest::mouseMove(&f.bar, QPoint(thumb, 8));
  // The repeat timer keeps running while the pointer is elsewhere, which is why coming back needs
  // no new press.
  f.timers.Tick(CStretchScroll::kRepeatTimer);
  EXPECT_TRUE(f.Codes().empty());
  QTest::mouseMove(&f.bar, QPoint(5, 8));
  f.timers.Tick(CStretchScroll::kRepeatTimer);
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbLineUp}));

  // Releasing an arrow stops the timers and posts no closing code, unlike a thumb drag.
  QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 8));
  EXPECT_TRUE(f.timers.running.empty());
  EXPECT_TRUE(f.Codes().empty());
}

TEST(StretchScrollTest, PressesPostTheCodeOfTheirPart) {
  BarFixture f;
  f.bar.SetScrollInfo(50, 10, 0, 100);
  const int thumb_start = f.bar.PixelOfPosition(50);
  const struct {
    int x;
    int code;
  } cases[] = {{210, CStretchScroll::kSbLineDown}, {thumb_start - 5, CStretchScroll::kSbPageUp},
               {thumb_start + f.bar.ThumbLength() + 5, CStretchScroll::kSbPageDown}};
  // The fixture's right arrow covers x = 200 to 215, and the other two points lie in the shaft, 5
  // pixels before and after the thumb. Exactly one code is expected, so the release must add none.
  for (const auto& c : cases) {
    QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 8));
    QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(c.x, 8));
    EXPECT_EQ(f.Codes(), (std::vector<int>{c.code})) << c.x;
  }
}

TEST(StretchScrollTest, ThumbDragTracksAndEndsByWhereTheButtonIsReleased) {
  BarFixture f;
  f.bar.SetScrollInfo(0, 46, 0, 183);
  // One pixel is one unit here, so a move of 40 pixels must track to 40 wherever the thumb is
  // grabbed.
  const QPoint grab(f.bar.PixelOfPosition(0) + 3, 8);
  QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(&f.bar, grab + QPoint(40, 0));
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbThumbTrack}));
  double tracking = 0;
  f.bar.GetScrollInfo(nullptr, nullptr, nullptr, nullptr, &tracking);
  EXPECT_EQ(tracking, 40);
  EXPECT_EQ(f.bar.GetScrollPos(), 0) << "the bar never moves itself";

  // Past the far end the tracking position is one unit beyond SetScrollPos's limit.
  QTest::mouseMove(&f.bar, QPoint(212, 8));
  f.bar.GetScrollInfo(nullptr, nullptr, nullptr, nullptr, &tracking);
  EXPECT_EQ(tracking, 183 - 46 + 1);
  QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(212, 8));
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbThumbTrack, CStretchScroll::kSbThumbPosition}));

  // The receiver never set a position, so the thumb is still at 0 and the same grab point hits it.
  QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, grab);
  QTest::mouseMove(&f.bar, QPoint(100, 60));  // outside the bar: no tracking
  QTest::mouseRelease(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
  EXPECT_EQ(f.Codes(), (std::vector<int>{CStretchScroll::kSbEndScroll}));
}

TEST(StretchScrollTest, FrameLayoutLeavesTheCornerToTheSizeBox) {
  QWidget frame;
  frame.resize(300, 200);
  CStretchScroll horizontal;
  CStretchScroll vertical;
  CStretchScroll size_box;
  const std::uint32_t shown = CStretchScroll::kWsVisible | CStretchScroll::kSbsBottomAlign;
  horizontal.Create(&frame, shown, 1);
  vertical.Create(&frame, shown | CStretchScroll::kSbsVert, 1);
  size_box.Create(&frame, CStretchScroll::kWsVisible | CStretchScroll::kSbsSizeBox, 1);
  QRect layout = frame.rect();
  // Each call cuts its share off layout for the next one. The horizontal bar must spare the corner
  // although the vertical bar has not been placed yet.
  horizontal.SizeParent(layout);
  vertical.SizeParent(layout);
  size_box.SizeParent(layout);
  EXPECT_EQ(layout, QRect(0, 0, 300 - kCxVScroll, 200 - kCyHScroll));
  // The extra pixel of height, like the vertical bar's extra width, reaches past the frame's edge.
  // The extra pixel of width overlaps the size box's first column.
  EXPECT_EQ(horizontal.geometry(), QRect(0, 200 - kCyHScroll, 300 - kCxVScroll + 1, kCyHScroll + 1));
  EXPECT_EQ(vertical.geometry(), QRect(300 - kCxVScroll, 0, kCxVScroll + 1, 200 - kCyHScroll));
  EXPECT_EQ(size_box.geometry(), QRect(300 - kCxVScroll, 200 - kCyHScroll, kCxVScroll, kCyHScroll));

  // A disabled bar takes no room.
  vertical.setEnabled(false);
  layout = frame.rect();
  vertical.SizeParent(layout);
  EXPECT_EQ(layout, frame.rect());
}

TEST(StretchScrollTest, ASizeBoxIgnoresTheMouse) {
  BarFixture f(CStretchScroll::kWsVisible | CStretchScroll::kSbsSizeBox, {16, 16});
  QTest::mousePress(&f.bar, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
  EXPECT_TRUE(f.Codes().empty());
  EXPECT_TRUE(f.timers.running.empty());
}

TEST(StretchScrollTest, PaintsFrameArrowsAndThumbOnItsBackingImage) {
  BarFixture f;
  f.bar.SetScrollInfo(0, 46, 0, 183);
  // repaint() paints before it returns, so the backing image can be read right away.
  f.bar.repaint();
  const QImage& image = f.bar.Backing();
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(QColor(image.pixel(100, 0)), QColor(Qt::black)) << "one-pixel frame";
  EXPECT_EQ(QColor(image.pixel(16, 8)), QColor(Qt::black)) << "the thumb's outline starts after the arrow";
  // The thumb is 46 pixels long and covers x = 16 to 61, so x = 150 is bare shaft.
  EXPECT_NE(QColor(image.pixel(150, 8)), QColor(Qt::black)) << "the shaft";
}

}  // namespace
}  // namespace mosaro::views

// The paintbrush in the running editor: P picks it, a drag on the movie view
// paints live through the current ink, the release leaves the frame as a
// render of the new stroke leaves it, Edit > Undo takes it back, and in time
// mode the stroke spreads over the frames of the segment.

#include <QDialog>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTest>

#include "app/app_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "core/setting_value.h"
#include "strokes/paintbrush_editor.h"
#include "tests/journeys/stroke_journey.h"
#include "views/frame_view.h"
#include "views/main_frame.h"

namespace mosaro::test {
namespace {

class PaintbrushJourney : public StrokeJourney {};

TEST_F(PaintbrushJourney, ADragPaintsLiveAndTheReleaseLeavesTheRenderedStrokeWhichUndoTakesBack) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QImage before = FrameOf(0);
  ASSERT_FALSE(Painted(before.pixel(30, 24)));

  PressKey(Qt::Key_P);
  ASSERT_EQ(CurrentTool(), "Paintbrush");
  ASSERT_NE(dynamic_cast<CPaintbrushEditor*>(view->GetEditor()), nullptr);

  PressAndMove(view, {10, 24}, {50, 24});
  // Live: the view shows the paint while the frame itself is untouched.
  EXPECT_TRUE(Painted(Shown(view, {30, 24})));
  EXPECT_FALSE(Painted(Shown(view, {30, 5})));
  EXPECT_EQ(FrameOf(0), before);
  const QImage live = view->Backing().copy();
  Release(view, {50, 24});

  const QImage after = FrameOf(0);
  EXPECT_TRUE(Painted(after.pixel(30, 24)));
  EXPECT_FALSE(Painted(after.pixel(30, 5)));
  // The frame the render left is the frame that was painted live.
  for (int x = 12; x < 49; x += 3) {
    const QRgb a = after.pixel(x, 24), l = live.pixel(view->ImageToClient({x, 24}));
    EXPECT_EQ(qRgb(qRed(a), qGreen(a), qBlue(a)), qRgb(qRed(l), qGreen(l), qBlue(l))) << x;
  }
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(PaintbrushJourney, InTimeModeTheStrokeGrowsOverTheSegment) {
  ASSERT_NE(OpenClip(11), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_TRUE(PickMenuItem(kCommandWholeMovieSegment));
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  PressKey(Qt::Key_P);
  ASSERT_EQ(CurrentTool(), "Paintbrush");
  // Every sample 10 ms after the one before.
  std::uint32_t clock = 0;
  SetPaintbrushClock([&clock] { return clock += 10; });
  PressAndMove(view, {4, 24}, {60, 24});
  Release(view, {60, 24});
  IEditEngine* engine = ActiveDocument()->GetEngine();
  ASSERT_NE(engine->GetActiveObject(), nullptr);

  const int first = PaintedInRow(FrameOf(0), 24);
  const int last = PaintedInRow(FrameOf(10), 24);
  const int middle = PaintedInRow(FrameOf(5), 24);
  EXPECT_GT(first, 0);
  EXPECT_LT(first, middle);
  EXPECT_LT(middle, last);
  EXPECT_GE(last, 56);

  // The stroke stays active and blinks; a drag from its start bends it with
  // the magnet, and Undo takes the bend back.
  Settle();
  auto* tool = dynamic_cast<CPaintbrushEditor*>(view->GetEditor());
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(tool->HasHighlight());
  const QImage straight = FrameOf(10);
  ASSERT_FALSE(Painted(straight.pixel(4, 40)));
  PressAndMove(view, {4, 24}, {4, 40});
  Release(view, {4, 40});
  EXPECT_TRUE(Painted(FrameOf(10).pixel(4, 40)));
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(10), straight);
  SetPaintbrushClock(nullptr);
}

TEST_F(PaintbrushJourney, ShiftKeepsTheStrokeOpenAcrossReleasesAndOneUndoTakesItAll) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  const QImage before = FrameOf(0);
  PressKey(Qt::Key_P);
  ASSERT_EQ(CurrentTool(), "Paintbrush");
  PressAndMove(view, {5, 10}, {30, 10});
  QTest::mouseRelease(view, Qt::LeftButton, Qt::ShiftModifier, view->ImageToClient({30, 10}));
  // Between the parts the pointer moves with the button up: nothing is painted.
  const QPoint gap = view->ImageToClient({30, 30});
  QMouseEvent move(QEvent::MouseMove, QPointF(gap), view->mapToGlobal(QPointF(gap)), Qt::NoButton, Qt::NoButton,
                   Qt::ShiftModifier);
  QCoreApplication::sendEvent(view, &move);
  QTest::mousePress(view, Qt::LeftButton, Qt::ShiftModifier, view->ImageToClient({30, 40}));
  QTest::mouseMove(view, view->ImageToClient({55, 40}));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient({55, 40}));
  Settle();
  const QImage after = FrameOf(0);
  EXPECT_TRUE(Painted(after.pixel(20, 10)));
  EXPECT_TRUE(Painted(after.pixel(45, 40)));
  EXPECT_FALSE(Painted(after.pixel(30, 25)));
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

}  // namespace
}  // namespace mosaro::test

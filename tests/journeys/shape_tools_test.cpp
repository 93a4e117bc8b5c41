// The shape tools in the running editor: R picks the rectangle tool, / the
// line tool and D the polygon tool; a drag (or clicks) on the movie view
// paints the shape onto the frame, and Edit > Undo takes each one back.

#include <QDialog>
#include <QMouseEvent>
#include <QTest>

#include "app/movie_doc.h"
#include "core/interfaces/app_host.h"
#include "core/setting_value.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;

class ShapeTools : public Journey {
 protected:
  std::string CurrentTool() {
    CSettingValuePtr value(App().GetHost()->GetSettingValue("shaper"));
    return value && value->GetType() == SettingType::kString ? value->GetString() : "";
  }
  static bool Green(QRgb p) { return qRed(p) == 0 && qGreen(p) == 255 && qBlue(p) == 0; }
};

TEST_F(ShapeTools, ARectangleAndALineDraggedOnTheViewPaintTheFrameAndUndoTakesThemBack) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QImage before = FrameOf(0);
  ASSERT_FALSE(before.isNull());

  PressKey(Qt::Key_R);
  ASSERT_EQ(CurrentTool(), "Rectangle");
  ASSERT_NE(view->GetEditor(), nullptr);
  DragOnView(view, {4, 6}, {24, 16});
  QImage now = FrameOf(0);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      if (x >= 4 && x < 24 && y >= 6 && y < 16)
        EXPECT_TRUE(Green(now.pixel(x, y))) << x << "," << y;
      else
        EXPECT_EQ(now.pixel(x, y), before.pixel(x, y)) << x << "," << y;
    }
  const QImage with_rectangle = now;

  PressKey(Qt::Key_Slash);
  ASSERT_EQ(CurrentTool(), "LineSegment");
  DragOnView(view, {30, 40}, {60, 40});
  now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(45, 40)));
  EXPECT_EQ(now.pixel(45, 30), with_rectangle.pixel(45, 30));
  EXPECT_EQ(now.pixel(10, 40), with_rectangle.pixel(10, 40));

  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), with_rectangle);
  // The change of tool is an action of its own.
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(CurrentTool(), "Rectangle");
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(ShapeTools, APolygonClickedVertexByVertexIsFilledAndUndone) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  views::CFrameView* view = ActiveView();
  const QImage before = FrameOf(0);
  PressKey(Qt::Key_D);
  ASSERT_EQ(CurrentTool(), "Polygon");
  // A right triangle: (10, 10), (50, 10), (10, 40), ended by a double-click.
  const auto click = [&](QPoint image, bool twice) {
    const QPoint at = view->ImageToClient(image);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    if (twice) QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  };
  DragOnView(view, {10, 10}, {10, 10});  // the first click activates and places a vertex
  click({50, 10}, false);
  click({10, 40}, true);
  const QImage now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(15, 15)));
  EXPECT_TRUE(Green(now.pixel(20, 20)));
  EXPECT_EQ(now.pixel(45, 35), before.pixel(45, 35));
  EXPECT_EQ(now.pixel(60, 45), before.pixel(60, 45));
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(ShapeTools, EllipsesPolygonsStarsAndCurvesFromTheirKeys) {
  ASSERT_NE(OpenTestPattern(), nullptr);
  views::CFrameView* view = ActiveView();
  const QImage before = FrameOf(0);

  PressKey(Qt::Key_O);
  ASSERT_EQ(CurrentTool(), "Ellipse");
  DragOnView(view, {10, 8}, {50, 40});
  QImage now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(30, 24)));  // the centre is filled
  EXPECT_EQ(now.pixel(11, 9), before.pixel(11, 9));  // the box's corner is not
  EXPECT_EQ(now.pixel(60, 45), before.pixel(60, 45));
  const QImage with_ellipse = now;

  PressKey(Qt::Key_U);
  ASSERT_EQ(CurrentTool(), "RegularPolygon");
  PressKey(Qt::Key_X);
  ASSERT_EQ(CurrentTool(), "Star");
  DragOnView(view, {40, 2}, {62, 24});
  now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(51, 13)));  // the star's centre
  EXPECT_EQ(now.pixel(41, 3), with_ellipse.pixel(41, 3));  // between its points
  const QImage with_star = now;

  PressKey(Qt::Key_Q);
  ASSERT_EQ(CurrentTool(), "HermiteClosedCurve");
  const auto click = [&](QPoint image, bool twice) {
    const QPoint at = view->ImageToClient(image);
    QTest::mouseMove(view, at);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at);
    if (twice) QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, at);
    Settle();
  };
  DragOnView(view, {4, 30}, {4, 30});
  click({20, 30}, false);
  click({12, 46}, true);
  now = FrameOf(0);
  EXPECT_TRUE(Green(now.pixel(12, 35)));  // inside the closed curve
  EXPECT_NE(now, with_star);

  // Each shape and each change of tool is undone in turn.
  for (int i = 0; i < 8 && FrameOf(0) != before; ++i) ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

}  // namespace
}  // namespace mosaro::test

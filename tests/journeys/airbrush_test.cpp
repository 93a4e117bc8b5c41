// The airbrush and the splatter in the running editor: A and G pick them,
// a press on the movie view sprays at once and holding still keeps spraying
// on the sample timer, the release leaves the frame as the render of the new
// object leaves it, and Edit > Undo takes it back.

#include <QAbstractButton>
#include <QCursor>

#include "app/app_commands.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/object_instance.h"
#include "dialogs/tool_properties_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "strokes/airbrush_editor.h"
#include "strokes/splatter_editor.h"
#include "tests/journeys/stroke_journey.h"

namespace mosaro::test {
namespace {

class AirbrushJourney : public StrokeJourney {
 protected:
  ~AirbrushJourney() override { SetPaintbrushClock(nullptr); }
  // Presses at the point and holds still for ticks timer samples after the
  // press's, every reading of the clock 20 ms later than the one before.
  CAirbrushEditor* SprayHeldStill(views::CFrameView* view, QPoint at, int ticks) {
    SetPaintbrushClock([this] { return clock_ += 20; });
    // The pointer rests there (the view follows the pointer while it holds
    // the capture).
    QCursor::setPos(view->mapToGlobal(view->ImageToClient(at)));
    Hover(view, at);
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, view->ImageToClient(at));
    auto* tool = dynamic_cast<CAirbrushEditor*>(view->GetEditor());
    if (!tool || !tool->Samples()) return nullptr;
    const bool ticked = QTest::qWaitFor([&] { return tool->Samples()->GetCount() >= 1 + ticks; }, 5000);
    return ticked ? tool : nullptr;
  }
  std::uint32_t clock_ = 0;
};

TEST_F(AirbrushJourney, APressHeldStillSpraysLiveAndTheReleaseLeavesTheRenderedObject) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  const QImage before = FrameOf(0);

  PressKey(Qt::Key_A);
  ASSERT_EQ(CurrentTool(), "Airbrush");
  CAirbrushEditor* tool = SprayHeldStill(view, {30, 24}, 5);
  ASSERT_NE(tool, nullptr);
  // Live: the view shows the spray, the frame itself is untouched.
  EXPECT_TRUE(Painted(Shown(view, {30, 24})));
  EXPECT_FALSE(Painted(Shown(view, {2, 2})));
  EXPECT_EQ(FrameOf(0), before);
  const QImage live = view->Backing().copy();
  Release(view, {30, 24});

  const QImage after = FrameOf(0);
  EXPECT_TRUE(Painted(after.pixel(30, 24)));
  // The render leaves what was sprayed live, pixel for pixel.
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QRgb a = after.pixel(x, y), l = live.pixel(view->ImageToClient({x, y}));
      ASSERT_EQ(qRgb(qRed(a), qGreen(a), qBlue(a)), qRgb(qRed(l), qGreen(l), qBlue(l))) << x << "," << y;
    }
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(AirbrushJourney, GSpraysDropletsThatTheRenderThrowsAgain) {
  ASSERT_NE(OpenClip(3), nullptr);
  views::CFrameView* view = ActiveView();
  const QImage before = FrameOf(0);
  PressKey(Qt::Key_G);
  ASSERT_EQ(CurrentTool(), "Splatter");
  CAirbrushEditor* tool = SprayHeldStill(view, {30, 24}, 12);
  ASSERT_NE(tool, nullptr);
  ASSERT_NE(dynamic_cast<CSplatterEditor*>(tool), nullptr);
  const QImage live = view->Backing().copy();
  Release(view, {30, 24});
  const QImage after = FrameOf(0);
  EXPECT_NE(after, before);
  for (int y = 0; y < after.height(); ++y)
    for (int x = 0; x < after.width(); ++x) {
      const QRgb a = after.pixel(x, y), l = live.pixel(view->ImageToClient({x, y}));
      ASSERT_EQ(qRgb(qRed(a), qGreen(a), qBlue(a)), qRgb(qRed(l), qGreen(l), qBlue(l))) << x << "," << y;
    }
  ASSERT_TRUE(PickMenuItem(kUndo));
  EXPECT_EQ(FrameOf(0), before);
}

TEST_F(AirbrushJourney, ToolPropertiesChangeTheActiveStrokeInOneUndoableAction) {
  ASSERT_NE(OpenClip(11), nullptr);
  views::CFrameView* view = ActiveView();
  ASSERT_TRUE(PickMenuItem(kCommandWholeMovieSegment));
  ASSERT_TRUE(PickMenuItem(kCommandTimeMode));
  PressKey(Qt::Key_A);
  ASSERT_NE(SprayHeldStill(view, {30, 24}, 3), nullptr);
  Release(view, {30, 24});
  IEditEngine* engine = ActiveDocument()->GetEngine();
  IObjectInstance* object = engine->GetActiveObject();
  ASSERT_NE(object, nullptr);
  auto fade_out = [&] { return object->GetSettings()->Lookup("airBrushFadeOut")->GetShort(); };
  ASSERT_EQ(fade_out(), 0);

  PressKey(Qt::Key_T, Qt::ControlModifier);
  auto* dialog = qobject_cast<dialogs::ToolPropertiesDialog*>(MainFrame().GetToolPropertiesWindow());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->GetTemplateId(), 129);
  EXPECT_EQ(dialog->windowTitle().toStdString().rfind("Object", 0), 0u) << "the active stroke's settings";
  dialog->ShowPage(dialogs::kTimeActionCategoryButton);
  auto* check = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, 1144));
  ASSERT_NE(check, nullptr);
  check->click();
  Settle();
  EXPECT_EQ(fade_out(), 1);
  MainFrame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&MainFrame()));
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_EQ(engine->GetActiveObject(), object);
  EXPECT_EQ(fade_out(), 0);
  // The undo took the change alone: the stroke is still there.
  EXPECT_TRUE(Painted(FrameOf(10).pixel(30, 24)));
}

}  // namespace
}  // namespace mosaro::test

// Action > Rotate and Action > Stretch on a drawn object: its box of handles
// shows in the view; a corner dragged round turns it, a middle handle
// stretches it, each edit one undoable action; Escape in a drag puts the
// view back as it was.

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>
#include <cmath>
#include <numbers>

#include "actions/action.h"
#include "actions/setting_commands.h"
#include "app/movie_doc.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/named_object_registry.h"
#include "core/interfaces/object_instance.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/dialog.h"
#include "shapers/edit_mode.h"
#include "shapers/editor.h"
#include "shapers/object_keys.h"
#include "shapers/path_outline_drawer.h"
#include "shapers/shaper.h"
#include "shapers/tests/shaper_fixture.h"
#include "tests/journeys/journey.h"
#include "views/frame_view.h"

namespace mosaro::test {
namespace {

// Drives the rotate and stretch commands with synthetic mouse input on one known object, then
// reads the result back from that object's settings at time 0 and from the view's pixels. The
// fixture builds the object and keeps the view; the tests aim in image coordinates, which are
// mapped to the view just before each event. A second fixture changes the drag threshold and
// handle size through a dialog and resets both afterwards.
constexpr CommandId kStretch = 30076, kRotate = 30077;



class RotateStretch : public Journey {
 protected:
  void SetUp() override {
    ComPtr<IShaper> prototype = CShaper::NewShaper<OutlinedKind>();
    App().GetHost()->GetShaperRegistry()->Register(prototype.get());
    // Selecting by name works only once the shaper is registered, so this follows Register.
    ASSERT_EQ(ChangeShaper(App().GetHost(), "Outlined"), kActionDone);
    const std::string clip = MakeFile(
        "clip.avi", "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10 -frames:v 5 -c:v rawvideo -pix_fmt bgr24 {}");
    // Queued before the open, because the dialog appears while the file is being opened.
    AnswerNextDialog([](QDialog& dialog) { dialog.accept(); });
    ASSERT_NE(OpenThroughFileMenu(clip), nullptr);
    view = ActiveView();
    // A 60 x 40 object centred at (80, 60), through the document's create action.
    CSettingsTablePtr parameters(CreateSettingsTable());
    parameters->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
    parameters->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
    // Five frames at 10 per second start at 0.0 to 0.4, so the object spans the whole clip.
    parameters->SetValueAndRelease("endTime", CreateDoubleValue(0.4), nullptr);
    // Points are offsets from the path point: with (80, 60), x runs from 50 to 110 and y from 40
    // to 80.
    parameters->SetValueAndRelease("points", CreatePointListValue(Points({{-30, -20}, {30, -20}, {30, 20}, {-30, 20}})), nullptr);
    parameters->SetValueAndRelease("path", CreatePointListValue(Points({{80, 60}})), nullptr);
    ComPtr<IAction> create(CreateAction(2, ActiveDocument()->GetInterface(), 0, parameters.get()));
    ASSERT_EQ(App().GetHost()->Execute(create.get()), kActionDone);
    ASSERT_NE(Engine()->GetActiveObject(), nullptr);
    // The pointer comes over the view, so that a press goes to the editor.
    QMouseEvent hover(QEvent::MouseMove, QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(view, &hover);
    Settle();
  }
  IEditEngine* Engine() { return ActiveDocument()->GetEngine(); }
  // Needs an active object. The neutral argument is the value that leaves the object unchanged: 0
  // for a rotation, 1 for a scale.
  double KeyAtStart(const char* key, double neutral) {
    IObjectInstance* object = Engine()->GetActiveObject();
    ComPtr<ISettingsTable> at(QueryAs<IActionEnvelope>(object->GetShaper())->GetSettingsAt(object, 0.0));
    return DoubleIn(at.get(), key, neutral);
  }
  // Rounding to whole pixels can shift a point by about 0.7 pixel, which at the corner's radius of
  // 36 is roughly 0.02 radian.
  QPoint At(RealPoint image) { return view->ImageToClient(QPoint(std::lround(image.x), std::lround(image.y))); }
  // Null when the view's editor is of another kind, so tests assert it before use.
  CEditMode* Mode() { return dynamic_cast<CEditMode*>(view->GetEditor()); }

  views::CFrameView* view = nullptr;
};

TEST_F(RotateStretch, ACornerTurnedAQuarterIsOneUndoableRotationAndEscapeLeavesTheViewAsItWas) {
  ASSERT_TRUE(PickMenuItem(kRotate));
  Settle();
  ASSERT_NE(Mode(), nullptr);
  ASSERT_NE(Mode()->FeedbackOutline(), nullptr);
  EXPECT_EQ(Mode()->FeedbackOutline()->GetPoint(4), RealPoint(110, 80));

  // The bottom-right corner round a quarter turn about the centre.
  const double radius = std::hypot(30.0, 20.0), start = std::atan2(20.0, 30.0);
  const auto on_circle = [&](double angle) {
    return At({80 + radius * std::cos(angle), 60 + radius * std::sin(angle)});
  };
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, At({110, 80}));
  // Nine steps of 10 degrees make the quarter turn; the last lands on the release point, (60, 90).
  for (int step = 1; step <= 9; ++step) QTest::mouseMove(view, on_circle(start + step * std::numbers::pi / 18));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, on_circle(start + std::numbers::pi / 2));
  Settle();
  EXPECT_NEAR(KeyAtStart("zRotation", 0.0), std::numbers::pi / 2, 0.02);
  // A single undo must clear the whole turn, which shows that the moves in between left no actions
  // of their own.
  App().Undo();
  Settle();
  EXPECT_EQ(KeyAtStart("zRotation", 0.0), 0.0);

  // A second drag cancelled by Escape: the view shows what it showed.
  ASSERT_NE(Mode(), nullptr);
  // A deep copy, so later drawing in the view cannot alter the reference.
  const QImage before = view->Backing().copy();
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, At({110, 80}));
  QTest::mouseMove(view, At({100, 100}));
  QTest::mouseMove(view, At({90, 105}));
  Settle();
  // Without a visible change during the drag, the equality after Escape would prove nothing.
  EXPECT_NE(view->Backing(), before);
  PressKey(Qt::Key_Escape);
  // The button comes up after the cancel, and this release must not commit the rotation.
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, At({90, 105}));
  Settle();
  EXPECT_EQ(view->Backing(), before);
  EXPECT_EQ(KeyAtStart("zRotation", 0.0), 0.0);
}

TEST_F(RotateStretch, TheRightMiddleDraggedToTwiceTheWidthStretchesOnlyTheWidth) {
  ASSERT_TRUE(PickMenuItem(kStretch));
  Settle();
  ASSERT_NE(Mode(), nullptr);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, At({110, 60}));
  // Half the width grows from 30 to 60 about the centre at x = 80, a scale of 2. The pointer also
  // strays 2 pixels down, which must not reach yScale.
  for (int x = 115; x <= 140; x += 5) QTest::mouseMove(view, At({double(x), 62}));
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, At({140, 62}));
  Settle();
  EXPECT_NEAR(KeyAtStart("xScale", 1.0), 2.0, 0.01);
  EXPECT_EQ(KeyAtStart("yScale", 1.0), 1.0);
  // The next edit starts from the stretched object.
  ASSERT_NE(Mode(), nullptr);
  // Point 3 is the right middle handle: 80 + 30 * 2 = 140.
  EXPECT_NEAR(Mode()->FeedbackOutline()->GetPoint(3).x, 140.0, 1e-9);
}

class EditorPreferences : public Journey {
 protected:
  // Both values outlive the fixture, so they are reset here even when a test fails, and later
  // tests don't inherit 9 and 0.
  ~EditorPreferences() override {
    SetDragThreshold(4);
    SetHandleSize(2);
  }
};

TEST_F(EditorPreferences, TheDragThresholdAndTheSmallHandlePictureApplyOnOk) {
  AnswerNextDialog([](QDialog& dialog) {
    auto* drag = qobject_cast<QLineEdit*>(ui::FindControl(&dialog, 1518));
    auto* small = qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, 1530));
    // A failure here leaves only the lambda, before OK is clicked; the test body carries on to its
    // own checks.
    ASSERT_TRUE(drag && small);
    EXPECT_FALSE(small->icon().isNull());
    drag->setText("9");
    small->click();
    qobject_cast<QAbstractButton*>(ui::FindControl(&dialog, ui::kIdOkButton))->click();
  });
  ASSERT_TRUE(PickMenuItem(30000));
  EXPECT_TRUE(DialogWasAnswered());
  EXPECT_EQ(GetDragThreshold(), 9);
  EXPECT_EQ(GetHandleSize(), 0);
  EXPECT_EQ(HandleHalfSize(), 3);
}

}  // namespace
}  // namespace mosaro::test

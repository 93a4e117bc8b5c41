// Settings > Tool Properties (Ctrl+T): the current tool's dialog beside the
// movie; a change in one of its fields is one logged, undoable action, and
// the field shows the setting again after Edit > Undo.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <fstream>
#include <iterator>

#include "actions/setting_commands.h"
#include "actions/undo_history.h"
#include "app/movie_doc.h"
#include "core/interfaces/action.h"
#include "core/com_ptr.h"
#include "core/interfaces/settings.h"
#include "dialogs/tool_properties_dialog.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"
#include "tests/journeys/journey.h"

namespace mosaro::test {
namespace {

constexpr CommandId kUndo = 30001;
constexpr CommandId kClear = 30010;
// The number of a dialog control for ui::FindControl, not a length. The field it finds shows
// percent while the setting holds a fraction, so 100 stands for 1.0 and 55 for 0.55.
constexpr int kTrailLength = 1139;

class ToolProperties : public Journey {
 protected:
  // A setting that cannot be read gives -1.0, which matches neither value the test expects (0.55
  // and 1.0), so a missing setting fails the comparison instead of passing by chance.
  double Setting(const char* key) {
    ComPtr<ISettingValue> value(App().GetHost()->GetSettingValue(key));
    return value ? value->GetDouble() : -1.0;
  }
  int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
  }
  // Reads the whole file anew on each call, so a later call also sees what was logged in between.
  // A file that cannot be opened gives an empty string, in which Count finds nothing.
  std::string Log() {
    std::ifstream in(log_);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string log_ = Files() / "history.log";
};

TEST_F(ToolProperties, ATrailLengthTypedIntoThePaintbrushPageIsOneUndoableAction) {
  ASSERT_NE(OpenTestPattern("small.avi"), nullptr);
  ChangeShaper(App().GetHost(), "Paintbrush");
  // A change of the movie next: Undo takes back the setting alone (settings
  // changes without an object are undone together with those before them).
  ASSERT_TRUE(PickMenuItem(kClear));
  // The log has to be open before the field is edited, since the counts below are taken from this
  // file.
  App().Executor().HistoryLog().Open(log_);
  PressKey(Qt::Key_T, Qt::ControlModifier);
  // A QPointer turns null when its dialog is destroyed, so the check after Undo can tell whether
  // the window survived without touching a dead object.
  QPointer<dialogs::ToolPropertiesDialog> dialog =
      qobject_cast<dialogs::ToolPropertiesDialog*>(MainFrame().GetToolPropertiesWindow());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Tool: Paintbrush");
  ASSERT_TRUE(QTest::qWaitForWindowActive(dialog)) << "asked for, it comes activated";

  QTest::keyClick(dialog, Qt::Key_T, Qt::AltModifier);
  ASSERT_TRUE(QTest::qWaitFor([&] { return dialog->GetCurrentPage() == dialogs::kTimeActionCategoryButton; }));
  // The cast gives null both for a missing control and for one of another class; the assertion
  // after it stops the test in either case.
  auto* trail = qobject_cast<QLineEdit*>(ui::FindControl(dialog, kTrailLength));
  ASSERT_NE(trail, nullptr);
  EXPECT_EQ(trail->text(), "100");
  auto* group = qobject_cast<QGroupBox*>(ui::FindControl(dialog, 217));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->title(), "Trail and Fade");
  trail->setFocus(Qt::MouseFocusReason);
  // With the old text selected, the typed digits replace it; otherwise they would be added to the
  // 100 already there.
  trail->selectAll();
  QTest::keyClicks(trail, "55");
  QTest::keyClick(trail, Qt::Key_Return);
  Settle();
  EXPECT_DOUBLE_EQ(Setting("paintFullTrailLength"), 0.55);
  const std::string logged = Log();
  EXPECT_EQ(Count(logged, "paintFullTrailLength"), 1) << logged;
  // The one action as the undo history keeps it.
  CUndoHistory* history = ActiveDocument()->GetInterface()->GetUndoHistory();
  // Read from the history itself, not from the log: the newest action must carry this one setting
  // and nothing else.
  IAction* newest = history->GetUndoGroupAction();
  ASSERT_NE(newest, nullptr);
  EXPECT_EQ(newest->GetId(), 1);
  EXPECT_EQ(newest->GetParameters()->GetCount(), 1);
  ISettingValue* trail_value = newest->GetParameters()->Lookup("paintFullTrailLength");
  ASSERT_NE(trail_value, nullptr);
  EXPECT_DOUBLE_EQ(trail_value->GetDouble(), 0.55);

  // Back in the movie window, Edit > Undo.
  MainFrame().activateWindow();
  // Activating the main window takes the focus from the edit field. The log is counted again after
  // Undo to show that this did not send the value a second time.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&MainFrame()));
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_DOUBLE_EQ(Setting("paintFullTrailLength"), 1.0);
  ASSERT_TRUE(dialog) << "the paintbrush is still the tool";
  // The field belongs to the dialog, so it may be read only after the assertion above has shown
  // that the dialog still exists.
  EXPECT_EQ(trail->text(), "100") << "the idle refresh shows the setting again";
  EXPECT_TRUE(IsMenuItemEnabled(kUndo)) << "the clear is still there to undo";
  EXPECT_EQ(Count(Log(), "paintFullTrailLength"), 1) << "leaving the window changed nothing";

  // Ctrl+T again closes the window, keeping its place.
  const QPoint place = dialog->pos();
  PressKey(Qt::Key_T, Qt::ControlModifier);
  // The place was noted before the key press because the dialog cannot be asked for it once it has
  // closed.
  EXPECT_TRUE(QTest::qWaitFor([this] { return MainFrame().GetToolPropertiesWindow() == nullptr; }));
  EXPECT_EQ(MainFrame().GetToolPropertiesPosition(), place);
}

TEST_F(ToolProperties, TheRectangleOutlineRadioIsUndoneWithEditUndo) {
  ASSERT_NE(OpenTestPattern("small.avi"), nullptr);
  ASSERT_TRUE(PickMenuItem(kClear));
  ChangeShaper(App().GetHost(), "Rectangle");
  PressKey(Qt::Key_T, Qt::ControlModifier);
  auto* dialog = qobject_cast<dialogs::ToolPropertiesDialog*>(MainFrame().GetToolPropertiesWindow());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->windowTitle(), "Tool: Rectangle");
  // Controls 1041 and 1042 are both buttons of this page. Clicking 1041 sets the mode to 1, and
  // after Undo it is 1042 that must be checked.
  auto* outline = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, 1041));
  ASSERT_NE(outline, nullptr);
  outline->click();
  Settle();
  ComPtr<ISettingValue> mode(App().GetHost()->GetSettingValue("rectangleOutlineMode"));
  ASSERT_TRUE(mode);
  EXPECT_EQ(mode->GetShort(), 1);
  MainFrame().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&MainFrame()));
  ASSERT_TRUE(PickMenuItem(kUndo));
  Settle();
  EXPECT_TRUE(qobject_cast<QAbstractButton*>(ui::FindControl(dialog, 1042))->isChecked());
}

}  // namespace
}  // namespace mosaro::test

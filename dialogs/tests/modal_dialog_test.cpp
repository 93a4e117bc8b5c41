/*
 * Tests modal dialogs from inside their own event loops. A test queues an action with WhenModal
 * and then makes the blocking call; the action runs once the loop does, reads or changes the
 * controls and ends the dialog by a button or Escape. Only then does the call return and the
 * results get checked. An action that left its dialog open would block the test. The cases cover
 * the common base class, the reminders with their stored check box, and the number picker.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/dialog_controls.h"
#include "resources/program_resources.h"
#include "dialogs/modal_dialog_base.h"
#include "dialogs/number_picker_dialog.h"
#include "dialogs/reminder_dialog.h"
#include "palettes/number_combo.h"
#include "platform/profile/profile.h"

namespace mosaro::dialogs {
namespace {

// Runs `act` on the modal dialog once its loop runs.
void WhenModal(std::function<void(QWidget*)> act) {
  // A timer of zero fires only when an event loop runs, so this must be queued before the blocking
  // call. The lambda owns the action because WhenModal has returned by then; what the action
  // captures by reference must live until the dialog ends.
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_TRUE(modal);
    act(modal);
  });
}

void Click(QWidget* dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
  // A failed ASSERT leaves only this helper, not the test that called it.
  ASSERT_TRUE(button);
  button->click();
}

// Control 10 is the number field and 11 the slider it is attached to. The buttons 1 and 2 end the
// dialog as OK and Cancel.
const char kFieldDialog[] =
    "DIALOG 500 0 0 120 60 \"Field\" WS_POPUP\n"
    "  CONTROL 10 NumberCombo 8 8 30 12 \"\" WS_TABSTOP\n"
    "  CONTROL 11 WispSlider 40 8 70 12 \"\"\n"
    "  CONTROL 1 Button 8 40 40 14 \"OK\" BS_DEFPUSHBUTTON | WS_TABSTOP\n"
    "  CONTROL 2 Button 60 40 40 14 \"Cancel\" WS_TABSTOP\n"
    "  CONTROL 3 Button 60 24 40 14 \"&Help\" WS_TABSTOP\n"
    "END\n";

class ModalDialogBaseTest : public ::testing::Test {
 protected:
  ModalDialogBaseTest() { resources_.Parse(kFieldDialog, "."); }
  ui::ResourceSet resources_;
};

TEST_F(ModalDialogBaseTest, ADialogWithoutParentIsOwnedByTheMainWindow) {
  QWidget main;
  // The main window is a local here, so it has to be cleared again at the end, or later dialogs
  // would be given a destroyed owner.
  SetMainWindow(&main);
  ModalDialogBase dialog(resources_.Dialog("500"), nullptr);
  QWidget* owner = nullptr;
  WhenModal([&owner](QWidget* modal) {
    owner = modal->parentWidget();
    Click(modal, 2);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdCancelButton);
  EXPECT_EQ(owner, &main);
  SetMainWindow(nullptr);
}

TEST_F(ModalDialogBaseTest, EscapeGivesTheNumberFieldItsFocusLossBeforeTheDialogEnds) {
  ModalDialogBase dialog(resources_.Dialog("500"), nullptr);
  auto* combo = qobject_cast<palettes::NumberCombo*>(dialog.Control(10));
  ASSERT_TRUE(combo);
  ASSERT_TRUE(combo->Attach(11, &dialog, 0, 255, false));
  std::vector<std::string> order;
  // Both handlers write to the same list, so its order is the order of the two signals.
  QObject::connect(combo, &palettes::NumberCombo::changed, [&order, combo](int, int code) {
    if (code == palettes::kComboFocusLost) order.push_back("focus lost, text " + combo->text().toStdString());
  });
  QObject::connect(&dialog, &QDialog::finished, [&order](int) { order.push_back("finished"); });
  WhenModal([combo](QWidget* modal) {
    // Qt gives keyboard focus only within the active window, and without focus there would be no
    // focus loss to observe.
    QApplication::setActiveWindow(modal);
    combo->setFocus();
    combo->setText("500");  // shown, not typed: the field is unmodified
    QTest::keyClick(combo, Qt::Key_Escape);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdCancelButton);
  // 500 is above the range of 0 to 255, so losing the focus corrects it to 255, and this must come
  // before the dialog reports that it has finished.
  EXPECT_EQ(order, (std::vector<std::string>{"focus lost, text 255", "finished"}));
}

TEST_F(ModalDialogBaseTest, HelpButtonAsksForTheDialogsTopic) {
  ModalDialogBase dialog(resources_.Dialog("500"), nullptr);
  dialog.SetHelpId(209);
  std::vector<int> asked;
  QObject::connect(&dialog, &ModalDialogBase::helpRequested, [&asked](int id) { asked.push_back(id); });
  WhenModal([](QWidget* modal) {
    // Help leaves the dialog open, so a second click is needed to end it.
    Click(modal, kIdHelpButton);
    Click(modal, 1);
  });
  EXPECT_EQ(dialog.DoModal(), ui::kIdOkButton);
  EXPECT_EQ(asked, std::vector<int>{209});
}

class ReminderTest : public ::testing::Test {
 protected:
  // Reads the file afresh, so the checks see what reached the disk and not what a profile holds in
  // memory.
  Profile Load() { return Profile::Load(path_); }
  QTemporaryDir dir_;
  // Built from dir_, which therefore has to be declared first.
  std::filesystem::path path_ = std::filesystem::path(dir_.path().toStdString()) / "MOSARO.INI";
};

TEST_F(ReminderTest, ReturnsAtOnceWhenItsPreferenceIsSet) {
  Profile profile(path_);
  profile.WriteInt("Preferences", "NoVerifyStillImageSave", 1);
  bool shown = false;
  // It keeps firing whenever an event loop runs, so an unexpected dialog would be cancelled and
  // make the test fail rather than hang.
  QTimer guard;  // closes a dialog that should never have appeared
  QObject::connect(&guard, &QTimer::timeout, [&shown] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown = true;
      Click(modal, 2);
    }
  });
  guard.start(0);
  // With the preference set the answer is 1, the same as pressing OK.
  EXPECT_EQ(RunReminder(profile, ProgramResources(), 262, 127), 1);
  EXPECT_EQ(RunReminder(profile, ProgramResources(), 263, 127), 1);  // the key is shared
  EXPECT_FALSE(shown);
}

TEST_F(ReminderTest, WritesItsCheckBoxOnlyWhenTicked) {
  struct Case {
    int template_id;
    bool tick;
    int button;
    int result;
  };
  const Case cases[] = {
      {262, false, 24, 24},  // "Save &Frame"
      {262, true, 2, 2},     // cancelled with the box ticked: still stored
      {306, false, 1, 1},
      {306, true, 1, 1},
  };
  for (const Case& c : cases) {
    // The file is removed before each case, so finding one afterwards means that this case wrote
    // it.
    std::filesystem::remove(path_);
    Profile profile = Load();
    // 127 and 149 select the preference named on the next line.
    const int key = c.template_id == 306 ? 149 : 127;
    const std::string name = c.template_id == 306 ? "SpriteDocReminder" : "NoVerifyStillImageSave";
    bool check_has_focus = false;
    WhenModal([&c, &check_has_focus](QWidget* modal) {
      auto* check = qobject_cast<QCheckBox*>(ui::FindControl(modal, kReminderCheckId));
      ASSERT_TRUE(check);
      // The focus is read before the click, while it is still where the dialog put it on opening.
      check_has_focus = modal->focusWidget() == check;
      if (c.tick) check->setChecked(true);
      Click(modal, c.button);
    });
    EXPECT_EQ(RunReminder(profile, ProgramResources(), c.template_id, key), c.result) << c.template_id;
    EXPECT_TRUE(check_has_focus);
    // Only the tick decides whether something is written, whichever button was pressed; an
    // unticked box does not even store a zero.
    EXPECT_EQ(std::filesystem::exists(path_), c.tick) << c.template_id;
    EXPECT_EQ(Load().GetInt("Preferences", name, 0), c.tick ? 1 : 0) << c.template_id;
  }
}

TEST(NumberPicker, RunsWithCaptionLabelAndRange) {
  ui::StringTable strings;
  strings.Set(900, "Frames");
  strings.Set(901, "Number of frames:");
  struct Case {
    const char* typed;
    int button;
    bool answer;
    std::int32_t value;
  };
  // 42 is taken, Cancel leaves the caller's 7, and 500 is cut to the upper limit of 100.
  const Case cases[] = {{"42", 1, true, 42}, {"42", 2, false, 7}, {"500", 1, true, 100}};
  for (const Case& c : cases) {
    std::int32_t value = 7;
    std::string caption, label;
    WhenModal([&](QWidget* modal) {
      QApplication::setActiveWindow(modal);
      caption = modal->windowTitle().toStdString();
      label = ui::ControlText(ui::FindControl(modal, kPickerLabelId));
      auto* combo = qobject_cast<palettes::NumberCombo*>(ui::FindControl(modal, kPickerEditId));
      ASSERT_TRUE(combo);
      EXPECT_EQ(combo->text(), "7");
      combo->setFocus();
      // Selecting all makes the typed digits replace the 7 instead of joining it.
      combo->selectAll();
      QTest::keyClicks(combo, c.typed);
      // A mouse click takes the focus first: the field checks its text.
      QTest::mouseClick(ui::FindControl(modal, c.button), Qt::LeftButton);
    });
    EXPECT_EQ(RunNumberPicker(strings, 900, 901, 1, 100, 209, value), c.answer) << c.typed;
    EXPECT_EQ(value, c.value) << c.typed;
    EXPECT_EQ(caption, "Frames");
    EXPECT_EQ(label, "Number of frames:");
  }
}

}  // namespace
}  // namespace mosaro::dialogs

/*
 * Runs the option dialogs and the segment dialog through their real modal loops and checks the
 * presets they show and the answers they give. Since a modal call blocks, each test first
 * schedules a callback that acts as the user inside the loop: it notes what is shown, changes it
 * and presses a closing button. The results are compared after the call has returned.
 */
#include "dialogs/prompt_dialogs.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialogs/progress_dialog.h"
#include "platform/ui/dialog.h"

namespace mosaro::dialogs {
namespace {

// Has to be called before the modal call: the zero timer waits in the queue and fires once the
// dialog's own loop runs. Callbacks may capture the test's locals by reference, because the
// blocking call keeps them alive until then.
void WhenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act = std::move(act)] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_TRUE(modal);
    QApplication::setActiveWindow(modal);
    act(modal);
  });
}

QAbstractButton* Button(QWidget* dialog, int id) {
  return qobject_cast<QAbstractButton*>(ui::FindControl(dialog, id));
}

// One run of a dialog. Values do not follow the order of the button ids: 1519 stands for 0, 1518
// for 1 and 1520 for 2.
struct OptionCase {
  int template_id;
  int preset;
  const char* caption;
  int preset_button;
  int clicked;  // a radio button, or 0 for none
  int closed_with;
  // Empty when the dialog is cancelled, which keeps a cancel distinct from the valid choice 0.
  std::optional<int> answer;
};

TEST(OptionDialogs, ShowTheirPresetAndAnswerTheChoice) {
  const OptionCase cases[] = {
      {307, 0, "Frame Mode Selection Options", 1519, 1520, ui::kIdOkButton, 2},
      {309, 2, "Time Mode Selection Options", 1520, 1518, ui::kIdOkButton, 1},
      {309, 1, "Time Mode Selection Options", 1518, 0, ui::kIdOkButton, 1},
      {339, 1, "Warning Message", 1547, 1546, ui::kIdOkButton, 0},
      {339, 0, "Warning Message", 1546, 1547, ui::kIdCancelButton, std::nullopt},
  };
  DialogUiServices services;
  for (const OptionCase& c : cases) {
    bool preset_checked = false;
    std::string caption;
    WhenModal([&](QWidget* modal) {
      caption = modal->windowTitle().toStdString();
      QAbstractButton* preset = Button(modal, c.preset_button);
      ASSERT_TRUE(preset);
      // Read before any click, since choosing another radio button would clear the preset.
      preset_checked = preset->isChecked();
      // With 0 nothing is chosen, so OK has to answer the preset itself, as in the third row where
      // 1 goes in and comes out.
      if (c.clicked) Button(modal, c.clicked)->click();
      Button(modal, c.closed_with)->click();
    });
    EXPECT_EQ(services.ChooseOption(c.template_id, c.preset), c.answer) << c.template_id;
    EXPECT_TRUE(preset_checked) << c.template_id;
    EXPECT_EQ(caption, c.caption);
  }
}

// The frames are limited to 1 up to max_frame when read back. With a maximum of 8, a typed 0
// becomes 1 and 99 becomes 8, while 2 and 5 pass unchanged.
TEST(DefineSegmentDialog, ShowsTheFramesAndReadsThemBackWithinRange) {
  struct Case {
    const char* first;
    const char* last;
    std::int32_t first_read, last_read;
  };
  for (const Case& c : {Case{"2", "5", 2, 5}, Case{"0", "99", 1, 8}}) {
    CDefineSegmentDialog dialog;
    dialog.first_frame = 3;
    dialog.last_frame = 6;
    dialog.max_frame = 8;
    std::string shown_first, shown_last;
    WhenModal([&](QWidget* modal) {
      auto* first = qobject_cast<QLineEdit*>(ui::FindControl(modal, kFirstFrameEdit));
      auto* last = qobject_cast<QLineEdit*>(ui::FindControl(modal, kLastFrameEdit));
      ASSERT_TRUE(first && last);
      // The initial texts are saved before they are overwritten, to prove that 3 and 6 went from
      // the members into the fields.
      shown_first = first->text().toStdString();
      shown_last = last->text().toStdString();
      first->setText(c.first);
      last->setText(c.last);
      Button(modal, ui::kIdOkButton)->click();
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOkButton);
    EXPECT_EQ(shown_first, "3");
    EXPECT_EQ(shown_last, "6");
    // The members serve both ways: set before DoModal, they hold the entered frames after OK.
    EXPECT_EQ(dialog.first_frame, c.first_read) << c.first;
    EXPECT_EQ(dialog.last_frame, c.last_read) << c.last;
  }
}

}  // namespace
}  // namespace mosaro::dialogs

/*
 * Shows a message that the user can silence for good. RunReminder checks the profile first and
 * builds the dialog only if the key reads zero; afterwards it fetches the check box state and
 * records a tick. The dialog itself never touches the profile.
 */
#include "dialogs/reminder_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>

#include "platform/profile/profile.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/resource_set.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {
namespace {
constexpr char kPreferences[] = "Preferences";
}

ReminderDialog::ReminderDialog(const ui::DialogTemplate& tmpl, QWidget* parent) : ModalDialogBase(tmpl, parent) {}

void ReminderDialog::OnInitDialog() {
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  if (auto* icon = qobject_cast<QLabel*>(Control(kReminderIconId)))
    icon->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  if (QWidget* check = Control(kReminderCheckId)) check->setFocus(Qt::OtherFocusReason);
}

void ReminderDialog::DoDataExchange(ui::DataExchange& dx) { ui::DdxCheck(dx, kReminderCheckId, checked_); }

void ReminderDialog::OnCommand(int id) {
  // This button closes the dialog with its own id as the result, so the caller can tell it from
  // OK.
  if (id == kSaveFrameButton) {
    done(kSaveFrameButton);
  } else {
    ModalDialogBase::OnCommand(id);
  }
}

int RunReminder(Profile& profile, const ui::ResourceSet& resources, int template_id, int key_string_id) {
  const std::string key = resources.Strings().Load(key_string_id);
  // A key that was never written reads as 0, so the reminder appears. A silenced one answers as if
  // OK had been pressed.
  if (profile.GetInt(kPreferences, key, 0) != 0) return ui::kIdOkButton;
  ReminderDialog dialog(resources.Dialog(ui::ResourceName(template_id)), nullptr);
  dialog.SetHelpId(template_id);
  const int result = dialog.DoModal();
  // The box counts however the dialog ended, Cancel included.
  dialog.UpdateData(true);
  // An unticked box writes nothing, so the reminder comes back next time.
  if (dialog.Checked()) {
    profile.WriteInt(kPreferences, key, 1);
    profile.Save();
  }
  return result;
}

}  // namespace mosaro::dialogs

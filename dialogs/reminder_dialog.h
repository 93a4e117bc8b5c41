#pragma once
// Reminders: a message with the check box "&Please don't remind me of this
// again." (control 1360). Once it is ticked, a non-zero integer under the
// reminder's key in the profile section "Preferences" makes RunReminder
// answer at once without showing anything.

#include "dialogs/modal_dialog_base.h"

namespace mosaro {
class Profile;
}

namespace mosaro::ui {
class ResourceSet;
}

namespace mosaro::dialogs {

inline constexpr int kReminderCheckId = 1360;
inline constexpr int kReminderIconId = 1445;
inline constexpr int kSaveFrameButton = 24;

class ReminderDialog : public ModalDialogBase {
  Q_OBJECT

 public:
  ReminderDialog(const ui::DialogTemplate& tmpl, QWidget* parent);
  int Checked() const { return checked_; }

 protected:
  void OnInitDialog() override;
  void DoDataExchange(ui::DataExchange& dx) override;
  void OnCommand(int id) override;

 private:
  int checked_ = 0;
};

// Runs reminder `template_id` (of `resources`) unless the profile key named
// by string `key_string_id` is set in "Preferences"; writes 1 there when the
// box came back ticked, however the dialog ended, and saves the profile.
// Answers 1 (OK, "Save &Movie", or silenced), 24 ("Save &Frame") or 2 (Cancel).
int RunReminder(Profile& profile, const ui::ResourceSet& resources, int template_id, int key_string_id);

}  // namespace mosaro::dialogs

#pragma once
// The base of the program's template dialogs. A dialog made without a parent
// is owned by the main window when it runs. A cancel (Escape, the Cancel
// button, the close box) first moves the focus to the Cancel button (id 2),
// so that a number field being typed into gets its focus loss, and checks
// its text, while the dialog still exists. The "&Help" button (id 3) asks
// for the dialog's help topic.

#include <functional>

#include "platform/ui/dialog.h"

namespace mosaro::dialogs {

// The window that owns dialogs made without a parent; set by the program's
// main frame (null: none).
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// Shows the help topic of a help id (a dialog's Help button); set by the
// program (null: none).
void SetHelpHandler(std::function<void(int)> handler);

inline constexpr int kIdHelpButton = 3;

class ModalDialogBase : public ui::Dialog {
  Q_OBJECT

 public:
  ModalDialogBase(const ui::DialogTemplate& tmpl, QWidget* parent);

  // Gives a dialog without a parent to the main window, then runs it modally.
  int DoModal();
  void SetHelpId(int id) { help_id_ = id; }
  int HelpId() const { return help_id_; }

 signals:
  // The help topic of the dialog was asked for (the help id is the
  // template's unless set).
  void helpRequested(int help_id);

 protected:
  void OnCancel() override;
  void OnCommand(int id) override;
  virtual void OnHelp();

 private:
  int help_id_ = 0;
};

}  // namespace mosaro::dialogs

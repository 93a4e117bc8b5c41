#include "dialogs/modal_dialog_base.h"

#include <QPointer>

namespace mosaro::dialogs {
namespace {
QPointer<QWidget> g_main_window;
}

void SetMainWindow(QWidget* window) { g_main_window = window; }
QWidget* MainWindow() { return g_main_window; }

ModalDialogBase::ModalDialogBase(const ui::DialogTemplate& tmpl, QWidget* parent) : ui::Dialog(tmpl, parent) {}

int ModalDialogBase::DoModal() {
  if (!parentWidget() && MainWindow()) setParent(MainWindow(), windowFlags());
  return ui::Dialog::DoModal();
}

void ModalDialogBase::OnCancel() {
  if (QWidget* cancel = Control(ui::kIdCancelButton)) cancel->setFocus(Qt::OtherFocusReason);
  ui::Dialog::OnCancel();
}

void ModalDialogBase::OnCommand(int id) {
  if (id == kIdHelpButton) OnHelp();
}

void ModalDialogBase::OnHelp() { emit helpRequested(help_id_); }

}  // namespace mosaro::dialogs

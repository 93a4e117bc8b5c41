/*
 * Runs a template dialog under the program's main window and sends its help requests to a signal
 * and a process-wide handler; the window and the handler are read at the time of use, so they may
 * be set after a dialog is made.
 */
#include "dialogs/modal_dialog_base.h"

#include <QPointer>

#include <charconv>
#include <utility>

namespace mosaro::dialogs {
namespace {
// Becomes null when the window is destroyed, so DoModal never takes a dead owner.
QPointer<QWidget> g_main_window;

std::function<void(int)>& HelpHandler() {
  static std::function<void(int)> handler;
  return handler;
}

// The number a template is named by, or 0.
int TemplateNumber(const std::string& name) {
  // The whole name has to parse: "280" gives 280, while "28a" stops early and gives 0.
  int number = 0;
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
  return error == std::errc() && end == name.data() + name.size() ? number : 0;
}
}  // namespace

void SetHelpHandler(std::function<void(int)> handler) { HelpHandler() = std::move(handler); }

void SetMainWindow(QWidget* window) { g_main_window = window; }
QWidget* MainWindow() { return g_main_window; }

ModalDialogBase::ModalDialogBase(const ui::DialogTemplate& tmpl, QWidget* parent)
    : ui::Dialog(tmpl, parent), help_id_(TemplateNumber(tmpl.name)) {}

int ModalDialogBase::DoModal() {
  // Passing the window flags keeps the dialog a window of its own; setParent with the parent alone
  // would embed it as a child.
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

void ModalDialogBase::OnHelp() {
  emit helpRequested(help_id_);
  if (HelpHandler()) HelpHandler()(help_id_);
}

}  // namespace mosaro::dialogs

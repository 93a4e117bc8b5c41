/*
 * Runs template-built dialogs: the constructor makes the controls and routes their button clicks
 * by control id to virtual handlers. Setup happens once, whichever of DoModal, InitializeDialog or
 * the first show comes first. The base handlers use UpdateData to fill controls at setup and to
 * read them back on OK.
 */
#include "platform/ui/dialog.h"

#include <QAbstractButton>

#include "core/exceptions.h"
#include "platform/ui/data_exchange.h"

namespace mosaro::ui {

Dialog::Dialog(const DialogTemplate& tmpl, QWidget* parent, std::optional<BaseUnits> base)
    : QDialog(parent), base_(base ? *base : BaseUnitsOf(DialogFont(&tmpl))) {
  setWindowTitle(QString::fromStdString(tmpl.caption));
  setFont(DialogFont(&tmpl));
  // With base units 6 by 13, a 100 by 40 template becomes 150 by 65 pixels.
  setFixedSize(DialogUnitsToPixels(QRect(0, 0, tmpl.width, tmpl.height), base_).size());
  for (QWidget* w : BuildControls(tmpl, this, QPoint(0, 0), base_)) {
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const int id = ControlIdOf(w);
      connect(button, &QAbstractButton::clicked, this, [this, id] { Command(id); });
    }
  }
}

void ReleaseMouseForModal() {
  if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

int Dialog::DoModal() {
  InitializeDialog();
  ReleaseMouseForModal();
  return exec();
}

void Dialog::InitializeDialog() {
  if (initialized_) return;
  // Set before the hook runs, so an OnInitDialog that shows the dialog does not start setup again.
  initialized_ = true;
  OnInitDialog();
}

bool Dialog::UpdateData(bool save) {
  DataExchange dx(this, save);
  try {
    DoDataExchange(dx);
  } catch (const CUserException&) {
    return false;
  }
  return true;
}

void Dialog::OnInitDialog() { UpdateData(false); }
void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
  if (UpdateData(true)) done(kIdOkButton);
}

// Ends with 2, not QDialog::Rejected (0).
void Dialog::OnCancel() { done(kIdCancelButton); }
void Dialog::OnCommand(int) {}

void Dialog::Command(int id) {
  if (id == kIdOkButton) {
    OnOK();
  } else if (id == kIdCancelButton) {
    OnCancel();
  } else {
    OnCommand(id);
  }
}

void Dialog::showEvent(QShowEvent* event) {
  InitializeDialog();
  QDialog::showEvent(event);
}

}  // namespace mosaro::ui

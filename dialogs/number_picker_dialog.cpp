/*
 * Asks for one integer in a range with a number field tied to a slider. RunNumberPicker makes the
 * dialog and runs it; OnInitDialog binds the controls, DoDataExchange carries the value to the
 * field and back, and the caller's variable is written after an OK. A null combo_ doubles as the
 * sign that set-up failed.
 */
#include "dialogs/number_picker_dialog.h"

#include "dialogs/dialog_controls.h"
#include "resources/program_resources.h"
#include "palettes/number_combo.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/resource_set.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {

// The string table is kept by reference, so it must outlive the dialog.
NumberPickerDialog::NumberPickerDialog(const ui::StringTable& strings, int caption_id, int label_id,
                                       std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                                       QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("209"), parent),
      strings_(strings),
      caption_id_(caption_id),
      label_id_(label_id),
      minimum_(minimum),
      maximum_(maximum),
      value_(value) {}

void NumberPickerDialog::OnInitDialog() {
  combo_ = qobject_cast<palettes::NumberCombo*>(Control(kPickerEditId));
  if (!combo_ || !combo_->Attach(kPickerSliderId, this, minimum_, maximum_, false)) {
    // Set-up failed: the dialog ends at once.
    combo_ = nullptr;
    // Queued, so that done runs from the event loop once set-up has returned, not in the middle of
    // it.
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
    return;
  }
  setWindowTitle(QString::fromStdString(strings_.Find(caption_id_).value_or("")));
  if (QWidget* label = Control(kPickerLabelId)) ui::SetControlText(label, strings_.Find(label_id_).value_or(""));
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

void NumberPickerDialog::DoDataExchange(ui::DataExchange& dx) {
  // After a failed set-up there is no field to read, so value_ keeps what the constructor was
  // given.
  if (!combo_) return;
  if (dx.Saving()) {
    value_ = combo_->GetValue();
  } else {
    combo_->SetValue(value_);
  }
}

bool RunNumberPicker(const ui::StringTable& strings, int caption_id, int label_id, std::int32_t minimum,
                     std::int32_t maximum, int help_id, std::int32_t& value) {
  NumberPickerDialog dialog(strings, caption_id, label_id, minimum, maximum, value);
  dialog.SetHelpId(help_id);
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  value = dialog.Value();
  return true;
}

}  // namespace mosaro::dialogs

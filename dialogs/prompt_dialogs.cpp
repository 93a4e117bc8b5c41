/*
 * Asks the user for one of several options or for a range of frames, using modal dialogs built
 * from templates. In both dialogs DoDataExchange carries values between members and controls in
 * either direction, so callers set the members first and read them once DoModal has answered OK.
 */
#include "dialogs/prompt_dialogs.h"

#include "palettes/parsed_edit.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {
namespace {

// The first button of each prompt's group.
int FirstRadioOf(int template_id) { return template_id == 339 ? 1546 : 1519; }

}  // namespace

OptionDialog::OptionDialog(int template_id, int choice, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(template_id)), parent),
      first_radio_(FirstRadioOf(template_id)),
      choice_(choice) {
  SetHelpId(template_id);
}

void OptionDialog::OnInitDialog() {
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

// The choice counts from the first button of the group: for template 339, choice 1 is the button
// after 1546.
void OptionDialog::DoDataExchange(ui::DataExchange& dx) { ui::DdxRadio(dx, first_radio_, choice_); }

std::optional<int> RunOptionDialog(int template_id, int choice) {
  OptionDialog dialog(template_id, choice);
  if (dialog.DoModal() != ui::kIdOkButton) return std::nullopt;
  return dialog.Choice();
}

CDefineSegmentDialog::CDefineSegmentDialog(QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(102)), parent) {
  SetHelpId(102);
}

void CDefineSegmentDialog::OnInitDialog() {
  last_edit_ = qobject_cast<palettes::NumberParsedEdit*>(Control(kLastFrameEdit));
  first_edit_ = qobject_cast<palettes::NumberParsedEdit*>(Control(kFirstFrameEdit));
  // The edits are found and given their range before the base initialisation, because
  // DoDataExchange does nothing while either pointer is null. max_frame is read only here, so a
  // later change does not move the limits.
  if (last_edit_) last_edit_->SubclassEdit(kLastFrameEdit, this, 1, max_frame);
  if (first_edit_) first_edit_->SubclassEdit(kFirstFrameEdit, this, 1, max_frame);
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
}

void CDefineSegmentDialog::DoDataExchange(ui::DataExchange& dx) {
  if (!last_edit_ || !first_edit_) return;
  if (!dx.Saving()) {
    last_edit_->SetValue(last_frame);
    first_edit_->SetValue(first_frame);
    return;
  }
  // Each edit is validated before it is read. The two numbers are taken independently; no order
  // between first and last is imposed here.
  last_edit_->Validate();
  first_edit_->Validate();
  first_frame = first_edit_->GetValue();
  last_frame = last_edit_->GetValue();
}

}  // namespace mosaro::dialogs

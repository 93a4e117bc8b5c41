/*
 * Lets the user edit a private copy of the time mode selection options and hands it back only
 * after OK. OnInitDialog attaches the radius edit and sets which colour group is usable, and
 * OnCommand keeps that in step with the locator radios. DoDataExchange moves values both ways: it
 * fills the controls from options_, or builds a new set from them and replaces options_ at the
 * end.
 */
#include "dialogs/time_mode_selection_dialog.h"

#include <QAbstractButton>
#include <algorithm>

#include "palettes/parsed_edit.h"
#include "platform/ui/data_exchange.h"
#include "resources/program_resources.h"

namespace mosaro::dialogs {
namespace {

constexpr int kDespeckleCheck = 3380;
constexpr int kRadiusEdit = 3381;
constexpr int kDragPathRadio = 3382;
constexpr int kOverlapRadio = 3383;
constexpr int kKeyColoursFirst = 3384;
constexpr int kKeyColoursLast = 3385;
constexpr int kRegionColoursFirst = 3386;
constexpr int kRegionColoursLast = 3388;
// Used both as the range of the edit and as the upper limit when its value is read, so the two
// cannot drift apart.
constexpr int kMostRadius = 20;

}  // namespace

CTimeModeSelectionDialog::CTimeModeSelectionDialog(const TimeModeSelectionOptions& options, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kTimeModeSelectionTemplate)), parent),
      options_(options) {
  SetHelpId(kTimeModeSelectionTemplate);
}

void CTimeModeSelectionDialog::OnInitDialog() {
  // The edit has to be attached before the base initialisation, since DoDataExchange leaves the
  // radius out as long as radius_ is null.
  radius_ = qobject_cast<palettes::NumberParsedEdit*>(Control(kRadiusEdit));
  if (radius_) radius_->SubclassEdit(kRadiusEdit, this, 0, kMostRadius);
  ModalDialogBase::OnInitDialog();
  EnableGroups(options_.tracking == 1);
}

void CTimeModeSelectionDialog::DoDataExchange(ui::DataExchange& dx) {
  // The exchange works on local copies, so loading does not alter options_. Any non-zero despeckle
  // value is brought to 1 for the check box.
  int despeckle = options_.despeckle != 0 ? 1 : 0;
  int tracking = options_.tracking;
  int key_colours = options_.key_colours;
  int region_colours = options_.region_colours;
  ui::DdxCheck(dx, kDespeckleCheck, despeckle);
  // A radio group is exchanged as an index from its first button: tracking 0 stands for 3382 and 1
  // for 3383.
  ui::DdxRadio(dx, kDragPathRadio, tracking);
  ui::DdxRadio(dx, kKeyColoursFirst, key_colours);
  ui::DdxRadio(dx, kRegionColoursFirst, region_colours);
  if (radius_ && !dx.Saving()) radius_->SetValue(options_.despeckle_radius);
  if (!dx.Saving()) return;
  TimeModeSelectionOptions read;
  read.despeckle = static_cast<std::int16_t>(despeckle != 0);
  // A group with no button checked may yield a negative index; it is stored as 0, the first
  // choice.
  read.tracking = static_cast<std::int16_t>(std::max(tracking, 0));
  read.key_colours = static_cast<std::int16_t>(std::max(key_colours, 0));
  read.region_colours = static_cast<std::int16_t>(std::max(region_colours, 0));
  // Without a radius edit the old radius is carried over and not reset.
  read.despeckle_radius = options_.despeckle_radius;
  if (radius_) {
    radius_->Validate();
    // Limits the result whatever the edit returned: 35 is stored as 20, and -3 as 0.
    read.despeckle_radius = static_cast<std::int16_t>(std::clamp(radius_->GetValue(), 0, kMostRadius));
  }
  options_ = read;
}

void CTimeModeSelectionDialog::OnOK() {
  EnableAll();
  ModalDialogBase::OnOK();
}

void CTimeModeSelectionDialog::OnCommand(int id) {
  // The two locator radios are dealt with here and not passed to the base class. The id of the
  // clicked radio decides, so its checked state is not needed.
  if (id == kDragPathRadio || id == kOverlapRadio) {
    EnableGroups(id == kOverlapRadio);
    return;
  }
  ModalDialogBase::OnCommand(id);
}

void CTimeModeSelectionDialog::EnableGroups(bool overlap) {
  for (int id = kKeyColoursFirst; id <= kKeyColoursLast; ++id)
    if (QWidget* w = Control(id)) w->setEnabled(!overlap);
  for (int id = kRegionColoursFirst; id <= kRegionColoursLast; ++id)
    if (QWidget* w = Control(id)) w->setEnabled(overlap);
}

void CTimeModeSelectionDialog::EnableAll() {
  // One loop covers both colour groups because their ids follow each other without a gap, 3384 to
  // 3388.
  for (int id = kKeyColoursFirst; id <= kRegionColoursLast; ++id)
    if (QWidget* w = Control(id)) w->setEnabled(true);
}

void RunTimeModeSelectionOptions() {
  // The dialog works on its own copy, so leaving it by any way other than OK keeps the program's
  // options unchanged.
  CTimeModeSelectionDialog dialog(GetTimeModeSelectionOptions());
  if (dialog.DoModal() != ui::kIdOkButton) return;
  SetTimeModeSelectionOptions(dialog.Options());
}

}  // namespace mosaro::dialogs

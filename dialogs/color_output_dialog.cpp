/*
 * Holds the user's choice of colour reduction in choice_ and keeps the controls in step with it.
 * OnInitDialog fills choice_ from the profile, and DoDataExchange moves the four numbers and the
 * dither flag between choice_ and the controls. The reduction type and the palette path bypass
 * that exchange: SelectType, OnCommand and ChooseFile set them at once. OnOK writes everything to
 * the profile, and ColorOutputDialogChooser runs the dialog and hands the result to its caller.
 */
#include "dialogs/color_output_dialog.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <algorithm>

#include "core/ascii_case.h"
#include "core/ui_services.h"
#include "palettes/parsed_edit.h"
#include "platform/profile/profile.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/resource_set.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro::dialogs {

namespace {

constexpr char kSection[] = "Dialog Variables";
constexpr int kFilterString = 150;
constexpr int kTitleString = 151;
// The position in this array is the reduction type, 0 to 3, which is also the number kept in the
// profile. Reordering the entries would change the meaning of settings already saved.
constexpr int kTypeRadios[] = {kColorEntireRadio, kColorReserveRadio, kColorSegmentRadio, kColorFileRadio};
constexpr int kPaletteSize = 256;

template <typename T>
T* ControlAs(QWidget* dialog, int id) {
  return qobject_cast<T*>(ui::FindControl(dialog, id));
}

std::string Trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(' ') - first + 1));
}

// "Description | patterns | ... ||" as (description, patterns) pairs.
std::vector<std::pair<std::string, std::string>> ParseFilters(const std::string& text) {
  // The loop also runs when at equals the size, so the text after the last bar counts as a part
  // even when empty. "A|b||" gives the parts "A", "b", "" and "".
  std::vector<std::string> parts;
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t bar = std::min(text.find('|', at), text.size());
    parts.push_back(Trimmed(std::string_view(text).substr(at, bar - at)));
    at = bar + 1;
  }
  std::vector<std::pair<std::string, std::string>> filters;
  // An empty description ends the list, and a last description without its patterns is dropped.
  // The parts of "A|b||" therefore give one pair, (A, b).
  for (std::size_t i = 0; i + 1 < parts.size() && !parts[i].empty(); i += 2) filters.emplace_back(parts[i], parts[i + 1]);
  return filters;
}

}  // namespace

std::string PaletteFileDisplayName(const std::string& path) {
  // A path without any of the three separators is used whole, and one that ends in a separator
  // gives an empty name. "C:\Art\SKY.PAL" is shown as "sky.pal".
  const std::size_t cut = path.find_last_of(":/\\");
  std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  std::transform(name.begin(), name.end(), name.begin(), LowerAscii);
  return name;
}

ColorOutputDialog::ColorOutputDialog(Profile& profile, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog("250"), parent), profile_(profile) {}

void ColorOutputDialog::OnInitDialog() {
  segment_start_ = ControlAs<palettes::NumberParsedEdit>(this, kColorSegmentStart);
  segment_count_ = ControlAs<palettes::NumberParsedEdit>(this, kColorSegmentCount);
  map_start_ = ControlAs<palettes::NumberParsedEdit>(this, kColorMapStart);
  map_count_ = ControlAs<palettes::NumberParsedEdit>(this, kColorMapCount);
  // The close is queued, so it runs from the event loop after this method has returned, not in the
  // middle of the set-up.
  if (!segment_start_ || !segment_count_ || !map_start_ || !map_count_) {
    QMetaObject::invokeMethod(this, [this] { done(-1); }, Qt::QueuedConnection);
    return;
  }
  // The limits fit together: the largest start, 248, plus the smallest count, 8, is exactly 256.
  // OnRangeEdited relies on this when it works out one number from the other.
  segment_start_->SubclassEdit(kColorSegmentStart, this, 0, 248);
  map_start_->SubclassEdit(kColorMapStart, this, 0, 248);
  segment_count_->SubclassEdit(kColorSegmentCount, this, 8, 256);
  map_count_->SubclassEdit(kColorMapCount, this, 8, 256);
  choice_.palette_file = profile_.GetString(kSection, "QuantizePaletteFile", "");
  // The clamp matters because the type indexes kTypeRadios below. A stored 7 becomes 3, and a
  // negative number becomes 0.
  choice_.reduction_type = std::clamp(profile_.GetInt(kSection, "QuantizeReductionType", 0), 0, 3);
  choice_.segment_start = profile_.GetInt(kSection, "QuantizeSegStartColor", 0);
  choice_.segment_count = profile_.GetInt(kSection, "QuantizeSegNumberOfColors", 64);
  choice_.map_start = profile_.GetInt(kSection, "QuantizeMapStartColor", 0);
  choice_.map_count = profile_.GetInt(kSection, "QuantizeMapNumberOfColors", 256);
  choice_.dither = profile_.GetInt(kSection, "QuantizeDither", 0) != 0;
  // choice_ is complete before the base call, so a DoDataExchange made from there shows the saved
  // values and not the defaults.
  ModalDialogBase::OnInitDialog();
  // Type 3 needs a palette file. Without one its radio is disabled, and a saved type of 3 falls
  // back to 0, the whole palette.
  if (choice_.palette_file.empty()) {
    if (QWidget* radio = Control(kColorFileRadio)) radio->setEnabled(false);
    if (choice_.reduction_type == 3) choice_.reduction_type = 0;
  } else if (auto* name = ControlAs<QLabel>(this, kColorFileName)) {
    name->setText(QString::fromStdString(PaletteFileDisplayName(choice_.palette_file)));
  }
  SelectType(choice_.reduction_type);
  if (QWidget* radio = Control(kTypeRadios[choice_.reduction_type])) radio->setFocus();
  // The edits are hooked up last, so filling them and setting the first focus cannot count as an
  // edit and change the reduction type.
  for (auto* edit : {segment_start_, segment_count_, map_start_, map_count_}) {
    edit->installEventFilter(this);
    connect(edit, &palettes::NumberParsedEdit::enterAccepted, this, [this](int id) { OnRangeEdited(id); });
  }
  views::CenterWindowOnOwner(this);
}

void ColorOutputDialog::DoDataExchange(ui::DataExchange& dx) {
  // The pointer is null until OnInitDialog has looked up the edits; an exchange before that does
  // nothing.
  if (!segment_start_) return;
  auto* dither = ControlAs<QAbstractButton>(this, kColorDitherCheck);
  if (dx.Saving()) {
    choice_.segment_start = segment_start_->GetValue();
    choice_.segment_count = segment_count_->GetValue();
    choice_.map_start = map_start_->GetValue();
    choice_.map_count = map_count_->GetValue();
    if (dither) choice_.dither = dither->isChecked();
  } else {
    segment_start_->SetValue(choice_.segment_start);
    segment_count_->SetValue(choice_.segment_count);
    map_start_->SetValue(choice_.map_start);
    map_count_->SetValue(choice_.map_count);
    if (dither) dither->setChecked(choice_.dither);
  }
}

bool ColorOutputDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    if (auto* edit = qobject_cast<palettes::NumberParsedEdit*>(watched)) {
      // Validation comes first because OnRangeEdited reads the edit's value. The event still goes
      // on to the base class, so the edit handles its loss of focus as usual.
      edit->Validate();
      OnRangeEdited(edit->Id());
    }
  }
  return ModalDialogBase::eventFilter(watched, event);
}

void ColorOutputDialog::OnRangeEdited(int id) {
  const bool segment = id == kColorSegmentStart || id == kColorSegmentCount;
  palettes::NumberParsedEdit* start = segment ? segment_start_ : map_start_;
  palettes::NumberParsedEdit* count = segment ? segment_count_ : map_count_;
  // With start 200 and count 100, leaving the start edit makes the count 56, while leaving the
  // count edit makes the start 156. A start of at most 248 leaves a count of at least 8, so the
  // derived number stays within its own limits.
  if (start->GetValue() + count->GetValue() > kPaletteSize) {
    // The edit just left keeps its value; the other gives way.
    if (id == kColorSegmentStart || id == kColorMapStart) {
      count->SetValue(kPaletteSize - start->GetValue());
    } else {
      start->SetValue(kPaletteSize - count->GetValue());
    }
  }
  // Touching a range also picks the type it belongs to. The map range picks type 3 only when a
  // palette file is known, since its radio is disabled otherwise.
  if (segment) {
    SelectType(2);
  } else if (!choice_.palette_file.empty()) {
    SelectType(3);
  }
}

void ColorOutputDialog::SelectType(int type) {
  choice_.reduction_type = type;
  for (int t = 0; t < 4; ++t) {
    if (auto* radio = ControlAs<QAbstractButton>(this, kTypeRadios[t])) radio->setChecked(t == type);
  }
}

void ColorOutputDialog::ChooseFile() {
  FileDialogRequest request;
  request.title = ProgramResources().Strings().Load(kTitleString);
  request.filters = ParseFilters(ProgramResources().Strings().Load(kFilterString));
  request.default_extension = ".BMP";
  request.initial_path = choice_.palette_file;
  const std::optional<FileDialogAnswer> answer = Ui().FileDialog(request);
  // Cancelling the file dialog leaves the path, the type and the shown name as they were.
  if (!answer) return;
  choice_.palette_file = answer->path;
  if (choice_.palette_file.empty()) return;
  // OnInitDialog may have disabled this radio for want of a file, so it is enabled before type 3
  // is selected.
  if (QWidget* radio = Control(kColorFileRadio)) radio->setEnabled(true);
  SelectType(3);
  if (auto* name = ControlAs<QLabel>(this, kColorFileName)) {
    name->setText(QString::fromStdString(PaletteFileDisplayName(choice_.palette_file)));
  }
}

void ColorOutputDialog::OnCommand(int id) {
  for (int t = 0; t < 4; ++t) {
    if (id == kTypeRadios[t]) {
      // Only the number is recorded here, and the radio ids go no further than this method.
      choice_.reduction_type = t;
      return;
    }
  }
  if (id == kColorChooseFile) {
    ChooseFile();
    return;
  }
  ModalDialogBase::OnCommand(id);
}

void ColorOutputDialog::OnOK() {
  ModalDialogBase::OnOK();
  // The profile is written only if the base call ended the dialog with the OK id. Cancelled
  // choices therefore never reach the next run.
  if (result() != ui::kIdOkButton) return;
  profile_.WriteString(kSection, "QuantizePaletteFile", choice_.palette_file);
  profile_.WriteInt(kSection, "QuantizeReductionType", choice_.reduction_type);
  profile_.WriteInt(kSection, "QuantizeSegStartColor", choice_.segment_start);
  profile_.WriteInt(kSection, "QuantizeSegNumberOfColors", choice_.segment_count);
  profile_.WriteInt(kSection, "QuantizeMapStartColor", choice_.map_start);
  profile_.WriteInt(kSection, "QuantizeMapNumberOfColors", choice_.map_count);
  profile_.WriteInt(kSection, "QuantizeDither", choice_.dither ? 1 : 0);
}

bool ColorOutputDialogChooser::Choose(ColorOutputChoice* choice) {
  ColorOutputDialog dialog(profile_);
  // The caller's choice is left untouched unless the dialog ends with OK.
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  *choice = dialog.Choice();
  return true;
}

}  // namespace mosaro::dialogs

/*
 * Edits the library's gradients directly while the dialog is open, so the library, not the dialog,
 * holds the working values. Handlers copy the selected record, change the copy and pass it to
 * Store, which updates the library, the gradient's button and the previews; selected_ decides
 * which record that is. The opening takes a snapshot of the gradients, from which Cancel restores
 * them, while OK hands the selected one to the host. The hooks are public members to be set before
 * the dialog runs, and an unset one is skipped.
 */
#include "dialogs/gradients_dialog.h"

#include <QAbstractButton>
#include <QTimer>
#include <algorithm>

#include "actions/setting_commands.h"
#include "core/exceptions.h"
#include "dialogs/dialog_controls.h"
#include "palettes/brush_pictures.h"
#include "palettes/color_palette.h"
#include "palettes/environment_palette.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/palette_context.h"
#include "palettes/parsed_edit.h"
#include "platform/ui/colorref.h"
#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "platform/ui/document.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

constexpr int kFirstGradientButton = 1435;
constexpr int kRgbRadio = 1009, kHlsRadio = 1010, kClockwiseRadio = 1011, kCounterRadio = 1012;
constexpr int kGetCurrent = 1468;
constexpr int kStartPick = 1005, kEndPick = 1006, kStartSwatch = 1008, kEndSwatch = 1007;
constexpr int kStartLevel = 1014, kEndLevel = 1015;
constexpr int kModelPicture = 1016, kDirectionPicture = 1017, kColorPreview = 1443, kLevelPreview = 1444;
constexpr char kPickGlyph[] = "261";
constexpr int kPickPrompt = 58102;
constexpr int kMaximumLevel = 255;

}  // namespace

GradientButton::GradientButton(QWidget* parent)
    : RecordButton(parent, 4, [](const GradientRecord& gradient, QSize size) {
        return palettes::MakeGradientBitmap(QRect(QPoint(0, 0), size), 0, gradient);
      }) {}

GradientsDialog::GradientsDialog(palettes::PaletteContext& context, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kGradientsTemplate)), parent),
      context_(context),
      library_(context.Library()) {
  SetHelpId(kGradientsTemplate);
}

GradientsDialog::~GradientsDialog() {
  RememberPlace(this, views::kGradientsDialogPosition);
}

int GradientsDialog::GetSelectedGradient() const { return FirstSelected(buttons_); }

// Callers that change a field work on a copy of this record and give it to Store, so the button
// and previews follow the library.
const GradientRecord& GradientsDialog::Gradient() const { return library_->GetGradient(selected_); }

void GradientsDialog::OnInitDialog() {
  if (!library_) throw CResourceException("the Gradients dialog has no library");
  buttons_ = FindLibraryRow<GradientButton>(*this, kFirstGradientButton, IBrushLibrary::kGradientCount,
                                            [this](int i) { Select(i); });
  if (buttons_.empty()) throw CResourceException("the Gradients dialog's controls are incomplete");
  for (int id : {kStartLevel, kEndLevel}) {
    auto* level = ControlAs<palettes::NumberParsedEdit>(this, id);
    if (!level) throw CResourceException("the Gradients dialog's controls are incomplete");
    level->SubclassEdit(id, this, 0, kMaximumLevel);
    // Enter and loss of focus both apply the level. When one follows the other, the second call
    // finds the level already stored and does nothing.
    connect(level, &palettes::ValueEdit::enterAccepted, this, [this, id] { ApplyLevel(id); });
    connect(level, &QLineEdit::editingFinished, this, [this, id] { ApplyLevel(id); });
  }
  for (int id : {kStartPick, kEndPick}) {
    if (auto* pick_button = ControlAs<palettes::CenterButton>(this, id))
      pick_button->SetGlyph(ProgramResources(), kPickGlyph, ui::kNoColor);
  }
  // Stays -1 when there is no environment palette or it finds no current gradient; the dialog then
  // selects gradient 0, both here and on Cancel.
  remembered_ = -1;
  if (context_.environment) remembered_ = context_.environment->FindCurrentGradientIndex();
  // The snapshot has to be complete before the first edit, because edits go straight into the
  // library and Cancel has no other source for the old values.
  saved_.clear();
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) saved_.push_back(library_->GetGradient(i));
  ModalDialogBase::OnInitDialog();
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) {
    buttons_[static_cast<std::size_t>(i)]->SetSelected(false);
    buttons_[static_cast<std::size_t>(i)]->SetGradient(library_->GetGradient(i));
  }
  Select(remembered_ < 0 ? 0 : remembered_);
  PlaceDialog(this, views::kGradientsDialogPosition);
  if (start_hunt) start_hunt(this);
}

// Ignores an index out of range, so selected_ stays usable for both the library and buttons_.
// Setting the state of every button leaves exactly one selected.
void GradientsDialog::Select(int i) {
  if (i < 0 || i >= IBrushLibrary::kGradientCount) return;
  selected_ = i;
  for (int j = 0; j < IBrushLibrary::kGradientCount; ++j) buttons_[static_cast<std::size_t>(j)]->SetSelected(j == i);
  ShowValues();
}

void GradientsDialog::ShowValues() {
  const GradientRecord& g = Gradient();
  if (auto* start = ControlAs<palettes::NumberParsedEdit>(this, kStartLevel)) start->SetValue(g.start_level);
  if (auto* end = ControlAs<palettes::NumberParsedEdit>(this, kEndLevel)) end->SetValue(g.end_level);
  // 1 means RGB and any other value is shown as HLS; the direction is read the same way, with 1
  // for clockwise.
  const bool rgb = g.interpolation == 1;
  SetCheck(this, kRgbRadio, rgb);
  SetCheck(this, kHlsRadio, !rgb);
  SetCheck(this, kClockwiseRadio, g.direction == 1);
  SetCheck(this, kCounterRadio, g.direction != 1);
  ShowModel(g);
  ShowSwatches(g);
  ShowPreviews(g);
}

// RGB greys the direction radios but leaves the record's direction alone, so its picture still
// shows the direction that a return to HLS will use.
void GradientsDialog::ShowModel(const GradientRecord& g) {
  const bool rgb = g.interpolation == 1;
  for (int id : {kClockwiseRadio, kCounterRadio}) EnableControl(this, id, !rgb);
  if (auto* model = ControlAs<palettes::PictureButton>(this, kModelPicture))
    model->SetPicture(ProgramResources(), rgb ? "102" : "26570", true);
  if (auto* direction = ControlAs<palettes::PictureButton>(this, kDirectionPicture))
    direction->SetPicture(ProgramResources(), g.direction == 1 ? "26569" : "26571", true);
}

void GradientsDialog::ShowSwatches(const GradientRecord& g) {
  const std::pair<int, RGBColor> swatches[] = {{kStartSwatch, g.start}, {kEndSwatch, g.end}};
  for (const auto& [id, color] : swatches) {
    if (auto* swatch = ControlAs<palettes::CenterButton>(this, id)) {
      swatch->BuildFaces(QImage(), ui::Rgb(color.red, color.green, color.blue));
      swatch->update();
    }
  }
}

// Draws the record twice at each control's own size: mode 0 for the colours, mode 1 for the
// levels.
void GradientsDialog::ShowPreviews(const GradientRecord& g) {
  const std::pair<int, int> previews[] = {{kColorPreview, 0}, {kLevelPreview, 1}};
  for (const auto& [id, mode] : previews) {
    if (auto* preview = ControlAs<palettes::PictureButton>(this, id))
      preview->SetBitmap(palettes::MakeGradientBitmap(preview->rect(), mode, g), true);
  }
}

// Does not refresh the level edits, radios or swatches. A caller that changes what those show must
// also call ShowValues, ShowModel or ShowSwatches.
void GradientsDialog::Store(const GradientRecord& gradient) {
  library_->SetGradient(selected_, gradient);
  buttons_[static_cast<std::size_t>(selected_)]->SetGradient(gradient);
  ShowPreviews(gradient);
}

void GradientsDialog::ApplyLevel(int id) {
  auto* field = ControlAs<palettes::NumberParsedEdit>(this, id);
  if (!field) return;
  // The clamped level is written back to the edit, so a 300 would show and be stored as 255. The
  // clamp also makes the cast to 16 bits lossless.
  const auto level = static_cast<std::uint16_t>(std::clamp(field->GetValue(), 0, kMaximumLevel));
  field->SetValue(level);
  GradientRecord g = Gradient();
  std::uint16_t& target = id == kStartLevel ? g.start_level : g.end_level;
  // An unchanged level ends here, which spares the library and the previews a write each time the
  // focus merely passes through the edit.
  if (target == level) return;
  target = level;
  Store(g);
}

// Copies the current settings into the selected gradient. The alpha of each end colour becomes
// that end's level, and all controls are refreshed because every part of the record may have
// changed.
void GradientsDialog::GetCurrentGradient() {
  const RGBAColor left = context_.GetRGBA("gradientLeft");
  const RGBAColor right = context_.GetRGBA("gradientRight");
  const std::int16_t type = context_.GetShort("gradientType");
  GradientRecord g = Gradient();
  g.start = RGBColor(left);
  g.start_level = left.alpha;
  g.end = RGBColor(right);
  g.end_level = right.alpha;
  // The type packs two flags: bit 0 is the interpolation and bit 1 the direction. A type of 2
  // gives interpolation 0 and direction 1, HLS clockwise; a type of 1 gives RGB with direction 0.
  g.interpolation = static_cast<std::int16_t>(type & 1);
  g.direction = static_cast<std::int16_t>((type >> 1) & 1);
  Store(g);
  ShowValues();
}

void GradientsDialog::Choose(bool start) {
  if (!choose) return;
  GradientRecord g = Gradient();
  // The reference points into the local copy g, so the library sees the new colour only through
  // Store. A cancelled choice or the same colour stores nothing.
  RGBColor& color = start ? g.start : g.end;
  const std::optional<RGBColor> chosen = choose(color, this);
  if (!chosen || *chosen == color) return;
  color = *chosen;
  Store(g);
  ShowSwatches(g);
}

void GradientsDialog::Pick(bool start) {
  if (!pick) return;
  const std::optional<RGBColor> picked = pick(this);
  if (!picked) return;
  // The record is read after the pick has returned, so the colour is put into the gradient as it
  // stands then.
  GradientRecord g = Gradient();
  (start ? g.start : g.end) = *picked;
  Store(g);
  ShowSwatches(g);
}

void GradientsDialog::OnCommand(int id) {
  // With eight gradients the buttons take ids 1435 to 1442; 1443 is already the colour preview.
  // The range check also keeps the index into buttons_ valid.
  if (id >= kFirstGradientButton && id < kFirstGradientButton + IBrushLibrary::kGradientCount) {
    if (!buttons_[static_cast<std::size_t>(id - kFirstGradientButton)]->IsSelected()) Select(id - kFirstGradientButton);
    return;
  }
  GradientRecord g = Gradient();
  switch (id) {
    case kRgbRadio:
    case kHlsRadio:
      // Either radio of the pair leads here, so the new value comes from the state of the RGB
      // radio and not from the id.
      g.interpolation = IsChecked(this, kRgbRadio) ? 1 : 0;
      Store(g);
      ShowModel(g);
      return;
    case kClockwiseRadio:
    case kCounterRadio:
      g.direction = IsChecked(this, kClockwiseRadio) ? 1 : 0;
      Store(g);
      ShowModel(g);
      return;
    case kStartPick:
    case kEndPick:
      Pick(id == kStartPick);
      return;
    case kStartSwatch:
    case kEndSwatch:
      Choose(id == kStartSwatch);
      return;
    case kGetCurrent:
      GetCurrentGradient();
      return;
    default:
      ModalDialogBase::OnCommand(id);
  }
}

void GradientsDialog::OnOK() {
  // A level being typed is applied first.
  if (QWidget* ok = ui::FindControl(this, ui::kIdOkButton)) ok->setFocus(Qt::OtherFocusReason);
  // Passes every gradient through SetGradient once more, edited or not; edits made so far have
  // reached the library only for the gradients they touched.
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) library_->SetGradient(i, library_->GetGradient(i));
  // The host gets the new gradient before the ink properties are refreshed, so the refresh comes
  // after the change it has to show.
  ChangeGradient(context_.host, Gradient());
  if (context_.update_ink_properties) context_.update_ink_properties();
  ModalDialogBase::OnOK();
  // A line edit can still emit editingFinished when it loses focus as the dialog goes away.
  // Cutting the children's signals keeps that from running ApplyLevel after the result is settled.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void GradientsDialog::OnCancel() {
  ModalDialogBase::OnCancel();
  // Must come before the restore below: a late editingFinished would otherwise store a half-typed
  // level over a gradient just put back.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
  for (int i = 0; i < IBrushLibrary::kGradientCount; ++i) {
    // Only gradients that differ from the snapshot are written, so a Cancel without edits leaves
    // the library untouched.
    if (!(library_->GetGradient(i) == saved_[static_cast<std::size_t>(i)]))
      library_->SetGradient(i, saved_[static_cast<std::size_t>(i)]);
    buttons_[static_cast<std::size_t>(i)]->SetSelected(false);
  }
  Select(remembered_ < 0 ? 0 : remembered_);
  if (stop_hunt) stop_hunt(this);
}

bool RunGradientsDialog(palettes::PaletteContext& context, std::function<void(QWidget*)> start_hunt,
                        std::function<void(QWidget*)> stop_hunt) {
  // Answers false without a library, which OnInitDialog would otherwise meet with an exception.
  if (!context.Library()) return false;
  GradientsDialog dialog(context);
  // The hooks hold the context by reference; that works because the dialog is local and ends
  // before this call returns.
  dialog.pick = [&context](QWidget*) {
    views::CMainFrame* frame = views::CMainFrame::Get();
    return palettes::PickColorFromScreen(context, frame ? frame->GetPaintControlPanel() : nullptr, kPickPrompt);
  };
  dialog.choose = [&context](RGBColor start, QWidget* parent) { return palettes::RunColorDialog(context, start, parent); };
  dialog.start_hunt = std::move(start_hunt);
  dialog.stop_hunt = std::move(stop_hunt);
  return dialog.DoModal() == ui::kIdOkButton;
}

}  // namespace mosaro::dialogs

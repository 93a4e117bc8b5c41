/*
 * Lets the user edit the onion skin, colour interpolation, grid and background colour settings.
 * Each Run function loads the current values into a dialog, runs it modally and applies the
 * results only on OK, to the view, the profile or the context's host. Inside a dialog,
 * DoDataExchange moves values between members and controls, while OnCommand keeps dependent
 * controls in step. Two saving exchanges reach further than the members: the onion skin one writes
 * the profile, and the grid one sets the view's grid display and the caller's square flag.
 */
#include "dialogs/setting_dialogs.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <algorithm>

#include "actions/setting_commands.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/movie_view_site.h"
#include "dialogs/dialog_controls.h"
#include "palettes/color_palette.h"
#include "palettes/owner_drawn_buttons.h"
#include "palettes/palette_context.h"
#include "palettes/parsed_edit.h"
#include "platform/profile/profile.h"
#include "platform/ui/colorref.h"
#include "platform/ui/data_exchange.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {
namespace {

constexpr char kSection[] = "Dialog Variables";
constexpr char kPickGlyph[] = "261";
constexpr int kBackgroundPickPrompt = 58103;

// Onion skin controls.
constexpr int kBeforeAndAfter = 1368, kPreviousFrames = 1371, kBeforeCheck = 1376, kAfterCheck = 1377;
constexpr int kLockPrevious = 1379, kLockNext = 1380, kViewOnion = 1378;
constexpr int kBeforeField = 1369, kAfterField = 1370, kCountField = 1374;
constexpr int kOnionSwatch = 1447, kOnionPick = 1446;

// Colour interpolation controls and pictures.
constexpr int kRgbRadio = 1354, kHlsRadio = 1355, kClockwiseRadio = 1356, kCounterRadio = 1357;
constexpr int kModelPicture = 1448, kDirectionPicture = 1359;

// Grid controls.
constexpr int kSquareGrid = 1360, kGridWidth = 1361, kGridHeight = 1362, kGridX = 1364, kGridY = 1365;
// Control ids are distinct only within one template: 1364 and 1365 are edits in the grid dialog
// but radio buttons in the background colour dialog.
constexpr int kViewGrid = 1449;

// Background colour controls.
constexpr int kZeroAlphaRadio = 1364, kColorRadio = 1365, kBackgroundSwatch = 1366, kColorValues = 1367;

// Takes the edit with its range; null when the template lacks it.
palettes::NumberParsedEdit* AttachNumber(QWidget* dialog, int id, std::int32_t minimum, std::int32_t maximum) {
  auto* edit = ControlAs<palettes::NumberParsedEdit>(dialog, id);
  if (edit) edit->SubclassEdit(id, dialog, minimum, maximum);
  return edit;
}

// The edit's value, validated and held to its range.
std::int32_t ReadNumber(palettes::NumberParsedEdit* edit) {
  edit->Validate();
  // The clamp is the last guard on the range: if 150 is still in a field of 1 to 100 after
  // Validate, the caller gets 100.
  return std::clamp(edit->GetValue(), edit->Minimum(), edit->Maximum());
}

void SetPicture(const QWidget* dialog, int id, const char* picture) {
  if (auto* button = ControlAs<palettes::PictureButton>(dialog, id)) button->SetPicture(ProgramResources(), picture, true);
}

ui::ColorRef RefOf(RGBColor c) { return ui::Rgb(c.red, c.green, c.blue); }

}  // namespace

// Onion skin.

OnionSkinDialog::OnionSkinDialog(Profile& profile, const views::OnionSkinSettings& settings, bool displayed,
                                 std::int32_t frames, RGBAColor background, ScreenColorPicker pick, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kOnionSkinTemplate)), parent),
      profile_(profile),
      settings_(settings),
      displayed_(displayed),
      frames_(frames),
      background_(background),
      pick_(std::move(pick)) {
  SetHelpId(kOnionSkinTemplate);
}

OnionSkinDialog::~OnionSkinDialog() {
  // Runs however the dialog ended, so the place is kept after Cancel too, under the same key that
  // OnInitDialog gives to PlaceDialog.
  RememberPlace(this, views::kOnionskinDialogPosition);
}

bool OnionSkinDialog::Checked(int id) const { return IsChecked(this, id); }
void OnionSkinDialog::SetChecked(int id, bool on) { SetCheck(this, id, on); }
// Called when a setting is changed by typing or clicking, so that the change also turns the
// display on.
void OnionSkinDialog::TickView() { SetChecked(kViewOnion, true); }

void OnionSkinDialog::OnInitDialog() {
  // At least one frame, so that no field gets a maximum below its minimum. The fields count from 1
  // and the "after" field starts at 2: a movie of one frame gives ranges of 1 to 1 and 2 to 2.
  const std::int32_t frames = std::max(frames_, 1);
  before_ = AttachNumber(this, kBeforeField, 1, frames);
  after_ = AttachNumber(this, kAfterField, 2, std::max(frames, 2));
  count_ = AttachNumber(this, kCountField, 1, 4);
  swatch_ = ControlAs<palettes::ColorSwatchButton>(this, kOnionSwatch);
  if (auto* pick = ControlAs<palettes::CenterButton>(this, kOnionPick)) pick->SetGlyph(ProgramResources(), kPickGlyph, ui::kNoColor);
  // QLineEdit sends textEdited for typing but not for setText, so text set by code does not tick
  // the view box through this connection.
  for (palettes::NumberParsedEdit* edit : {before_, after_, count_}) {
    if (edit) connect(edit, &QLineEdit::textEdited, this, [this] { TickView(); });
  }
  ModalDialogBase::OnInitDialog();
  if (swatch_) {
    // The swatch colour has no alpha, so the background is shown multiplied by it; a fully
    // transparent one appears black whatever its stored colour.
    RGBAColor shown = background_;
    shown.Premultiply();
    swatch_->SetColor(ui::Rgb(shown.red, shown.green, shown.blue));
    swatch_->update();
  }
  PlaceDialog(this, views::kOnionskinDialogPosition);
}

void OnionSkinDialog::DoDataExchange(ui::DataExchange& dx) {
  if (!before_ || !after_ || !count_) return;
  if (!dx.Saving()) {
    SetChecked(kBeforeAndAfter, settings_.specific != 0);
    SetChecked(kPreviousFrames, settings_.specific == 0);
    SetChecked(kBeforeCheck, settings_.before_enabled != 0);
    SetChecked(kAfterCheck, settings_.after_enabled != 0);
    // Settings count frames from 0 and the fields from 1: before_frame 0 is shown as 1, and the
    // saving half subtracts the 1 again. As the "after" field starts at 2, after_frame is saved as
    // 1 or more.
    before_->SetValue(settings_.before_frame + 1);
    after_->SetValue(settings_.after_frame + 1);
    SetChecked(kLockPrevious, settings_.lock_previous != 0);
    SetChecked(kLockNext, settings_.lock_next != 0);
    // A locked frame cannot be typed over. Its field still holds the number, and the saving half
    // reads it like the other, so the frame is kept while locked.
    before_->setEnabled(settings_.lock_previous == 0);
    after_->setEnabled(settings_.lock_next == 0);
    count_->SetValue(settings_.before_frames);
    SetChecked(kViewOnion, displayed_);
    return;
  }
  settings_.specific = Checked(kBeforeAndAfter) ? 1 : 0;
  settings_.before_enabled = Checked(kBeforeCheck) ? 1 : 0;
  settings_.after_enabled = Checked(kAfterCheck) ? 1 : 0;
  settings_.before_frame = ReadNumber(before_) - 1;
  settings_.after_frame = ReadNumber(after_) - 1;
  settings_.lock_previous = Checked(kLockPrevious) ? 1 : 0;
  settings_.lock_next = Checked(kLockNext) ? 1 : 0;
  settings_.before_frames = ReadNumber(count_);
  displayed_ = Checked(kViewOnion);
  // Written during the saving exchange, before RunOnionSkinDialog takes the settings over. Some
  // keys differ from the member names: the two locks are stored as "OnionSkinPreviousFrame" and
  // "OnionSkinNextFrame". "OnionSkinBeforeFrame" is a frame index, while "OnionSkinBeforeFrames"
  // with an s is the count from 1 to 4.
  profile_.WriteInt(kSection, "OnionSkinDisplayed", displayed_ ? 1 : 0);
  profile_.WriteInt(kSection, "OnionSkinSpecific", settings_.specific);
  profile_.WriteInt(kSection, "OnionSkinBeforeEnabled", settings_.before_enabled);
  profile_.WriteInt(kSection, "OnionSkinAfterEnabled", settings_.after_enabled);
  profile_.WriteInt(kSection, "OnionSkinBeforeFrame", settings_.before_frame);
  profile_.WriteInt(kSection, "OnionSkinAfterFrame", settings_.after_frame);
  profile_.WriteInt(kSection, "OnionSkinPreviousFrame", settings_.lock_previous);
  profile_.WriteInt(kSection, "OnionSkinNextFrame", settings_.lock_next);
  profile_.WriteInt(kSection, "OnionSkinBeforeFrames", settings_.before_frames);
}

void OnionSkinDialog::OnCommand(int id) {
  switch (id) {
    case kBeforeAndAfter:
    case kPreviousFrames:
      // The two modes exclude each other, and the other button is cleared by hand here.
      SetChecked(id, true);
      SetChecked(id == kBeforeAndAfter ? kPreviousFrames : kBeforeAndAfter, false);
      break;
    case kBeforeCheck:
    case kAfterCheck:
      // Ticking either side switches to the before-and-after mode, the one these boxes belong to.
      // Unticking leaves the mode alone.
      if (Checked(id)) {
        SetChecked(kBeforeAndAfter, true);
        SetChecked(kPreviousFrames, false);
      }
      break;
    case kLockPrevious:
    case kLockNext: {
      const bool locked = Checked(id);
      // Locking a frame also enables its side, and its field is closed to typing. Unlocking opens
      // the field again but leaves the side's box ticked.
      if (locked) SetChecked(id == kLockPrevious ? kBeforeCheck : kAfterCheck, true);
      if (palettes::NumberParsedEdit* field = id == kLockPrevious ? before_ : after_) field->setEnabled(!locked);
      break;
    }
    case kOnionPick:
      if (pick_) {
        // Without a colour from the picker both the swatch and picked_ stay as they were. The
        // colour is kept packed in picked_, apart from settings_, because the caller receives it
        // separately.
        if (const std::optional<RGBColor> color = pick_()) {
          picked_ = static_cast<std::int32_t>(RefOf(*color));
          if (swatch_) {
            swatch_->SetColor(RefOf(*color));
            swatch_->update();
          }
        }
      }
      break;
    case kViewOnion:
      break;
    default:
      ModalDialogBase::OnCommand(id);
      // Returns instead of breaking, so that commands left to the base, such as OK and Cancel, do
      // not tick the view box.
      return;
  }
  TickView();
}

// Colour interpolation.

ColorInterpolationDialog::ColorInterpolationDialog(QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kColorInterpolationTemplate)), parent) {
  SetHelpId(kColorInterpolationTemplate);
}

void ColorInterpolationDialog::OnInitDialog() {
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  // The pictures and the enabled state follow from model and direction, so those must be set
  // before the dialog runs.
  ShowModel();
  ShowDirection();
}

void ColorInterpolationDialog::ShowModel() {
  SetPicture(this, kModelPicture, model == 1 ? "26570" : "102");
  // The direction applies only to the HLS model (1); with RGB (0) both direction buttons are
  // disabled, while the direction itself is kept.
  EnableControl(this, kClockwiseRadio, model == 1);
  EnableControl(this, kCounterRadio, model == 1);
}

void ColorInterpolationDialog::ShowDirection() {
  SetPicture(this, kDirectionPicture, direction == 1 ? "26571" : "26569");
}

void ColorInterpolationDialog::DoDataExchange(ui::DataExchange& dx) {
  // Both values are positions in their radio group: model 0 is RGB and 1 is HLS, direction 0 is
  // clockwise and 1 counter-clockwise.
  ui::DdxRadio(dx, kRgbRadio, model);
  ui::DdxRadio(dx, kClockwiseRadio, direction);
}

void ColorInterpolationDialog::OnCommand(int id) {
  switch (id) {
    case kRgbRadio:
    case kHlsRadio:
      // The member is changed on the click itself because ShowModel reads it. This does no harm on
      // Cancel, as the runner reads the members only after OK.
      model = id == kHlsRadio ? 1 : 0;
      ShowModel();
      break;
    case kClockwiseRadio:
    case kCounterRadio:
      direction = id == kCounterRadio ? 1 : 0;
      ShowDirection();
      break;
    default:
      ModalDialogBase::OnCommand(id);
  }
}

// Grid.

DefineGridDialog::DefineGridDialog(IMovieViewSite* view, int& square, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kDefineGridTemplate)), parent),
      view_(view),
      square_(square) {
  SetHelpId(kDefineGridTemplate);
}

void DefineGridDialog::OnInitDialog() {
  // The order width, height, x, y is shared with the values array in DoDataExchange, and OnEdited
  // and OnCommand rely on 0 being the width and 1 the height. Change them together.
  fields_[0] = AttachNumber(this, kGridWidth, 1, 100);
  fields_[1] = AttachNumber(this, kGridHeight, 1, 100);
  fields_[2] = AttachNumber(this, kGridX, 0, 99);
  fields_[3] = AttachNumber(this, kGridY, 0, 99);
  for (palettes::NumberParsedEdit* field : fields_) {
    // Typing reports a change; the copies the dialog makes itself do not.
    if (field) connect(field, &QLineEdit::textEdited, this, [this, field] { OnEdited(field->Id()); });
  }
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  // Set here because the loading half of DoDataExchange leaves this box alone; only the saving
  // half reads it.
  SetCheck(this, kViewGrid, view_ && view_->IsGridShown());
}

void DefineGridDialog::DoDataExchange(ui::DataExchange& dx) {
  // One missing edit stops the whole exchange, in both directions, so no half-filled set of values
  // arises.
  if (std::any_of(std::begin(fields_), std::end(fields_), [](auto* f) { return f == nullptr; })) return;
  std::int16_t* values[4] = {&width, &height, &x, &y};
  if (!dx.Saving()) {
    for (int i = 0; i < 4; ++i) fields_[i]->SetValue(*values[i]);
    SetCheck(this, kSquareGrid, square_ != 0);
    return;
  }
  // The ranges end at 100, so the narrowing to 16 bits loses nothing.
  for (int i = 0; i < 4; ++i) *values[i] = static_cast<std::int16_t>(ReadNumber(fields_[i]));
  // The display switch takes effect during this exchange, whereas size and offset wait in the
  // members until the runner passes them to the view.
  if (view_) view_->ShowGrid(IsChecked(this, kViewGrid));
  // square_ refers to the caller's own variable, so this assignment is already the result; the
  // variable must outlive the dialog.
  square_ = IsChecked(this, kSquareGrid) ? 1 : 0;
}

void DefineGridDialog::OnEdited(int id) {
  // With the square box ticked, the two sizes follow each other at every keystroke: typing 16 as
  // the width puts 16 into the height. setText sends no textEdited, so the copy does not call back
  // into this method.
  if (IsChecked(this, kSquareGrid) && (id == kGridWidth || id == kGridHeight)) {
    palettes::NumberParsedEdit* from = fields_[id == kGridWidth ? 0 : 1];
    palettes::NumberParsedEdit* to = fields_[id == kGridWidth ? 1 : 0];
    to->setText(from->text());
  }
  SetCheck(this, kViewGrid, true);
}

void DefineGridDialog::OnCommand(int id) {
  if (id != kSquareGrid) {
    ModalDialogBase::OnCommand(id);
    return;
  }
  // Ticking the box takes the width as the common size, so 20 by 10 becomes 20 by 20. Unticking
  // changes neither field.
  if (IsChecked(this, kSquareGrid)) fields_[1]->setText(fields_[0]->text());
  SetCheck(this, kViewGrid, true);
}

// Background colour.

BackgroundColorDialog::BackgroundColorDialog(RGBColor start, bool zero_alpha,
                                             std::function<std::optional<RGBColor>(RGBColor, QWidget*)> choose,
                                             QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(ui::ResourceName(kBackgroundColorTemplate)), parent),
      choice(zero_alpha ? 0 : 1),
      color(start),
      choose_(std::move(choose)) {
  SetHelpId(kBackgroundColorTemplate);
}

void BackgroundColorDialog::OnInitDialog() {
  views::CenterWindowOnOwner(this);
  ModalDialogBase::OnInitDialog();
  if (auto* swatch = ControlAs<palettes::ColorSwatchButton>(this, kBackgroundSwatch)) swatch->SetColor(RefOf(color));
}

// Choice 0 is the zero-alpha button and 1 the colour button; the runner turns them into alpha 0
// and 255.
void BackgroundColorDialog::DoDataExchange(ui::DataExchange& dx) { ui::DdxRadio(dx, kZeroAlphaRadio, choice); }

void BackgroundColorDialog::OnCommand(int id) {
  if (id != kColorValues) {
    ModalDialogBase::OnCommand(id);
    return;
  }
  if (!choose_) return;
  const std::optional<RGBColor> chosen = choose_(color, this);
  // Leaving the chooser without a colour keeps both the old colour and the selected radio button.
  if (!chosen) return;
  color = *chosen;
  if (auto* swatch = ControlAs<palettes::ColorSwatchButton>(this, kBackgroundSwatch)) {
    swatch->SetColor(RefOf(color));
    swatch->update();
  }
  // Picking a colour also selects the colour button. Only the buttons change here; choice follows
  // at the next saving exchange.
  SetCheck(this, kZeroAlphaRadio, false);
  SetCheck(this, kColorRadio, true);
}

// Runners.

bool RunColorInterpolationDialog(palettes::PaletteContext& context) {
  ColorInterpolationDialog dialog;
  dialog.model = context.GetShort("colorInterpolationHls") != 0 ? 1 : 0;
  // The setting and the button index run opposite ways: a non-zero clockwise setting is button 0.
  // The call below turns it back.
  dialog.direction = context.GetShort("colorInterpolationClockwise") != 0 ? 0 : 1;
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  // Both settings go out in one call, even if only one of them, or neither, was changed.
  ChangeTwoIntSettings(context.host, "colorInterpolationHls", static_cast<std::int16_t>(dialog.model),
                       "colorInterpolationClockwise", dialog.direction == 0 ? 1 : 0);
  return true;
}

bool RunBackgroundColorDialog(palettes::PaletteContext& context) {
  const RGBAColor stored = context.GetRGBA("backgroundColor");
  BackgroundColorDialog dialog(RGBColor(stored), stored.alpha == 0, [&context](RGBColor start, QWidget* parent) {
    return palettes::RunColorDialog(context, start, parent);
  });
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  // The colour is kept even with zero alpha: (10, 20, 30) with choice 0 is stored as (10, 20, 30,
  // 0), so the next run can offer it again.
  const RGBAColor chosen(dialog.color.red, dialog.color.green, dialog.color.blue, dialog.choice == 1 ? 255 : 0);
  // OK without a difference issues no change but still answers true.
  if (!(chosen == stored)) ChangeBackgroundColor(context.host, chosen);
  return true;
}

bool RunDefineGridDialog(IMovieViewSite* view, int& square, Profile& profile) {
  if (!view) return false;
  DefineGridDialog dialog(view, square);
  // Loaded before DoModal, because the dialog fills its fields from these members.
  dialog.x = view->GetGridX();
  dialog.y = view->GetGridY();
  dialog.width = view->GetGridWidth();
  dialog.height = view->GetGridHeight();
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  view->SetGridX(dialog.x);
  view->SetGridY(dialog.y);
  view->SetGridWidth(dialog.width);
  view->SetGridHeight(dialog.height);
  profile.WriteInt(kSection, "GridWidth", dialog.width);
  profile.WriteInt(kSection, "GridHeight", dialog.height);
  profile.WriteInt(kSection, "GridX", dialog.x);
  profile.WriteInt(kSection, "GridY", dialog.y);
  // The dialog has already updated square through its reference, so this stores the new state.
  profile.WriteInt(kSection, "SquareGrid", square);
  return true;
}

bool RunOnionSkinDialog(palettes::PaletteContext& context, Profile& profile, views::CFrameView& view,
                        views::OnionSkinSettings& settings, std::int32_t& background) {
  // Stays 1 when there is no engine, image layer or movie layer; otherwise it is the movie's
  // length in frames, which limits the frame fields.
  std::int32_t frames = 1;
  if (IEditEngine* engine = view.GetEngine()) {
    IAviLayer* layer = engine->GetImageLayer();
    if (IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr) frames = engine->TimeToFrame(movie->GetLength());
  }
  views::CMainFrame* frame = views::CMainFrame::Get();
  QWidget* panel = frame ? frame->GetPaintControlPanel() : nullptr;
  OnionSkinDialog dialog(profile, settings, view.IsOnionSkinShown(), frames, context.GetRGBA("backgroundColor"),
                         [&context, panel] { return palettes::PickColorFromScreen(context, panel, kBackgroundPickPrompt); });
  // The dialog edits its own copy of the settings, so any ending but OK leaves settings, the
  // view's display and background unchanged.
  if (dialog.DoModal() != ui::kIdOkButton) return false;
  settings = dialog.Settings();
  view.ShowOnionSkin(dialog.Displayed());
  background = dialog.PickedColor();
  return true;
}

}  // namespace mosaro::dialogs

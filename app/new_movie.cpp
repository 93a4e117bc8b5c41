/*
 * Collects the size, frame count, speed and background of a new movie and remembers the answers
 * for the next one. A starting shape comes from the active movie or the stored values, is clamped,
 * edited in the dialog and clamped again when read back; on OK it goes to the dialog variables and
 * the profile, and a changed background goes to the host. The same dialog, extended to tie speed
 * and frame count to the length of a sound, supplies the image channels for a movie that has only
 * audio.
 */
#include "app/new_movie.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QEvent>
#include <QLabel>
#include <algorithm>
#include <cstdio>

#include "actions/macro_file.h"
#include "actions/setting_commands.h"
#include "app/dialog_variables.h"
#include "app/wisp_app.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/macro_log.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/settings.h"
#include "core/message_table.h"
#include "palettes/parsed_edit.h"
#include "palettes/real_combo.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/dialog_builder.h"
#include "resources/program_resources.h"
#include "views/drawing_utilities.h"

namespace mosaro {
namespace {

constexpr const char* kTemplate = "197";
constexpr int kFramesEdit = 1339, kWidthEdit = 1346, kHeightEdit = 1347;
// ChoosePresetFromEdits loops from kPreset160 to kCustom, so these ids must stay consecutive with
// those two at the ends.
constexpr int kPreset160 = 1340, kPreset320x200 = 1341, kPreset320x240 = 1342, kPreset640 = 1343, kPreset240 = 1344,
              kCustom = 1345;
constexpr int kZeroAlpha = 1348, kColorButton = 1350, kSpeedEdit = 1351, kSpeedSlider = 1352, kSwatch = 1353;
constexpr unsigned kNoAudio = 140, kAddVideoCaption = 141, kUntitledTitle = 61443;

// These limits serve both ClampNewMovieShape and the edit fields, so the dialog accepts the same
// range that the clamp enforces.
constexpr int kMaxSize = 32767, kMaxFrames = 10000;
constexpr double kMinSpeed = 1.0, kMaxSpeed = 100.0;

struct Preset {
  int button;
  int width;
  int height;
};
// No size appears twice, so a button gives one size and a size gives at most one button.
constexpr Preset kPresets[] = {{kPreset160, 160, 120},
                               {kPreset320x200, 320, 200},
                               {kPreset320x240, 320, 240},
                               {kPreset640, 640, 480},
                               {kPreset240, 240, 180}};

// Returns a reference to one shared chooser, built on first use, so that SetColorChooser can
// replace it for every dialog. An empty result means the user cancelled.
CNewMovieDialog::ColorChooser& Chooser() {
  static CNewMovieDialog::ColorChooser chooser = [](RGBColor start, QWidget* parent) -> std::optional<RGBColor> {
    const QColor chosen = QColorDialog::getColor(QColor(start.red, start.green, start.blue), parent);
    if (!chosen.isValid()) return std::nullopt;
    return RGBColor(static_cast<std::uint8_t>(chosen.red()), static_cast<std::uint8_t>(chosen.green()),
                    static_cast<std::uint8_t>(chosen.blue()));
  };
  return chooser;
}

template <typename T>
T* ControlAs(const QWidget* dialog, int id) {
  return qobject_cast<T*>(ui::FindControl(dialog, id));
}

}  // namespace

NewMovieShape ClampNewMovieShape(NewMovieShape s) {
  s.width = std::clamp(s.width, 1, kMaxSize);
  s.height = std::clamp(s.height, 1, kMaxSize);
  s.frames = std::clamp(s.frames, 1, kMaxFrames);
  // The negated test also catches NaN, which fails every comparison and would slip through
  // std::clamp. NaN and 0.2 both give 1, and 250 gives 100.
  s.speed = !(s.speed >= kMinSpeed) ? kMinSpeed : std::min(s.speed, kMaxSpeed);
  return s;
}

// An active movie overrides the stored values, so a new movie starts out like the one being worked
// on. Without one, the values last accepted are used.
NewMovieShape NewMovieStartShape(IEditEngine* active) {
  NewMovieShape s{GetNewMovieWidth(), GetNewMovieHeight(), GetNewMovieFrames(), GetNewMovieSpeed()};
  if (active) {
    s.width = active->GetFrameWidth();
    s.height = active->GetFrameHeight();
    s.frames = active->TimeToFrame(active->GetMovieLength());
    const double d = active->GetFrameDuration();
    // A frame duration of 0.04 gives a speed of 25. One that is zero or nearly so would give a
    // meaningless speed, so the stored one is kept.
    if (d > 1e-10) s.speed = 1.0 / d;
  }
  return ClampNewMovieShape(s);
}

// Both sides must match: 320 by 200 finds its preset, while 320 by 180 gives kCustom.
int PresetButtonFor(int width, int height) {
  for (const Preset& p : kPresets) {
    if (p.width == width && p.height == height) return p.button;
  }
  return kCustom;
}

// Adding a half before the cast rounds to the nearest frame: 15 frames per second over 2.5 seconds
// is 37.5, which gives 38.
int FramesForSound(double speed, double sound_seconds) { return static_cast<int>(speed * sound_seconds + 0.5); }

void CNewMovieDialog::SetColorChooser(ColorChooser chooser) { Chooser() = std::move(chooser); }

// The radio choice is 1 for a coloured background and 0 for a transparent one, so any nonzero
// alpha starts as coloured.
CNewMovieDialog::CNewMovieDialog(const NewMovieShape& shape, RGBAColor background, QWidget* parent)
    : ModalDialogBase(ProgramResources().Dialog(kTemplate), parent),
      shape_(ClampNewMovieShape(shape)),
      background_(background),
      background_choice_(background.alpha != 0 ? 1 : 0) {}

// The alpha comes from the radio choice alone and is either 255 or 0; a background that came in
// with alpha 128 and stays coloured is returned with 255.
RGBAColor CNewMovieDialog::Background() const {
  return {background_.red, background_.green, background_.blue,
          static_cast<std::uint8_t>(background_choice_ == 1 ? 255 : 0)};
}

void CNewMovieDialog::OnInitDialog() {
  width_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kWidthEdit);
  height_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kHeightEdit);
  frames_edit_ = ControlAs<palettes::NumberParsedEdit>(this, kFramesEdit);
  speed_field_ = ControlAs<palettes::RealCombo>(this, kSpeedEdit);
  // The other methods use these fields without checking them, so a template lacking one must stop
  // the dialog here.
  if (!width_edit_ || !height_edit_ || !frames_edit_ || !speed_field_ ||
      !speed_field_->Attach(kSpeedSlider, this, kMinSpeed, kMaxSpeed, false)) {
    throw CResourceException("dialog 197 lacks its fields");
  }
  width_edit_->SubclassEdit(kWidthEdit, this, 1, kMaxSize);
  height_edit_->SubclassEdit(kHeightEdit, this, 1, kMaxSize);
  frames_edit_->SubclassEdit(kFramesEdit, this, 1, kMaxFrames);
  speed_field_->SetDecimals(3);
  speed_field_->SetStep(1.0);
  speed_field_->setMaxLength(8);
  // Only the size fields are watched, since the preset depends on nothing else.
  for (auto* edit : {width_edit_, height_edit_}) edit->installEventFilter(this);
  views::CenterWindowOnOwner(this);
  // The fields are found and given their ranges before the base class runs, and the preset is
  // chosen after it, because that choice reads the values the fields hold.
  ModalDialogBase::OnInitDialog();
  ShowSwatch();
  ChoosePresetFromEdits();
}

void CNewMovieDialog::DoDataExchange(ui::DataExchange& dx) {
  ui::DdxRadio(dx, kZeroAlpha, background_choice_);
  // Until OnInitDialog has found the fields, only the radio button can be exchanged.
  if (!width_edit_) return;
  if (!dx.Saving()) {
    width_edit_->SetValue(shape_.width);
    height_edit_->SetValue(shape_.height);
    frames_edit_->SetValue(shape_.frames);
    speed_field_->SetValue(shape_.speed);
    return;
  }
  // An empty field keeps the value it was given.
  const auto read = [](palettes::NumberParsedEdit* edit, int given) {
    return edit->text().isEmpty() ? given : edit->GetValue();
  };
  const double speed = speed_field_->text().isEmpty() ? shape_.speed : speed_field_->GetValue();
  // Clamped again because the fields hold whatever was typed, and the code that uses the shape
  // divides by its speed.
  shape_ = ClampNewMovieShape({read(width_edit_, shape_.width), read(height_edit_, shape_.height),
                               read(frames_edit_, shape_.frames), speed});
}

void CNewMovieDialog::OnCommand(int id) {
  for (const Preset& p : kPresets) {
    if (p.button == id) {
      width_edit_->SetValue(p.width);
      height_edit_->SetValue(p.height);
      return;
    }
  }
  if (id == kColorButton) {
    if (auto chosen = Chooser()(background_, this)) {
      background_.red = chosen->red;
      background_.green = chosen->green;
      background_.blue = chosen->blue;
      // Picking a colour implies a coloured background, so the choice switches to 1. Only the
      // radio button is sent to the screen; a full exchange would overwrite sizes typed but not
      // yet read back.
      background_choice_ = 1;
      ui::DataExchange dx(this, false);
      ui::DdxRadio(dx, kZeroAlpha, background_choice_);
      ShowSwatch();
    }
    return;
  }
  ModalDialogBase::OnCommand(id);
}

bool CNewMovieDialog::eventFilter(QObject* watched, QEvent* event) {
  // The call is queued with the dialog as its context object, so Qt drops it if the dialog is
  // destroyed first. The event itself still goes on to the base class.
  if (event->type() == QEvent::FocusOut && (watched == width_edit_ || watched == height_edit_)) {
    // After the edit's own focus loss has checked its text.
    QMetaObject::invokeMethod(this, [this] { ChoosePresetFromEdits(); }, Qt::QueuedConnection);
  }
  return ModalDialogBase::eventFilter(watched, event);
}

void CNewMovieDialog::ChoosePresetFromEdits() {
  const int chosen = PresetButtonFor(width_edit_->GetValue(), height_edit_->GetValue());
  for (int id = kPreset160; id <= kCustom; ++id) {
    if (auto* button = ControlAs<QAbstractButton>(this, id)) button->setChecked(id == chosen);
  }
}

void CNewMovieDialog::ShowSwatch() {
  auto* swatch = ControlAs<QLabel>(this, kSwatch);
  if (!swatch) return;
  QPalette palette = swatch->palette();
  palette.setColor(QPalette::Window, QColor(background_.red, background_.green, background_.blue));
  swatch->setPalette(palette);
  // A label does not paint its palette's window colour by itself; without this the swatch would
  // not show the colour.
  swatch->setAutoFillBackground(true);
  swatch->update();
}

CAddVideoToSoundDialog::CAddVideoToSoundDialog(const NewMovieShape& shape, RGBAColor background,
                                               double sound_seconds, QWidget* parent)
    : CNewMovieDialog(shape, background, parent), seconds_(sound_seconds) {}

void CAddVideoToSoundDialog::OnInitDialog() {
  // Must come before the base class shows shape_ in the fields, so that the first frame count
  // already fits the sound.
  shape_.frames = std::clamp(FramesForSound(shape_.speed, seconds_), 1, kMaxFrames);
  setWindowTitle(QString::fromUtf8(LoadMessageText(kAddVideoCaption).data()));
  CNewMovieDialog::OnInitDialog();
  // Connected after the base class has filled the fields, so that the initial values do not set
  // off a recalculation.
  connect(speed_field_, &palettes::RealCombo::changed, this, [this](int id, int) {
    if (id == kSpeedEdit) OnSpeedChanged();
  });
  connect(frames_edit_, &QLineEdit::textChanged, this, [this] { OnFramesChanged(); });
}

// The flag keeps the two fields from answering each other. Over 10 seconds a speed of 12.34 gives
// 123 frames; without the flag that change would write the speed back as 12.3 while the user is
// typing.
void CAddVideoToSoundDialog::OnSpeedChanged() {
  if (updating_) return;
  updating_ = true;
  frames_edit_->SetValue(FramesForSound(speed_field_->GetValue(), seconds_));
  updating_ = false;
}

void CAddVideoToSoundDialog::OnFramesChanged() {
  // Besides the flag, a sound without length is ruled out here because the next step divides by
  // it. With 10 seconds, 300 frames give a speed of 30.
  if (updating_ || seconds_ <= 0.0) return;
  updating_ = true;
  speed_field_->SetValue(frames_edit_->GetValue() / seconds_);
  updating_ = false;
}

// Nothing is stored unless the dialog ends with OK. The values go to the running program's
// variables and to the profile; the speed is written as text because it can have a fraction.
std::optional<NewMovieShape> RunNewMovieDialog(CWispApp& app, CNewMovieDialog& dialog) {
  if (dialog.DoModal() != ui::kIdOkButton) return std::nullopt;
  const NewMovieShape& shape = dialog.Shape();
  SetNewMovieWidth(shape.width);
  SetNewMovieHeight(shape.height);
  SetNewMovieFrames(shape.frames);
  SetNewMovieSpeed(shape.speed);
  Profile& profile = app.GetProfile();
  profile.WriteInt(kDialogVariablesSection, "NewMovieWidth", shape.width);
  profile.WriteInt(kDialogVariablesSection, "NewMovieHeight", shape.height);
  profile.WriteInt(kDialogVariablesSection, "NewMovieFrames", shape.frames);
  char speed[64];
  std::snprintf(speed, sizeof speed, "%f", shape.speed);
  profile.WriteString(kDialogVariablesSection, "NewMovieSpeed", speed);
  return shape;
}

namespace {

RGBAColor BackgroundSetting(CWispApp& app) {
  ComPtr<ISettingValue> value(app.GetHost()->GetSettingValue("backgroundColor"));
  // Without a setting the background is opaque white.
  return value ? value->GetRGBA() : RGBAColor(255, 255, 255, 255);
}

IEditEngine* ActiveEngine(CWispApp& app) {
  IMovieViewSite* view = app.GetActiveMovieView();
  // Each step may be missing, and the null passes through to the caller, which NewMovieStartShape
  // accepts.
  IMovieDocument* document = view ? view->GetDocumentInterface() : nullptr;
  return document ? document->GetEditEngine() : nullptr;
}

// Runs the dialog and applies a changed background through the host.
std::optional<NewMovieShape> RunWithBackground(CWispApp& app, CNewMovieDialog& dialog, RGBAColor start) {
  std::optional<NewMovieShape> shape = RunNewMovieDialog(app, dialog);
  if (shape && !(dialog.Background() == start)) ChangeBackgroundColor(app.GetHost(), dialog.Background());
  return shape;
}

}  // namespace

std::optional<NewMovieShape> AskNewMovieShape(CWispApp& app) {
  // Kept so that the background chosen in the dialog can be compared with it afterwards.
  const RGBAColor start = BackgroundSetting(app);
  CNewMovieDialog dialog(NewMovieStartShape(ActiveEngine(app)), start);
  return RunWithBackground(app, dialog, start);
}

void OnFileNew(CWispApp& app) {
  if (app.Templates().empty()) return;
  ui::Document* document = app.Templates().front()->OpenDocumentFile({}, true);
  // When no document results, neither the history nor the macro gets an entry.
  if (!document) return;
  // A new movie is "Untitled" until it is saved.
  document->SetTitle(std::string(LoadMessageText(kUntitledTitle)));
  app.Executor().HistoryLog().WriteHistoryLine("Creating new file.\n");
  if (IMacroLog* macro = app.GetRecordingMacroLog()) macro->AppendValue(kCommandFileNew);
}

// Returns true at once if the movie already has images, and false if there is no usable sound or
// the user cancels. Failures while editing the movie are thrown instead.
bool AddVideoToSound(CWispApp& app, IMovieLayer* movie) {
  if (movie->HasChannels(kChannelImage)) return true;
  ComPtr<IMovieFile> file = QueryAs<IMovieFile>(movie);
  IAVIStream* sound = nullptr;
  AviStreamInfo info;
  // The tests run in order, each relying on the one before: the stream must be fetched before its
  // info is read, and the info must be valid before its rate is used as a divisor.
  if (!file || !movie->HasChannels(kChannelAudio) || file->GetChannelStream(kChannelAudio, &sound) != S_OK ||
      !sound || Failed(sound->Info(&info)) || info.rate == 0 || info.start + info.length == 0) {
    ShowResourceMessage(kNoAudio);
    return false;
  }
  // Rate divided by scale is the number of samples per second: 441000 samples at rate 44100 and
  // scale 1 last 10 seconds. The cast comes first so that the division keeps its fraction.
  const double seconds = static_cast<double>(info.start + info.length) / info.rate * info.scale;
  const RGBAColor start = BackgroundSetting(app);
  CAddVideoToSoundDialog dialog(NewMovieStartShape(nullptr), start, seconds);
  const std::optional<NewMovieShape> shape = RunWithBackground(app, dialog, start);
  if (!shape) return false;
  // Rounded to the nearest microsecond: 30 frames per second gives 33333 and 15 gives 66667.
  const auto microseconds = static_cast<std::uint32_t>(1000000.0 / shape->speed + 0.5);
  const RGBAColor fill = dialog.Background();
  const bool colour = fill.alpha != 0;
  ThrowIfFailed(movie->BeginEdit());
  const HRESULT status = file->CreateChannels(
      kChannelImage | kChannelAlpha, 0.0, shape->frames / shape->speed, shape->width, shape->height, 1000000,
      microseconds, colour ? fill.red : 0, colour ? fill.green : 0, colour ? fill.blue : 0, colour ? 255 : 0, 1);
  // The edit begun above is aborted before the error is thrown, so that the movie is not left in
  // the middle of an edit. A failed EndEdit is treated the same way.
  if (Failed(status)) {
    movie->AbortEdit();
    ThrowIfFailed(status);
  }
  const HRESULT committed = movie->EndEdit(nullptr);
  if (Failed(committed)) {
    movie->AbortEdit();
    ThrowIfFailed(committed);
  }
  return true;
}

}  // namespace mosaro

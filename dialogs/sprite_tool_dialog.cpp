/*
 * Ties the sprite tool's settings to two pages of radios, check boxes, number fields and one
 * slider. InitTool builds the pages, attaches the fields to their sliders and then updates from
 * the settings. RefreshControls copies settings to controls, while OnToolCommand, OnNumberField
 * and OnSlider carry edits the other way and compare first, so an edit that changes nothing writes
 * nothing. The id tables at the top serve both directions, so their ids, order and keys must stay
 * in step. The frame count is kept per sprite name because finding it means opening the file.
 */
#include "dialogs/sprite_tool_dialog.h"

#include <QLabel>
#include <cmath>

#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"
#include "palettes/tool_properties_registry.h"
#include "palettes/number_combo.h"
#include "palettes/wisp_slider.h"
#include "sprite_text/sprite_shaper.h"

namespace mosaro::dialogs {
namespace {

constexpr int kPageAnchor = 105, kGeneralButton = 1125, kTimeActionButton = 1126;
constexpr int kFileName = 1475, kFrameCount = 1476, kLoad = 1477;
constexpr int kFirstFrame = 1497, kFirstFrameBar = 1498;
// The position in the array is the value stored in "spriteSampleType": choosing 1492 stores 2.
// Reordering the ids would change what saved settings mean.
constexpr int kSampleRadios[] = {1488, 1489, 1492};
constexpr int kSampleDistance = 1490, kSampleDistanceBar = 1491;
constexpr int kSampleTime = 1493, kSampleTimeBar = 1494;
constexpr int kVaryInkStrength = 1495, kPressureSlider = 1496;
constexpr int kActionEnvelope = 1479;
constexpr int kFadeIn = 1482, kFadeOut = 1485;
// The loop radios in the order of "spriteLoopType": Loop, Ping-Pong,
// Stretch, Stop; their pictures beside them.
constexpr int kLoopRadios[] = {1499, 1500, 1501, 1502};
constexpr int kLoopPictures[] = {1503, 1504, 1505, 1506};
constexpr int kFirstLoopBitmap = 273;

// An edit field and its slider that share one setting, stored as a fraction and shown in percent.
struct PercentField {
  int edit_id, slider_id;
  const char* key;
};
constexpr PercentField kPercentFields[] = {{1480, 1481, "spriteFullTrailLength"},
                                           {1483, 1484, "spriteFadeInTrailFrac"},
                                           {1486, 1487, "spriteFadeOutTrailFrac"}};
// RefreshControls and OnToolCommand both walk this table, so one row connects a check box in both
// directions.
constexpr std::pair<int, const char*> kChecks[] = {
    {1507, "spriteBlueLast"},      {1508, "spriteUseCurrentInk"}, {kVaryInkStrength, "spritePressureVaryOpacity"},
    {1478, "spriteOverTime"},      {1509, "spriteAdvanceFrames"}, {1510, "spriteAdvance"},
    {kFadeIn, "spriteTrailFadeIn"}, {kFadeOut, "spriteTrailFadeOut"}};

// Adding 0.5 before the cut rounds a positive fraction to the nearest percent and absorbs binary
// error: 0.29 x 100 may come out just below 29 and still gives 29.
std::int32_t Percent(double value) { return static_cast<std::int32_t>(std::trunc(value * 100 + 0.5)); }

// The name without its directory, as it is spelled.
std::string FileNameOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

SpriteToolDialog::SpriteToolDialog(int template_id) : ToolPropertiesDialog(template_id) {}

void SpriteToolDialog::InitTool() {
  CreatePageHost({{0, kGeneralButton, "SPRITE_GENERAL"}, {1, kTimeActionButton, "SPRITE_TIME_ACTION"}}, kPageAnchor);
  // The && chain stops at the first field that fails to attach; the fields after it and the
  // pressure slider are then left unattached too.
  bool attached = AttachCombo(kSampleDistance, kSampleDistanceBar, 1, 100) &&
                  AttachCombo(kSampleTime, kSampleTimeBar, 10, 200) &&
                  AttachCombo(kFirstFrame, kFirstFrameBar, 1, 100);
  for (const PercentField& field : kPercentFields) attached = attached && AttachCombo(field.edit_id, field.slider_id, 0, 100);
  if (auto* slider = qobject_cast<palettes::WispSlider*>(Control(kPressureSlider)); attached && slider) {
    if (slider->Attach(0, 100, true)) {
      connect(slider, &palettes::WispSlider::notify, this, [this](int code, int) { OnSlider(code); });
    }
  }
  BaseInit();
  // The tablet query is an optional callback; when it is not set, the dialog behaves as if there
  // were no tablet.
  const bool tablet = GetToolDialogContext().tablet_present && GetToolDialogContext().tablet_present();
  for (int id : {kPressureSlider, kVaryInkStrength}) {
    if (QWidget* w = Control(id)) w->setEnabled(tablet);
  }
  UpdateFromSettings();
  // Pictures and bitmaps run in parallel: control 1505 gets bitmap 275.
  for (int i = 0; i < 4; ++i) SetPicture(kLoopPictures[i], kFirstLoopBitmap + i);
}

// Gives an empty string when there is no host, no such setting, or a setting of another type.
std::string SpriteToolDialog::TextSetting(std::string_view key) const {
  IAppHost* host = AppHost();
  ComPtr<ISettingValue> value(host ? host->GetSettingValue(key) : nullptr);
  return value && value->GetType() == SettingType::kString ? value->GetString() : std::string();
}

void SpriteToolDialog::RefreshControls() {
  const std::int16_t sample = ShortSetting("spriteSampleType");
  // A stored value outside 0 to 2 leaves all three radios unchecked.
  for (int i = 0; i < 3; ++i) SetCheck(kSampleRadios[i], i == sample);
  ShowComboValue(kSampleDistance, ShortSetting("spriteSampleDistance"), 3);
  // Integer division drops the last digit: 250 ms shows 25, and so does 255 ms.
  ShowComboValue(kSampleTime, ShortSetting("spriteSampleTime") / 10, 3);
  if (auto* slider = qobject_cast<palettes::WispSlider*>(Control(kPressureSlider)))
    slider->SetPos(ShortSetting("spritePressureVariance"), true);

  // The sprite file is opened again only for another name.
  const std::string name = TextSetting("spriteName");
  // counted_ tells "never opened" from a name that happens to equal the initial sprite_name_. The
  // name is recorded before the file is opened, so a file that fails is not tried again at each
  // refresh.
  if (!counted_ || name != sprite_name_) {
    sprite_name_ = name;
    counted_ = true;
    ++opens_;
    ComPtr<IMovieLayer> movie;
    // The count is at least 1, which keeps the range 1 to frame_count_ and the limits on the shown
    // frame valid.
    frame_count_ = OpenSpriteFile(name, &movie) ? std::max(SpriteFrameCount(movie.get()), 1) : 1;
  }
  if (auto* label = qobject_cast<QLabel*>(Control(kFileName))) label->setText(QString::fromStdString(FileNameOf(name)));
  if (auto* label = qobject_cast<QLabel*>(Control(kFrameCount))) label->setText(QString::number(frame_count_));
  // Only the shown number is limited, the setting keeps its value: a stored 12 shows 8 for a
  // sprite of 8 frames and shows 12 again once a longer sprite is loaded.
  std::int32_t shown = ShortSetting("spriteFirstFrame");
  if (shown <= 0) shown = 1;
  if (shown > frame_count_) shown = frame_count_;
  if (palettes::NumberCombo* combo = Combo(kFirstFrame)) combo->SetRange(1, frame_count_);
  ShowComboValue(kFirstFrame, shown, 6);

  const std::int16_t loop = ShortSetting("spriteLoopType");
  for (int i = 0; i < 4; ++i) SetCheck(kLoopRadios[i], i == loop);
  for (const PercentField& field : kPercentFields) ShowComboValue(field.edit_id, Percent(DoubleSetting(field.key)), 3);
  for (const auto& [id, key] : kChecks) SetCheck(id, ShortSetting(key) != 0);
}

void SpriteToolDialog::OnToolCommand(int id) {
  // Clicking a radio that is already chosen finds the same value stored and creates no settings
  // action.
  const auto set = [this](std::string_view key, std::int16_t value) {
    if (ShortSetting(key) != value) SetIntSetting(key, value);
  };
  for (int i = 0; i < 3; ++i) {
    if (id == kSampleRadios[i]) {
      if (IsChecked(id)) set("spriteSampleType", static_cast<std::int16_t>(i));
      return;
    }
  }
  for (int i = 0; i < 4; ++i) {
    if (id == kLoopRadios[i]) {
      if (IsChecked(id)) set("spriteLoopType", static_cast<std::int16_t>(i));
      return;
    }
  }
  if (id == kActionEnvelope) {
    if (GetToolDialogContext().action_envelope) GetToolDialogContext().action_envelope();
    return;
  }
  if (id == kLoad) {
    if (GetToolDialogContext().load_sprite) GetToolDialogContext().load_sprite();
    return;
  }
  for (const auto& [check, key] : kChecks) {
    if (id == check) set(key, IsChecked(id) ? 1 : 0);
  }
}

// The comparison is made in whole percents, so a finer stored value survives: 0.333 shows 33,
// entering 33 leaves it alone and entering 34 stores 0.34.
void SpriteToolDialog::SetPercentSetting(std::string_view key, std::int32_t percent) {
  if (Percent(DoubleSetting(key)) != percent) SetRealSetting(key, percent * 0.01);
}

void SpriteToolDialog::OnNumberField(int id, int) {
  const std::int32_t value = ReadSignedText(id);
  const auto set = [this](std::string_view key, std::int32_t v) {
    // Limits the number before narrowing it, because a plain cast could wrap to a negative value.
    // A sample time of 4000 becomes 40000 ms and is stored as 32767.
    const auto held = static_cast<std::int16_t>(std::clamp<std::int32_t>(v, -32768, 32767));
    if (ShortSetting(key) != held) SetIntSetting(key, held);
  };
  if (id == kSampleDistance) {
    set("spriteSampleDistance", value);
  } else if (id == kSampleTime) {
    // Hundredths of a second shown, milliseconds stored.
    set("spriteSampleTime", value * 10);
  } else if (id == kFirstFrame) {
    set("spriteFirstFrame", value);
  } else {
    for (const PercentField& field : kPercentFields) {
      if (field.edit_id == id) SetPercentSetting(field.key, value);
    }
  }
}

void SpriteToolDialog::OnSlider(int code) {
  auto* slider = qobject_cast<palettes::WispSlider*>(Control(kPressureSlider));
  if (!slider) return;
  // The two step codes move the slider by one and then store; a release only stores. Other codes
  // return early, so they write no setting.
  if (code == palettes::kSliderLeftStep) {
    slider->SetPos(slider->GetPos() - 1, true);
  } else if (code == palettes::kSliderRightStep) {
    slider->SetPos(slider->GetPos() + 1, true);
  } else if (code != palettes::kSliderRelease) {
    return;
  }
  // The position is read back from the slider after the step, so what is stored is where the
  // slider ended up.
  if (ShortSetting("spritePressureVariance") != slider->GetPos())
    SetIntSetting("spritePressureVariance", static_cast<std::int16_t>(slider->GetPos()));
}

void RegisterSpriteToolDialog() {
  palettes::RegisterToolPropertiesDialog(141, ToolPropertiesDialog::Make<SpriteToolDialog>);
}

}  // namespace mosaro::dialogs

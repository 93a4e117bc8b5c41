/*
 * Shows the text settings in radios, check boxes and number fields, and writes a changed control
 * back as settings. Two tables tie control ids to setting keys, and the refresh, the command
 * handler and the number handler work from those keys. InitTool builds the pages, attaches the
 * fields and then fills them; later refreshes go through RefreshControls. The map shown_ links
 * reading and writing: it holds the rounded number a field displays, so that a field the user did
 * not change is not written back.
 */
#include "dialogs/text_tool_dialog.h"

#include <cmath>
#include <initializer_list>
#include <utility>

#include "actions/setting_commands.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "palettes/number_combo.h"

namespace mosaro::dialogs {
namespace {

constexpr int kFillPictureButton = 1473, kOutlinePictureButton = 1472;
constexpr int kFillPicture = 272, kOutlinePicture = 270;

// A number field: its key, its slider, its range and how a shown value
// becomes the setting.
struct TextField {
  int edit_id;
  int slider_id;
  const char* key;
  std::int32_t maximum;
  double scale;  // setting = value x scale
  // The most characters the field accepts, which has to fit the maximum: three for 500, one for 5.
  int limit;
};
// The lower end is 0 for these fields and is given when they are attached. A leading of 150 is
// stored as 150 x 0.01 = 1.5, while paragraph spacing is stored as it is typed.
constexpr TextField kFields[] = {
    {kJustificationField, 1251, "textJustification", 100, 0.01, 3},
    {kLeadingField, 1254, "textLineLeading", 500, 0.01, 3},
    {kKerningField, 1258, "textKerning", 500, 0.01, 3},
    {kParaSpacingField, 1262, "textParaSpacing", 5, 1.0, 1},
};

using Keys = std::initializer_list<std::pair<const char*, std::int16_t>>;

// The keys of a radio's choice.
struct TextRadio {
  int id;
  Keys keys;
};
// The three effect radios write both textScroll and textTypeOn, so choosing one also clears the
// effect it replaces. A new scroll option needs the same pair in front of its own key, or it could
// be chosen while type-on stays active.
const TextRadio kRadios[] = {
    {kAlignLeft, {{"textAlign", 0}}},
    {kAlignCentre, {{"textAlign", 1}}},
    {kAlignRight, {{"textAlign", 2}}},
    {kTextFill, {{"textOutlineMode", 0}}},
    {kTextOutline, {{"textOutlineMode", 1}}},
    {kEffectNone, {{"textScroll", 0}, {"textTypeOn", 0}}},
    {kEffectTypeOn, {{"textScroll", 0}, {"textTypeOn", 1}}},
    {kEffectScroll, {{"textScroll", 1}, {"textTypeOn", 0}}},
    {kScrollUp, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollUp", 1}}},
    {kScrollAcross, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollUp", 0}}},
    {kScrollPixel, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollByPixel", 1}}},
    {kScrollCharacter, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollByPixel", 0}}},
    {kStartInEndOut, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollStartOut", 0}, {"textScrollEndOut", 1}}},
    {kStartOutEndIn, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollStartOut", 1}, {"textScrollEndOut", 0}}},
    {kStartOutEndOut, {{"textScroll", 1}, {"textTypeOn", 0}, {"textScrollStartOut", 1}, {"textScrollEndOut", 1}}},
};

// Adding 0.5 before the cut rounds to the nearest number: 0.286 at scale 0.01 gives about 28.6,
// then 29.1, and is shown as 29.
std::int32_t Shown(double value, double scale) { return static_cast<std::int32_t>(std::trunc(value / scale + 0.5)); }

}  // namespace

TextToolDialog::TextToolDialog(int template_id) : ToolPropertiesDialog(template_id) {}

void TextToolDialog::InitTool() {
  // The pages come first because the fields attached below and the controls filled by the refresh
  // sit on them.
  CreatePageHost({{0, kGeneralCategoryButton, "TEXT_GENERAL"}, {1, kTimeActionCategoryButton, "TEXT_TIME_ACTION"}},
                 kPageAnchorId);
  for (const TextField& field : kFields) {
    // The length limit is set only on a field that was attached; one that fails is passed over and
    // the rest continue.
    if (AttachCombo(field.edit_id, field.slider_id, 0, field.maximum)) Combo(field.edit_id)->setMaxLength(field.limit);
  }
  BaseInit();
  UpdateFromSettings();
  SetPicture(kFillPictureButton, kFillPicture);
  SetPicture(kOutlinePictureButton, kOutlinePicture);
}

void TextToolDialog::RefreshControls() {
  const std::int16_t align = ShortSetting("textAlign");
  // An alignment outside 0 to 2 leaves the three radios off.
  SetCheck(kAlignLeft, align == 0);
  SetCheck(kAlignCentre, align == 1);
  SetCheck(kAlignRight, align == 2);
  for (const TextField& field : kFields) {
    // The number is remembered before it is put into the field. If filling the field raises a
    // change notification, OnNumberField finds an equal value and writes nothing.
    shown_[field.edit_id] = Shown(DoubleSetting(field.key), field.scale);
    ShowComboValue(field.edit_id, shown_[field.edit_id], field.limit);
  }
  const bool outline = ShortSetting("textOutlineMode") != 0;
  SetCheck(kTextOutline, outline);
  SetCheck(kTextFill, !outline);
  const bool scroll = ShortSetting("textScroll") != 0, type_on = ShortSetting("textTypeOn") != 0;
  SetCheck(kEffectScroll, scroll);
  // Scrolling wins when both settings are on: textScroll 1 with textTypeOn 1 checks only the
  // scroll radio, so exactly one of the three effects is shown.
  SetCheck(kEffectTypeOn, !scroll && type_on);
  SetCheck(kEffectNone, !scroll && !type_on);
  const bool up = ShortSetting("textScrollUp") != 0;
  SetCheck(kScrollUp, up);
  SetCheck(kScrollAcross, !up);
  const bool by_pixel = ShortSetting("textScrollByPixel") != 0;
  SetCheck(kScrollPixel, by_pixel);
  SetCheck(kScrollCharacter, !by_pixel);
  const bool start_out = ShortSetting("textScrollStartOut") != 0, end_out = ShortSetting("textScrollEndOut") != 0;
  // The end setting is not looked at when the text starts in. Start 0 with end 0 has no radio of
  // its own and is shown here, which keeps one of the three checked.
  SetCheck(kStartInEndOut, !start_out);
  SetCheck(kStartOutEndOut, start_out && end_out);
  SetCheck(kStartOutEndIn, start_out && !end_out);
  SetCheck(kStretchCharacters, ShortSetting("textStretchCharacters") != 0);
  SetCheck(kStretchSpacings, ShortSetting("textStretchSpacings") != 0);
}

void TextToolDialog::OnToolCommand(int id) {
  if (id == kStretchCharacters || id == kStretchSpacings) {
    SetIntSetting(id == kStretchCharacters ? "textStretchCharacters" : "textStretchSpacings", IsChecked(id) ? 1 : 0);
    return;
  }
  for (const TextRadio& radio : kRadios) {
    if (radio.id != id) continue;
    // A radio that has just lost its check writes nothing; the one that gained it carries the
    // change.
    if (!IsChecked(id)) return;
    IAppHost* host = AppHost();
    if (!host) return;
    // The keys of the choice are gathered in one table and submitted together, so no state with
    // half of them changed is ever applied.
    CSettingsTablePtr table(CreateSettingsTable());
    for (const auto& [key, value] : radio.keys) table->SetValueAndRelease(key, CreateShortValue(value), nullptr);
    ChangeSettings(host, table.get());
    return;
  }
}

void TextToolDialog::OnNumberField(int id, int) {
  for (const TextField& field : kFields) {
    if (field.edit_id != id) continue;
    const std::int32_t value = Combo(id)->GetValue();
    const auto shown = shown_.find(id);
    // Protects precision the field cannot show. A stored 0.286 appears as 29; if the field reports
    // 29 again, writing it would turn the setting into 0.29 without the user having changed
    // anything.
    if (shown != shown_.end() && shown->second == value) return;
    shown_[id] = value;
    SetRealSetting(field.key, value * field.scale);
  }
}

}  // namespace mosaro::dialogs

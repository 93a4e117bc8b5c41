/*
 * Turns requests to change settings, modes, time or segment into actions and has the host execute
 * them. A command packs its values into a parameter table, and one of the small run helpers picks
 * the target document and the argument before Run creates the action and executes it. A few
 * commands first compare with the current state and return without an action when nothing would
 * change. ChangeInk also does work around its action, in an order that matters, and the two
 * menu-tick functions at the end read settings without executing anything.
 */
#include "actions/setting_commands.h"

#include <string>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/command_target.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"

namespace mosaro {
namespace {

// Selects which range IInkInstance::GetInfo reports; ChangeInkIntensity takes the scale from it.
constexpr std::int16_t kInkIntensityRange = 6;
constexpr float kDefaultIntensityScale = 100.0f / 255.0f;
constexpr double kTolerance = 1e-10;

// Passes a missing document on as a missing engine, so callers need a single null test.
IEditEngine* EngineOf(IMovieDocument* doc) { return doc ? doc->GetEditEngine() : nullptr; }

std::int16_t ActiveObjectNumber(IMovieDocument* doc) {
  IEditEngine* engine = EngineOf(doc);
  return engine ? engine->GetActiveObjectNumber() : 0;
}

// A table of one entry.
CSettingsTablePtr TableWith(std::string_view key, ISettingValue* value) {
  // Takes over the caller's reference to value, which lets commands write the Create call in
  // place.
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease(key, value, nullptr);
  return table;
}

ActionStatus Run(IAppHost* host, std::uint16_t id, IMovieDocument* target, std::int16_t argument,
                 ISettingsTable* params) {
  // The smart pointer holds the action during Execute and releases it afterwards; the table stays
  // the caller's to release.
  CActionPtr action(CreateAction(id, target, argument, params));
  return host->Execute(action);
}

// On the active document (or none) with its active object number.
ActionStatus RunInContext(IAppHost* host, std::uint16_t id, ISettingsTable* params) {
  IMovieDocument* doc = host->GetActiveMovieContext();
  return Run(host, id, doc, ActiveObjectNumber(doc), params);
}

// On the active document with argument 0; 2 without one.
ActionStatus RunModeCommand(IAppHost* host, std::uint16_t id, ISettingsTable* params) {
  IMovieDocument* doc = host->GetActiveMovieContext();
  // Returned before an action exists, so the host sees nothing. The caller's parameter table is
  // already built by then and is released with the caller's temporary.
  if (!doc) return kActionFailed;
  return Run(host, id, doc, 0, params);
}

ActionStatus RunOnDocument(IMovieDocument* doc, std::uint16_t id, ISettingsTable* params) {
  // document must not be null here: its host is asked for without a test, unlike in the commands
  // that use the active document.
  return Run(doc->GetHost(), id, doc, 0, params);
}

bool SettingIsNear(IAppHost* host, std::string_view key, double value) {
  CSettingValuePtr current(host->GetSettingValue(key));
  // A missing setting or one of another type counts as not near, so GetDouble is called on doubles
  // alone.
  return current && current->GetType() == SettingType::kDouble && NearlyEqual(current->GetDouble(), value, kTolerance);
}

}  // namespace

ActionStatus ChangeTimeMode(IAppHost* host, std::int16_t mode) {
  IEditEngine* engine = EngineOf(host->GetActiveMovieContext());
  // Without a document there is no engine to compare with; the call then goes on and
  // RunModeCommand returns 2.
  if (engine && engine->GetTimeMode() == mode) return kActionFailed;
  return RunModeCommand(host, kActionChangeTimeMode, TableWith("timeMode", CreateShortValue(mode)));
}

ActionStatus ChangeScope(IAppHost* host, std::int16_t scope) {
  return RunModeCommand(host, kActionEditScope, TableWith("scope", CreateShortValue(scope)));
}

ActionStatus ChangeEditMode(IAppHost* host, std::string_view mode) {
  return RunModeCommand(host, kActionEditMode, TableWith("editMode", CreateStringValue(mode)));
}

ActionStatus ChangeAlterSegment(IAppHost* host, std::uint16_t action_id, std::int16_t value) {
  // Goes to Run directly because this action may execute with no document, which RunModeCommand
  // would refuse.
  return Run(host, action_id, host->GetActiveMovieContext(), 0, TableWith("alterSegment", CreateShortValue(value)));
}

ActionStatus ChangeColor(IAppHost* host, RGBColor color) {
  return RunInContext(host, kActionChangeSettings, TableWith("color", CreateRGBValue(color)));
}

ActionStatus ChangeGradient(IAppHost* host, const GradientRecord& g) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("gradientLeft", CreateRGBAValue(RGBAColor(g.start.red, g.start.green, g.start.blue,
                                                                      static_cast<std::uint8_t>(g.start_level))),
                            nullptr);
  table->SetValueAndRelease("gradientRight", CreateRGBAValue(RGBAColor(g.end.red, g.end.green, g.end.blue,
                                                                       static_cast<std::uint8_t>(g.end_level))),
                            nullptr);
  // Direction lands in bit 1 and interpolation in bit 0: direction 1 with interpolation 0 gives 2,
  // both set give 3. Higher bits of either field are masked off, so the result stays within 0..3.
  table->SetValueAndRelease("gradientType",
                            CreateShortValue(static_cast<std::int16_t>((g.direction & 1) * 2 + (g.interpolation & 1))),
                            nullptr);
  return ChangeSettings(host, table.get());
}

ActionStatus ChangeBackgroundColor(IAppHost* host, RGBAColor color) {
  return RunInContext(host, kActionChangeSettings, TableWith("backgroundColor", CreateRGBAValue(color)));
}

ActionStatus ChangeShaper(IAppHost* host, std::string_view name) {
  CSettingValuePtr current(host->GetSettingValue("shaper"));
  // The string pointer is tested before the comparison, since building a string view from a null
  // pointer is undefined.
  if (current && current->GetType() == SettingType::kString && current->GetString() && name == current->GetString()) {
    return kActionFailed;
  }
  return RunInContext(host, kActionChangeTool, TableWith("shaper", CreateStringValue(name)));
}

ActionStatus ChangeBrushes(IAppHost* host, bool airbrush, std::int16_t index, ISettingsTable* old_list,
                           ISettingsTable* new_list) {
  const char* index_key = airbrush ? "airbrush" : "brush";
  CSettingsTablePtr params(CreateSettingsTable());
  // -1 means that no brush is chosen, for a call that just replaces the list. An index that is
  // already current is left out of the table too.
  if (index != -1) {
    CSettingValuePtr current(host->GetSettingValue(index_key));
    const bool same = current && current->GetType() == SettingType::kShort && current->GetShort() == index;
    if (!same) params->SetValueAndRelease(index_key, CreateShortValue(index), nullptr);
  }
  // One list without the other is ignored, so the action gets the old and new lists as a pair or
  // not at all.
  if (old_list && new_list) {
    params->SetValueAndRelease(airbrush ? "oldAirbrushes" : "oldBrushes", CreateTableValue(old_list), nullptr);
    params->SetValueAndRelease(airbrush ? "airbrushes" : "brushes", CreateTableValue(new_list), nullptr);
  }
  return RunInContext(host, kActionChangeBrushes, params);
}

ActionStatus ChangeOnePixelBrush(IAppHost* host, std::int16_t flag) {
  return RunInContext(host, kActionChangeBrushes, TableWith("useOnePixelBrush", CreateShortValue(flag)));
}

std::int16_t InkIntensityFromPercent(std::int16_t percent, float scale) {
  // The float 100/255 lies slightly above the exact ratio, so 50 / scale in double is just under
  // 127.5, and adding 0.5 and truncating gives 127. A float division would round to 127.5 and give
  // 128.
  return static_cast<std::int16_t>(static_cast<double>(percent) / static_cast<double>(scale) + 0.5);
}

ActionStatus ChangeInkIntensity(IAppHost* host, std::int16_t percent) {
  float scale = kDefaultIntensityScale;
  ComPtr<IInkInstance> ink(host->GetCurrentInk());
  InkInfo range;
  // The default scale stays in force when there is no current ink or when GetInfo returns 0.
  if (ink && ink->GetInfo(kInkIntensityRange, &range) != 0) scale = range.scale;
  CSettingValuePtr ink_settings(host->GetSettingValue("inkSettings"));
  // With no usable settings table the action carries a new one that holds just the intensity.
  if (!ink_settings || ink_settings->GetType() != SettingType::kTable) {
    CSettingsTablePtr empty(CreateSettingsTable());
    ink_settings.Reset(CreateTableValue(empty));
  }
  // The other entries travel along unchanged, because the action's parameter is the whole ink
  // table and not the intensity alone.
  ink_settings->GetTable()->SetValueAndRelease("intensity", CreateShortValue(InkIntensityFromPercent(percent, scale)),
                                               nullptr);
  CSettingsTablePtr params(CreateSettingsTable());
  // SetValue rather than SetValueAndRelease: ink_settings still owns its reference and releases it
  // at the end of the function.
  params->SetValue("inkSettings", ink_settings, nullptr);
  return RunInContext(host, kActionChangeSettings, params);
}

ActionStatus ChangeInk(IAppHost* host, std::string_view name) {
  // Must come before the action, while the host still returns the old ink.
  if (ComPtr<IInkInstance> old_ink{host->GetCurrentInk()}) old_ink->Deactivate();
  const ActionStatus status = RunInContext(host, kActionChangeSettings, TableWith("ink", CreateStringValue(name)));
  // The ink is fetched again because the action may have replaced it. The status is not tested: if
  // the action failed and the old ink is still current, that ink is activated again instead of
  // staying deactivated.
  if (ComPtr<IInkInstance> new_ink{host->GetCurrentInk()}) new_ink->Activate();
  Ui().RebuildInkProperties();
  return status;
}

ActionStatus ChangeSettings(IAppHost* host, ISettingsTable* params) {
  // The caller keeps its own reference to params, as ChangeGradient does by passing table.get().
  return RunInContext(host, kActionChangeSettings, params);
}

ActionStatus ChangeRealSetting(IAppHost* host, std::string_view key, double value) {
  return RunInContext(host, kActionChangeSettings, TableWith(key, CreateDoubleValue(value)));
}

ActionStatus ChangeIntSetting(IAppHost* host, std::string_view key, std::int16_t value) {
  return RunInContext(host, kActionChangeSettings, TableWith(key, CreateShortValue(value)));
}

ActionStatus ChangeTwoIntSettings(IAppHost* host, std::string_view key1, std::int16_t value1, std::string_view key2,
                                  std::int16_t value2) {
  CSettingsTablePtr params = TableWith(key1, CreateShortValue(value1));
  params->SetValueAndRelease(key2, CreateShortValue(value2), nullptr);
  return RunInContext(host, kActionChangeSettings, params);
}

ActionStatus ChangeTime(IMovieDocument* document, double time, std::int16_t change_type) {
  CSettingsTablePtr params = TableWith("time", CreateDoubleValue(time));
  params->SetValueAndRelease("timeChangeType", CreateShortValue(change_type), nullptr);
  return RunOnDocument(document, kActionChangeTime, params);
}

ActionStatus ChangeSegment(IMovieDocument* document, double start, double end) {
  CSettingsTablePtr params = TableWith("startTime", CreateDoubleValue(start));
  params->SetValueAndRelease("endTime", CreateDoubleValue(end), nullptr);
  return RunOnDocument(document, kActionChangeSegment, params);
}

int UpdateCheckForRealSetting(IAppHost* host, std::string_view key, double value, CommandUpdate& update) {
  update.SetCheck(SettingIsNear(host, key, value) ? 1 : 0);
  return 1;
}

int UpdateCheckForTwoRealSettings(IAppHost* host, std::string_view key1, double value1, std::string_view key2,
                                  double value2, CommandUpdate& update) {
  // The second setting is not read when the first already differs.
  update.SetCheck(SettingIsNear(host, key1, value1) && SettingIsNear(host, key2, value2) ? 1 : 0);
  return 1;
}

}  // namespace mosaro

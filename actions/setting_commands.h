#pragma once
// The setting-change commands: every change of a setting, the tool, the
// current time, the segment or a mode is an action, so that it is logged,
// recorded, undone and seen by the active object. Each command builds a fresh
// parameter table, wraps it in an action of a fixed id and hands it to the
// host's Execute; it returns what Execute returned, or 2 when it decided not
// to act (nothing shown, the action-error slot untouched).
//
// Targets: the active-context commands act on the active movie view's
// document (none without one) with its engine's active object number as
// argument (0 without one); the mode commands (time mode, scope, edit mode)
// need an active document and use argument 0; ChangeTime and ChangeSegment act
// on the document given, through its own host, with argument 0.

#include <cstdint>
#include <string_view>

#include "core/color.h"
#include "core/interfaces/brush_library.h"
#include "core/interfaces/action.h"

namespace mosaro {

class CommandUpdate;
class IAppHost;
class IMovieDocument;
class ISettingsTable;

// Action 7 {"timeMode"}; 2 when the engine is already in that mode.
ActionStatus ChangeTimeMode(IAppHost* host, std::int16_t mode);
// Action 58 {"scope"}, even for the current scope.
ActionStatus ChangeScope(IAppHost* host, std::int16_t scope);
// Action 59 {"editMode"}, even for the current mode.
ActionStatus ChangeEditMode(IAppHost* host, std::string_view mode);
// The given action id {"alterSegment"}, on the active document or none.
ActionStatus ChangeAlterSegment(IAppHost* host, std::uint16_t action_id, std::int16_t value);
// Action 1 {"color"} and {"backgroundColor"}.
ActionStatus ChangeColor(IAppHost* host, RGBColor color);
ActionStatus ChangeBackgroundColor(IAppHost* host, RGBAColor color);
// Action 14 {"shaper"}; 2 when the current "shaper" is that very text (case
// matters).
ActionStatus ChangeShaper(IAppHost* host, std::string_view name);
// Action 44, executed even with an empty table: "brush" (or "airbrush") =
// index when it is not -1 and not the current one; with both lists given,
// "oldBrushes"/"brushes" (or "oldAirbrushes"/"airbrushes") holding them.
ActionStatus ChangeBrushes(IAppHost* host, bool airbrush, std::int16_t index, ISettingsTable* old_list,
                           ISettingsTable* new_list);
// Action 44 {"useOnePixelBrush"}.
ActionStatus ChangeOnePixelBrush(IAppHost* host, std::int16_t flag);
// Action 1 {"inkSettings": a copy of the current ink's settings with
// "intensity" = percent / scale + 0.5 truncated}, the scale (percent per
// intensity unit) being the current ink's, or 100/255 as a float.
ActionStatus ChangeInkIntensity(IAppHost* host, std::int16_t percent);
// Action 1 {"ink"}, between the old ink's deactivation and the new ink's
// activation; then the Ink Properties window follows the new ink.
ActionStatus ChangeInk(IAppHost* host, std::string_view name);
// Action 1 {"gradientLeft", "gradientRight": the ends' colours with their
// levels as alpha; "gradientType": direction x 2 + interpolation, bit 0 each}.
ActionStatus ChangeGradient(IAppHost* host, const GradientRecord& gradient);
// Action 1 with the whole table (a copy is not taken).
ActionStatus ChangeSettings(IAppHost* host, ISettingsTable* params);
// Action 1 with one double, one short or two shorts.
ActionStatus ChangeRealSetting(IAppHost* host, std::string_view key, double value);
ActionStatus ChangeIntSetting(IAppHost* host, std::string_view key, std::int16_t value);
ActionStatus ChangeTwoIntSettings(IAppHost* host, std::string_view key1, std::int16_t value1, std::string_view key2,
                                  std::int16_t value2);
// Action 5 {"time", "timeChangeType"} and action 6 {"startTime", "endTime"}.
ActionStatus ChangeTime(IMovieDocument* document, double time, std::int16_t change_type);
ActionStatus ChangeSegment(IMovieDocument* document, double start, double end);

// The intensity for a percentage at a scale in percent per unit, computed in
// double: 100, 50, 10 and 0 % give 255, 127, 25 and 0 at the default scale.
std::int16_t InkIntensityFromPercent(std::int16_t percent, float scale);

// Menu ticks: checked when the setting is a double within 1e-10 of value
// (both settings, for the second); cleared otherwise. Both return 1.
int UpdateCheckForRealSetting(IAppHost* host, std::string_view key, double value, CommandUpdate& update);
int UpdateCheckForTwoRealSettings(IAppHost* host, std::string_view key1, double value1, std::string_view key2,
                                  double value2, CommandUpdate& update);

}  // namespace mosaro

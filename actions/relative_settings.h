#pragma once
// Relative changes: by how much a change-settings action moves a few
// settings ("color", "backgroundColor", "xRotation", "yRotation",
// "zRotation", "xScale", "yScale", "points"), kept beside the action in a
// macro so that it could be replayed as a change from the values then current.
//
// Differences by type: shorts and doubles subtract; RGB colours subtract each
// channel modulo 256; point lists of equal length subtract sample by sample
// (x, y, time and pressure). Other types, lists of unequal length, a new value
// of another type than the current one, or no current value give the key no
// change.

#include "core/settings_table.h"

namespace mosaro {

class IAction;
class IAppHost;

// For a change-settings action (id 1): a new table (one reference for the
// caller) of the differences between its parameters and the host's current
// values, computed before it runs. Null for every other action.
ISettingsTable* BuildRelativeSettings(IAction* action, IAppHost* host);

// Stores in out, for each key of changes, the current value plus the change:
// shorts and doubles add, RGB channels add modulo 256, nested tables apply
// recursively into a new table, point lists add sample by sample over the
// change's samples. The current value comes from current when it is given,
// else from the host. A key whose current value has another type than its
// change, or a type without an addition, is skipped. False, with out partly
// filled, when a current value is missing or a current point list is shorter
// than its change.
bool ApplyRelativeSettings(ISettingsTable* changes, ISettingsTable* out, ISettingsTable* current, IAppHost* host);

}  // namespace mosaro

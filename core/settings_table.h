#pragma once
// SettingsTable: the table of named setting values (see ISettingsTable).
//
// Undo: SetValue and RemoveValue given a recorder hand it one setting undo
// item per change. Applying the item puts the key back as it was before the
// change: a replaced value comes back (the very value object) in the key's
// place, an added key is removed, a removed key returns with its value at the
// position it had. Items are applied newest first, so each finds the table as
// its change left it. An item's memory size is 1 and its disk size 0; applying
// one records nothing.

#include "core/com_ptr.h"
#include "core/interfaces/settings.h"

namespace mosaro {

// A new empty table, one reference owned by the caller.
ISettingsTable* CreateSettingsTable();

using CSettingsTablePtr = ComPtr<ISettingsTable>;

}  // namespace mosaro

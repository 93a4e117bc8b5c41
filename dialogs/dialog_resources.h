#pragma once
// The dialogs' own resources (":/mosaro/dialogs/dialogs.rc"): the templates
// 105 ("Working"), 209 (number picker), 262, 263 and 306 (reminders) and the
// reminders' profile keys, strings 127 and 149.

#include "platform/ui/resource_set.h"

namespace mosaro::dialogs {

// Read on first use.
const ui::ResourceSet& DialogResources();

// Registers the dialogs' control classes ("ProgressBar") and the palettes'
// controls with the template builder.
void RegisterDialogControls();

}  // namespace mosaro::dialogs

#pragma once
// The control classes the dialogs' templates name.

namespace mosaro::dialogs {

// Registers the dialogs' control classes ("ProgressBar", "KeyColorPreview",
// "ActionCenterButton") and the palettes'
// controls with the template builder.
void RegisterDialogControls();

}  // namespace mosaro::dialogs

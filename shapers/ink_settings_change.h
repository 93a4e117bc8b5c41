#pragma once
// The change a plug-in asks for when it sets ink settings: one change-settings
// action (id 1) whose "inkSettings" is the new table of the current ink, aimed
// at the active object when a movie view is active (target: that view's
// document; argument: its engine's active object number), else at the global
// settings. It travels the road of every action, so it is logged, undoable
// and recordable. The plug-in hosts' context runs it (PluginHostContext).

#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"

namespace mosaro {

// Answers S_OK when the action was done, S_FALSE when nobody handled it and
// E_FAIL when it failed (its message has been shown).
HRESULT ExecuteInkSettingsChange(IAppHost* host, ISettingsTable* ink_settings);

}  // namespace mosaro

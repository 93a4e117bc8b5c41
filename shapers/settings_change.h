#pragma once
// A change of settings asked for by a plug-in (new ink settings, a new
// gradient): one change-settings action (id 1) with the given parameters,
// aimed at the active object when a movie view is active (target: that view's
// document; argument: its engine's active object number), else at the global
// settings. It travels the road of every action, so it is logged, undoable and
// recordable.

#include "core/interfaces/app_host.h"
#include "core/interfaces/settings.h"

namespace mosaro {

// Answers S_OK when the action was done, S_FALSE when nobody handled it and
// E_FAIL when it failed (its message has been shown).
HRESULT ExecuteSettingsChange(IAppHost* host, ISettingsTable* parameters);

}  // namespace mosaro

#pragma once
// Action > Action Envelope... (Shift+E): edits the "action envelope" setting
// in its dialog and, on OK, applies the new curve through one change-settings
// action (undoable, logged, recordable): to the active object when a movie
// view is active, else to the global settings.

namespace mosaro {

class CWispApp;

inline constexpr int kActionEnvelopeCommand = 30091;

void OnActionEnvelope(CWispApp& app);

}  // namespace mosaro

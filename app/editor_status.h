#pragma once
// The editors' status-bar prompts and readouts, shown on the main frame's
// status bar (nothing while there is no main frame).

#include "shapers/editor.h"

namespace mosaro {

EditorStatus& MainFrameEditorStatus();

}  // namespace mosaro

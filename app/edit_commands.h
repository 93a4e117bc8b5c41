#pragma once
// The Edit menu's Undo, Redo, Cut, Copy and Paste. Cut and Copy act on the
// edit target, which their text names: the current frame, the segment (time
// mode), the active object, or the selection (a selection tool current and
// a selection key in the edit range). Paste is enabled while the clipboard
// offers AVI data, a shape or a picture; the formats are only looked at, so
// the test can run on every idle pass.

#include <cstdint>

namespace mosaro {

class CWispApp;
class CommandUpdate;

namespace ui {
class CommandMap;
}

enum EditTarget : std::int16_t {
  kEditTargetNone = 0,
  kEditTargetFrame = 1,
  kEditTargetSegment = 2,
  kEditTargetObject = 3,
  kEditTargetSelection = 4,
};

// The edit target of the active movie view.
EditTarget GetEditTarget(CWispApp& app);
// The current tool is one of the four selection tools.
bool IsSelectionShaperActive(CWispApp& app);
// The item's text from the string ids by edit target (target 0 uses the
// object's and disables the item).
void UpdateEditCommandText(CWispApp& app, CommandUpdate& update, unsigned frame, unsigned segment, unsigned object,
                           unsigned selection);

void AddEditCommands(ui::CommandMap& commands, CWispApp& app);

}  // namespace mosaro

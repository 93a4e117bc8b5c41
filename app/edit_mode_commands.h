#pragma once
// Action > Modify (Shift+M), Stretch (Shift+S) and Rotate (Shift+R): the
// active document's edit mode by action 59 ("modify", "stretch", "rotate");
// the item of the mode in force is checked. The view's editor follows from
// the action's refresh.

namespace mosaro {

class CWispApp;

namespace ui {
class CommandMap;
}

inline constexpr int kModifyCommand = 30075, kStretchCommand = 30076, kRotateCommand = 30077;

void AddEditModeCommands(ui::CommandMap& commands, CWispApp& app);

}  // namespace mosaro

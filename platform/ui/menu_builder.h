#pragma once
// Menus and accelerators from their templates. Items become QActions that
// carry their command ids (command_items.h); "\t" in a text separates the
// shortcut text that the menu shows on the right. Accelerators become
// shortcuts of a window that run their command on a target.

#include <vector>

#include "core/interfaces/command_target.h"
#include "platform/ui/resource_set.h"

class QMenu;
class QMenuBar;
class QWidget;

namespace mosaro::ui {

// Adds the template's pop-ups to the bar.
void BuildMenuBar(const MenuTemplate& menu, QMenuBar* bar);
// Adds items (and their sub-menus) to a menu.
void FillMenu(const std::vector<MenuItem>& items, QMenu* menu);
// The pop-up at `index` of the template as a new menu (for context menus);
// CResourceException when there is none.
QMenu* BuildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent);

// Shortcuts on `window` (active while the window or a child has the focus)
// that run their command id on `target` unless its update disables it; a key
// text that is not a key sequence raises CResourceException.
void InstallAccelerators(const std::vector<Accelerator>& table, QWidget* window, ICommandTarget& target);

}  // namespace mosaro::ui

#pragma once
// Menu items and tool-bar buttons as command items. Both are QActions that
// carry a command id; triggering one runs its command along the target's
// chain (inside the application's catch frame), and the items are updated
// from that chain before a menu opens and, for tool bars, on idle
// (Application::AddIdleToolBar). An item that no target handles is disabled.

#include <QList>
#include <optional>

#include "core/interfaces/command_target.h"

class QAction;
class QMenu;
class QWidget;

namespace mosaro::ui {

void SetCommandId(QAction* action, CommandId id);
std::optional<CommandId> CommandIdOf(const QAction* action);

// Runs the command on the target inside the application's catch frame.
void RunCommandFrom(ICommandTarget& target, CommandId id);
// The same for a key: the command runs only when its update, if it has one,
// leaves it enabled (a disabled command does nothing, as its menu item does).
void RunEnabledCommandFrom(ICommandTarget& target, CommandId id);

// Updates each action that carries a command id; sub-menus are left to their
// own opening.
void UpdateCommandItems(const QList<QAction*>& actions, ICommandTarget& target);

// Routes the commands of every action of `container` (a menu bar, menu or
// tool bar, with their sub-menus) to `target`, and updates a menu's items
// each time it opens. Actions added later are not connected.
void ConnectCommands(QWidget* container, ICommandTarget& target);

// The update of one QAction: enabling, checking (the action becomes
// checkable), radio-checking and retitling it; a tool-bar button shows the
// action's text as its tip.
class ActionUpdate final : public CommandUpdate {
 public:
  ActionUpdate(QAction* action, CommandId id) : CommandUpdate(id), action_(action) {}
  void Enable(bool on) override;
  void SetCheck(int state) override;
  void SetRadio(bool on) override;
  void SetText(const std::string& text) override;

 private:
  QAction* action_;
};

}  // namespace mosaro::ui

/*
 * Ties QActions to command ids and to the target that answers them. The id travels as a dynamic
 * property of the action: ConnectCommands reads it once to wire the triggered signal, while
 * UpdateCommandItems reads it again at each refresh and hands the target an ActionUpdate to write
 * through. The connections keep a bare pointer to the target, so it must outlive the connected
 * actions and menus.
 */
#include "platform/ui/command_items.h"

#include <QAction>
#include <QMenu>
#include <QVariant>
#include <QWidget>
#include <string>

#include "platform/ui/application.h"

namespace mosaro::ui {
namespace {
constexpr char kCommandIdProperty[] = "mosaroCommandId";

// An update that only notes whether the command is enabled.
class EnabledProbe final : public CommandUpdate {
 public:
  explicit EnabledProbe(CommandId id) : CommandUpdate(id) {}
  void Enable(bool on) override { enabled = on; }
  void SetCheck(int) override {}
  void SetRadio(bool) override {}
  void SetText(const std::string&) override {}
  // Starts true, so a command whose update never calls Enable still runs.
  bool enabled = true;
};

}  // namespace

void RunCommandFrom(ICommandTarget& target, CommandId id) {
  if (Application* app = Application::Instance()) {
    app->RunCommand(target, id);
  } else {
    // With no application object the target is called directly, and what it throws reaches the
    // caller.
    target.OnCmdMsg(id, CommandCode::kCommand, nullptr);
  }
}

void RunEnabledCommandFrom(ICommandTarget& target, CommandId id) {
  EnabledProbe probe(id);
  try {
    target.OnCmdMsg(id, CommandCode::kUpdate, &probe);
  } catch (...) {
    // An update that fails decides nothing: the command runs and reports.
  }
  if (probe.enabled) RunCommandFrom(target, id);
}

void SetCommandId(QAction* action, CommandId id) { action->setProperty(kCommandIdProperty, QVariant::fromValue(id)); }

std::optional<CommandId> CommandIdOf(const QAction* action) {
  QVariant v = action->property(kCommandIdProperty);
  // A missing property reads as an invalid QVariant, which keeps "no id" apart from an id of 0.
  if (!v.isValid()) return std::nullopt;
  return v.value<CommandId>();
}

void UpdateCommandItems(const QList<QAction*>& actions, ICommandTarget& target) {
  for (QAction* action : actions) {
    std::optional<CommandId> id = CommandIdOf(action);
    if (!id) continue;
    ActionUpdate update(action, *id);
    if (!target.OnCmdMsg(*id, CommandCode::kUpdate, &update)) action->setEnabled(false);
  }
}

void ConnectCommands(QWidget* container, ICommandTarget& target) {
  ICommandTarget* t = &target;
  if (auto* menu = qobject_cast<QMenu*>(container)) {
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, t] { UpdateCommandItems(menu->actions(), *t); });
  }
  // Calling this twice on one container connects its actions twice, and one click would then run
  // the command twice.
  for (QAction* action : container->actions()) {
    if (QMenu* sub = action->menu()) ConnectCommands(sub, target);
    if (std::optional<CommandId> id = CommandIdOf(action)) {
      CommandId cmd = *id;
      QObject::connect(action, &QAction::triggered, action, [t, cmd] { RunCommandFrom(*t, cmd); });
    }
  }
}

void ActionUpdate::Enable(bool on) { action_->setEnabled(on); }

// Any nonzero state shows as checked, so 2 looks the same as 1.
void ActionUpdate::SetCheck(int state) {
  action_->setCheckable(true);
  action_->setChecked(state != 0);
}

void ActionUpdate::SetRadio(bool on) {
  action_->setCheckable(true);
  action_->setChecked(on);
}

void ActionUpdate::SetText(const std::string& text) {
  QString t = QString::fromStdString(text);
  action_->setText(t);
  action_->setToolTip(t);
}

}  // namespace mosaro::ui

/*
 * Builds Qt menus and shortcuts from resource templates. The menu bar and the context menus both
 * get their contents from FillMenu, which calls itself for sub-menus and gives each command's
 * action its id. Accelerators are separate QShortcut objects that run their commands on a target
 * directly, without going through a menu action.
 */
#include "platform/ui/menu_builder.h"

#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include "core/exceptions.h"
#include "platform/ui/command_items.h"

namespace mosaro::ui {

void FillMenu(const std::vector<MenuItem>& items, QMenu* menu) {
  for (const MenuItem& item : items) {
    switch (item.kind) {
      case MenuItem::kSeparator:
        menu->addSeparator();
        break;
      case MenuItem::kPopup:
        FillMenu(item.items, menu->addMenu(QString::fromStdString(item.text)));
        break;
      case MenuItem::kCommand: {
        QAction* action = menu->addAction(QString::fromStdString(item.text));
        SetCommandId(action, static_cast<CommandId>(item.id));
        // Only items checked in the template are made checkable here; the others keep QAction's
        // default.
        if (item.checked) {
          action->setCheckable(true);
          action->setChecked(true);
        }
        action->setEnabled(!item.grayed);
        break;
      }
    }
  }
}

void BuildMenuBar(const MenuTemplate& menu, QMenuBar* bar) {
  for (const MenuItem& item : menu.items) {
    // Checked item by item, so pop-ups ahead of a wrong item are already on the bar when this
    // throws.
    if (item.kind != MenuItem::kPopup) throw CResourceException("a menu bar holds pop-ups only");
    FillMenu(item.items, bar->addMenu(QString::fromStdString(item.text)));
  }
}

QMenu* BuildPopupMenu(const MenuTemplate& menu, int index, QWidget* parent) {
  // The range tests come first, so that items is not indexed out of bounds.
  if (index < 0 || index >= static_cast<int>(menu.items.size()) || menu.items[index].kind != MenuItem::kPopup)
    throw CResourceException("no pop-up " + std::to_string(index) + " in the menu");
  auto* popup = new QMenu(QString::fromStdString(menu.items[index].text), parent);
  FillMenu(menu.items[index].items, popup);
  return popup;
}

void InstallAccelerators(const std::vector<Accelerator>& table, QWidget* window, ICommandTarget& target) {
  for (const Accelerator& a : table) {
    const QKeySequence keys(QString::fromStdString(a.keys), QKeySequence::PortableText);
    // Emptiness is tested before keys[0] is read. Shortcuts made from earlier rows stay on the
    // window when this throws.
    if (keys.isEmpty() || keys[0].key() == Qt::Key_unknown) throw CResourceException("bad accelerator " + a.keys);
    auto* shortcut = new QShortcut(keys, window);
    shortcut->setContext(Qt::WindowShortcut);
    ICommandTarget* t = &target;
    const CommandId id = static_cast<CommandId>(a.id);
    // The lambda holds a plain pointer to the target, which must therefore outlive the shortcuts;
    // these are children of the window and go with it.
    QObject::connect(shortcut, &QShortcut::activated, shortcut, [t, id] { RunEnabledCommandFrom(*t, id); });
  }
}

}  // namespace mosaro::ui

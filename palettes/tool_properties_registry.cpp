/*
 * Keeps one program-wide map from dialog template id to factory, filled by registration and read
 * when a dialog is made.
 */
#include "palettes/tool_properties_registry.h"

#include <QWidget>
#include <exception>
#include <map>
#include <utility>

namespace mosaro::palettes {
namespace {

// Built on first use, so a factory can be registered even during another file's static
// initialisation.
std::map<int, ToolPropertiesFactory>& Factories() {
  static std::map<int, ToolPropertiesFactory> factories;
  return factories;
}

}  // namespace

void RegisterToolPropertiesDialog(int template_id, ToolPropertiesFactory factory) {
  if (factory) {
    Factories()[template_id] = std::move(factory);
  } else {
    Factories().erase(template_id);
  }
}

bool IsToolPropertiesDialogRegistered(int template_id) { return Factories().count(template_id) != 0; }

ToolDialogWindow* CreateToolPropertiesDialog(int template_id) {
  auto found = Factories().find(template_id);
  if (found == Factories().end()) return nullptr;
  try {
    return found->second(template_id);
  } catch (const std::exception&) {
    // A dialog that cannot be made (a missing template, no memory) leaves
    // no window; the caller answers 0.
    return nullptr;
  }
}

// A cast across to a class unrelated to QWidget needs the run-time type; a null window gives null.
ToolDialogWindow* AsToolDialogWindow(QWidget* window) {
  return dynamic_cast<ToolDialogWindow*>(window);
}

}  // namespace mosaro::palettes

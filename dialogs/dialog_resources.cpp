/*
 * Parses the dialogs' resource file once into a static that later callers share by reference, and
 * links the template class name "ProgressBar" to the widget created for it.
 */
#include "dialogs/dialog_resources.h"

#include "dialogs/progress_dialog.h"
#include "palettes/control_classes.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs {

const ui::ResourceSet& DialogResources() {
  static const ui::ResourceSet resources = [] {
    ui::ResourceSet set;
    set.ParseFile(":/mosaro/dialogs/dialogs.rc");
    return set;
  }();
  return resources;
}

void RegisterDialogControls() {
  palettes::RegisterPaletteControls();
  ui::RegisterControlClass("ProgressBar",
                           [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* { return new ProgressBar(parent); });
}

}  // namespace mosaro::dialogs

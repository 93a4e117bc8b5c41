#include "dialogs/dialog_controls.h"

#include "dialogs/progress_dialog.h"
#include "palettes/control_classes.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs {

void RegisterDialogControls() {
  palettes::RegisterPaletteControls();
  ui::RegisterControlClass("ProgressBar",
                           [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* { return new ProgressBar(parent); });
}

}  // namespace mosaro::dialogs

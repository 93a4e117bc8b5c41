#include "dialogs/dialog_controls.h"

#include "dialogs/action_envelope_dialog.h"
#include "dialogs/brushes_dialog.h"
#include "dialogs/edit_text_dialog.h"
#include "dialogs/gradients_dialog.h"
#include "dialogs/key_color_dialog.h"
#include "dialogs/progress_dialog.h"
#include "palettes/control_classes.h"
#include "platform/ui/dialog_builder.h"

namespace mosaro::dialogs {

void RegisterDialogControls() {
  palettes::RegisterPaletteControls();
  ui::RegisterControlClass("ProgressBar",
                           [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* { return new ProgressBar(parent); });
  ui::RegisterControlClass("KeyColorPreview", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    return new KeyColorPreview(parent);
  });
  ui::RegisterControlClass("ActionCenterButton", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    return new ActionCenterButton(parent);
  });
  ui::RegisterControlClass("BrushButton", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    return new BrushButton(parent);
  });
  ui::RegisterControlClass("GradientButton", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    return new GradientButton(parent);
  });
  ui::RegisterControlClass("BrushNameEdit", [](const ui::ControlTemplate&, QWidget* parent) -> QWidget* {
    return new BrushNameEdit(parent);
  });
  RegisterStoryEditControl();
}

}  // namespace mosaro::dialogs

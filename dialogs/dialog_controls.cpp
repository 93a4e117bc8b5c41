/*
 * Ties the class names used in dialog templates to the widgets that stand for them, and offers
 * small helpers for reading, setting and placing. The helpers look controls up by id on each call
 * and quietly accept one that is missing. PlaceDialog and RememberPlace form a pair that keeps a
 * dialog's position in the main frame.
 */
#include "dialogs/dialog_controls.h"

#include "dialogs/action_envelope_dialog.h"
#include "dialogs/brushes_dialog.h"
#include "dialogs/edit_text_dialog.h"
#include "dialogs/gradients_dialog.h"
#include "dialogs/key_color_dialog.h"
#include "dialogs/progress_dialog.h"
#include "palettes/control_classes.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/document.h"
#include "views/drawing_utilities.h"
#include "views/main_frame.h"

namespace mosaro::dialogs {

void RegisterDialogControls() {
  palettes::RegisterPaletteControls();
  // Each factory gives its widget the parent it receives, so Qt deletes the widget together with
  // that parent.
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

bool IsChecked(const QWidget* dialog, int id) {
  auto* b = ControlAs(dialog, id);
  // A control that is missing, or is not a button, reads as unchecked.
  return b && b->isChecked();
}

void SetCheck(const QWidget* dialog, int id, bool on) {
  if (auto* b = ControlAs(dialog, id)) b->setChecked(on);
}

void EnableControl(const QWidget* dialog, int id, bool on) {
  if (QWidget* w = ui::FindControl(dialog, id)) w->setEnabled(on);
}

void PlaceDialog(QWidget* dialog, views::DialogPosition which) {
  views::CMainFrame* frame = views::CMainFrame::Get();
  // Having no main frame gives (-1, -1), which takes the same centring path as having no
  // remembered place.
  const QPoint at = frame ? frame->GetDialogPosition(which) : QPoint(-1, -1);
  if (at.x() < 0) {
    views::CenterWindowOnOwner(dialog);
  } else {
    dialog->move(at);
  }
}

void RememberPlace(const QWidget* dialog, views::DialogPosition which) {
  // Both pos() and move() work on the corner of the window frame, so a stored place comes back
  // without drift.
  if (views::CMainFrame* frame = views::CMainFrame::Get()) frame->SetDialogPosition(which, dialog->pos());
}

}  // namespace mosaro::dialogs

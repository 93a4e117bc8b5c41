#pragma once
// The control classes the dialogs' templates name, and the small helpers the
// dialogs use on their controls and places.

#include <QAbstractButton>

#include "platform/ui/dialog_builder.h"
#include "views/window_layout.h"

namespace mosaro::dialogs {

// Registers the dialogs' control classes ("ProgressBar", "KeyColorPreview",
// "ActionCenterButton", "BrushButton", "BrushNameEdit", "GradientButton")
// and the palettes' controls with the template builder.
void RegisterDialogControls();

// The dialog's control of the id as a T, or null.
template <typename T = QAbstractButton>
T* ControlAs(const QWidget* dialog, int id) {
  return qobject_cast<T*>(ui::FindControl(dialog, id));
}
bool IsChecked(const QWidget* dialog, int id);
void SetCheck(const QWidget* dialog, int id, bool on);
void EnableControl(const QWidget* dialog, int id, bool on);

// Moves the dialog to the place the main frame remembers for it, or centres
// it on its owner when none is remembered (negative x); RememberPlace stores
// its top-left corner there.
void PlaceDialog(QWidget* dialog, views::DialogPosition which);
void RememberPlace(const QWidget* dialog, views::DialogPosition which);

}  // namespace mosaro::dialogs

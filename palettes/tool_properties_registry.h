#pragma once
// The tool properties dialogs by dialog template id. The dialog classes live
// in a higher folder (dialogs/), which installs one factory per template id
// at start-up; the tool palette and, through the application, the main frame
// make a dialog with CreateToolPropertiesDialog without knowing its class.
//
// A made dialog is a modeless top-level window, not yet shown, that deletes
// itself when it is closed: hold it in a QPointer. Closing it (its Close
// button, Escape or the close box) stores its top-left corner as the main
// frame's Tool Properties position.

#include <functional>

class QWidget;

namespace mosaro::palettes {

// What the main frame and the application's refresh ask of an open tool
// properties dialog.
class ToolDialogWindow {
 public:
  virtual ~ToolDialogWindow() = default;
  // The dialog template id the window was made for (126 paintbrush ...).
  virtual int GetTemplateId() const = 0;
  // Shows the current settings again (the idle pass's refresh); never
  // writes a setting.
  virtual void UpdateFromSettings() = 0;
  virtual QWidget* Window() = 0;
};

// Makes the dialog of a template id, or null when it cannot be made.
using ToolPropertiesFactory = std::function<ToolDialogWindow*(int template_id)>;

// Installs the factory of a template id, replacing one installed before; an
// empty factory removes it.
void RegisterToolPropertiesDialog(int template_id, ToolPropertiesFactory factory);
bool IsToolPropertiesDialogRegistered(int template_id);

// The new dialog of the template, or null for an id without a factory or
// when the factory fails (nothing is shown then). The caller keeps it (the
// main frame's Tool Properties window) and shows it.
ToolDialogWindow* CreateToolPropertiesDialog(int template_id);

// The tool properties dialog that `window` is, or null.
ToolDialogWindow* AsToolDialogWindow(QWidget* window);

}  // namespace mosaro::palettes

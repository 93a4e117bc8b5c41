#pragma once
// What the palettes share and need of the program: the host (settings and
// actions), one another, and the program's windows that live in higher
// folders (the tool properties window, colour picking in the movie views,
// the brush and gradient dialogs), reached through functions the
// application installs. A function left empty does nothing.

#include <QPoint>
#include <functional>
#include <optional>
#include <string>

#include "core/color.h"

namespace mosaro {
class IAppHost;
class IBrushLibrary;
}  // namespace mosaro

namespace mosaro::palettes {

class CWispToolPalette;
class CWispColorPalette;
class CWispColorSelector;
class CWispEnvironmentPalette;

// The main window's tool properties window as the tool palette sees it.
struct ToolPropertiesWindow {
  enum Kind { kNone, kPlaceholder, kDialog } kind = kNone;
  int template_id = 0;  // the page shown by a dialog
  bool active = false;  // the dialog is the active window
};

// What the Brushes or Airbrushes dialog answered on OK.
struct BrushDialogResult {
  int selected = 0;
};

struct PaletteContext {
  IAppHost* host = nullptr;

  CWispToolPalette* tools = nullptr;
  CWispColorPalette* colors = nullptr;
  CWispColorSelector* selector = nullptr;
  CWispEnvironmentPalette* environment = nullptr;

  // Shows the tool properties page of the template (0 closes the window).
  std::function<void(int template_id, bool activate)> show_tool_properties;
  std::function<ToolPropertiesWindow()> tool_properties_window;
  // The main frame's "Tool Properties Exist" flag.
  std::function<bool()> tool_properties_exist;
  // The colour of the image under a screen point in one of the movie views.
  std::function<std::optional<RGBColor>(QPoint global)> pick_image_color;
  // Runs the Brushes (false) or Airbrushes (true) dialog modally; nullopt
  // unless it ends with OK.
  std::function<std::optional<BrushDialogResult>(bool airbrush)> run_brushes_dialog;
  // Runs the Gradients dialog modally; true on OK.
  std::function<bool()> run_gradients_dialog;
  // Rebuilds the ink properties window when it is open and due.
  std::function<void()> update_ink_properties;

  // Settings as tools see them (neutral values when absent).
  std::string GetString(const char* key) const;
  bool HasString(const char* key) const;
  RGBColor GetRGB(const char* key) const;
  RGBAColor GetRGBA(const char* key) const;
  std::int16_t GetShort(const char* key, std::int16_t absent = 0) const;
  bool HasSetting(const char* key) const;
  IBrushLibrary* Library() const;
};

}  // namespace mosaro::palettes

#pragma once
// The four floating palettes in the running program: made through the main
// frame's panel hook, brought up to date on idle when the settings changed,
// giving the activation back to the main window, and handing their swatch
// rows and recent inks to the main window's layout when it is saved. The
// palettes reach the program's higher windows through the functions set in
// their context here.

#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "palettes/palette_context.h"
#include "platform/ui/command_map.h"
#include "views/window_layout.h"

class QPoint;

namespace mosaro {

class CWispApp;

namespace views {
class CMainFrame;
}

// The tool palette's cell, in dialog units.
inline constexpr QSize kToolCellUnits{13, 12};

class CAppPanels {
 public:
  explicit CAppPanels(CWispApp& app);
  ~CAppPanels();

  // The main frame's panel hook: makes, lays out and stores one palette.
  bool Create(views::CMainFrame& frame, views::PanelIndex panel, QPoint position);
  // The palettes follow the settings.
  void Refresh();
  // Activates the main window when a palette holds the activation, the
  // mouse is free and the palette lets it go.
  void ReturnActivation(views::CMainFrame& frame);
  // The rows and inks the palettes hold, into the layout about to be saved.
  void SaveLists(views::FrameLayout& layout) const;

  palettes::PaletteContext& Context() { return context_; }

 private:
  // The palettes' ways to the main window's property windows and views.
  void Connect(views::CMainFrame& frame);

  CWispApp& app_;
  palettes::PaletteContext context_;
};

// The Brushes / Airbrushes dialog (Ctrl+B, a double click on the brush
// indicator) and the Gradients dialog (Ctrl+H), installed by the program
// that has them; without one the commands do nothing.
void SetBrushesDialogRunner(std::function<std::optional<palettes::BrushDialogResult>(bool airbrush)> runner);
void SetGradientsDialogRunner(std::function<bool()> runner);

// The colour commands the palettes answer when the main window does not:
// "Current Color...", "Eyedropper" and "Background Eyedropper".
void AddPanelCommands(ui::CommandMap& commands, CWispApp& app);

}  // namespace mosaro

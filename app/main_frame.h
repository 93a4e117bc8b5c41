#pragma once
// What start-up, idle and the preferences need of the main frame window. The
// frame window itself is built elsewhere; start-up makes it through a factory
// the program hands over, so tests start the program on a double.

namespace mosaro {

namespace ui {
class MdiFrame;
}

class IMainFrame {
 public:
  virtual ~IMainFrame() = default;

  // Whether the frame's menu was loaded when the frame was made.
  virtual bool HasMenu() = 0;
  // Loads the frame from its resources (the document title in the caption);
  // false when it cannot.
  virtual bool LoadFrame() = 0;
  // Lets the main window accept dropped files.
  virtual void DragAcceptFiles() = 0;
  // Sets the menu, shows the window with the start-up show state, updates it.
  virtual void InitialShowWindow() = 0;
  // Brings the panels up to date with the settings (idle, with the refresh
  // flag set): the time bar when a movie view is active, then the tool panel,
  // the ink properties, the colour selector, the paint control panel and an
  // open tool-properties window.
  virtual void RefreshPanels(bool has_active_view) = 0;
  // Each idle pass: the Ink Properties window follows the current ink.
  virtual void UpdateInkProperties() {}
  // Activates the main frame when an owned palette window holds the
  // activation, the mouse is not captured and the palette lets it go.
  virtual void ReturnActivationFromPalette() = 0;
  // Repaints the active movie view's whole area.
  virtual void InvalidateActiveView() = 0;
  // The MDI frame window that documents open in (null for a frame without one).
  virtual ui::MdiFrame* Window() = 0;
};

}  // namespace mosaro

#pragma once
// Window placement records and owned tool windows.
//
// A placement keeps how a window is shown (the platform's show commands:
// 0 hidden, 1 normal, 2 minimised, 3 maximised) and its normal rectangle, so
// a layout can be saved and restored. For a child frame of the MDI area it
// is the placement of the frame's window inside the area.

#include <QRect>

class QWidget;

namespace mosaro::ui {

enum ShowCommand : int { kSwHide = 0, kSwShowNormal = 1, kSwShowMinimized = 2, kSwShowMaximized = 3 };

struct WindowPlacement {
  int show_command = kSwShowNormal;
  QRect normal;  // the rectangle when neither minimised nor maximised
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

WindowPlacement GetWindowPlacement(const QWidget* window);
// Moves the window to the normal rectangle and shows it by the command.
void SetWindowPlacement(QWidget* window, const WindowPlacement& placement);

// How an owned tool window behaves.
enum class ToolWindowKind {
  kPalette,     // borderless, never takes the activation or the focus
  kCaptioned,   // a small caption bar; may be activated
};

// Makes `window` a tool window owned by `owner`: it stays above the owner,
// is hidden and shown with it, and goes with it.
void MakeToolWindow(QWidget* window, QWidget* owner, ToolWindowKind kind);

}  // namespace mosaro::ui

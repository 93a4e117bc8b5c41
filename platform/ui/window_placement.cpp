/*
 * Reads and restores how a window is shown, and turns windows into owned tool windows. Reading and
 * restoring both go through Placed(), so a frame in an MDI area is handled by its surrounding
 * subwindow.
 */
#include "platform/ui/window_placement.h"

#include <QMdiSubWindow>
#include <QWidget>

namespace mosaro::ui {
namespace {

// The window whose placement is kept: a child frame's window in the MDI area.
const QWidget* Placed(const QWidget* window) {
  const QWidget* parent = window->parentWidget();
  return qobject_cast<const QMdiSubWindow*>(parent) ? parent : window;
}

}  // namespace

WindowPlacement GetWindowPlacement(const QWidget* window) {
  const QWidget* w = Placed(window);
  WindowPlacement p;
  // A minimised window counts as minimised even when it is not visible, so it is not recorded as
  // hidden.
  if (!w->isVisible() && !w->isMinimized()) {
    p.show_command = kSwHide;
  } else if (w->isMinimized()) {
    p.show_command = kSwShowMinimized;
  } else if (w->isMaximized()) {
    p.show_command = kSwShowMaximized;
  }
  const QRect normal = w->normalGeometry();
  p.normal = w->isWindow() && normal.isValid() ? normal : w->geometry();
  return p;
}

void SetWindowPlacement(QWidget* window, const WindowPlacement& placement) {
  auto* w = const_cast<QWidget*>(Placed(window));
  // Back to normal first, so that the rectangle is applied to the normal state before the window
  // is minimised or maximised.
  w->showNormal();
  w->setGeometry(placement.normal);
  switch (placement.show_command) {
    case kSwHide: w->hide(); break;
    case kSwShowMinimized: w->showMinimized(); break;
    case kSwShowMaximized: w->showMaximized(); break;
    default: w->show(); break;
  }
}

void MakeToolWindow(QWidget* window, QWidget* owner, ToolWindowKind kind) {
  Qt::WindowFlags flags = Qt::Tool;
  if (kind == ToolWindowKind::kPalette) {
    flags |= Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
    window->setAttribute(Qt::WA_ShowWithoutActivating);
  }
  // setParent() hides the window, so its visibility is noted before and restored after.
  const bool visible = window->isVisible();
  window->setParent(owner, flags);
  window->setVisible(visible);
}

}  // namespace mosaro::ui

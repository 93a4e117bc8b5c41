#include "platform/ui/key_state.h"

#include <QGuiApplication>

// X11's headers define macros (None, KeyPress, Bool...) that clash with Qt's
// names, so they come last and nothing of Qt is used after them.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace mosaro::ui {

bool IsEscapeKeyDown() {
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!gui) return false;
  auto* x11 = gui->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display) return false;
  const KeyCode code = XKeysymToKeycode(display, XK_Escape);
  if (code == 0) return false;
  char keys[32] = {};
  XQueryKeymap(display, keys);
  return (keys[code / 8] >> (code % 8)) & 1;
}

}  // namespace mosaro::ui

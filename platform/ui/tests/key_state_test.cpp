// The Escape key's state as the window system has it. On a real X display
// (the ctest entry under Xvfb) a key pressed through the XTest extension is
// seen at once and its release too; offscreen there is nothing to ask.

#include <gtest/gtest.h>

#include <QGuiApplication>

#include "platform/ui/key_state.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mosaro::ui {
namespace {

Display* X11Display() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->display() : nullptr;
}

TEST(KeyState, EscapeHeldDownIsSeenAndItsReleaseToo) {
  Display* display = X11Display();
  if (!display) {
    EXPECT_FALSE(IsEscapeKeyDown()) << "nothing to ask offscreen";
    GTEST_SKIP() << "no X display";
  }
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(display, &event_base, &error_base, &major, &minor));
  const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
  ASSERT_NE(escape, 0);
  EXPECT_FALSE(IsEscapeKeyDown());
  XAutoRepeatOff(display);  // no repeats however long the check takes
  XTestFakeKeyEvent(display, escape, True, CurrentTime);
  XSync(display, False);
  EXPECT_TRUE(IsEscapeKeyDown());
  XTestFakeKeyEvent(display, escape, False, CurrentTime);
  XAutoRepeatOn(display);
  XSync(display, False);
  EXPECT_FALSE(IsEscapeKeyDown());
}

}  // namespace
}  // namespace mosaro::ui

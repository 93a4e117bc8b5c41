#pragma once
// The keyboard as it is now, asked of the window system rather than read
// from the event queue: a long drawing loop asks between its steps whether
// the user holds Escape to stop it.

namespace mosaro::ui {

// True while the Escape key is held down. False where the window system
// cannot be asked (offscreen, Wayland) or no application runs.
bool IsEscapeKeyDown();

}  // namespace mosaro::ui

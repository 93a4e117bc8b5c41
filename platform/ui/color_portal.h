#pragma once
// The desktop portal's colour picker. Under Wayland a program cannot read the
// screen; the desktop offers a picker instead, on the session bus: service
// "org.freedesktop.portal.Desktop", object /org/freedesktop/portal/desktop,
// interface "org.freedesktop.portal.Screenshot" (version 2 or later), method
// PickColor(parent window, options) giving a request object. The request
// answers with its Response signal: 0 with "color" (three doubles 0..1,
// rounded to 8 bits here), 1 (cancelled by the user) or 2 (ended otherwise).
//
// The wait runs a local event loop: the program's other events go on, but
// its mouse and key input is held back; Escape closes the request (a cancel).

#include <QDBusConnection>
#include <cstdint>
#include <functional>
#include <optional>

class QKeyEvent;

namespace mosaro::ui {

struct PortalColorPick {
  enum class Result { kUnavailable, kPicked, kCancelled };
  Result result = Result::kUnavailable;
  std::uint8_t red = 0, green = 0, blue = 0;
};

// Asks the picker on `bus`. kUnavailable when the bus has no such portal
// (or one without PickColor): the caller picks in its own way then.
PortalColorPick PickColorThroughPortal(const QDBusConnection& bus);

// The bus the eyedroppers ask, or none when they pick by themselves. By
// default the session bus in a Wayland session, none elsewhere (X11 lets
// the program read the screen). The setter answers the previous choice; an
// empty function restores the default.
using ColorPortalBus = std::function<std::optional<QDBusConnection>()>;
ColorPortalBus SetColorPortalBus(ColorPortalBus bus);

// The picker on the chosen bus; kUnavailable without one.
PortalColorPick PickScreenColorThroughPortal();

// Whether a key press ends a colour pick as a cancel: Escape, Cancel or
// Ctrl+Break.
bool IsPickCancelKey(const QKeyEvent& key);

// The 8-bit level of a portal level 0..1 (rounded, clamped).
std::uint8_t PortalLevel(double level);

}  // namespace mosaro::ui

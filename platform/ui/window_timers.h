#pragma once
// Window timers keyed by (window, id), with the platform's semantics: setting
// a timer whose id the window already uses replaces it (new period, new
// handler, the count restarts); killing an unknown id does nothing; a
// window's timers go with the window. Ticks are delivered on the UI thread
// and dropped while Application::PumpMessages runs.

#include <functional>

class QObject;

namespace mosaro::ui {

using TimerHandler = std::function<void(int id)>;

// Starts or replaces timer `id` of `window`, ticking every `period_ms`.
void SetTimer(QObject* window, int id, int period_ms, TimerHandler handler);
// Stops timer `id` of `window`; true when it existed.
bool KillTimer(QObject* window, int id);
bool HasTimer(const QObject* window, int id);

}  // namespace mosaro::ui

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

// The timers a control runs (a press repeat), behind a seam so that tests
// drive them with a clock of their own instead of waiting. The default runs
// them as the window timers above.
class ControlTimers {
 public:
  virtual ~ControlTimers() = default;
  // Starts or replaces timer `id` of `window`.
  virtual void Set(QObject* window, int id, int period_ms, TimerHandler handler) = 0;
  virtual void Kill(QObject* window, int id) = 0;
};

// Window timers; never null.
ControlTimers& WindowControlTimers();

}  // namespace mosaro::ui

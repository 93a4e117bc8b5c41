#pragma once
// The timers a control runs (the slider's arrow repeat), behind a seam so
// that tests drive them with a clock of their own instead of waiting. The
// default runs them as window timers (platform/ui/window_timers.h).

#include "platform/ui/window_timers.h"

namespace mosaro::palettes {

class ControlTimers {
 public:
  virtual ~ControlTimers() = default;
  // Starts or replaces timer `id` of `window`.
  virtual void Set(QObject* window, int id, int period_ms, ui::TimerHandler handler) = 0;
  virtual void Kill(QObject* window, int id) = 0;
};

// Window timers; never null.
ControlTimers& WindowControlTimers();

}  // namespace mosaro::palettes

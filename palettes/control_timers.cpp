/*
 * Provides the default timers as one shared object without state, which passes Set and Kill
 * straight on to the window timer functions.
 */
#include "palettes/control_timers.h"

namespace mosaro::palettes {
namespace {

class WindowTimers final : public ControlTimers {
 public:
  void Set(QObject* window, int id, int period_ms, ui::TimerHandler handler) override {
    ui::SetTimer(window, id, period_ms, std::move(handler));
  }
  void Kill(QObject* window, int id) override { ui::KillTimer(window, id); }
};

}  // namespace

ControlTimers& WindowControlTimers() {
  static WindowTimers timers;
  return timers;
}

}  // namespace mosaro::palettes

/*
 * Forwards timer requests to the platform's window timers through one stateless object, built on
 * first use and shared by the callers of WindowBarTimers.
 */
#include "views/bar_timers.h"

namespace mosaro::views {
namespace {

class WindowTimers final : public BarTimers {
 public:
  void Set(QObject* window, int id, int period_ms, ui::TimerHandler handler) override {
    ui::SetTimer(window, id, period_ms, std::move(handler));
  }
  void Kill(QObject* window, int id) override { ui::KillTimer(window, id); }
};

}  // namespace

BarTimers& WindowBarTimers() {
  static WindowTimers timers;
  return timers;
}

}  // namespace mosaro::views

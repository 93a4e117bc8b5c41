/*
 * Keeps each window timer as a child QTimer tagged with its id, so Qt's object tree is the only
 * register and deletes the timers with their window. Setting, killing and asking all look the
 * timer up through FindTimer.
 */
#include "platform/ui/window_timers.h"

#include <QTimer>
#include <QVariant>

#include "platform/ui/application.h"

namespace mosaro::ui {
namespace {
constexpr char kTimerIdProperty[] = "mosaroTimerId";

QTimer* FindTimer(const QObject* window, int id) {
  for (QTimer* t : window->findChildren<QTimer*>(Qt::FindDirectChildrenOnly)) {
    QVariant v = t->property(kTimerIdProperty);
    // An invalid QVariant reads as 0, so without the validity check id 0 would match untagged
    // timers and killed ones awaiting deletion.
    if (v.isValid() && v.toInt() == id) return t;
  }
  return nullptr;
}
}  // namespace

void SetTimer(QObject* window, int id, int period_ms, TimerHandler handler) {
  // Removing the old timer first keeps one timer per id.
  KillTimer(window, id);
  auto* timer = new QTimer(window);
  timer->setProperty(kTimerIdProperty, id);
  timer->setInterval(period_ms);
  QObject::connect(timer, &QTimer::timeout, timer, [id, h = std::move(handler)] {
    Application* app = Application::Instance();
    // The tick is dropped, not postponed; the timer runs on.
    if (app && app->IsPumping()) return;
    h(id);
  });
  timer->start();
}

bool KillTimer(QObject* window, int id) {
  QTimer* timer = FindTimer(window, id);
  if (!timer) return false;
  timer->stop();
  // The handler may be the one killing its own timer: delete later.
  timer->setProperty(kTimerIdProperty, QVariant());
  timer->deleteLater();
  return true;
}

bool HasTimer(const QObject* window, int id) { return FindTimer(window, id) != nullptr; }

namespace {

class WindowTimers final : public ControlTimers {
 public:
  void Set(QObject* window, int id, int period_ms, TimerHandler handler) override {
    SetTimer(window, id, period_ms, std::move(handler));
  }
  void Kill(QObject* window, int id) override { KillTimer(window, id); }
};

}  // namespace

ControlTimers& WindowControlTimers() {
  static WindowTimers timers;
  return timers;
}

}  // namespace mosaro::ui

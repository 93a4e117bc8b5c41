/*
 * Runs the event queue once under an application-wide filter that sorts what passes. Mouse moves
 * received by the given window go to a callback, other input is copied and held, timer events are
 * swallowed, and the rest is dispatched as usual. Once the run ends the filter is removed and the
 * held copies are posted again, so input is delayed rather than lost.
 */
#include "platform/ui/move_pump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

namespace mosaro::ui {
namespace {

bool IsInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// Wheel and tablet press or release events stop the collection too; only the two kinds of move do
// not.
bool StopsCollection(QEvent::Type type) {
  return IsInput(type) && type != QEvent::MouseMove && type != QEvent::TabletMove;
}

// Takes the window's moves, holds back the input from the first button or
// key event on, and drops timer ticks, while the pump runs.
class Collector final : public QObject {
 public:
  Collector(QWidget* window, const std::function<void(const QPoint&)>& take) : window_(window), take_(take) {}

  bool eventFilter(QObject* receiver, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::Timer) return true;
    if (!IsInput(type)) return false;
    if (!stopped_ && StopsCollection(type)) stopped_ = true;
    // After the stop even the window's own moves are held: handing them to the callback would put
    // them ahead of the press or key that came before them.
    if (stopped_) {
      // A copy is needed because the event belongs to its sender and may be gone once the filter
      // returns.
      held_.emplace_back(receiver, Clone(event));
      return true;
    }
    if (type == QEvent::MouseMove && receiver == window_) {
      take_(static_cast<QMouseEvent*>(event)->position().toPoint());
      return true;
    }
    // Moves for other windows while collecting: not dispatched either.
    held_.emplace_back(receiver, Clone(event));
    return true;
  }

  bool Stopped() const { return stopped_; }

  // The held input goes back into the queue, in order.
  void Requeue() {
    for (auto& [receiver, event] : held_) {
      // The receiver is a QPointer, so it reads null if the object was destroyed during the run,
      // and its event is then discarded. postEvent takes ownership, hence the release.
      if (receiver && event) QCoreApplication::postEvent(receiver, event.release());
    }
    held_.clear();
  }

 private:
  static std::unique_ptr<QEvent> Clone(QEvent* event) { return std::unique_ptr<QEvent>(event->clone()); }

  QWidget* window_;
  const std::function<void(const QPoint&)>& take_;
  bool stopped_ = false;
  std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> held_;
};

}  // namespace

bool CollectQueuedMoves(QWidget* window, const std::function<void(const QPoint&)>& take) {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app || !window) return true;
  Collector collector(window, take);
  app->installEventFilter(&collector);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  app->removeEventFilter(&collector);
  collector.Requeue();
  // Held moves alone do not make this false; only an event that stopped the collection does.
  return !collector.Stopped();
}

}  // namespace mosaro::ui

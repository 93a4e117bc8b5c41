/*
 * Turns Qt's tablet events into a short queue of raw pressures. While a context is open, an event
 * filter on the application object sees each press, move and release, scales its pressure and
 * appends it, dropping the oldest values beyond the queue size. TakePacket then hands them out
 * oldest first. The filter only watches: events go on to their receivers as before.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QInputDevice>
#include <QPointer>
#include <QTabletEvent>
#include <algorithm>
#include <cmath>
#include <deque>

#include "platform/tablet/tablet_driver.h"

namespace mosaro::tablet {
namespace {

constexpr std::int32_t kRawMaximum = 65535;

bool IsPen(const QInputDevice* device) {
  const auto type = device->type();
  return (type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush ||
          type == QInputDevice::DeviceType::Puck) &&
         device->hasCapability(QInputDevice::Capability::Pressure);
}

class QtTabletDriver final : public QObject, public TabletDriver {
 public:
  bool Installed() override {
    for (const QInputDevice* device : QInputDevice::devices()) {
      if (IsPen(device)) return true;
    }
    return false;
  }

  bool OpenContext(QObject*) override {
    if (!QCoreApplication::instance()) return false;
    // The filter is installed once per opening, and on the application rather than the window, so
    // tablet events for the program's other windows are queued too.
    if (!open_) QCoreApplication::instance()->installEventFilter(this);
    open_ = true;
    return true;
  }

  void CloseContext() override {
    // The destructor also comes through here, possibly after the application object is gone, hence
    // the check. Waiting packets are dropped, so a later opening starts with an empty queue.
    if (open_ && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    open_ = false;
    packets_.clear();
  }

  PressureAxis Axis() override { return {0, kRawMaximum}; }

  bool SetQueueSize(int packets) override {
    // A length below 1 is refused and the former one kept, since a queue of 0 would drop each
    // packet as it came.
    if (packets < 1) return false;
    queue_size_ = packets;
    while (static_cast<int>(packets_.size()) > queue_size_) packets_.pop_front();
    return true;
  }
  int QueueSize() override { return queue_size_; }

  std::optional<std::uint16_t> TakePacket() override {
    if (packets_.empty()) return std::nullopt;
    const std::uint16_t raw = packets_.front();
    packets_.pop_front();
    return raw;
  }

  ~QtTabletDriver() override { CloseContext(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease: {
        // An event that is not accepted is offered to the parents as well,
        // and reaches this filter once per offer: only the first is a packet.
        const auto* tablet = static_cast<QTabletEvent*>(event);
        const Seen seen{tablet->type(), tablet->timestamp(), tablet->globalPosition()};
        // Type, timestamp and global position must all match for a repeat, so a pen held still
        // still gives a packet for each new timestamp.
        if (seen == last_seen_) break;
        last_seen_ = seen;
        const double p = tablet->pressure();
        // The clamp keeps the result within 16 bits. A pressure of 0.5 gives 32767.5, which lround
        // takes to 32768.
        packets_.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(p, 0.0, 1.0) * kRawMaximum)));
        while (static_cast<int>(packets_.size()) > queue_size_) packets_.pop_front();
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  bool open_ = false;
  int queue_size_ = 8;
  std::deque<std::uint16_t> packets_;
  struct Seen {
    // None equals no tablet event type, so the first event is never mistaken for a repeat.
    QEvent::Type type = QEvent::None;
    quint64 timestamp = 0;
    QPointF position;
    bool operator==(const Seen&) const = default;
  };
  Seen last_seen_;
};

}  // namespace

std::unique_ptr<TabletDriver> CreateQtTabletDriver() { return std::make_unique<QtTabletDriver>(); }

}  // namespace mosaro::tablet

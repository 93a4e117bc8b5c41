/*
 * Opens a driver's context, reads its pressure axis and turns raw packets into a pressure scaled
 * to that axis. Open sets the minimum and scale that GetPressure uses, so it comes first; until
 * then GetPressure answers its starting value.
 */
#include "platform/tablet/tablet_context.h"

namespace mosaro::tablet {

TabletContext::TabletContext() : TabletContext(CreateQtTabletDriver()) {}

TabletContext::TabletContext(std::unique_ptr<TabletDriver> driver) : driver_(std::move(driver)) {}

TabletContext::~TabletContext() { Close(); }

std::int32_t TabletContext::Open(QObject* window) {
  present_ = driver_->Installed() ? 1 : 0;
  if (!present_) return 0;
  open_ = driver_->OpenContext(window);
  const PressureAxis axis = driver_->Axis();
  minimum_ = static_cast<std::uint16_t>(axis.minimum);
  maximum_ = static_cast<std::uint16_t>(axis.maximum);
  // Both operands widen to int, so a maximum below the minimum gives a negative number here rather
  // than a wrapped one.
  if (maximum_ - minimum_ <= 0) {
    present_ = 0;
  } else {
    scale_ = 1.0 / (maximum_ - minimum_);
    const int former = driver_->QueueSize();
    if (!driver_->SetQueueSize(2)) driver_->SetQueueSize(former);
  }
  return open_ ? 1 : 0;
}

void TabletContext::Close() {
  if (!open_) return;
  driver_->CloseContext();
  open_ = false;
  present_ = 0;
}

double TabletContext::GetPressure() {
  if (open_) {
    if (std::optional<std::uint16_t> raw = driver_->TakePacket())
      last_pressure_ = static_cast<std::uint16_t>(*raw - minimum_) * scale_;
  }
  return last_pressure_;
}

}  // namespace mosaro::tablet

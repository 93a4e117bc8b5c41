#pragma once
// What the tablet context asks of a tablet driver. A driver that finds no
// tablet answers every call with "nothing": not installed, no context, an
// empty axis, no packet. The context then reads that as "no tablet".

#include <cstdint>
#include <memory>
#include <optional>

class QObject;

namespace mosaro::tablet {

// The pressure axis of the device in raw driver units.
struct PressureAxis {
  std::int32_t minimum = 0;
  std::int32_t maximum = 0;
};

class TabletDriver {
 public:
  virtual ~TabletDriver() = default;

  // True when a tablet is installed.
  virtual bool Installed() = 0;
  // Opens a context delivering packets for `window`; false when none could
  // be opened.
  virtual bool OpenContext(QObject* window) = 0;
  virtual void CloseContext() = 0;
  virtual PressureAxis Axis() = 0;
  // Sets the packet queue length; false when the driver refuses it.
  virtual bool SetQueueSize(int packets) = 0;
  virtual int QueueSize() = 0;
  // Takes the oldest waiting packet's raw normal pressure, if any.
  virtual std::optional<std::uint16_t> TakePacket() = 0;
};

// The driver over Qt's tablet events: installed when Qt knows a stylus,
// airbrush or puck with a pressure axis; its raw pressure is Qt's 0..1
// pressure times 65535 on an axis 0..65535. While a context is open it
// watches the application's tablet events (presses, moves, releases) and
// keeps the newest `QueueSize` of them; older ones are dropped.
std::unique_ptr<TabletDriver> CreateQtTabletDriver();

}  // namespace mosaro::tablet

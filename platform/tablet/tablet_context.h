#pragma once
// The program's tablet context: opened once at start-up for the main window,
// asked for the pen pressure of every mouse event.
//
// Open: no installed tablet answers 0 and leaves `present` 0. Otherwise the
// driver opens a context for the window, the pressure axis is read (the low
// 16 bits of its minimum and maximum), and an axis whose maximum is not
// above its minimum clears `present` although the context stays open;
// otherwise scale = 1 / (maximum - minimum) and the queue is set to two
// packets (restored to its former size when the driver refuses). The answer
// is non-zero when a context was opened.
//
// GetPressure: when a packet waits, last pressure = (raw - minimum, as an
// unsigned 16-bit difference) x scale; the answer is the last pressure in
// every case, 1.0 until a packet arrives.

#include <cstdint>
#include <memory>

#include "platform/tablet/tablet_driver.h"

namespace mosaro::tablet {

class TabletContext {
 public:
  // The Qt driver.
  TabletContext();
  explicit TabletContext(std::unique_ptr<TabletDriver> driver);
  ~TabletContext();
  TabletContext(const TabletContext&) = delete;
  TabletContext& operator=(const TabletContext&) = delete;

  std::int32_t Open(QObject* window);
  // Closes the context when one is open; called at shut-down.
  void Close();
  double GetPressure();

  // Non-zero while a usable tablet context is open (what callers test).
  std::int16_t Present() const { return present_; }
  bool IsOpen() const { return open_; }

 private:
  std::unique_ptr<TabletDriver> driver_;
  std::int16_t present_ = 0;
  bool open_ = false;
  std::uint16_t minimum_ = 0;
  std::uint16_t maximum_ = 255;
  double scale_ = 1.0 / 255.0;
  double last_pressure_ = 1.0;
};

}  // namespace mosaro::tablet

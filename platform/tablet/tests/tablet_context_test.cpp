/*
 * Tests the tablet context against a scripted driver, then the Qt driver with tablet events made
 * by hand. The script and the record of calls sit in a FakeTablet outside the driver, because the
 * context owns its driver and destroys it, while the test still has to read what happened. The
 * tests with a QWidget need a QApplication to be running.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>
#include <deque>

#include "platform/tablet/tablet_context.h"

namespace mosaro::tablet {
namespace {

// A driver with a scripted tablet; what the context asked is recorded.
struct FakeTablet {
  bool installed = true;
  bool opens = true;
  PressureAxis axis{0, 255};
  bool accepts_queue = true;
  int queue = 8;
  std::deque<std::uint16_t> packets;
  // Each size asked for, in order, including those refused.
  std::vector<int> queue_sets;
  bool closed = false;
};

class FakeDriver final : public TabletDriver {
 public:
  explicit FakeDriver(FakeTablet& t) : t_(t) {}
  bool Installed() override { return t_.installed; }
  bool OpenContext(QObject*) override { return t_.opens; }
  void CloseContext() override { t_.closed = true; }
  PressureAxis Axis() override { return t_.axis; }
  bool SetQueueSize(int packets) override {
    t_.queue_sets.push_back(packets);
    if (t_.accepts_queue) t_.queue = packets;
    return t_.accepts_queue;
  }
  int QueueSize() override { return t_.queue; }
  std::optional<std::uint16_t> TakePacket() override {
    if (t_.packets.empty()) return std::nullopt;
    const std::uint16_t raw = t_.packets.front();
    t_.packets.pop_front();
    return raw;
  }

 private:
  // A reference, so the FakeTablet must be declared before the context that owns this driver and
  // outlive it.
  FakeTablet& t_;
};

TEST(TabletContextTest, WithoutATabletNothingOpensAndThePressureIsFull) {
  FakeTablet t;
  t.installed = false;
  TabletContext context(std::make_unique<FakeDriver>(t));
  EXPECT_EQ(context.Open(nullptr), 0);
  EXPECT_EQ(context.Present(), 0);
  EXPECT_DOUBLE_EQ(context.GetPressure(), 1.0);
  // Open must return before it touches the queue when no tablet is installed.
  EXPECT_TRUE(t.queue_sets.empty());
}

TEST(TabletContextTest, RawPressureIsScaledOnTheAxisAndRepeatsWithoutAPacket) {
  FakeTablet t;
  t.packets = {128};
  TabletContext context(std::make_unique<FakeDriver>(t));
  EXPECT_NE(context.Open(nullptr), 0);
  EXPECT_NE(context.Present(), 0);
  EXPECT_EQ(t.queue_sets, (std::vector<int>{2}));
  EXPECT_DOUBLE_EQ(context.GetPressure(), 128.0 / 255.0);
  // An empty queue repeats the last pressure instead of falling back to 1.0.
  EXPECT_DOUBLE_EQ(context.GetPressure(), 128.0 / 255.0);  // no new packet
  t.packets = {255};
  EXPECT_DOUBLE_EQ(context.GetPressure(), 1.0);
}

TEST(TabletContextTest, AxisMinimumIsSubtractedAsAnUnsignedDifference) {
  FakeTablet t;
  // The scale is 1 / (611 - 100) = 1 / 511, and the first packet gives 356 - 100 = 256. The second
  // gives 50 - 100 = -50, which is 65536 - 50 = 65486 in 16 bits.
  t.axis = {100, 611};
  t.packets = {356, 50};
  TabletContext context(std::make_unique<FakeDriver>(t));
  context.Open(nullptr);
  EXPECT_DOUBLE_EQ(context.GetPressure(), 256.0 / 511.0);
  // Below the minimum the 16-bit difference wraps, as the driver's would.
  EXPECT_DOUBLE_EQ(context.GetPressure(), 65486.0 / 511.0);
}

TEST(TabletContextTest, AnEmptyPressureAxisLeavesTheContextOpenButAbsent) {
  FakeTablet t;
  // Minimum and maximum are equal, so there is no range to divide by: Open still answers non-zero,
  // but Present is 0 and the queue is left alone.
  t.axis = {40, 40};
  t.packets = {20};
  TabletContext context(std::make_unique<FakeDriver>(t));
  EXPECT_NE(context.Open(nullptr), 0);
  EXPECT_EQ(context.Present(), 0);
  EXPECT_TRUE(context.IsOpen());
  EXPECT_TRUE(t.queue_sets.empty());
}

TEST(TabletContextTest, ARefusedQueueSizeGoesBackToTheFormerOne) {
  FakeTablet t;
  t.accepts_queue = false;
  t.queue = 5;
  TabletContext context(std::make_unique<FakeDriver>(t));
  context.Open(nullptr);
  // First the 2 that is refused, then the 5 read from the driver beforehand.
  EXPECT_EQ(t.queue_sets, (std::vector<int>{2, 5}));
}

TEST(TabletContextTest, ClosingAtShutDownClosesTheDriverContext) {
  FakeTablet t;
  {
    // The inner scope ends the context without a call to Close, so it is the destructor that must
    // close the driver.
    TabletContext context(std::make_unique<FakeDriver>(t));
    context.Open(nullptr);
  }
  EXPECT_TRUE(t.closed);
}

TEST(QtTabletDriverTest, WithoutAPenDeviceTheContextIsAbsent) {
  TabletContext context;
  QWidget window;
  EXPECT_EQ(context.Open(&window), 0);
  EXPECT_DOUBLE_EQ(context.GetPressure(), 1.0);
}

TEST(QtTabletDriverTest, TabletEventsBecomePacketsOfTheNewestTwo) {
  std::unique_ptr<TabletDriver> driver = CreateQtTabletDriver();
  QWidget window;
  // The driver is used directly here, so its context opens without Installed being asked.
  ASSERT_TRUE(driver->OpenContext(&window));
  ASSERT_TRUE(driver->SetQueueSize(2));
  QPointingDevice pen("pen", 1, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
                      QInputDevice::Capability::Pressure | QInputDevice::Capability::Position, 1, 3);
  for (double p : {0.25, 0.5, 1.0}) {
    QTabletEvent event(QEvent::TabletMove, &pen, QPointF(5, 5), QPointF(5, 5), p, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    // The three events share type and position; only the timestamps 25, 50 and 100 keep the driver
    // from taking them for repeats of one event.
    event.setTimestamp(static_cast<quint64>(p * 100));
    // sendEvent delivers before it returns, so the packet is queued by the next pass.
    QApplication::sendEvent(&window, &event);
  }
  // The first event, 0.25, was pushed out by the third. What remains is 0.5 * 65535 = 32767.5,
  // rounded to 32768, and then the full 65535.
  EXPECT_EQ(driver->TakePacket(), std::optional<std::uint16_t>(32768));
  EXPECT_EQ(driver->TakePacket(), std::optional<std::uint16_t>(65535));
  EXPECT_EQ(driver->TakePacket(), std::nullopt);
  driver->CloseContext();
}

}  // namespace
}  // namespace mosaro::tablet

/*
 * Exercises a round control that turns a mouse position into a number, and the text field tied to
 * it. A point becomes an angle, clockwise from straight up, and the angle becomes a value through
 * the range, offset and mode. Turning the wheel writes the field's text and reports a code, but
 * the field keeps its last value, so Escape can undo the turn. Enter in the field moves the wheel
 * to the typed value.
 */
#include <gtest/gtest.h>

#include "palettes/tests/control_fixture.h"
#include "palettes/wheel_combo.h"
#include "palettes/wisp_wheel.h"

namespace mosaro::palettes {
namespace {

using test::ControlDialog;

// Pointer mode spreads the range over the full circle; in -180..180, straight down is halfway and
// reads 0. Axis mode treats opposite directions as one, so the lower left at 225 degrees reads 225
// - 180 = 45. Fractions are cut off: one pixel left of straight up is about 359.4 and gives 359.
TEST(WispWheel, AngleTable) {
  struct Case {
    int minimum, maximum, mode;
    QPoint at;  // from the centre
    int value;
  };
  const Case cases[] = {
      {0, 360, kWheelPointer, {50, 0}, 90},     {0, 360, kWheelPointer, {0, 50}, 180},
      {0, 360, kWheelPointer, {-50, 0}, 270},   {0, 360, kWheelPointer, {-1, -100}, 359},
      {0, 360, kWheelPointer, {1, -100}, 0},    {0, 180, kWheelAxis, {-50, 50}, 45},
      {0, 180, kWheelAxis, {50, 0}, 90},        {-180, 180, kWheelPointer, {0, 50}, 0},
  };
  for (const Case& c : cases) {
    WispWheel wheel;
    wheel.resize(216, 200);
    ASSERT_TRUE(wheel.Attach(c.minimum, c.maximum, 0, c.mode));
    // The radius is half the shorter side, and the spare width is split evenly on both sides.
    EXPECT_EQ(wheel.Centre(), QPoint(108, 100));
    EXPECT_EQ(wheel.Radius(), 100);
    EXPECT_EQ(wheel.ValueOfAngle(wheel.AngleOfPoint(wheel.Centre() + c.at)), c.value)
        << c.at.x() << "," << c.at.y() << " mode " << c.mode;
  }
}

TEST(WispWheel, RangeFixUpsAndOffset) {
  WispWheel wheel;
  wheel.resize(100, 100);
  // An empty range is widened by one at the top, so that there is always something to divide by.
  // Reversed bounds are swapped, unlike in the number field, which ignores them.
  ASSERT_TRUE(wheel.Attach(10, 10, 0, kWheelPointer));
  std::int32_t lo = 0, hi = 0;
  wheel.GetRange(lo, hi);
  EXPECT_EQ(lo, 10);
  EXPECT_EQ(hi, 11);
  wheel.SetRange(360, 0, 90, false);
  wheel.GetRange(lo, hi);
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 360);
  EXPECT_EQ(wheel.ValueOfAngle(0), 90);  // straight up reads as the offset
  // A position past the end is clamped and does not wrap round to 40.
  wheel.SetPos(400, false);
  EXPECT_EQ(wheel.GetPos(), 360);
}

class WheelComboTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(combo_);
    ASSERT_TRUE(combo_->Attach(41, &d_.Dialog(), 0, 360, 0, kWheelPointer, false));
    combo_->SetValue(30);
    ASSERT_TRUE(d_.Show());
    d_.Focus(combo_);
    QObject::connect(combo_, &WheelCombo::changed, [this](int, int code) { codes_.push_back(code); });
  }
  // Declared before the dialog so that it is destroyed after it and can still take codes sent
  // while the dialog goes.
  std::vector<int> codes_;
  ControlDialog d_{
      "CONTROL 40 WheelCombo 10 10 40 12 \"\" WS_TABSTOP\n"
      "CONTROL 41 WispWheel 60 10 100 100 \"\"\n"};
  WheelCombo* combo_ = d_.Get<WheelCombo>(40);
};

TEST_F(WheelComboTest, ReleaseUpdatesTheEditButEscapeRestoresTheValueBeforeTheTurn) {
  WispWheel* wheel = combo_->Wheel();
  // Straight right of the centre is a quarter turn, so 0..360 reads 90.
  const QPoint right = wheel->Centre() + QPoint(20, 0);
  QTest::mousePress(wheel, Qt::LeftButton, {}, right);
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, right);
  EXPECT_EQ(combo_->text(), "90");
  EXPECT_EQ(codes_, std::vector<int>{kComboStepped});
  // The turn changed the text but not the last value, which is why Escape can go back to 30.
  EXPECT_EQ(combo_->LastValue(), 30);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(combo_, &escape);
  EXPECT_EQ(combo_->text(), "30");
}

TEST_F(WheelComboTest, ClickOutsideTheDiscTurnsNothingButFocusesTheEdit) {
  WispWheel* wheel = combo_->Wheel();
  // The focus is moved to the wheel first, so that finding it on the field afterwards must be the
  // work of the click.
  d_.Focus(d_.Dialog().Control(41));
  // The corner of the control is farther from the centre than the radius.
  QTest::mousePress(wheel, Qt::LeftButton, {}, QPoint(1, 1));
  QTest::mouseRelease(wheel, Qt::LeftButton, {}, QPoint(1, 1));
  EXPECT_EQ(combo_->text(), "30");
  EXPECT_EQ(QApplication::focusWidget(), combo_);
  EXPECT_TRUE(combo_->hasSelectedText());
}

TEST_F(WheelComboTest, EnterCodes) {
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  combo_->selectAll();
  QTest::keyClicks(combo_, "45");
  QApplication::sendEvent(combo_, &enter);
  EXPECT_EQ(combo_->Wheel()->GetPos(), 45);
  // The first Enter cleared the mark, and an unmodified field would pass the second one on to the
  // dialog instead of reporting a code.
  combo_->setModified(true);
  QApplication::sendEvent(combo_, &enter);
  EXPECT_EQ(codes_, (std::vector<int>{kComboEnterChanged, kComboEnterUnchanged}));
}

}  // namespace
}  // namespace mosaro::palettes

namespace mosaro::palettes {
namespace {

TEST(WispWheelPainting, PointerFollowsTheValueAndGoesWhenDisabled) {
  WispWheel wheel;
  wheel.resize(116, 100);
  ASSERT_TRUE(wheel.Attach(0, 360, 0, kWheelPointer));
  wheel.SetPos(90, true);
  wheel.show();
  QApplication::processEvents();
  const QColor pointer(200, 90, 90), disc(220, 220, 220);
  // Both samples lie halfway out. At 90 the pointer covers the right one and leaves the upper one
  // showing the bare disc, so the pair proves the direction and not just that something was drawn.
  const QPoint right = wheel.Centre() + QPoint(wheel.Radius() / 2, 0);
  const QPoint up = wheel.Centre() + QPoint(0, -wheel.Radius() / 2);
  EXPECT_EQ(QColor(wheel.grab().toImage().pixel(right)), pointer);
  EXPECT_EQ(QColor(wheel.grab().toImage().pixel(up)), disc);
  wheel.Enable(false);
  EXPECT_EQ(QColor(wheel.grab().toImage().pixel(right)), disc);
}

}  // namespace
}  // namespace mosaro::palettes

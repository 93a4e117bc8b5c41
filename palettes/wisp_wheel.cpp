/*
 * Turns mouse drags into an angle and paints that angle over a prerendered disc. The angle is the
 * only position stored: values are computed from it on demand with the span and offset that
 * SetRange leaves, and SetPos converts the other way. Layout has to run before RenderBackground,
 * which draws with its centre and radius, and the mode has to be set before SetRange, which
 * derives the span from it.
 */
#include "palettes/wisp_wheel.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace mosaro::palettes {
namespace {
constexpr double kFullTurn = 2 * std::numbers::pi;
constexpr ui::ColorRef kWheelBack = ui::Rgb(192, 192, 192);
constexpr ui::ColorRef kDisc = ui::Rgb(220, 220, 220);
constexpr ui::ColorRef kRim = ui::Rgb(50, 50, 50);
constexpr ui::ColorRef kPointer = ui::Rgb(200, 90, 90);
}  // namespace

WispWheel::WispWheel(QWidget* parent) : ui::BackingWindow(parent) {}

bool WispWheel::Attach(std::int32_t minimum, std::int32_t maximum, double offset_degrees, int mode) {
  mode_ = mode;
  // A click leaves the focus where it is (the combo's edit keeps it).
  setFocusPolicy(Qt::NoFocus);
  Layout();
  SetRange(minimum, maximum, offset_degrees, false);
  RenderBackground();
  Invalidate(QRect(), false);
  return true;
}

void WispWheel::GetRange(std::int32_t& minimum, std::int32_t& maximum) const {
  minimum = minimum_;
  maximum = maximum_;
}

// Leaves angle_ alone, so the pointer stays where it is and reads as a different value under the
// new range.
void WispWheel::SetRange(std::int32_t minimum, std::int32_t maximum, double offset_degrees, bool redraw) {
  if (maximum < minimum) std::swap(minimum, maximum);
  if (maximum == minimum) ++maximum;
  minimum_ = minimum;
  maximum_ = maximum;
  // The bounds differ by now, so SetPos does not divide by zero. In axis mode 0..180 gives a span
  // of 360, one value per degree.
  span_ = (maximum - minimum) * (mode_ == kWheelAxis ? 2 : 1);
  offset_ = offset_degrees / 360.0 * kFullTurn;
  if (redraw) Invalidate(QRect(), false);
}

std::int32_t WispWheel::ValueOfAngle(double angle) const {
  std::int32_t v = static_cast<std::int32_t>((offset_ + angle) / kFullTurn * span_ + minimum_);
  // Both ends of an axis line mean the same direction: a raw 270 reads as 90, while exactly 180
  // stays 180.
  if (mode_ == kWheelAxis && v > 180) v -= 180;
  return v;
}

std::int32_t WispWheel::GetPos() const { return static_cast<std::int16_t>(ValueOfAngle(angle_)); }

void WispWheel::SetPos(std::int32_t value, bool redraw) {
  value = std::clamp(value, minimum_, maximum_);
  angle_ = double(value - minimum_) / span_ * kFullTurn - offset_;
  if (redraw) Invalidate(QRect(), false);
}

void WispWheel::Enable(bool enable) {
  enabled_ = enable;
  Invalidate(QRect(), false);
  setEnabled(enable);
}

double WispWheel::AngleOfPoint(QPoint p) const {
  // Negating dx as a double keeps a signed zero: straight up gives atan2(-0.0, negative) = -pi,
  // hence angle 0 and not a full turn.
  const int dx = p.x() - centre_.x(), dy = p.y() - centre_.y();
  return kFullTurn / 2 + std::atan2(-double(dx), double(dy));
}

void WispWheel::Layout() {
  const int w = width(), h = height();
  centre_ = QPoint(w / 2, h / 2);
  radius_ = std::max(0, std::min(w / 2 - 8, h / 2));
}

void WispWheel::RenderBackground() {
  ui::MemoryDC dc(std::max(1, width()), std::max(1, height()));
  dc.SelectPen({ui::Pen::kSolid, 1, kWheelBack});
  dc.SelectBrush(ui::Brush::Solid(kWheelBack));
  dc.Rectangle(QRect(0, 0, width(), height()));
  const auto circle = [this](int r) {
    return QRect(centre_.x() - r, centre_.y() - r, 2 * r, 2 * r);
  };
  dc.SelectPen({ui::Pen::kSolid, 1, kRim});
  dc.SelectBrush(ui::Brush::Solid(kDisc));
  dc.Ellipse(circle(radius_ + 6));
  dc.SelectPen({ui::Pen::kSolid, 3, kRim});
  dc.Ellipse(circle(radius_ + 2));
  background_ = dc.Image();
}

void WispWheel::OnDraw(ui::DeviceContext& dc) {
  if (!background_.isNull()) {
    ui::MemoryDC source(background_);
    dc.BitBlt(background_.rect(), &source, QPoint(0, 0), ui::kSrcCopy);
  }
  // A disabled wheel shows the bare disc.
  if (!enabled_) return;
  const ui::Pen old = dc.SelectPen({ui::Pen::kSolid, 3, kPointer});
  const double r = radius_, a = angle_;
  const auto at = [this](double x, double y) {
    // y is subtracted because client y grows downward.
    return QPoint(static_cast<int>(centre_.x() + x), static_cast<int>(centre_.y() - y));
  };
  if (mode_ == kWheelAxis) {
    dc.MoveTo(at(0.8 * r * std::sin(a), 0.8 * r * std::cos(a)));
    dc.LineTo(at(-0.8 * r * std::sin(a), -0.8 * r * std::cos(a)));
  } else {
    const QPoint tip = at(0.95 * r * std::sin(a), 0.95 * r * std::cos(a));
    dc.MoveTo(centre_);
    dc.LineTo(tip);
    // The arrowhead runs from the tip back to 0.8 of the radius, 0.15 radians to either side.
    for (double barb : {a + 0.15, a - 0.15}) {
      dc.MoveTo(tip);
      dc.LineTo(at(0.8 * r * std::sin(barb), 0.8 * r * std::cos(barb)));
    }
  }
  dc.SelectPen(old);
}

void WispWheel::Turn(QPoint p) {
  angle_ = AngleOfPoint(p);
  emit notify(kWheelTurned, GetPos());
  Invalidate(QRect(), false);
}

void WispWheel::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint p = event->position().toPoint();
  const int dx = p.x() - centre_.x(), dy = p.y() - centre_.y();
  // The test is strict, so a radius of 0 accepts no press.
  if (enabled_ && dx * dx + dy * dy < radius_ * radius_) {
    turning_ = true;
    Turn(p);
  }
  // Comes after the kWheelTurned of the same press.
  emit notify(kWheelPressed, 0);
}

void WispWheel::mouseMoveEvent(QMouseEvent* event) {
  // There is no disc test here, so a turn goes on outside the rim.
  if (turning_) Turn(event->position().toPoint());
}

void WispWheel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !turning_) return;
  turning_ = false;
  emit notify(kWheelReleased, GetPos());
  Invalidate(QRect(), false);
}

// Qt's default handler would call mousePressEvent; the empty body keeps the second click of a
// double click from starting a turn.
void WispWheel::mouseDoubleClickEvent(QMouseEvent*) {}

void WispWheel::resizeEvent(QResizeEvent* event) {
  ui::BackingWindow::resizeEvent(event);
  Layout();
  RenderBackground();
}

}  // namespace mosaro::palettes

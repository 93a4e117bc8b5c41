/*
 * Carries out the vector operations of RealPoint and its conversions to pixels, with the tolerance
 * and the saturating conversions of real_math.h.
 */
#include "core/real_point.h"

#include <cmath>

#include "core/real_math.h"

namespace mosaro {

RealPoint RealPoint::Rotate(double angle) const {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  return {x * c - y * s, y * c + x * s};
}

double RealPoint::Length() const { return std::sqrt(x * x + y * y); }

bool RealPoint::Normalize() {
  const double length = Length();
  if (NearlyEqual(length, 0.0, kRealTolerance)) return true;
  x /= length;
  y /= length;
  return false;
}

// Scales both coordinates by one factor, which keeps the direction: (3, 4) set to length 10 is
// scaled by 2 to (6, 8). A negative length turns the vector round.
bool RealPoint::SetLength(double length) {
  const double current = Length();
  if (NearlyEqual(current, 0.0, kRealTolerance)) return true;
  const double factor = length / current;
  x *= factor;
  y *= factor;
  return false;
}

IntPoint RealPoint::RoundToPoint() const { return {RoundToInt(x), RoundToInt(y)}; }

RealPoint RealPoint::Rounded() const { return {std::floor(x + 0.5), std::floor(y + 0.5)}; }

IntPoint RealPoint::FloorToPoint() const {
  return {FloorTo<std::int32_t>(x + kRealTolerance), FloorTo<std::int32_t>(y + kRealTolerance)};
}

// The mask keeps the sign bits of a negative x out of the high word: (-1, 2) gives 0x0002FFFF.
std::uint32_t RealPoint::FloorToPackedPoint() const {
  const IntPoint p = FloorToPoint();
  return (static_cast<std::uint32_t>(p.x) & 0xFFFFu) | (static_cast<std::uint32_t>(p.y) << 16);
}

}  // namespace mosaro

#pragma once
// RealPoint: a point or vector in image coordinates, two doubles.
//
// A default-constructed point is the unset value (666.0, 666.0); code keeping
// an optional point compares with it exactly, and no other value means unset.
//
// Two ways to a pixel, and callers state which one they use:
// - rounding (RoundToPoint, Rounded): floor(v + 0.5), halves go up on both
//   sides of zero: 2.5 -> 3, -2.5 -> -2;
// - flooring (FloorToPoint, FloorToPackedPoint): floor(v + 1e-10), so that a
//   coordinate a hair below an integer through accumulated error
//   (2.99999999999) lands on it, while 2.9999999 stays 2.

#include <cstdint>
#include <utility>

#include "core/int_rect.h"

namespace mosaro {

struct RealPoint {
  static constexpr double kUnset = 666.0;

  double x = kUnset;
  double y = kUnset;

  constexpr RealPoint() = default;
  constexpr RealPoint(double px, double py) : x(px), y(py) {}
  constexpr explicit RealPoint(IntPoint p) : x(p.x), y(p.y) {}

  constexpr bool IsUnset() const { return x == kUnset && y == kUnset; }

  friend constexpr RealPoint operator+(RealPoint a, RealPoint b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr RealPoint operator-(RealPoint a, RealPoint b) { return {a.x - b.x, a.y - b.y}; }
  // Scaling by a point of factors, component-wise.
  friend constexpr RealPoint operator*(RealPoint a, RealPoint b) { return {a.x * b.x, a.y * b.y}; }
  // Component-wise; the caller guarantees non-zero factors.
  friend constexpr RealPoint operator/(RealPoint a, RealPoint b) { return {a.x / b.x, a.y / b.y}; }
  constexpr RealPoint operator-() const { return {-x, -y}; }
  constexpr RealPoint& operator+=(RealPoint o) { return *this = *this + o; }
  constexpr RealPoint& operator-=(RealPoint o) { return *this = *this - o; }
  constexpr RealPoint& operator*=(RealPoint o) { return *this = *this * o; }
  // Exact comparison, no tolerance.
  friend constexpr bool operator==(const RealPoint&, const RealPoint&) = default;

  // (x cos a - y sin a, y cos a + x sin a), angle in radians.
  RealPoint Rotate(double angle) const;
  constexpr RealPoint Rotate90() const { return {-y, x}; }
  constexpr RealPoint Rotate270() const { return {y, -x}; }
  constexpr double Dot(RealPoint o) const { return x * o.x + y * o.y; }
  double Length() const;
  // In place. Returns true, leaving the vector unchanged, when its length is
  // within 1e-10 of 0; false when it was changed.
  bool Normalize();
  bool SetLength(double length);

  IntPoint RoundToPoint() const;
  RealPoint Rounded() const;
  IntPoint FloorToPoint() const;
  // The floored point packed in 32 bits: x in the low word, y in the high
  // word, each cut to 16 bits.
  std::uint32_t FloorToPackedPoint() const;
};

inline void SwapRealPoints(RealPoint& a, RealPoint& b) { std::swap(a, b); }
inline void SwapLong(std::int32_t& a, std::int32_t& b) { std::swap(a, b); }
inline void SwapDouble(double& a, double& b) { std::swap(a, b); }

}  // namespace mosaro

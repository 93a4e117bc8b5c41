#pragma once
// How doubles become integers and how doubles are compared.
//
// A plain conversion of a double to an integer truncates toward zero; where a
// value is rounded, RoundToInt (halves go up: 2.5 -> 3, -2.5 -> -2) or the
// point roundings of RealPoint are used. Conversions saturate at the bounds of
// the target type and give 0 for NaN, so that no input value can make a
// conversion undefined.
//
// Tolerant compares take the tolerance as their last argument; every caller
// passes kRealTolerance (1e-10).

#include <cmath>
#include <cstdint>
#include <limits>

namespace mosaro {

inline constexpr double kRealTolerance = 1e-10;

// x truncated toward zero into T, saturated at T's bounds; NaN gives 0.
template <class T>
constexpr T TruncateTo(double x) {
  if (x != x) return 0;  // NaN
  if (x <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
  if (x >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
  return static_cast<T>(x);
}

// floor(x) into T, saturated as TruncateTo.
template <class T>
T FloorTo(double x) {
  return TruncateTo<T>(std::floor(x));
}

// floor(x + 0.5) as a 32-bit integer.
inline std::int32_t RoundToInt(double x) { return FloorTo<std::int32_t>(x + 0.5); }

// |a - b| <= eps.
constexpr bool NearlyEqual(double a, double b, double eps) { return (a > b ? a - b : b - a) <= eps; }
// a > b + eps.
constexpr bool RealGreater(double a, double b, double eps) { return a > b + eps; }
// b - eps > a: b exceeds a by more than eps (a lies before b).
constexpr bool ExceedsBy(double a, double b, double eps) { return b - eps > a; }
// b - eps <= a.
constexpr bool RealGreaterOrEqual(double a, double b, double eps) { return b - eps <= a; }
// a <= b + eps.
constexpr bool RealLessOrEqual(double a, double b, double eps) { return a <= b + eps; }

}  // namespace mosaro

#pragma once
// Flattening of one quadratic B-spline piece (start point, control point, end
// point: the curve B(t) = (1-t)^2 P0 + 2t(1-t) P1 + t^2 P2) into a polyline
// in raster units, the points multiplied by 2^exponent and rounded to the
// nearest integer (halves up, saturated to 32 bits).
//
// The piece is cut into n equal parameter steps, n the smallest count whose
// chords stay within a quarter raster unit of the curve (the deviation of a
// chord is |P0 - 2 P1 + P2| / (4 n^2) in the scaled units), at most
// kMaxSplinePoints - 1 steps. The output holds both ends: n + 1 points, never
// more than kMaxSplinePoints.

#include <array>
#include <cstdint>

#include "core/int_rect.h"
#include "core/real_point.h"

namespace mosaro {

inline constexpr std::int32_t kMaxSplinePoints = 300;

using SplinePoints = std::array<IntPoint, kMaxSplinePoints>;

// Writes the points into out and answers their count (2 .. kMaxSplinePoints).
// exponent is 0..kMaxSplineExponent (clamped).
std::int32_t FlattenQuadratic(RealPoint p0, RealPoint p1, RealPoint p2, std::int32_t exponent, SplinePoints& out);

inline constexpr std::int32_t kMaxSplineExponent = 8;

}  // namespace mosaro

/*
 * Turns one quadratic curve piece into rounded raster points, taking the number of equal steps
 * from how strongly the control point bends the piece.
 */
#include "strokes/quadratic_flattener.h"

#include <algorithm>
#include <cmath>

#include "core/real_math.h"

namespace mosaro {

std::int32_t FlattenQuadratic(RealPoint p0, RealPoint p1, RealPoint p2, std::int32_t exponent, SplinePoints& out) {
  const double scale = std::ldexp(1.0, std::clamp(exponent, 0, kMaxSplineExponent));
  p0 = p0 * RealPoint(scale, scale);
  p1 = p1 * RealPoint(scale, scale);
  p2 = p2 * RealPoint(scale, scale);
  const RealPoint bend = p0 - p1 - p1 + p2;
  // Deviation |bend| / (4 n^2) <= 1/4.
  const double steps = std::ceil(std::sqrt(bend.Length()));
  // The minimum of 1 keeps i / n defined for a piece without bend, and the 1e6 cap keeps the cast
  // in range.
  const std::int32_t n =
      std::isfinite(steps) ? std::clamp(static_cast<std::int32_t>(std::min(steps, 1e6)), 1, kMaxSplinePoints - 1)
                           : kMaxSplinePoints - 1;
  for (std::int32_t i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / n;
    const double u = 1.0 - t;
    const double x = u * u * p0.x + 2.0 * t * u * p1.x + t * t * p2.x;
    const double y = u * u * p0.y + 2.0 * t * u * p1.y + t * t * p2.y;
    out[static_cast<std::size_t>(i)] = {RoundToInt(x), RoundToInt(y)};
  }
  return n + 1;
}

}  // namespace mosaro

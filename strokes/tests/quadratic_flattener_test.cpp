/*
 * Checks that a quadratic curve becomes a polyline of whole-number points close to the scaled
 * curve. Measuring against a dense sampling, not stored points, leaves the flattener free to
 * choose its point count; only straight, huge and NaN input has a set count.
 */
#include "strokes/quadratic_flattener.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mosaro {
namespace {

// Distance from q to the nearest point of the curve, by dense sampling.
double DistanceToCurve(RealPoint p0, RealPoint p1, RealPoint p2, RealPoint q) {
  // A sampled minimum is never below the true distance, so sampling can only make the checks
  // stricter.
  double best = 1e300;
  for (int i = 0; i <= 20000; ++i) {
    const double t = i / 20000.0, u = 1 - t;
    const RealPoint b{u * u * p0.x + 2 * t * u * p1.x + t * t * p2.x, u * u * p0.y + 2 * t * u * p1.y + t * t * p2.y};
    best = std::min(best, (b - q).Length());
  }
  return best;
}

TEST(QuadraticFlattenerTest, EndsExactAndPointsOnTheCurve) {
  struct Case {
    RealPoint p0, p1, p2;
    std::int32_t exponent;
  };
  const Case cases[] = {
      {{0, 0}, {10, 20}, {20, 0}, 0},
      {{1.25, 2.5}, {40, -30}, {3, 60}, 2},
      {{100, 100}, {100, 100}, {100, 100}, 3},
      {{5, 5}, {10, 10}, {15, 15}, 1},
  };
  for (const Case& k : cases) {
    SplinePoints out;
    const std::int32_t n = FlattenQuadratic(k.p0, k.p1, k.p2, k.exponent, out);
    ASSERT_GE(n, 2);
    // The output is in units scaled by 2^exponent: at exponent 2, x = 1.25 becomes 5.
    const double s = std::ldexp(1.0, k.exponent);
    const RealPoint q0 = k.p0 * RealPoint(s, s), q1 = k.p1 * RealPoint(s, s), q2 = k.p2 * RealPoint(s, s);
    EXPECT_EQ(out[0], (IntPoint{static_cast<std::int32_t>(std::floor(q0.x + 0.5)),
                                static_cast<std::int32_t>(std::floor(q0.y + 0.5))}));
    EXPECT_EQ(out[n - 1], (IntPoint{static_cast<std::int32_t>(std::floor(q2.x + 0.5)),
                                    static_cast<std::int32_t>(std::floor(q2.y + 0.5))}));
    // Rounding moves a coordinate by at most 0.5, so a point by at most sqrt(0.5), about 0.71.
    for (std::int32_t i = 0; i < n; ++i)
      EXPECT_LE(DistanceToCurve(q0, q1, q2, RealPoint(out[i])), 0.75) << i;
    // Chord midpoints stay near the curve: the polyline is flat enough.
    for (std::int32_t i = 0; i + 1 < n; ++i) {
      const RealPoint mid{(out[i].x + out[i + 1].x) / 2.0, (out[i].y + out[i + 1].y) / 2.0};
      EXPECT_LE(DistanceToCurve(q0, q1, q2, mid), 1.0) << i;
    }
  }
}

TEST(QuadraticFlattenerTest, StraightPieceIsOneChordAndHugeOnesStayWithinTheBound) {
  SplinePoints out;
  EXPECT_EQ(FlattenQuadratic({0, 0}, {5, 5}, {10, 10}, 3, out), 2);
  // Oversized or NaN input must stop exactly at the cap.
  EXPECT_EQ(FlattenQuadratic({0, 0}, {1e7, 1e7}, {2e7, 0}, 3, out), kMaxSplinePoints);
  EXPECT_EQ(FlattenQuadratic({0, 0}, {NAN, 1}, {2, 0}, 3, out), kMaxSplinePoints);
  EXPECT_EQ(FlattenQuadratic({0, 0}, {1e300, 1}, {2, 0}, 3, out), kMaxSplinePoints);
}

}  // namespace
}  // namespace mosaro

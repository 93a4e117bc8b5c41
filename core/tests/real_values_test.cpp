/*
 * Checks the numeric helpers and the real-valued point on the inputs where rounding direction,
 * tolerance or integer range decides the result. Tables of cases feed the scalar helpers, while a
 * parameterized suite puts the same points through rounding, flooring and packing so that these
 * conversions stay consistent with each other. Exact comparisons are used where a result must be
 * bit for bit the same, near comparisons where floating-point error is expected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "core/real_math.h"
#include "core/real_point.h"
#include "core/value_functions.h"

namespace mosaro {
namespace {

TEST(RealMathTest, RoundToIntHalvesGoUp) {
  struct Case {
    double x;
    std::int32_t expected;
  };
  // Halves move toward positive infinity, not away from zero, so 2.5 gives 3 but -2.5 gives -2. A
  // value beyond the 32-bit range stops at its limit, and NaN becomes 0; a plain cast would be
  // undefined for both.
  const Case cases[] = {{2.5, 3},  {-2.5, -2}, {-0.5, 0},         {0.49999, 0},
                        {-0.51, -1}, {1e12, std::numeric_limits<std::int32_t>::max()},
                        {std::nan(""), 0}};
  for (const Case& c : cases) EXPECT_EQ(RoundToInt(c.x), c.expected) << c.x;
}

TEST(RealMathTest, TruncationIsTowardZero) {
  EXPECT_EQ(TruncateTo<std::int32_t>(-2.9), -2);
  EXPECT_EQ(TruncateTo<std::int32_t>(2.9), 2);
  // 40000 does not fit in 16 bits and must stop at the limit; wrapping would give -25536.
  EXPECT_EQ(TruncateTo<std::int16_t>(40000.0), 32767);
  EXPECT_EQ(TruncateTo<std::int16_t>(-40000.0), -32768);
}

TEST(RealMathTest, TolerantComparesAtTheSystemTolerance) {
  struct Case {
    const char* what;
    bool actual;
    bool expected;
  };
  const double e = kRealTolerance;
  // The first cases confine the system tolerance without naming it: a gap of 1e-11 counts as equal
  // and one of 2e-10 does not. ExceedsBy is true when the second argument is larger than the first
  // by more than the tolerance, so (0.5, 1.0) passes and (1.0, 0.5) fails. The last four cases
  // bring their own tolerance of 1e-6.
  const Case cases[] = {
      {"equal within", NearlyEqual(1.0, 1.0 + 1e-11, e), true},
      {"equal at zero", NearlyEqual(0.0, 2e-10, e), false},
      {"greater same", RealGreater(1.0, 1.0, e), false},
      {"greater beyond", RealGreater(1.0 + 1e-9, 1.0, e), true},
      {"greater within", RealGreater(1.0 + 1e-11, 1.0, e), false},
      {"exceeds", ExceedsBy(0.5, 1.0, e), true},
      {"exceeds same", ExceedsBy(1.0, 1.0, e), false},
      {"exceeds reversed", ExceedsBy(1.0, 0.5, e), false},
      {"below zero", ExceedsBy(-1e-9, 0.0, e), true},
      {"not below zero", ExceedsBy(-1e-11, 0.0, e), false},
      {"greater or equal", RealGreaterOrEqual(0.9999999, 1.0, 1e-6), true},
      {"greater or equal no", RealGreaterOrEqual(0.99, 1.0, 1e-6), false},
      {"less or equal", RealLessOrEqual(1.0000001, 1.0, 1e-6), true},
      {"less or equal no", RealLessOrEqual(1.01, 1.0, 1e-6), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(ValueFunctionsTest, LerpShort) {
  // The fraction is dropped toward zero on both sides: 5.5 gives 5 and -5.5 gives -5.
  EXPECT_EQ(LerpShort(0, 10, 0.55), 5);
  EXPECT_EQ(LerpShort(0, -10, 0.55), -5);
  // The ends are 60000 apart, more than 16 bits hold, so the difference has to be formed in a
  // wider type.
  EXPECT_EQ(LerpShort(-30000, 30000, 0.5), 0);
  EXPECT_EQ(LerpShort(-32768, 32767, 0.0), -32768);
  EXPECT_EQ(LerpShort(-32768, 32767, 1.0), 32767);
  EXPECT_EQ(LerpShort(-32768, 32767, 0.5), 0);  // -0.5 truncates to 0
  EXPECT_EQ(LerpShort(32767, -32768, 1.0), -32768);
  EXPECT_EQ(LerpShort(32767, -32768, 0.25), 16383);  // 16383.25
  // Over the whole range the value never steps back and lands on each end.
  int previous = -32769;
  // Starting one below the lowest short lets the first step, which yields -32768, pass the same
  // check as the others.
  for (int k = 0; k <= 1000; ++k) {
    const int v = LerpShort(-32768, 32767, k / 1000.0);
    ASSERT_GE(v, previous);
    previous = v;
  }
  EXPECT_EQ(previous, 32767);
  EXPECT_DOUBLE_EQ(LerpDouble(2.0, 4.0, 0.25), 2.5);
}

TEST(ValueFunctionsTest, PressureScale) {
  EXPECT_DOUBLE_EQ(PressureScale(1, 0), 1.0);
  EXPECT_DOUBLE_EQ(PressureScale(1, 2), 1.0);
  EXPECT_DOUBLE_EQ(PressureScale(0, 0), 0.8);
  EXPECT_DOUBLE_EQ(PressureScale(0.5, 2), 2.5 / 3);
  EXPECT_DOUBLE_EQ(PressureScale(0.5, 4), 0.5);
}

TEST(ValueFunctionsTest, ChannelMasks) {
  // Bits are judged in combination: 2 and 32 are each accepted alone, yet 34, which is 32 + 2, is
  // refused, and 33 passes while 35 does not.
  for (std::uint16_t good : {1, 3, 7, 33, 17, 2, 32, 8, 41}) EXPECT_TRUE(IsValidChannelMask(good)) << good;
  for (std::uint16_t bad : {0, 34, 12, 28, 20, 35, 64 | 4}) EXPECT_FALSE(IsValidChannelMask(bad)) << bad;
}

TEST(RealPointTest, UnsetValueIsExact) {
  // A default-constructed point holds 666 in both coordinates, so a real position at exactly (666,
  // 666) cannot be told from an unset one.
  EXPECT_EQ(RealPoint(), RealPoint(666.0, 666.0));
  EXPECT_TRUE(RealPoint().IsUnset());
  EXPECT_FALSE(RealPoint(666.0, 666.0000001).IsUnset());
  EXPECT_NE(RealPoint(666.0, 666.0000001), RealPoint());
  EXPECT_EQ(-RealPoint(1, -2), RealPoint(-1, 2));
  EXPECT_EQ(RealPoint(IntPoint{3, -4}), RealPoint(3, -4));
}

TEST(RealPointTest, VectorOperations) {
  RealPoint v(3, 4);
  EXPECT_DOUBLE_EQ(v.Length(), 5.0);
  EXPECT_DOUBLE_EQ(v.Dot({2, 1}), 10.0);
  // The result reports failure: false means that the vector was scaled, true that it was too short
  // to have a direction.
  EXPECT_FALSE(v.Normalize());
  EXPECT_DOUBLE_EQ(v.x, 0.6);
  EXPECT_DOUBLE_EQ(v.y, 0.8);
  RealPoint w(3, 4);
  EXPECT_FALSE(w.SetLength(10));
  EXPECT_DOUBLE_EQ(w.x, 6);
  EXPECT_DOUBLE_EQ(w.y, 8);
  // A length of 1e-11 is treated like zero. Both operations then leave the coordinates untouched
  // instead of dividing by a tiny length.
  for (RealPoint tiny : {RealPoint(0, 0), RealPoint(1e-11, 0)}) {
    RealPoint t = tiny;
    EXPECT_TRUE(t.Normalize());
    EXPECT_EQ(t, tiny);
    EXPECT_TRUE(t.SetLength(5));
    EXPECT_EQ(t, tiny);
  }
  const RealPoint r = RealPoint(1, 0).Rotate(std::numbers::pi / 2);
  // Pi / 2 is not exact in a double, so the cosine leaves a residue near 6e-17 where the ideal
  // result is 0.
  EXPECT_NEAR(r.x, 0, 1e-15);
  EXPECT_DOUBLE_EQ(r.y, 1);
  EXPECT_EQ(RealPoint(1, 0).Rotate90(), RealPoint(0, 1));
  EXPECT_EQ(RealPoint(1, 0).Rotate270(), RealPoint(0, -1));
  EXPECT_EQ(RealPoint(1, 2) * RealPoint(3, 4), RealPoint(3, 8));
  EXPECT_EQ(RealPoint(3, 8) / RealPoint(3, 4), RealPoint(1, 2));
  RealPoint a(1, 1), b(2, 2);
  SwapRealPoints(a, b);
  EXPECT_EQ(a, RealPoint(2, 2));
}

// One position with the whole-number points expected from rounding and from flooring it.
struct PixelCase {
  double x, y;
  IntPoint rounded, floored;
};

class RealPointPixelTest : public ::testing::TestWithParam<PixelCase> {};

TEST_P(RealPointPixelTest, RoundingAndFlooring) {
  const PixelCase& c = GetParam();
  const RealPoint p(c.x, c.y);
  EXPECT_EQ(p.RoundToPoint(), c.rounded) << c.x << "," << c.y;
  EXPECT_EQ(p.Rounded(), RealPoint(c.rounded.x, c.rounded.y));
  EXPECT_EQ(p.FloorToPoint(), c.floored) << c.x << "," << c.y;
  // The packed form keeps x in the low 16 bits and y in the high 16. Without the mask, the sign
  // bits of a negative x would overwrite y.
  EXPECT_EQ(p.FloorToPackedPoint(), (static_cast<std::uint32_t>(c.floored.x) & 0xFFFF) |
                                        (static_cast<std::uint32_t>(c.floored.y) << 16));
}

// Flooring allows for a tiny error: 4.99999999999 floors to 5 and -1e-11 to 0, while 4.9999 and
// 2.9999999 are far enough below the next integer to go down to 4 and 2.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealPointPixelTest,
    ::testing::Values(PixelCase{-0.5, 0.5, {0, 1}, {-1, 0}}, PixelCase{2.5, -2.5, {3, -2}, {2, -3}},
                      PixelCase{4.99999999999, -1e-11, {5, 0}, {5, 0}}, PixelCase{4.9999, 0, {5, 0}, {4, 0}},
                      PixelCase{2.9999999, 3, {3, 3}, {2, 3}},
                      // The unset point is an ordinary position to the roundings.
                      PixelCase{666.0, 666.0, {666, 666}, {666, 666}},
                      PixelCase{-3.2, 7.7, {-3, 8}, {-4, 7}}));

TEST(RealPointTest, PackedPointKeepsTheLowWordsOfNegativeCoordinates) {
  // -1 has the low word FFFF, and 2 shifted up by 16 is 00020000; together they give 0002FFFF.
  EXPECT_EQ(RealPoint(-1, 2).FloorToPackedPoint(), 0x0002FFFFu);
}

}  // namespace
}  // namespace mosaro

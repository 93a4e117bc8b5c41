/*
 * Pins the fixed-point arithmetic of colour components, where 1.0 is the raw value 4080, that is
 * 255 times 16. Tables of inputs and exact raw results cover the scaling helper MulDiv, conversion
 * from fractions and channel values, the operators and the luminance weights. The expected numbers
 * fix the rounding and saturation as well as the formulas, so a change of one unit fails a test.
 */
#include <gtest/gtest.h>

#include "core/color_component.h"
#include "core/mul_div.h"

namespace mosaro {
namespace {

// Expects a * b / c, rounded and limited to 16 bits. For example 128 * 4080 / 255 is exactly 2048,
// the raw form of channel value 128.
struct MulDivCase {
  std::int32_t a, b, c;
  std::int16_t expected;
};

class MulDivTest : public ::testing::TestWithParam<MulDivCase> {};

TEST_P(MulDivTest, RoundsHalvesAwayFromZeroAndSaturates) {
  const MulDivCase& c = GetParam();
  EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.expected) << c.a << " * " << c.b << " / " << c.c;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MulDivTest,
    ::testing::Values(MulDivCase{128, 4080, 255, 2048}, MulDivCase{2048, 255, 4080, 128},
                      MulDivCase{1, 1, 2, 1},      // +0.5 goes up
                      MulDivCase{-1, 1, 2, -1},    // -0.5 goes down
                      MulDivCase{1, -1, 2, -1}, MulDivCase{-1, -1, 2, 1}, MulDivCase{1, 1, -2, -1},
                      MulDivCase{5, 1, 4, 1},      // 1.25
                      MulDivCase{7, 1, 4, 2},      // 1.75
                      MulDivCase{-7, 1, 4, -2},
                      // The product needs more than 32 bits.
                      MulDivCase{30000, 30000, 30000, 30000}, MulDivCase{65535, 65535, 65535 * 4, 16384},
                      // Out of range: saturates on its side.
                      MulDivCase{32767, 4080, 255, 32767}, MulDivCase{-32768, 4080, 255, -32768},
                      MulDivCase{32767, 2, 1, 32767}, MulDivCase{-32767, 2, 1, -32768},
                      // Zero divisor: the bound on the side of the product, 0 for 0.
                      MulDivCase{5, 3, 0, 32767}, MulDivCase{-5, 3, 0, -32768}, MulDivCase{0, 3, 0, 0}));

// Holds the raw results for x without and with the limit to 0..4080; 1.5 gives 6120 unclamped and
// 4080 clamped.
struct FractionCase {
  double x;
  std::int16_t unclamped;
  std::int16_t clamped;
};

class FractionTest : public ::testing::TestWithParam<FractionCase> {};

// The result is x * 4080 + 0.5 with the fraction cut off towards zero. So 0.999 gives 4076.42 and
// then 4076, but -0.1 gives -407.5 and then -407, where rounding to nearest would give -408.
TEST_P(FractionTest, ConvertsWithPlusHalfTruncation) {
  const FractionCase& c = GetParam();
  EXPECT_EQ(ColorComponent::FromFractionUnclamped(c.x).raw(), c.unclamped) << c.x;
  EXPECT_EQ(ColorComponent::FromFraction(c.x).raw(), c.clamped) << c.x;
  ColorComponent assigned;
  // Assigning a double must clamp as FromFraction does, not as the unclamped form.
  assigned = c.x;
  EXPECT_EQ(assigned.raw(), c.clamped) << c.x;
}

INSTANTIATE_TEST_SUITE_P(Cases, FractionTest,
                         ::testing::Values(FractionCase{1.0, 4080, 4080}, FractionCase{0.999, 4076, 4076},
                                           FractionCase{0.5, 2040, 2040}, FractionCase{1.0 / 3.0, 1360, 1360},
                                           FractionCase{-0.1, -407, 0}, FractionCase{-0.2, -815, 0},
                                           FractionCase{1.5, 6120, 4080}, FractionCase{6.0, 24480, 4080},
                                           // Beyond 16 bits the conversion saturates.
                                           FractionCase{100.0, 32767, 4080}, FractionCase{-100.0, -32768, 0}));

TEST(ColorComponentTest, NamedConstantsAreTheExactIntegers) {
  EXPECT_EQ(kComponentZero.raw(), 0);
  EXPECT_EQ(kComponentHalf.raw(), 2040);
  EXPECT_EQ(kComponentOne.raw(), 4080);
  EXPECT_EQ(kComponentTwo.raw(), 8160);
  EXPECT_EQ(kComponentThree.raw(), 12240);
  EXPECT_EQ(kComponentFive.raw(), 20400);
  EXPECT_EQ(kComponentSix.raw(), 24480);
}

// The argument's type selects the overload, so the same bits can give different results. In range,
// a channel value n becomes n * 16: 127 gives 2032.
TEST(ColorComponentTest, ChannelFormsAndBack) {
  struct Case {
    ColorComponent component;
    std::int16_t expected;
  };
  const Case cases[] = {
      {ColorComponent::FromChannel(std::uint8_t{255}), 4080},
      {ColorComponent::FromChannel(std::uint8_t{128}), 2048},
      {ColorComponent::FromChannel(std::uint8_t{0}), 0},
      {ColorComponent::FromChannel(std::uint8_t{1}), 16},
      // The signed-character form sign-extends: 0xFF is -1, clamped to 0.
      {ColorComponent::FromChannel(static_cast<std::int8_t>(-1)), 0},
      {ColorComponent::FromChannel(std::int8_t{127}), 2032},
      // The 16-bit form takes the value unchanged, then clamps.
      {ColorComponent::FromChannel(std::int16_t{300}), 4080},
      {ColorComponent::FromChannel(std::int16_t{-5}), 0},
      {ColorComponent::FromChannel(std::int16_t{32767}), 4080},
  };
  for (const Case& c : cases) EXPECT_EQ(c.component.raw(), c.expected);
  EXPECT_EQ(ColorComponent::FromChannel(std::uint8_t{255}).ToChannel(), 255);
  EXPECT_EQ(ColorComponent::FromChannel(std::uint8_t{128}).ToChannel(), 128);
  // No clamp on the way back.
  EXPECT_EQ(ColorComponent::FromRaw(8160).ToChannel(), 510);
  // Negative values stay negative on the way back: -16 / 16 is -1.
  EXPECT_EQ(ColorComponent::FromRaw(-16).ToChannel(), -1);
  // Each of the 256 byte values must survive the round trip exactly.
  for (int n = 0; n <= 255; ++n) {
    EXPECT_EQ(ColorComponent::FromChannel(static_cast<std::uint8_t>(n)).ToChannel(), n);
  }
}

// Products are divided by 4080 and quotients multiplied by it, so the result keeps the scale: 2040
// * 2040 / 4080 is 1020, or 0.5 * 0.5 = 0.25.
TEST(ColorComponentTest, ArithmeticTable) {
  const auto c = ColorComponent::FromRaw;
  EXPECT_EQ((c(2040) * c(2040)).raw(), 1020);
  EXPECT_EQ((c(2040) / c(8160)).raw(), 1020);
  EXPECT_EQ((c(4080) / c(2040)).raw(), 8160);
  EXPECT_EQ((c(1000) + c(500)).raw(), 1500);
  // Sums and differences are not clamped, so intermediate results may leave the range 0..4080.
  EXPECT_EQ((c(500) - c(1000)).raw(), -500);
  EXPECT_EQ((c(1) * c(2040)).raw(), 1);  // 0.5 rounds up
  EXPECT_EQ(c(10000).IntegerPart(), 2);
  // -5000 / 4080 is about -1.23, and the integer part is cut towards zero, not down to -2.
  EXPECT_EQ(c(-5000).IntegerPart(), -1);
  // Two whole units are 8160, which leaves 1840 of 10000.
  EXPECT_EQ(c(10000).MinusInteger(2).raw(), 1840);
  // The argument counts whole units: 4081 is one step off 4080, while 8160 is exactly 2.
  EXPECT_TRUE(c(4081).DiffersFrom(1));
  EXPECT_FALSE(c(8160).DiffersFrom(2));
  EXPECT_DOUBLE_EQ(c(2040).ToFraction(), 0.5);

  ColorComponent scaled = c(3000);
  // ScaleBy and UnscaleBy change the object in place: 3000 * 2040 / 4080 is 1500, and 1500 * 4080
  // / 2040 is 3000 again.
  scaled.ScaleBy(c(2040));
  EXPECT_EQ(scaled.raw(), 1500);
  scaled.UnscaleBy(c(2040));
  EXPECT_EQ(scaled.raw(), 3000);

  EXPECT_LT(c(1), c(2));
  EXPECT_GE(c(2), c(2));
  EXPECT_EQ(c(5), c(5));

  ColorComponent high = c(5000), low = c(-3);
  high.Clamp();
  low.Clamp();
  EXPECT_EQ(high.raw(), 4080);
  EXPECT_EQ(low.raw(), 0);
  ColorComponent copy;
  // The clamped value goes to the object assigned to.
  copy.AssignClamped(c(9000));
  EXPECT_EQ(copy.raw(), 4080);
}

// The pure channels give 77, 149 and 29, which add up to the 255 of white, and equal channels give
// back their own value. For 200, 100, 50 a plain mean would be about 117, but the weights give
// 124.
TEST(LuminanceTest, WeightsAndRounding) {
  struct Case {
    std::uint8_t r, g, b, expected;
  };
  const Case cases[] = {{255, 255, 255, 255}, {0, 0, 0, 0},     {255, 0, 0, 77},
                        {0, 255, 0, 149},     {0, 0, 255, 29},  {1, 1, 1, 1},
                        {128, 128, 128, 128}, {200, 100, 50, 124}};
  // The int conversions make failures print numbers, since a uint8_t would be streamed as a
  // character.
  for (const Case& c : cases) EXPECT_EQ(Luminance(c.r, c.g, c.b), c.expected) << int{c.r} << "," << int{c.g} << "," << int{c.b};
}

}  // namespace
}  // namespace mosaro

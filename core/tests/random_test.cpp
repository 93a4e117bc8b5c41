/*
 * Pins a seeded generator to fixed draws and checks how a draw is scaled to a length, so a change
 * in its arithmetic shows up as a wrong number.
 */
#include <gtest/gtest.h>

#include "core/random.h"

namespace mosaro {
namespace {

TEST(Random15, SeedZeroDrawsTheKnownSequenceAndReseedingRepeatsIt) {
  CRandom15 random;
  random.Seed(0);
  const std::int32_t expected[] = {38, 7719, 21238, 2437, 8855};
  for (std::int32_t e : expected) EXPECT_EQ(random.Draw(), e);
  random.Seed(0);
  EXPECT_EQ(random.Draw(), 38);
}

TEST(Random15, AFractionOfALengthStaysWithinIt) {
  CRandom15 random;
  random.Seed(0);
  // 38 x 50 / 32767 and 7719 x 50 / 32767, truncated.
  EXPECT_EQ(random.Fraction(50), 0);
  EXPECT_EQ(random.Fraction(50), 11);
  for (int i = 0; i < 1000; ++i) {
    const std::int32_t f = random.Fraction(7);
    EXPECT_GE(f, 0);
    // The bound is inclusive: a draw of 32767 would give 7 x 32767 / 32767, the whole length.
    EXPECT_LE(f, 7);
  }
  EXPECT_EQ(random.Fraction(0), 0);
}

}  // namespace
}  // namespace mosaro

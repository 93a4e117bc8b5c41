/*
 * Checks fixed expected values for row sizes, size comparisons, pixel channel counts, bit masks
 * and the memory budget. Only the budget test sets up shared state, between VXENTER and VXEXIT.
 */
#include <gtest/gtest.h>

#include "platform/imaging/pixel_type.h"
#include "platform/imaging/repository.h"
#include "platform/imaging/values.h"

namespace mosaro {
namespace {

TEST(DibRowBytes, RowSizesOfDibs) {
  struct Case {
    // Rows round up to four bytes: 33 one-bit pixels need 5 bytes and take 8.
    int bits, width, bytes;
  } cases[] = {{24, 3, 12}, {24, 5, 16}, {1, 33, 8}, {8, 4, 4}, {1, 0, 0}, {4, 3, 4}, {32, 2, 8}};
  for (auto c : cases) EXPECT_EQ(DibRowBytes(c.bits, c.width), c.bytes) << c.bits << " x " << c.width;
}

TEST(VxPixTyp, TableGivesChannelsAndBits) {
  EXPECT_EQ(VXPIXTYP(0).BitsPerPixel(), 24);
  EXPECT_EQ(VXPIXTYP(1).BitsPerPixel(), 1);
  EXPECT_EQ(VXPIXTYP(4).FirstWord(), 4u);
  EXPECT_EQ(VXPIXTYP(3).BytesPerRow(5), 20);
  EXPECT_EQ(VXPIXTYP(0).BytesPerRow(5), 16);
  // Packed rows round only to whole bytes, so 9 bits take 2.
  EXPECT_EQ(VXPIXTYP(1).PackedRowBytes(9), 2);
  EXPECT_FALSE(VXPIXTYP(5).IsValid());
}

TEST(VxSize, FlagsAndComparisons) {
  EXPECT_EQ(VXSIZE(0), VXSIZE(-1, -1));
  EXPECT_EQ(VXSIZE(1), VXSIZE(0, 0));
  EXPECT_EQ(VXSIZE(3, 4) + VXSIZE(1, 2), VXSIZE(4, 6));
  EXPECT_EQ(VXSIZE(3, 4) - VXSIZE(1, 2), VXSIZE(2, 2));
  // Each comparison holds only when it holds for both components.
  EXPECT_TRUE(VXSIZE(1, 2) < VXSIZE(2, 3));
  EXPECT_FALSE(VXSIZE(1, 3) < VXSIZE(2, 3));
  // With y equal and x smaller, both < and >= are false, so neither may replace the other's
  // negation.
  EXPECT_FALSE(VXSIZE(1, 3) >= VXSIZE(2, 3));
  EXPECT_TRUE(VXSIZE(2, 2) == 2);
  EXPECT_FALSE(VXSIZE(2, 3) == 2);
  EXPECT_TRUE(VXSIZE(2, 3) > 1);
  EXPECT_FALSE(VXSIZE(0, 3) > 0);
  EXPECT_TRUE(VXSIZE(0, 3) >= 0);
  EXPECT_TRUE(VXSIZE(2, 3) != VXSIZE(2, 4));
}

TEST(VxPixel, CountsAndChannels) {
  EXPECT_EQ(VXPIXEL(7).count, 1);
  VXPIXEL p(1, 2, 3, 4);
  EXPECT_EQ(p.count, 4);
  EXPECT_EQ(p[3], 4);
  EXPECT_EQ(VXPIXELNULL.count, 0);
  EXPECT_EQ(VXPIXELZERO.count, 4);
}

TEST(VxBits, MasksKeepTheDibByteOrder) {
  // Position 0 is the most significant bit of the first byte.
  EXPECT_EQ(kVxBitSetMask[0], 0x80u);
  EXPECT_EQ(kVxBitSetMask[7], 0x01u);
  // Position 8 is the top bit of the second byte, hence 0x8000 in a little-endian word.
  EXPECT_EQ(kVxBitSetMask[8], 0x8000u);
  EXPECT_EQ(kVxBitClearMask[31], ~0x01000000u);
}

TEST(VxBudget, RefusesPastTheLimitAndCountsReleases) {
  VXENTER(0, 128, 65536);
  // Counting from the bytes already in use leaves exactly 1000 free.
  VXREP()->SetMemoryLimit(vx_budget::BytesInUse() + 1000);
  EXPECT_TRUE(vx_budget::Reserve(600));
  EXPECT_FALSE(vx_budget::Reserve(600));
  vx_budget::Unreserve(600);
  // Succeeds only if the refused 600 was never counted.
  EXPECT_TRUE(vx_budget::Reserve(1000));
  vx_budget::Unreserve(1000);
  VXREP()->SetMemoryLimit(0);
  VXEXIT();
  EXPECT_EQ(VXREP(), nullptr);
}

}  // namespace
}  // namespace mosaro

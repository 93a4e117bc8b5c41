#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/exceptions.h"
#include "platform/imaging/filters.h"
#include "platform/imaging/repository.h"
#include "test_helpers.h"

namespace mosaro {
namespace {

using test::Bytes;
using test::MakeImage;

TEST(VxImg, NullImageIsSharedAndCounted) {
  VXIMG a;
  std::int32_t before = a.UseCountForTesting();
  {
    VXIMG b;
    EXPECT_TRUE(b.Shares(a));
    EXPECT_EQ(a.UseCountForTesting(), before + 1);
  }
  EXPECT_EQ(a.UseCountForTesting(), before);
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.GetSize(), VXSIZE(0, 0));
}

// Threads that make, copy and drop images at once, empty ones sharing the
// null representation: no use is lost, so the counts come back to where
// they started and the shared image is neither freed nor leaked.
TEST(VxImg, ImagesMadeOnSeveralThreadsKeepTheirCounts) {
  const VXIMG empty;
  const std::int32_t null_uses = empty.UseCountForTesting();
  const VXIMG shared({8, 2}, CSRGB, VXPIXTYP(3));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        VXIMG made;
        VXIMG copy = shared;
        made = copy;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(empty.UseCountForTesting(), null_uses);
  EXPECT_EQ(shared.UseCountForTesting(), 1);
}

TEST(VxImg, CopyOnWriteKeepsTheOldPixelsForOtherHandles) {
  VXIMG a = MakeImage(kVxGray, 2, 1, {1, 2});
  VXIMG b = a;
  EXPECT_TRUE(b.Shares(a));
  EXPECT_EQ(a.UseCountForTesting(), 2);
  b.MutableRow(0)[0] = 9;
  EXPECT_FALSE(b.Shares(a));
  EXPECT_EQ(Bytes(a), (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(Bytes(b), (std::vector<std::uint8_t>{9, 2}));
  EXPECT_EQ(a.UseCountForTesting(), 1);
  EXPECT_EQ(b.UseCountForTesting(), 1);
}

TEST(VxImg, SelfAssignmentChangesNoCount) {
  VXIMG a = MakeImage(kVxGray, 1, 1, {5});
  VXIMG b = a;
  VXIMG& alias = a;
  a = alias;
  a = b;
  EXPECT_EQ(a.UseCountForTesting(), 2);
  EXPECT_EQ(Bytes(a), std::vector<std::uint8_t>{5});
}

TEST(VxImg, RowsArePaddedToDibRows) {
  VXIMG img({5, 2}, CSRGB, kVxRgb24);
  EXPECT_EQ(img.Stride(), 16);
  EXPECT_EQ(img.ByteSize(), 32);
  EXPECT_EQ(img.Row(1) - img.Row(0), 16);
}

TEST(VxImg, AssigningAFilterRendersInPlaceOnlyWhenUnshared) {
  VXIMG a = MakeImage(kVxGray, 2, 1, {1, 2});
  const std::uint8_t* pixels = a.Row(0);
  a = NEWVXFCONST({2, 1}, kVxGray, CSGRAY, VXPIXEL(7));
  EXPECT_EQ(a.Row(0), pixels);  // rendered into the same representation
  EXPECT_EQ(Bytes(a), (std::vector<std::uint8_t>{7, 7}));

  VXIMG shared = a;
  a = NEWVXFCONST({2, 1}, kVxGray, CSGRAY, VXPIXEL(3));
  EXPECT_EQ(Bytes(shared), (std::vector<std::uint8_t>{7, 7}));
  EXPECT_EQ(Bytes(a), (std::vector<std::uint8_t>{3, 3}));

  a = NEWVXFCONST({3, 2}, kVxRgba, CSRGB, VXPIXEL(1, 2, 3, 4));
  EXPECT_EQ(a.GetSize(), VXSIZE(3, 2));
  EXPECT_EQ(a.GetPixelType(), kVxRgba);
}

TEST(VxImg, BudgetRefusesImagesPastTheLimit) {
  VXENTER(0, 128, 65536);
  VXREP()->SetMemoryLimit(vx_budget::BytesInUse() + 4096);
  EXPECT_NO_THROW(VXIMG({16, 16}, CSGRAY, kVxGray));
  VXIMG held({32, 32}, CSGRAY, kVxGray);
  EXPECT_THROW(VXIMG({64, 64}, CSGRAY, kVxGray), CMemoryException);
  // A copy-on-write copy counts too.
  VXIMG second = held;
  VXREP()->SetMemoryLimit(vx_budget::BytesInUse() + 100);
  EXPECT_THROW(second.MutableRow(0), CMemoryException);
  EXPECT_TRUE(second.Shares(held));
  VXREP()->SetMemoryLimit(0);
  VXEXIT();
}

// Large images come from blocks the allocator hands out again: a new image
// must still start at 0, and a copy must hold every byte, on both sides of the
// size from which images take another road to memory.
TEST(VxImg, NewImagesAreClearedWhereTheirMemoryWasUsedBefore) {
  const VXSIZE sizes[] = {{1024, 1023}, {1024, 1024}, {1920, 1080}};
  for (VXSIZE size : sizes) {
    SCOPED_TRACE(std::to_string(size.x) + "x" + std::to_string(size.y));
    for (int round = 0; round < 3; ++round) {
      {
        VXIMG dirty(size, CSRGB, kVxRgba, VXIMG::Uncleared{});
        for (std::int32_t y = 0; y < size.y; ++y) std::memset(dirty.MutableRow(y), 0xAB, 4 * size.x);
        VXIMG copy = dirty;
        copy.MutableRow(size.y - 1)[4 * size.x - 1] = 1;
        ASSERT_EQ(copy.Row(0)[0], 0xAB);
        ASSERT_EQ(copy.Row(size.y - 1)[4 * size.x - 2], 0xAB);
        ASSERT_EQ(dirty.Row(size.y - 1)[4 * size.x - 1], 0xAB);
      }
      VXIMG fresh(size, CSRGB, kVxRgba);
      std::int64_t nonzero = 0;
      for (std::int32_t y = 0; y < size.y; ++y)
        for (std::int32_t i = 0; i < 4 * size.x; ++i) nonzero += fresh.Row(y)[i] != 0;
      ASSERT_EQ(nonzero, 0);
    }
  }
}

}  // namespace
}  // namespace mosaro

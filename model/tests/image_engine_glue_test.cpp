/*
 * Checks the repository counts that the library guards raise and lower, the start-up settings, and
 * the helpers that read and write pixels in image rows. The repositories belong to the whole
 * process and are already held before a test runs, so counts are compared with values read at the
 * start, and the test that zeroes them puts them back.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/image_engine_glue.h"
#include "platform/imaging/repository.h"

namespace mosaro {
namespace {

TEST(ImageEngineGlue, GuardsEnterOnceEachAndLeaveWithTheLast) {
  // This module's own static guards hold the repositories already.
  ASSERT_NE(VXREP(), nullptr);
  ASSERT_NE(CSREP(), nullptr);
  std::int32_t engine = *VXREP()->UseCount(), spaces = *CSREP()->UseCount();
  {
    ImageEngineLibInit e1, e2;
    ColorSpaceLibInit c1, c2;
    EXPECT_EQ(*VXREP()->UseCount(), engine + 2);
    EXPECT_EQ(*CSREP()->UseCount(), spaces + 2);
  }
  EXPECT_EQ(*VXREP()->UseCount(), engine);
  EXPECT_EQ(*CSREP()->UseCount(), spaces);
}

TEST(ImageEngineGlue, LastGuardLeaves) {
  // Drop the module's holds for a moment to watch a pair of guards alone.
  std::int32_t engine = *VXREP()->UseCount(), spaces = *CSREP()->UseCount();
  *VXREP()->UseCount() = 0;
  *CSREP()->UseCount() = 0;
  {
    // With the counts at zero, this guard is the first holder. The engine count then goes 1, 2,
    // back to 1 when the inner guard ends, and 0 at the outer brace.
    ImageEngineLibInit first;
    ColorSpaceLibInit cs;
    {
      ImageEngineLibInit second;
    }
    EXPECT_NE(VXREP(), nullptr);
  }
  EXPECT_EQ(VXREP(), nullptr);
  EXPECT_EQ(CSREP(), nullptr);
  // Restore the module's holds.
  VXENTER(0, 128, 65536);
  *VXREP()->UseCount() = engine;
  // The repository has to exist again before its count can be written, because CSREP() was null
  // just above.
  CSINIT();
  *CSREP()->UseCount() = spaces;
}

TEST(ImageEngineGlue, StartUpSettings) {
  ImageEngineLibInit::Configure();
  EXPECT_EQ(VXREP()->BlockBytes(), 16384);
  EXPECT_EQ(VXREP()->Flags(), 0);
  ColorSpaceLibInit::SetCallback();
  ASSERT_TRUE(CSREP()->GetCallback());
  EXPECT_EQ(CSREP()->GetCallback()(), 1);
  ImageEngineLibInit::SetMemoryLimit(123456);
  EXPECT_EQ(vx_budget::Limit(), 123456);
  ImageEngineLibInit::SetMemoryLimit(0);
}

TEST(ImageEngineGlue, OpaqueColour) { EXPECT_EQ(MakeOpaqueColor(1, 2, 3), 0xFF030201u); }

TEST(ImageEngineGlue, RowAccessByBitsBytesAndLongs) {
  VXIMG bits({40, 2}, CSBITONAL, kVxBit);
  SetImageBit(bits, 1, 0);
  SetImageBit(bits, 1, 9);
  // Bit 39 is 4 * 8 + 7, so it is the lowest bit of byte 4; bit 0 is the highest bit of byte 0.
  SetImageBit(bits, 1, 39);
  EXPECT_EQ(bits.Row(1)[0], 0x80);  // the DIB's byte order
  EXPECT_EQ(bits.Row(1)[1], 0x40);
  EXPECT_EQ(bits.Row(1)[4], 0x01);
  EXPECT_EQ(ReadImageBit(bits, 1, 9), 1);
  EXPECT_EQ(ReadImageBit(bits, 1, 8), 0);
  EXPECT_EQ(ReadImageBit(bits, 0, 9), 0);
  VXIMG shared = bits;
  ClearImageBit(bits, 1, 9);
  EXPECT_EQ(ReadImageBit(bits, 1, 9), 0);
  EXPECT_EQ(ReadImageBit(shared, 1, 9), 1);  // the other handle keeps its pixels

  VXIMG bytes({3, 1}, CSGRAY, kVxGray);
  bytes.MutableRow(0)[2] = 77;
  EXPECT_EQ(ReadImageByte(bytes, 0, 2), 77);
  VXIMG longs({2, 1}, CSRGB, kVxRgba);
  std::uint8_t px[4] = {1, 2, 3, 4};
  // Column 1 of a four-byte pixel starts at byte 4. The expected long has the first byte in memory
  // as its lowest.
  std::memcpy(longs.MutableRow(0) + 4, px, 4);
  EXPECT_EQ(ReadImageLong(longs, 0, 1), 0x04030201u);
}

}  // namespace
}  // namespace mosaro

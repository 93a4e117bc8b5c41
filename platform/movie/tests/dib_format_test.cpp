#include "platform/movie/dib_format.h"

#include <gtest/gtest.h>

namespace mosaro::movie {
namespace {

// Grey levels of an 8-bit row through its palette: the channels' grey
// palette copies the indexes, any other palette gives each colour's level.
TEST(DibRowToGrey, PalettesGiveTheirColoursLevels) {
  const Bytes format = MakeDibFormat(4, 1, 8);
  const auto header = ParseBitmapHeader(format);
  ASSERT_TRUE(header);
  const std::uint8_t bits[4] = {0, 7, 128, 255};
  std::uint8_t grey[4] = {};
  const std::vector<std::uint32_t> identity = PaletteOf(format);
  DibRowToGrey(*header, identity, bits, 0, 0, 4, grey);
  EXPECT_EQ(std::vector<std::uint8_t>(grey, grey + 4), (std::vector<std::uint8_t>{0, 7, 128, 255}));

  std::vector<std::uint32_t> colours(identity);
  colours[7] = 0xFF0000;    // red: (255 x 77) >> 8
  colours[128] = 0x0000FF;  // blue: (255 x 29) >> 8
  DibRowToGrey(*header, colours, bits, 0, 1, 3, grey);
  EXPECT_EQ(std::vector<std::uint8_t>(grey, grey + 3), (std::vector<std::uint8_t>{76, 28, 255}));

  const std::vector<std::uint32_t> short_palette(8, 0xFFFFFF);
  DibRowToGrey(*header, short_palette, bits, 0, 0, 4, grey);
  EXPECT_EQ(std::vector<std::uint8_t>(grey, grey + 4), (std::vector<std::uint8_t>{255, 255, 0, 0}));
}

// 24-bit rows of every width up to past two 256-bit steps, read from a
// column inside the frame: red, green, blue from the stored blue, green,
// red, alpha 255, and nothing written past the run.
TEST(DibRowToRgba, TwentyFourBitRowsOfEveryWidth) {
  constexpr std::int32_t kFrame = 48;
  const Bytes format = MakeDibFormat(kFrame, 1, 24);
  const auto header = ParseBitmapHeader(format);
  ASSERT_TRUE(header);
  Bytes bits(static_cast<std::size_t>(DibStride(kFrame, 24)));
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::int32_t x : {0, 3}) {
    for (std::int32_t count = 0; count + x <= kFrame; ++count) {
      std::vector<std::uint8_t> rgba(static_cast<std::size_t>(4 * count + 4), 0xEE);
      DibRowToRgba(*header, {}, bits.data(), 0, x, count, rgba.data());
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = bits.data() + 3 * (x + i);
        const std::uint8_t* p = rgba.data() + 4 * i;
        ASSERT_EQ((std::vector<std::uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<std::uint8_t>{s[2], s[1], s[0], 255}))
            << "x " << x << " count " << count << " pixel " << i;
      }
      EXPECT_EQ(rgba[static_cast<std::size_t>(4 * count)], 0xEE) << count;
    }
  }
}

}  // namespace
}  // namespace mosaro::movie

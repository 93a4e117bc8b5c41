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

}  // namespace
}  // namespace mosaro::movie

#include "platform/movie/dib_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// A colour row with the alpha frame's row beside it, for every width up to
// past two 256-bit steps, from the bottom-up rows 0 and 1: the fast pairing
// (24 bits over the grey palette) and the general one (another palette) give
// red, green, blue from the colour frame and alpha from the grey one, and
// nothing is written past the run.
TEST(DibRowsToRgbaWithAlpha, ColourAndAlphaRowsOfEveryWidth) {
  constexpr std::int32_t kFrame = 48;
  const Bytes format = MakeDibFormat(kFrame, 2, 24);
  const Bytes alpha_format = MakeDibFormat(kFrame, 2, 8);
  const auto header = ParseBitmapHeader(format);
  const auto alpha_header = ParseBitmapHeader(alpha_format);
  ASSERT_TRUE(header && alpha_header);
  Bytes bits(static_cast<std::size_t>(DibStride(kFrame, 24)) * 2);
  Bytes levels(static_cast<std::size_t>(DibStride(kFrame, 8)) * 2);
  for (std::size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = static_cast<std::uint8_t>(i * 53 + 5);
  const std::vector<std::uint32_t> grey = PaletteOf(alpha_format);
  const std::vector<std::uint32_t> inverted = [] {
    std::vector<std::uint32_t> entries(256);
    for (std::uint32_t i = 0; i < 256; ++i) entries[i] = (255 - i) * 0x010101u;
    return entries;
  }();
  ASSERT_TRUE(IsGreyPalette(grey));
  ASSERT_FALSE(IsGreyPalette(inverted));
  for (const auto* palette : {&grey, &inverted}) {
    for (std::int32_t y : {0, 1}) {
      for (std::int32_t x : {0, 3}) {
        for (std::int32_t count = 0; count + x <= kFrame; ++count) {
          std::vector<std::uint8_t> rgba(static_cast<std::size_t>(4 * count + 4), 0xEE);
          DibRowsToRgbaWithAlpha(*header, {}, bits.data(), *alpha_header, *palette, levels.data(), y, x, count,
                                 rgba.data());
          const std::size_t row = static_cast<std::size_t>(1 - y);  // bottom-up
          for (std::int32_t i = 0; i < count; ++i) {
            const std::uint8_t* s = bits.data() + row * DibStride(kFrame, 24) + 3 * (x + i);
            const std::uint8_t level = levels[row * DibStride(kFrame, 8) + static_cast<std::size_t>(x + i)];
            const auto a = static_cast<std::uint8_t>(palette == &grey ? level : 255 - level);
            const std::uint8_t* p = rgba.data() + 4 * i;
            ASSERT_EQ((std::vector<std::uint8_t>{p[0], p[1], p[2], p[3]}), (std::vector<std::uint8_t>{s[2], s[1], s[0], a}))
                << "y " << y << " x " << x << " count " << count << " pixel " << i;
          }
          EXPECT_EQ(rgba[static_cast<std::size_t>(4 * count)], 0xEE) << count;
        }
      }
    }
  }
}

// The alpha bytes of RGBA rows of every width up to past two 32-pixel steps.
TEST(RgbaRowToAlpha, RowsOfEveryWidth) {
  std::vector<std::uint8_t> rgba(4 * 80);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 29 + 3);
  for (std::int32_t count = 0; count <= 80; ++count) {
    std::vector<std::uint8_t> alpha(static_cast<std::size_t>(count) + 1, 0xEE);
    RgbaRowToAlpha(rgba.data(), alpha.data(), count);
    for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(alpha[i], rgba[4 * i + 3]) << count << " " << i;
    EXPECT_EQ(alpha[static_cast<std::size_t>(count)], 0xEE) << count;
  }
}

// Blue, green, red of RGB and RGBA rows of every width past three steps of
// the widest path, and nothing written past the run.
TEST(RowsToBgr, RowsOfEveryWidth) {
  struct Case {
    const char* name;
    std::int32_t in_bytes;
    void (*convert)(const std::uint8_t*, std::uint8_t*, std::int32_t);
  };
  static std::vector<std::uint8_t> next_row(3 * 60);
  const Case cases[] = {
      {"RGB", 3, [](const std::uint8_t* s, std::uint8_t* d, std::int32_t n) { RgbRowToBgr(s, d, n); }},
      {"RGB, the next row fetched", 3,
       [](const std::uint8_t* s, std::uint8_t* d, std::int32_t n) { RgbRowToBgr(s, d, n, next_row.data()); }},
      {"RGBA", 4, RgbaRowToBgr},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> in(static_cast<std::size_t>(c.in_bytes) * 60);
    for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<std::uint8_t>(i * 29 + 3);
    for (std::int32_t count = 0; count <= 60; ++count) {
      std::vector<std::uint8_t> bgr(static_cast<std::size_t>(3 * count) + 1, 0xEE);
      c.convert(in.data(), bgr.data(), count);
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* s = in.data() + c.in_bytes * i;
        const std::uint8_t* d = bgr.data() + 3 * i;
        ASSERT_EQ((std::vector<std::uint8_t>{d[0], d[1], d[2]}), (std::vector<std::uint8_t>{s[2], s[1], s[0]}))
            << c.name << " " << count << " " << i;
      }
      EXPECT_EQ(bgr[static_cast<std::size_t>(3 * count)], 0xEE) << c.name << " " << count;
    }
  }
}

// The conversions that store past the caches write what the plain ones do,
// for rows of every width past three steps and at every alignment of their
// output (the image and alpha bytes of one row at the same alignment and at
// others), and nothing outside the row.
TEST(RgbaRowsStreamed, TheBytesOfThePlainConversions) {
  constexpr std::size_t kGuard = 32;
  std::vector<std::uint8_t> rgba(4 * 70);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 37 + 11);
  // A row of out_bytes per pixel at offset bytes past a 16-byte boundary.
  struct Row {
    std::vector<std::uint8_t> memory;
    std::uint8_t* start;
    Row(std::size_t bytes, std::size_t offset) : memory(bytes + 2 * kGuard + 16, 0xEE) {
      const std::size_t up = (16 - reinterpret_cast<std::uintptr_t>(memory.data()) % 16) % 16;
      start = memory.data() + up + kGuard + offset;
    }
    // The bytes written and whether every other byte is as it was.
    std::vector<std::uint8_t> Written(std::size_t bytes) const { return {start, start + bytes}; }
    bool RestUntouched(std::size_t bytes) const {
      for (const std::uint8_t* p = memory.data(); p < memory.data() + memory.size(); ++p) {
        if ((p < start || p >= start + bytes) && *p != 0xEE) return false;
      }
      return true;
    }
  };
  for (std::int32_t count = 0; count <= 70; ++count) {
    const auto n = static_cast<std::size_t>(count);
    std::vector<std::uint8_t> bgr(3 * n + 1), alpha(n + 1);
    RgbaRowToBgr(rgba.data(), bgr.data(), count);
    RgbaRowToAlpha(rgba.data(), alpha.data(), count);
    bgr.pop_back();
    alpha.pop_back();
    for (std::size_t offset = 0; offset < 16; ++offset) {
      SCOPED_TRACE(std::to_string(count) + " pixels at " + std::to_string(offset));
      Row colour(3 * n, offset), levels(n, offset);
      RgbaRowToBgrStreamed(rgba.data(), colour.start, count);
      RgbaRowToAlphaStreamed(rgba.data(), levels.start, count);
      EndStreamedRows();
      ASSERT_EQ(colour.Written(3 * n), bgr);
      ASSERT_EQ(levels.Written(n), alpha);
      ASSERT_TRUE(colour.RestUntouched(3 * n));
      ASSERT_TRUE(levels.RestUntouched(n));
      // Both at once: the alpha bytes at the colour bytes' alignment and at
      // others.
      // The first pixel whose colour bytes are aligned (3 * 11 = 1 mod 16).
      const std::size_t aligned = (16 - offset) * 11 % 16;
      for (std::size_t alpha_offset : {(16 - aligned) % 16, (16 - aligned + 5) % 16}) {
        Row both_colour(3 * n, offset), both_levels(n, alpha_offset);
        RgbaRowToBgrAndAlphaStreamed(rgba.data(), both_colour.start, both_levels.start, count);
        EndStreamedRows();
        ASSERT_EQ(both_colour.Written(3 * n), bgr) << alpha_offset;
        ASSERT_EQ(both_levels.Written(n), alpha) << alpha_offset;
        ASSERT_TRUE(both_colour.RestUntouched(3 * n)) << alpha_offset;
        ASSERT_TRUE(both_levels.RestUntouched(n)) << alpha_offset;
      }
    }
  }
}

// Top-down rows (with padding of their own) into a bottom-up frame at every
// alignment of the frame's memory: every pixel swapped into its row, the
// rows' padding cleared, nothing written before or after the frame.
TEST(RgbRowsToDib24Streamed, FramesOfEveryWidthAndAlignment) {
  constexpr std::int32_t kHeight = 3;
  for (std::int32_t width = 1; width <= 45; ++width) {
    const std::size_t rgb_stride = static_cast<std::size_t>(width) * 3 + 7;
    std::vector<std::uint8_t> rgb(rgb_stride * kHeight);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 41 + width);
    const std::uint32_t stride = DibStride(width, 24);
    const std::size_t frame = static_cast<std::size_t>(stride) * kHeight;
    for (std::size_t align = 0; align < 16; ++align) {
      std::vector<std::uint8_t> memory(frame + 48, 0xEE);
      // The frame starts `align` bytes past a 16-byte boundary.
      const std::size_t start = (16 - reinterpret_cast<std::uintptr_t>(memory.data()) % 16) % 16 + 16 + align;
      std::uint8_t* bits = memory.data() + start;
      RgbRowsToDib24Streamed(rgb.data(), static_cast<std::ptrdiff_t>(rgb_stride), width, kHeight, bits);
      for (std::int32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* s = rgb.data() + static_cast<std::size_t>(y) * rgb_stride;
        const std::uint8_t* d = bits + static_cast<std::size_t>(kHeight - 1 - y) * stride;
        for (std::int32_t x = 0; x < width; ++x) {
          ASSERT_EQ((std::vector<std::uint8_t>{d[3 * x], d[3 * x + 1], d[3 * x + 2]}),
                    (std::vector<std::uint8_t>{s[3 * x + 2], s[3 * x + 1], s[3 * x]}))
              << width << " " << align << " " << y << " " << x;
        }
        for (std::size_t p = static_cast<std::size_t>(width) * 3; p < stride; ++p) ASSERT_EQ(d[p], 0) << width << " " << align;
      }
      for (std::size_t p = 0; p < start; ++p) ASSERT_EQ(memory[p], 0xEE) << width << " " << align;
      for (std::size_t p = start + frame; p < memory.size(); ++p) ASSERT_EQ(memory[p], 0xEE) << width << " " << align;
    }
  }
}

}  // namespace
}  // namespace mosaro::movie

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "core/exceptions.h"
#include "platform/dib/dib.h"

namespace mosaro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A DIB with every row's bytes set from a pattern (padding left 0).
Dib Patterned(std::int32_t w, std::int32_t h, std::int32_t bits, bool top_down) {
  Dib dib = MakeDib(w, h, bits, top_down);
  std::int32_t used = (w * bits + 7) / 8;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t i = 0; i < used; ++i) dib.Row(y)[i] = static_cast<std::uint8_t>(y * 31 + i * 7 + (i % 5 == 0 ? 0 : 3));
  // The last byte's unused bits stay clear so that a round trip compares all bytes.
  if ((w * bits) % 8)
    for (std::int32_t y = 0; y < h; ++y) dib.Row(y)[used - 1] &= static_cast<std::uint8_t>(0xFF << (8 - (w * bits) % 8));
  return dib;
}

TEST(Dib, RowsAreCountedFromTheTopInEitherOrder) {
  Dib up = MakeDib(2, 3, 8, false);
  up.bits = {1, 1, 0, 0, 2, 2, 0, 0, 3, 3, 0, 0};
  EXPECT_EQ(up.Row(0)[0], 3);
  Dib down = up;
  down.top_down = true;
  EXPECT_EQ(down.Row(0)[0], 1);
  EXPECT_EQ(up.RowBytes(), 4);
}

TEST(Dib, PaletteSizeFromTheHeader) {
  DibHeader h;
  h.bit_count = 4;
  EXPECT_EQ(DibPaletteSize(h), 16u);
  h.clr_used = 5;
  EXPECT_EQ(DibPaletteSize(h), 5u);
  h.bit_count = 24;
  h.clr_used = 0;
  EXPECT_EQ(DibPaletteSize(h), 0u);
}

TEST(Dib, RoundTripsOfEveryDepthAndOrder) {
  for (std::int32_t bits : {1, 4, 8, 24})
    for (bool top_down : {false, true})
      for (bool file : {false, true}) {
        Dib dib = Patterned(13, 5, bits, top_down);
        if (bits == 8) dib.palette[7] = {1, 2, 3, 0};
        Bytes written = file ? WriteBmpFile(dib) : WritePackedDib(dib);
        Dib back = file ? ParseBmpFile(written) : ParsePackedDib(written);
        EXPECT_EQ(back.Width(), 13);
        EXPECT_EQ(back.Height(), 5);
        EXPECT_EQ(back.BitCount(), bits);
        EXPECT_EQ(back.top_down, top_down);
        EXPECT_EQ(back.palette, dib.palette);
        EXPECT_EQ(back.bits, dib.bits) << bits << " " << top_down << " " << file;
      }
}

TEST(Dib, Rle8RoundTripAndKnownCodes) {
  Dib dib = MakeDib(7, 2, 8, false);
  const std::uint8_t rows[2][7] = {{5, 5, 5, 1, 2, 3, 4}, {9, 8, 9, 9, 0, 0, 0}};
  for (int y = 0; y < 2; ++y) std::memcpy(dib.bits.data() + y * dib.RowBytes(), rows[y], 7);
  Bytes codes = EncodeRle8(dib);
  EXPECT_EQ(codes, (Bytes{3, 5, 0, 4, 1, 2, 3, 4, 0, 0, 1, 9, 1, 8, 2, 9, 3, 0, 0, 1}));
  EXPECT_EQ(DecodeRle8(codes, 7, 2), dib.bits);
  for (bool file : {false, true}) {
    Bytes written = file ? WriteBmpFile(dib, true) : WritePackedDib(dib, true);
    EXPECT_EQ(file ? written[14 + 16] : written[16], kBiRle8);
    Dib back = file ? ParseBmpFile(written) : ParsePackedDib(written);
    EXPECT_EQ(back.bits, dib.bits);
  }
  // A larger patterned image, long runs included.
  Dib big = Patterned(300, 9, 8, false);
  for (int x = 0; x < 300; ++x) big.Row(4)[x] = 77;
  EXPECT_EQ(ParsePackedDib(WritePackedDib(big, true)).bits, big.bits);
  // Deltas skip pixels, which stay 0.
  EXPECT_EQ(DecodeRle8(Bytes{0, 2, 2, 1, 1, 6, 0, 1}, 4, 2), (Bytes{0, 0, 0, 0, 0, 0, 6, 0}));
  EXPECT_THROW(WritePackedDib(Patterned(3, 3, 24, false), true), CArchiveException);
}

// A valid 2 x 2 8-bit packed DIB to damage field by field.
Bytes Valid() { return WritePackedDib(MakeDib(2, 2, 8, false)); }

void Set32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(&b[at], &v, 4); }
void Set16(Bytes& b, std::size_t at, std::uint16_t v) { std::memcpy(&b[at], &v, 2); }

TEST(Dib, DamagedHeadersAreRefused) {
  struct Case {
    const char* what;
    void (*damage)(Bytes&);
  } cases[] = {
      {"short", [](Bytes& b) { b.resize(39); }},
      {"header size", [](Bytes& b) { Set32(b, 0, 12); }},
      {"header past data", [](Bytes& b) { Set32(b, 0, 100000); }},
      {"width 0", [](Bytes& b) { Set32(b, 4, 0); }},
      {"width negative", [](Bytes& b) { Set32(b, 4, static_cast<std::uint32_t>(-2)); }},
      {"height 0", [](Bytes& b) { Set32(b, 8, 0); }},
      {"huge", [](Bytes& b) { Set32(b, 4, 65535), Set32(b, 8, 65535); }},
      {"planes", [](Bytes& b) { Set16(b, 12, 2); }},
      {"bits", [](Bytes& b) { Set16(b, 14, 12); }},
      {"rle4 on 8 bits", [](Bytes& b) { Set32(b, 16, 2); }},
      {"compression", [](Bytes& b) { Set32(b, 16, 3); }},
      {"colours", [](Bytes& b) { Set32(b, 32, 257); }},
      {"palette cut", [](Bytes& b) { b.resize(40 + 100); }},
      {"bits cut", [](Bytes& b) { b.pop_back(); }},
      {"rle top-down", [](Bytes& b) { Set32(b, 16, 1), Set32(b, 8, static_cast<std::uint32_t>(-2)); }},
      {"rle size past data", [](Bytes& b) { Set32(b, 16, 1), Set32(b, 20, 1000); }},
  };
  EXPECT_NO_THROW(ParsePackedDib(Valid()));
  for (const auto& c : cases) {
    Bytes b = Valid();
    c.damage(b);
    EXPECT_THROW(ParsePackedDib(b), CArchiveException) << c.what;
  }
}

// A packed DIB header of that size, bits and compression, with extra bytes
// (masks, palette, bits) after it.
Bytes Header(std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression, const Bytes& rest,
             std::uint32_t colours = 0) {
  Bytes b(40 + rest.size(), 0);
  std::copy(rest.begin(), rest.end(), b.begin() + 40);
  Set32(b, 0, 40);
  Set32(b, 4, static_cast<std::uint32_t>(w));
  Set32(b, 8, static_cast<std::uint32_t>(h));
  Set16(b, 12, 1);
  Set16(b, 14, bits);
  Set32(b, 16, compression);
  Set32(b, 32, colours);
  return b;
}

TEST(Dib, PackedPixelsReadAsTwentyFourBits) {
  // 16 bits 5-5-5 by default: pure red 0x7C00, one step of green 0x0020.
  Dib d16 = ParsePackedDib(Header(2, 1, 16, 0, {0x00, 0x7C, 0x20, 0x00}));
  EXPECT_EQ(d16.BitCount(), 24);
  EXPECT_EQ(Bytes(d16.Row(0), d16.Row(0) + 6), (Bytes{0, 0, 255, 0, 8, 0}));
  // 16 bits with 5-6-5 masks after the header.
  Bytes masks565 = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  Bytes rest = masks565;
  rest.insert(rest.end(), {0xE0, 0x07, 0x1F, 0x00});  // full green, full blue
  Dib d565 = ParsePackedDib(Header(2, 1, 16, 3, rest));
  EXPECT_EQ(Bytes(d565.Row(0), d565.Row(0) + 6), (Bytes{0, 255, 0, 255, 0, 0}));
  // 32 bits: blue, green, red, unused.
  Dib d32 = ParsePackedDib(Header(1, 2, 32, 0, {1, 2, 3, 99, 4, 5, 6, 99}));
  EXPECT_EQ(Bytes(d32.Row(1), d32.Row(1) + 3), (Bytes{1, 2, 3}));  // bottom-up: the first stored row is the last
  EXPECT_EQ(Bytes(d32.Row(0), d32.Row(0) + 3), (Bytes{4, 5, 6}));
  // Masks cut short, and bit fields on a palette depth, are refused.
  EXPECT_THROW(ParsePackedDib(Header(1, 1, 16, 3, {0xFF, 0xFF})), CArchiveException);
  EXPECT_THROW(ParsePackedDib(Header(1, 1, 32, 0, {1, 2})), CArchiveException);
}

// A header of `size` bytes with bit fields: red, green, blue and alpha masks at 40.
Bytes MaskedHeader(std::uint32_t size, std::int32_t w, std::int32_t h, std::uint16_t bits, const std::uint32_t masks[4],
                   const Bytes& pixels) {
  Bytes b = Header(w, h, bits, 3, {});
  b.resize(size, 0);
  Set32(b, 0, size);
  for (std::size_t i = 0; i < 4 && 40 + 4 * i + 4 <= size; ++i) Set32(b, 40 + 4 * i, masks[i]);
  b.insert(b.end(), pixels.begin(), pixels.end());
  return b;
}

TEST(Dib, PackedPixelsKeepTheirAlpha) {
  const std::uint32_t argb[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
  const std::uint32_t argb1555[4] = {0x7C00u, 0x03E0u, 0x001Fu, 0x8000u};
  const Bytes two32 = {1, 2, 3, 200, 4, 5, 6, 0};  // bottom-up: the stored row is the picture's
  struct Case {
    const char* what;
    Bytes file;
    Bytes alpha;  // empty: none
    Bytes colours;
  } cases[] = {
      {"v5 with an alpha mask", MaskedHeader(124, 2, 1, 32, argb, two32), {200, 0}, {1, 2, 3, 4, 5, 6}},
      {"v4 with an alpha mask", MaskedHeader(108, 2, 1, 32, argb, two32), {200, 0}, {1, 2, 3, 4, 5, 6}},
      {"v3 with an alpha mask of 0", MaskedHeader(56, 2, 1, 32, std::array<std::uint32_t, 4>{argb[0], argb[1], argb[2], 0}.data(), two32), {}, {1, 2, 3, 4, 5, 6}},
      {"16-bit 1-5-5-5", MaskedHeader(124, 2, 1, 16, argb1555, {0x00, 0xFC, 0x1F, 0x00}), {255, 0}, {0, 0, 255, 255, 0, 0}},
      {"plain 32 bits", Header(2, 1, 32, 0, two32), {200, 0}, {1, 2, 3, 4, 5, 6}},
      {"plain 32 bits, every fourth byte 0", Header(2, 1, 32, 0, {1, 2, 3, 0, 4, 5, 6, 0}), {}, {1, 2, 3, 4, 5, 6}},
      {"three masks after a short header", Header(2, 1, 32, 3, {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0, 1, 2, 3, 200, 4, 5, 6, 0}), {}, {1, 2, 3, 4, 5, 6}},
  };
  for (const Case& c : cases) {
    const Dib dib = ParsePackedDib(c.file);
    EXPECT_EQ(dib.alpha, c.alpha) << c.what;
    EXPECT_EQ(Bytes(dib.Row(0), dib.Row(0) + 6), c.colours) << c.what;
    if (!c.alpha.empty()) {
      EXPECT_EQ(Bytes(dib.AlphaRow(0), dib.AlphaRow(0) + 2), c.alpha) << c.what;
    }
  }
  // Rows of alpha follow the rows: top-down and bottom-up.
  for (const bool top_down : {false, true}) {
    Bytes file = Header(1, 2, 32, 0, {9, 9, 9, 10, 9, 9, 9, 20});
    if (top_down) Set32(file, 8, static_cast<std::uint32_t>(-2));
    const Dib dib = ParsePackedDib(file);
    EXPECT_EQ(dib.AlphaRow(0)[0], top_down ? 10 : 20);
    EXPECT_EQ(dib.AlphaRow(1)[0], top_down ? 20 : 10);
  }
}

TEST(Dib, Rle4CodesDecodeIntoNibbles) {
  // 5 x 2, 16 colours: row 0 a run of 5 alternating 1 and 2; row 1 a literal 3, 4, 5 then a run of 2 sevens.
  Bytes codes = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x77, 0, 1};
  Bytes rest(16 * 4, 0);
  rest.insert(rest.end(), codes.begin(), codes.end());
  Bytes file = Header(5, 2, 4, 2, rest, 16);
  Set32(file, 20, static_cast<std::uint32_t>(codes.size()));
  Dib dib = ParsePackedDib(file);
  EXPECT_EQ(dib.BitCount(), 4);
  EXPECT_EQ(Bytes(dib.Row(1), dib.Row(1) + 3), (Bytes{0x12, 0x12, 0x10}));
  EXPECT_EQ(Bytes(dib.Row(0), dib.Row(0) + 3), (Bytes{0x34, 0x57, 0x70}));
  // A run past the row and a literal cut short are refused.
  for (Bytes bad : {Bytes{6, 0x11, 0, 1}, Bytes{0, 5, 0x12}}) {
    Bytes r(16 * 4, 0);
    r.insert(r.end(), bad.begin(), bad.end());
    EXPECT_THROW(ParsePackedDib(Header(5, 1, 4, 2, r, 16)), CArchiveException);
  }
}

TEST(Dib, DamagedRleAndFileHeadersAreRefused) {
  EXPECT_THROW(DecodeRle8(Bytes{5, 1}, 4, 1), CArchiveException);          // run past the row
  EXPECT_THROW(DecodeRle8(Bytes{0, 0, 0, 0, 1, 1}, 4, 2), CArchiveException);  // row past the image
  EXPECT_THROW(DecodeRle8(Bytes{0, 4, 1, 2}, 4, 1), CArchiveException);    // literal cut short
  EXPECT_THROW(DecodeRle8(Bytes{0, 2, 9, 0}, 4, 1), CArchiveException);    // delta outside
  EXPECT_THROW(DecodeRle8(Bytes{3}, 4, 1), CArchiveException);
  Bytes file = WriteBmpFile(MakeDib(2, 2, 8, false));
  EXPECT_NO_THROW(ParseBmpFile(file));
  Bytes wrong = file;
  wrong[0] = 'X';
  EXPECT_THROW(ParseBmpFile(wrong), CArchiveException);
  wrong = file;
  Set32(wrong, 10, 20);  // bits offset inside the palette
  EXPECT_THROW(ParseBmpFile(wrong), CArchiveException);
  Set32(wrong, 10, 100000);
  EXPECT_THROW(ParseBmpFile(wrong), CArchiveException);
}

}  // namespace
}  // namespace mosaro

#pragma once
// Device-independent bitmaps.
//
// A Dib holds the info header, its palette and its rows uncompressed
// (DibRowBytes of the bit count each) in the order they are stored: bottom-up
// unless top_down is set (a negative height in the header). header.height is
// kept positive; the writers give it the sign of top_down.
//
// Readers (packed DIB: header, palette, bits as the clipboard carries it;
// ".bmp": the 14-byte file header first) check every field against the data
// and raise CArchiveException(kInvalidFormat) with a detail text when one is
// wrong: a header size below 40 or past the data, width 1..65535 and height
// 1..65535 either way, one plane, 1, 4, 8, 16, 24 or 32 bits, no compression,
// RLE8 or RLE4 (8 or 4 bits, bottom-up only) or colour masks (16 and 32 bits),
// at most 2^bits used colours (256 above 8 bits),
// at most 64 MB of rows, palette and bits inside the data, RLE codes inside
// the image, the file header's bits offset past the palette. Pixel indices
// past the palette are allowed and read as black. 16 and 32-bit pixels are
// read into 24-bit rows (each colour scaled from its mask to 0..255) and run-
// length codes into plain rows, so a parsed Dib has 1, 4, 8 or 24 bits. Their
// alpha goes into `alpha`: by the alpha mask of a header of 56 bytes or more
// (bit fields), or, for uncompressed 32-bit pixels, their fourth byte unless
// it is 0 in every pixel. Writers ignore `alpha`.

#include <cstdint>
#include <span>
#include <vector>

namespace mosaro {

inline constexpr std::uint32_t kBiRgb = 0;
inline constexpr std::uint32_t kBiRle8 = 1;
inline constexpr std::uint32_t kDibHeaderSize = 40;
inline constexpr std::uint32_t kBmpFileHeaderSize = 14;

struct RgbQuad {
  std::uint8_t blue = 0;
  std::uint8_t green = 0;
  std::uint8_t red = 0;
  std::uint8_t reserved = 0;
  friend bool operator==(const RgbQuad&, const RgbQuad&) = default;
};

struct DibHeader {
  std::uint32_t size = kDibHeaderSize;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 24;
  std::uint32_t compression = kBiRgb;
  std::uint32_t size_image = 0;
  std::int32_t x_pels_per_meter = 0;
  std::int32_t y_pels_per_meter = 0;
  std::uint32_t clr_used = 0;
  std::uint32_t clr_important = 0;
};

struct Dib {
  DibHeader header;
  std::vector<RgbQuad> palette;
  std::vector<std::uint8_t> bits;
  // Empty, or width x height levels (255 opaque) in the rows' stored order.
  std::vector<std::uint8_t> alpha;
  bool top_down = false;

  std::int32_t Width() const { return header.width; }
  std::int32_t Height() const { return header.height; }
  std::int32_t BitCount() const { return header.bit_count; }
  std::int32_t RowBytes() const;
  // Row y counted from the top, whatever the stored order.
  const std::uint8_t* Row(std::int32_t y) const;
  std::uint8_t* Row(std::int32_t y);
  // Row y of the alpha counted from the top (alpha not empty).
  const std::uint8_t* AlphaRow(std::int32_t y) const;
};

// A cleared DIB of that size and depth; 1, 4 and 8 bits get a grey ramp palette
// of 2^bits entries.
Dib MakeDib(std::int32_t width, std::int32_t height, std::int32_t bit_count, bool top_down = false);

// The palette entries a header implies: clr_used, or 2^bits for 8 bits or
// fewer when clr_used is 0.
std::uint32_t DibPaletteSize(const DibHeader& header);

Dib ParsePackedDib(std::span<const std::uint8_t> data);
Dib ParseBmpFile(std::span<const std::uint8_t> data);

// Written with compression RLE8 when rle8 is set (8-bit bottom-up DIBs only;
// otherwise CArchiveException), else uncompressed.
std::vector<std::uint8_t> WritePackedDib(const Dib& dib, bool rle8 = false);
std::vector<std::uint8_t> WriteBmpFile(const Dib& dib, bool rle8 = false);

// RLE8 codes of 8-bit rows (width x height, stored order) and back.
std::vector<std::uint8_t> EncodeRle8(const Dib& dib);
std::vector<std::uint8_t> DecodeRle8(std::span<const std::uint8_t> codes, std::int32_t width, std::int32_t height);

}  // namespace mosaro

#pragma once
// Pixel types, colour spaces and row sizes of the image engine.
//
// Layouts (every image row is padded to DibRowBytes of its bits, rows top-down):
//   type 0  plain RGB, 3 bytes: red, green, blue                   (CSRGB)
//   type 1  one bit a pixel, most significant bit first in a byte  (CSBITONAL)
//   type 2  grey, 1 byte                                           (CSGRAY)
//   type 3  RGB in 4 bytes: red, green, blue, a fourth byte        (CSRGB)
//   type 4  RGB with alpha, 4 bytes, colour premultiplied by alpha (CSRGB)
// A filter's own rows are not padded: BYTESPERROW is width x bytes a pixel
// (type 1: whole bytes holding the width's bits).
//
// 1-bit rows read as little-endian 32-bit words: bit position p of a row is
// word p >> 5, and within it the bit shifted by kVxBitShift[p & 31], which
// keeps the byte order of a monochrome DIB.

#include <array>
#include <cstdint>

namespace mosaro {

enum class VXCOLORSPACE : std::uint8_t { kRgb, kGray, kBitonal };
inline constexpr VXCOLORSPACE CSRGB = VXCOLORSPACE::kRgb;
inline constexpr VXCOLORSPACE CSGRAY = VXCOLORSPACE::kGray;
inline constexpr VXCOLORSPACE CSBITONAL = VXCOLORSPACE::kBitonal;

// One entry of the pixel-type table: the first word is the channel count.
struct VXPIXTYPENTRY {
  std::uint32_t channels;
  std::uint32_t bits_per_pixel;
};
inline constexpr std::array<VXPIXTYPENTRY, 5> VXPIXTYPES = {{{3, 24}, {1, 1}, {1, 8}, {3, 32}, {4, 32}}};

// The row size of a DIB: ((width x bits + 31) >> 3) rounded down to a
// multiple of 4, in 32-bit arithmetic.
constexpr std::int32_t DibRowBytes(std::int32_t bits_per_pixel, std::int32_t width) {
  std::uint32_t bits = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bits_per_pixel);
  return static_cast<std::int32_t>(((bits + 31) >> 3) & ~3u);
}

class VXPIXTYP {
 public:
  constexpr VXPIXTYP(std::uint16_t code = 0) : code_(code) {}
  constexpr std::uint16_t GetCode() const { return code_; }
  constexpr bool IsValid() const { return code_ < VXPIXTYPES.size(); }
  constexpr const VXPIXTYPENTRY& Entry() const { return VXPIXTYPES[code_]; }
  constexpr std::uint32_t FirstWord() const { return Entry().channels; }
  constexpr std::int32_t BitsPerPixel() const { return static_cast<std::int32_t>(Entry().bits_per_pixel); }
  // Bytes a pixel; 0 for the 1-bit type.
  constexpr std::int32_t BytesPerPixel() const { return BitsPerPixel() / 8; }
  constexpr std::int32_t BytesPerRow(std::int32_t width) const { return DibRowBytes(BitsPerPixel(), width); }
  // Bytes of a filter row: unpadded.
  constexpr std::int32_t PackedRowBytes(std::int32_t width) const {
    return static_cast<std::int32_t>((static_cast<std::int64_t>(width) * BitsPerPixel() + 7) / 8);
  }
  // The colour space a type belongs to.
  constexpr VXCOLORSPACE ColorSpace() const {
    return code_ == 1 ? CSBITONAL : code_ == 2 ? CSGRAY : CSRGB;
  }
  friend constexpr bool operator==(VXPIXTYP a, VXPIXTYP b) { return a.code_ == b.code_; }

 private:
  std::uint16_t code_;
};

inline constexpr VXPIXTYP kVxRgb24{0};
inline constexpr VXPIXTYP kVxBit{1};
inline constexpr VXPIXTYP kVxGray{2};
inline constexpr VXPIXTYP kVxRgb32{3};
inline constexpr VXPIXTYP kVxRgba{4};

namespace pixtyp_detail {
constexpr std::array<std::uint32_t, 32> Shifts() {
  std::array<std::uint32_t, 32> s{};
  for (std::uint32_t b = 0; b < 32; ++b) s[b] = (b & ~7u) + 7 - (b & 7u);
  return s;
}
}  // namespace pixtyp_detail

inline constexpr std::array<std::uint32_t, 32> kVxBitShift = pixtyp_detail::Shifts();
inline constexpr std::array<std::uint32_t, 32> kVxBitSetMask = [] {
  std::array<std::uint32_t, 32> m{};
  for (int b = 0; b < 32; ++b) m[b] = 1u << kVxBitShift[b];
  return m;
}();
inline constexpr std::array<std::uint32_t, 32> kVxBitClearMask = [] {
  std::array<std::uint32_t, 32> m{};
  for (int b = 0; b < 32; ++b) m[b] = ~kVxBitSetMask[b];
  return m;
}();

}  // namespace mosaro

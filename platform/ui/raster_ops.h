#pragma once
// Raster operations. A binary operation (pens, fills) combines the pen or
// brush colour P with the target D; a ternary operation (blits) combines the
// brush P, the source S and the target D. Both work bit by bit on the 24
// colour bits: the codes are truth tables, so every code is supported, not
// only the named ones.
//
// Binary codes 1..16: the table is code - 1, indexed by (P << 1) | D.
// Ternary codes: bits 16..23 hold the table, indexed by (P << 2) | (S << 1) | D.

#include <cstdint>

namespace mosaro::ui {

enum Rop2 : int {
  kR2Black = 1,
  kR2NotMergePen = 2,
  kR2MaskNotPen = 3,
  kR2NotCopyPen = 4,
  kR2MaskPenNot = 5,
  kR2Not = 6,
  kR2XorPen = 7,
  kR2NotMaskPen = 8,
  kR2MaskPen = 9,
  kR2NotXorPen = 10,
  kR2Nop = 11,
  kR2MergeNotPen = 12,
  kR2CopyPen = 13,
  kR2MergePenNot = 14,
  kR2MergePen = 15,
  kR2White = 16,
};

using Rop3 = std::uint32_t;
inline constexpr Rop3 kSrcCopy = 0x00CC0020;
inline constexpr Rop3 kSrcPaint = 0x00EE0086;
inline constexpr Rop3 kSrcAnd = 0x008800C6;
inline constexpr Rop3 kSrcInvert = 0x00660046;
inline constexpr Rop3 kSrcErase = 0x00440328;
inline constexpr Rop3 kNotSrcCopy = 0x00330008;
inline constexpr Rop3 kNotSrcErase = 0x001100A6;
inline constexpr Rop3 kMergeCopy = 0x00C000CA;
inline constexpr Rop3 kMergePaint = 0x00BB0226;
inline constexpr Rop3 kPatCopy = 0x00F00021;
inline constexpr Rop3 kPatPaint = 0x00FB0A09;
inline constexpr Rop3 kPatInvert = 0x005A0049;
inline constexpr Rop3 kDstInvert = 0x00550009;
inline constexpr Rop3 kBlackness = 0x00000042;
inline constexpr Rop3 kWhiteness = 0x00FF0062;

namespace rop_detail {
inline constexpr std::uint32_t kBits = 0x00FFFFFF;
}

constexpr std::uint32_t ApplyRop2(int code, std::uint32_t p, std::uint32_t d) {
  switch (code) {
    case kR2CopyPen: return p & rop_detail::kBits;
    case kR2XorPen: return (p ^ d) & rop_detail::kBits;
    case kR2Not: return ~d & rop_detail::kBits;
    case kR2Nop: return d & rop_detail::kBits;
    default: break;
  }
  const unsigned table = static_cast<unsigned>(code - 1) & 0xF;
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 4; ++i) {
    if ((table >> i) & 1) r |= ((i & 2) ? p : ~p) & ((i & 1) ? d : ~d);
  }
  return r & rop_detail::kBits;
}

constexpr std::uint32_t ApplyRop3(Rop3 rop, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  const unsigned table = (rop >> 16) & 0xFF;
  switch (table) {
    case 0xCC: return s & rop_detail::kBits;
    case 0x66: return (s ^ d) & rop_detail::kBits;
    case 0x88: return s & d & rop_detail::kBits;
    case 0xEE: return (s | d) & rop_detail::kBits;
    case 0x55: return ~d & rop_detail::kBits;
    case 0x5A: return (p ^ d) & rop_detail::kBits;
    case 0xF0: return p & rop_detail::kBits;
    default: break;
  }
  std::uint32_t r = 0;
  for (unsigned i = 0; i < 8; ++i) {
    if ((table >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  }
  return r & rop_detail::kBits;
}

// Whether a ternary code reads the source or the brush at all.
constexpr bool Rop3UsesSource(Rop3 rop) {
  const unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 2) & 0x33) != (t & 0x33);
}
constexpr bool Rop3UsesPattern(Rop3 rop) {
  const unsigned t = (rop >> 16) & 0xFF;
  return ((t >> 4) & 0x0F) != (t & 0x0F);
}

}  // namespace mosaro::ui

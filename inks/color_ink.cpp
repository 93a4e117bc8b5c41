#include "inks/color_ink.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "inks/coverage.h"

namespace mosaro::inks {

namespace {

// A picture given as the mask (a sprite's frame) is laid with its own colours: each premultiplied pixel, scaled by the intensity and the
// document mask, goes OVER the target.
void LayColorMask(const InkApplyArgs& args, int intensity) {
  for (std::int32_t y = 0; y < args.target.height; ++y) {
    std::uint8_t* row = args.target.Row(y);
    const std::uint8_t* mask = args.mask.Row(y);
    const std::uint8_t* frame = args.mask_frame ? args.mask_frame.Row(y) : nullptr;
    for (std::int32_t x = 0; x < args.target.width; ++x) {
      const std::uint8_t* s = mask + 4 * x;
      if (s[3] == 0) continue;
      const int k = frame ? Mul255(intensity, frame[x]) : intensity;
      if (k == 0) continue;
      std::uint8_t* d = row + 4 * x;
      if (k == 255 && s[3] == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      const int a = k == 255 ? s[3] : Mul255(s[3], k);
      for (int c = 0; c < 4; ++c) {
        const int v = k == 255 ? s[c] : Mul255(s[c], k);
        d[c] = static_cast<std::uint8_t>(v + Mul255(d[c], 255 - a));
      }
    }
  }
}

// One row of a one-byte mask: each pixel moved toward the colour `full` by
// its coverage, pixel by pixel (the arithmetic of ForEachCovered and Mix).
void PaintRow(std::uint8_t* row, const std::uint8_t* mask, const std::uint8_t* frame, std::int32_t from,
              std::int32_t to, int intensity, const std::uint8_t (&full)[4]) {
  for (std::int32_t x = from; x < to; ++x) {
    const int m = mask[x];
    if (m == 0) continue;
    int c = Mul255(m, intensity);
    if (frame) c = Mul255(c, frame[x]);
    if (c == 0) continue;
    std::uint8_t* px = row + 4 * x;
    // Full coverage gives the colour itself: Mix(t, d, 255) is d.
    if (c == 255) {
      std::memcpy(px, full, 4);
      continue;
    }
    for (int k = 0; k < 4; ++k) px[k] = Mix(px[k], full[k], c);
  }
}

#if defined(__x86_64__)
// (v + 127) / 255 in each 16-bit lane, for v up to 255 x 255: the quotient of
// a 16-bit number by 255 is its product with 0x8081 shifted right by 23.
__attribute__((target("avx2"), always_inline)) inline __m256i Div255Rounded(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(127)), _mm256_set1_epi16(-32639)),
                           7);
}

// Mul255 of the 32 bytes of a and b.
__attribute__((target("avx2"), always_inline)) inline __m256i Mul255Bytes(__m256i a, __m256i b) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo = Div255Rounded(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, zero), _mm256_unpacklo_epi8(b, zero)));
  const __m256i hi = Div255Rounded(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, zero), _mm256_unpackhi_epi8(b, zero)));
  return _mm256_packus_epi16(lo, hi);
}

// The colour's constants for PaintBlock.
struct WideColour {
  __m256i colour, colour_lo, colour_hi, weight;
};

// 32 pixels of a row: the coverage of 32 pixels at once, blocks wholly
// uncovered skipped, wholly covered ones set to the colour, the others mixed
// eight pixels a step in 16-bit lanes. Mix with coverage 0 keeps a pixel and
// with 255 gives the colour, so every pixel of a mixed block can go through it.
//
// below, when not null, is the same 32 pixels one row down: what a covered
// block covers the next row mostly covers too, so those pixels' cache lines
// are asked for now, to be in cache when their row comes (the row below lies
// a stride away, where the processor's own prefetching does not look).
__attribute__((target("avx2"), always_inline)) inline void PaintBlock(std::uint8_t* px, const std::uint8_t* mask,
                                                                      const std::uint8_t* frame, int intensity,
                                                                      const WideColour& w,
                                                                      const std::uint8_t* below = nullptr) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask));
  if (_mm256_testz_si256(c, c)) return;
  if (below) {
    __builtin_prefetch(below, 1, 3);
    __builtin_prefetch(below + 64, 1, 3);
  }
  if (intensity != 255) c = Mul255Bytes(c, w.weight);
  if (frame) c = Mul255Bytes(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame)));
  if (_mm256_testc_si256(c, _mm256_set1_epi8(-1))) {
    for (int k = 0; k < 4; ++k) _mm256_storeu_si256(reinterpret_cast<__m256i*>(px + 32 * k), w.colour);
    return;
  }
  if (_mm256_testz_si256(c, c)) return;
  alignas(32) std::uint8_t coverage[32];
  _mm256_store_si256(reinterpret_cast<__m256i*>(coverage), c);
  const __m256i k255 = _mm256_set1_epi16(255);
  for (int k = 0; k < 4; ++k) {
    // Eight pixels wholly covered or not at all need no mixing (nor the
    // target's bytes, whose reading would wait on memory).
    std::uint64_t eight;
    std::memcpy(&eight, coverage + 8 * k, 8);
    __m256i* at = reinterpret_cast<__m256i*>(px + 32 * k);
    if (eight == 0) continue;
    if (eight == ~std::uint64_t{0}) {
      _mm256_storeu_si256(at, w.colour);
      continue;
    }
    // Each pixel's coverage in all four of its bytes.
    const __m256i cc = _mm256_mullo_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(coverage + 8 * k))),
        _mm256_set1_epi32(0x01010101));
    const __m256i t = _mm256_loadu_si256(at);
    const __m256i c_lo = _mm256_unpacklo_epi8(cc, zero), c_hi = _mm256_unpackhi_epi8(cc, zero);
    const __m256i lo = Div255Rounded(_mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpacklo_epi8(t, zero), _mm256_sub_epi16(k255, c_lo)),
        _mm256_mullo_epi16(w.colour_lo, c_lo)));
    const __m256i hi = Div255Rounded(_mm256_add_epi16(
        _mm256_mullo_epi16(_mm256_unpackhi_epi8(t, zero), _mm256_sub_epi16(k255, c_hi)),
        _mm256_mullo_epi16(w.colour_hi, c_hi)));
    _mm256_storeu_si256(at, _mm256_packus_epi16(lo, hi));
  }
}

// The same row 32 pixels a step. A row's last, shorter block goes through
// the same step: in a row of 32 pixels or more as the block ending at the
// row's end, its pixels already painted given no coverage (Mix with 0 keeps
// a pixel); in a shorter row on copies padded with uncovered pixels.
// below, when not null, is the row after this one in the target (see
// PaintBlock).
__attribute__((target("avx2"))) void PaintRowWide(std::uint8_t* row, const std::uint8_t* mask,
                                                  const std::uint8_t* frame, std::int32_t width, int intensity,
                                                  const std::uint8_t (&full)[4], const std::uint8_t* below) {
  const __m256i zero = _mm256_setzero_si256();
  std::uint32_t packed;
  std::memcpy(&packed, full, 4);
  WideColour w;
  w.colour = _mm256_set1_epi32(static_cast<int>(packed));
  w.colour_lo = _mm256_unpacklo_epi8(w.colour, zero);
  w.colour_hi = _mm256_unpackhi_epi8(w.colour, zero);
  w.weight = _mm256_set1_epi8(static_cast<char>(intensity));
  // In a long row the first pixels go one by one up to a 32-byte boundary
  // of the target, so that no store of a block straddles two cache lines.
  std::int32_t x = 0;
  if (width >= 128) {
    x = static_cast<std::int32_t>((32 - reinterpret_cast<std::uintptr_t>(row) % 32) % 32 / 4);
    PaintRow(row, mask, frame, 0, x, intensity, full);
  }
  for (; x + 32 <= width; x += 32)
    PaintBlock(row + 4 * x, mask + x, frame ? frame + x : nullptr, intensity, w, below ? below + 4 * x : nullptr);
  const std::int32_t rest = width - x;
  if (rest <= 0) return;
  alignas(32) std::uint8_t tail_mask[32], tail_frame[32];
  if (width >= 32) {
    // The last 32 pixels, those before x kept out by a coverage of 0.
    const std::int32_t start = width - 32;
    const __m256i index = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20,
                                           21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    const __m256i keep = _mm256_cmpgt_epi8(index, _mm256_set1_epi8(static_cast<char>(31 - rest)));
    const __m256i m = _mm256_and_si256(keep, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + start)));
    if (_mm256_testz_si256(m, m)) return;
    _mm256_store_si256(reinterpret_cast<__m256i*>(tail_mask), m);
    if (frame)
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail_frame),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(frame + start)));
    PaintBlock(row + 4 * start, tail_mask, frame ? tail_frame : nullptr, intensity, w);
    return;
  }
  alignas(32) std::uint8_t tail_px[128];
  std::memset(tail_mask, 0, sizeof tail_mask);
  std::memset(tail_frame, 0, sizeof tail_frame);
  std::memcpy(tail_mask, mask + x, static_cast<std::size_t>(rest));
  if (frame) std::memcpy(tail_frame, frame + x, static_cast<std::size_t>(rest));
  std::memcpy(tail_px, row + 4 * x, 4 * static_cast<std::size_t>(rest));
  PaintBlock(tail_px, tail_mask, frame ? tail_frame : nullptr, intensity, w);
  std::memcpy(row + 4 * x, tail_px, 4 * static_cast<std::size_t>(rest));
}
#endif

// A one-byte mask's coverage painted row by row, with the widest loop the
// processor runs.
void PaintMask(const InkApplyArgs& args, int intensity, const std::uint8_t (&full)[4]) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
#else
  constexpr bool wide = false;
#endif
  for (std::int32_t y = 0; y < args.target.height; ++y) {
    std::uint8_t* row = args.target.Row(y);
    const std::uint8_t* mask = args.mask.Row(y);
    const std::uint8_t* frame = args.mask_frame ? args.mask_frame.Row(y) : nullptr;
#if defined(__x86_64__)
    if (wide) {
      PaintRowWide(row, mask, frame, args.target.width, intensity, full,
                   y + 1 < args.target.height ? args.target.Row(y + 1) : nullptr);
      continue;
    }
#endif
    PaintRow(row, mask, frame, 0, args.target.width, intensity, full);
  }
}

}  // namespace

void ApplyColorInk(const InkApplyArgs& args, const InkParameters& p) {
  if (args.flag == kInkApplyPicture && args.mask.bytes_per_pixel == 4) {
    LayColorMask(args, p.intensity);
    return;
  }
  const std::uint8_t full[4] = {p.red, p.green, p.blue, 255};
  if (args.mask.bytes_per_pixel == 1) {
    PaintMask(args, p.intensity, full);
    return;
  }
  ForEachCovered(args, p.intensity, [&](std::uint8_t* px, int c) {
    // Full coverage gives the colour itself: Mix(t, d, 255) is d.
    if (c == 255) {
      std::memcpy(px, full, 4);
      return;
    }
    px[0] = Mix(px[0], p.red, c);
    px[1] = Mix(px[1], p.green, c);
    px[2] = Mix(px[2], p.blue, c);
    px[3] = Mix(px[3], 255, c);
  });
}

const InkKind kColorInk = {
    "Color Ink",
    "color",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000011"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000021"),
    "Paints with the current color.",
    true,
    255,
    &ApplyColorInk,
};

}  // namespace mosaro::inks

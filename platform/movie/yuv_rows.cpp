#include "platform/movie/yuv_rows.h"

#include <algorithm>
#include <array>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mosaro::movie {

namespace {

// The matrix in steps of 1/8192 (1.772, 0.344136, 0.714136, 1.402) and the
// half step that rounds.
constexpr int kShift = 13;
constexpr int kHalf = 1 << (kShift - 1);
constexpr int kUToBlue = 14516;
constexpr int kUToGreen = -2819;
constexpr int kVToGreen = -5850;
constexpr int kVToRed = 11485;

std::uint8_t Held(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

void RowToBgr(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::int32_t count,
              std::uint8_t* out) {
  for (std::int32_t i = 0; i < count; ++i, out += 3) {
    const int cu = u[i] - 128, cv = v[i] - 128;
    out[0] = Held(y[i] + ((kHalf + kUToBlue * cu) >> kShift));
    out[1] = Held(y[i] + ((kHalf + kUToGreen * cu + kVToGreen * cv) >> kShift));
    out[2] = Held(y[i] + ((kHalf + kVToRed * cv) >> kShift));
  }
}

#if defined(__x86_64__)
// pshufb masks that lay out eight pixels of blue, green (bytes 0-7, 8-15 of
// one register) and red (bytes 0-7 of another) as 24 bytes: part 0 gives
// bytes 0-15, part 1 bytes 16-23; per 128-bit lane.
constexpr std::array<std::int8_t, 32> PackMask(bool red, int part) {
  std::array<std::int8_t, 32> m{};
  for (int lane = 0; lane < 2; ++lane) {
    for (int k = 0; k < 16; ++k) {
      const int at = part * 16 + k, pixel = at / 3, channel = at % 3;
      std::int8_t index = -1;
      if (at < 24) {
        if (red && channel == 2) index = static_cast<std::int8_t>(pixel);
        if (!red && channel != 2) index = static_cast<std::int8_t>(channel * 8 + pixel);
      }
      m[static_cast<std::size_t>(lane * 16 + k)] = index;
    }
  }
  return m;
}
constexpr auto kBlueGreen0 = PackMask(false, 0), kRed0 = PackMask(true, 0);
constexpr auto kBlueGreen1 = PackMask(false, 1), kRed1 = PackMask(true, 1);

#define MOSARO_AVX2 __attribute__((target("avx2"), always_inline)) inline

MOSARO_AVX2 __m256i Mask(const std::array<std::int8_t, 32>& m) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m.data()));
}

// madd's pairs (u, v) with (u coefficient, v coefficient).
MOSARO_AVX2 __m256i Pair(int cu, int cv) {
  return _mm256_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(cv) << 16 | (static_cast<std::uint32_t>(cu) & 0xFFFF)));
}

MOSARO_AVX2 __m256i Widened(const std::uint8_t* p) {
  return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// Y plus the rounded-down chroma term of sixteen pixels, in 16 bits, from
// the (u, v) pairs of pixels 0-3 and 8-11 (low) and 4-7 and 12-15 (high):
// packs restores the order the unpacks split within each lane.
MOSARO_AVX2 __m256i Channel(__m256i luma, __m256i low, __m256i high, __m256i coefficients) {
  const __m256i half = _mm256_set1_epi32(kHalf);
  const __m256i a = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(low, coefficients), half), kShift);
  const __m256i b = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(high, coefficients), half), kShift);
  return _mm256_add_epi16(_mm256_packs_epi32(a, b), luma);
}

#undef MOSARO_AVX2

// Sixteen pixels a step; returns the pixels done.
__attribute__((target("avx2"))) std::int32_t RowToBgrWider(const std::uint8_t* y, const std::uint8_t* u,
                                                             const std::uint8_t* v, std::int32_t count,
                                                             std::uint8_t* out) {
  const __m256i bg0 = Mask(kBlueGreen0), r0 = Mask(kRed0), bg1 = Mask(kBlueGreen1), r1 = Mask(kRed1);
  const __m256i centre = _mm256_set1_epi16(128);
  const __m256i to_blue = Pair(kUToBlue, 0), to_green = Pair(kUToGreen, kVToGreen), to_red = Pair(0, kVToRed);
  std::int32_t i = 0;
  for (; i + 16 <= count; i += 16, out += 48) {
    const __m256i luma = Widened(y + i);
    const __m256i cu = _mm256_sub_epi16(Widened(u + i), centre), cv = _mm256_sub_epi16(Widened(v + i), centre);
    const __m256i low = _mm256_unpacklo_epi16(cu, cv), high = _mm256_unpackhi_epi16(cu, cv);
    // Per lane: blue 0-7 then green 0-7; red 0-7 twice; held to 0..255.
    const __m256i blue_green =
        _mm256_packus_epi16(Channel(luma, low, high, to_blue), Channel(luma, low, high, to_green));
    const __m256i red_only = Channel(luma, low, high, to_red);
    const __m256i red = _mm256_packus_epi16(red_only, red_only);
    const __m256i first = _mm256_or_si256(_mm256_shuffle_epi8(blue_green, bg0), _mm256_shuffle_epi8(red, r0));
    const __m256i second = _mm256_or_si256(_mm256_shuffle_epi8(blue_green, bg1), _mm256_shuffle_epi8(red, r1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(first));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), _mm256_castsi256_si128(second));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm256_extracti128_si256(first, 1));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 40), _mm256_extracti128_si256(second, 1));
  }
  return i;
}
#endif

}  // namespace

void FullRangeYuvRowToBgr(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::int32_t count,
                          std::uint8_t* out) {
  std::int32_t i = 0;
#if defined(__x86_64__)
  static const bool wider = __builtin_cpu_supports("avx2");
  if (wider) i = RowToBgrWider(y, u, v, count, out);
#endif
  RowToBgr(y + i, u + i, v + i, count - i, out + 3 * static_cast<std::size_t>(i));
}

}  // namespace mosaro::movie

#pragma once
// Premultiplied s over d for eight pixels in 256-bit lanes, for row loops
// built for AVX2: each byte d x (255 - s's alpha) / 255 (the rounding of
// VxDiv255, as t x 257 >> 16), added to s's byte with saturation. The same
// arithmetic as VxOverRow's pixels.

#if defined(__x86_64__)
#include <immintrin.h>

namespace mosaro {

__attribute__((target("avx2"))) inline __m256i VxOverEight(__m256i src, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128), ones = _mm256_set1_epi32(-1);
  const __m256i m257 = _mm256_set1_epi16(257);
  // Each pixel's alpha byte into all four of its bytes.
  const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7,
                                          7, 11, 11, 11, 11, 15, 15, 15, 15);
  const __m256i inv = _mm256_xor_si256(_mm256_shuffle_epi8(src, spread), ones);
  __m256i lo =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), _mm256_unpacklo_epi8(inv, zero)), half);
  __m256i hi =
      _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), _mm256_unpackhi_epi8(inv, zero)), half);
  lo = _mm256_mulhi_epu16(lo, m257);
  hi = _mm256_mulhi_epu16(hi, m257);
  return _mm256_adds_epu8(src, _mm256_packus_epi16(lo, hi));
}

// The same for eight pixels all alike (src): inv holds 255 - their alpha in
// every 16-bit lane, so the alpha need not be spread and widened each step.
__attribute__((target("avx2"))) inline __m256i VxOverUniformEight(__m256i src, __m256i inv, __m256i dst) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128), m257 = _mm256_set1_epi16(257);
  const __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(dst, zero), inv), half), m257);
  const __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(dst, zero), inv), half), m257);
  return _mm256_adds_epu8(src, _mm256_packus_epi16(lo, hi));
}

}  // namespace mosaro
#endif

#include "platform/movie/dib_format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace mosaro::movie {

namespace {
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Integer luminance weights summing to 256.
std::uint8_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}
#if defined(__x86_64__)
// Blue, green, red to red, green, blue, 255 for four pixels per step, reading
// 16 bytes for 12: the caller leaves at least two more pixels after each step.
__attribute__((target("ssse3"))) std::int32_t BgrToRgbaWide(const std::uint8_t* s, std::uint8_t* d,
                                                              std::int32_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  std::int32_t i = 0;
  for (; i + 6 <= count; i += 4, s += 12, d += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_shuffle_epi8(pixels, order), opaque));
  }
  return i;
}

// Red, green, blue, alpha to blue, green, red for four pixels per step,
// writing 16 bytes for 12: the caller leaves at least two more pixels.
__attribute__((target("ssse3"))) std::int32_t RgbaToBgrWide(const std::uint8_t* s, std::uint8_t* d,
                                                              std::int32_t count) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  std::int32_t i = 0;
  for (; i + 6 <= count; i += 4, s += 16, d += 12) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_shuffle_epi8(pixels, order));
  }
  return i;
}

// The same eight pixels a step in 256-bit lanes (four a lane, read 16 bytes
// for 12 as above): the caller leaves at least two more pixels after each.
__attribute__((target("avx2"))) std::int32_t BgrToRgbaWider(const std::uint8_t* s, std::uint8_t* d,
                                                              std::int32_t count) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1, 5, 4, 3,
                                         -1, 8, 7, 6, -1, 11, 10, 9, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  std::int32_t i = 0;
  for (; i + 10 <= count; i += 8, s += 24, d += 32) {
    const __m256i pixels = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(_mm256_shuffle_epi8(pixels, order), opaque));
  }
  return i;
}

// Blue, green, red with a grey level beside to red, green, blue, level, eight
// pixels a step as above.
__attribute__((target("avx2"))) std::int32_t BgrGreyToRgbaWider(const std::uint8_t* s, const std::uint8_t* a,
                                                                  std::uint8_t* d, std::int32_t count) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1, 2, 1, 0, -1, 5, 4, 3,
                                         -1, 8, 7, 6, -1, 11, 10, 9, -1);
  std::int32_t i = 0;
  for (; i + 10 <= count; i += 8, s += 24, a += 8, d += 32) {
    const __m256i pixels = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 12)), 1);
    const __m256i levels =
        _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a))), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(_mm256_shuffle_epi8(pixels, order), levels));
  }
  return i;
}

// Red, green, blue, alpha to blue, green, red for eight pixels a step,
// writing 32 bytes for 24: the caller leaves at least three more pixels.
__attribute__((target("avx2"))) std::int32_t RgbaToBgrWider(const std::uint8_t* s, std::uint8_t* d,
                                                              std::int32_t count) {
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10,
                                         9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i packed = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 7, 7);
  std::int32_t i = 0;
  for (; i + 11 <= count; i += 8, s += 32, d += 24) {
    const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(pixels, order), packed));
  }
  return i;
}

// The alpha bytes of 32 RGBA pixels a step.
__attribute__((target("avx2"))) std::int32_t RgbaToAlphaWider(const std::uint8_t* s, std::uint8_t* d,
                                                                std::int32_t count) {
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  std::int32_t i = 0;
  for (; i + 32 <= count; i += 32, s += 128, d += 32) {
    __m256i v[4];
    for (int k = 0; k < 4; ++k) {
      v[k] = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32 * k)), 24);
    }
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(v[0], v[1]), _mm256_packus_epi32(v[2], v[3]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_permutevar8x32_epi32(bytes, order));
  }
  return i;
}
#endif


// Row y of the top-down picture inside bottom-up (or top-down) bits.
const std::uint8_t* SourceRow(const BitmapHeader& h, const std::uint8_t* bits, std::int32_t y) {
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  const std::int32_t stored = h.height < 0 ? y : rows - 1 - y;
  return bits + static_cast<std::size_t>(stored) * DibStride(h.width, h.bit_count);
}
}  // namespace

// True for the palette of the channels' grey frames (index i = level i).
bool IsGreyPalette(std::span<const std::uint32_t> palette) {
  static const std::array<std::uint32_t, 256> grey = [] {
    std::array<std::uint32_t, 256> levels{};
    for (std::uint32_t i = 0; i < 256; ++i) levels[i] = i * 0x010101u;
    return levels;
  }();
  return palette.size() >= 256 && std::memcmp(palette.data(), grey.data(), sizeof grey) == 0;
}

std::optional<BitmapHeader> ParseBitmapHeader(std::span<const std::uint8_t> format) {
  if (format.size() < kBitmapHeaderSize) return std::nullopt;
  const std::uint8_t* p = format.data();
  const std::uint32_t size = U32(p);
  if (size < kBitmapHeaderSize || size > format.size()) return std::nullopt;
  BitmapHeader h;
  h.width = static_cast<std::int32_t>(U32(p + 4));
  h.height = static_cast<std::int32_t>(U32(p + 8));
  h.planes = U16(p + 12);
  h.bit_count = U16(p + 14);
  h.compression = U32(p + 16);
  h.image_size = U32(p + 20);
  h.colors_used = U32(p + 32);
  return h;
}

bool IsPlainFrameFormat(const BitmapHeader& h) {
  const bool plain_bits = h.compression == 0 && (h.bit_count == 8 || h.bit_count == 24 || h.bit_count == 32);
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  return plain_bits && h.width > 0 && h.width <= kMaxFrameSide && rows > 0 && rows <= kMaxFrameSide;
}

std::vector<std::uint32_t> PaletteOf(std::span<const std::uint8_t> format) {
  std::vector<std::uint32_t> palette(256, 0);
  if (format.size() < kBitmapHeaderSize) return palette;
  const std::size_t start = U32(format.data());
  for (std::size_t i = 0; i < 256 && start + 4 * i + 4 <= format.size(); ++i) {
    palette[i] = U32(format.data() + start + 4 * i);
  }
  return palette;
}

Bytes MakeDibFormat(std::int32_t width, std::int32_t height, std::uint16_t bit_count) {
  const std::size_t colours = bit_count <= 8 ? (std::size_t{1} << bit_count) : 0;
  Bytes f(kBitmapHeaderSize + 4 * colours, 0);
  Put32(f.data(), kBitmapHeaderSize);
  Put32(f.data() + 4, static_cast<std::uint32_t>(width));
  Put32(f.data() + 8, static_cast<std::uint32_t>(height));
  Put16(f.data() + 12, 1);
  Put16(f.data() + 14, bit_count);
  Put32(f.data() + 20, DibImageSize(width, height, bit_count));
  for (std::size_t i = 0; i < colours; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / (colours - 1));
    std::uint8_t* entry = f.data() + kBitmapHeaderSize + 4 * i;
    entry[0] = entry[1] = entry[2] = level;
  }
  return f;
}

void DibRowToRgba(const BitmapHeader& h, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
                  std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* d) {
  const std::uint8_t* s = SourceRow(h, bits, y) + static_cast<std::size_t>(x) * (h.bit_count / 8);
  if (h.bit_count == 24) {
    std::int32_t i = 0;
#if defined(__x86_64__)
    static const bool wider = __builtin_cpu_supports("avx2");
    static const bool wide = __builtin_cpu_supports("ssse3");
    if (wider) {
      i = BgrToRgbaWider(s, d, count);
      s += 3 * i;
      d += 4 * i;
    }
    if (wide) {
      const std::int32_t more = BgrToRgbaWide(s, d, count - i);
      i += more;
      s += 3 * more;
      d += 4 * more;
    }
#endif
    // Four pixels at a time: three little-endian words in, four out.
    for (; i + 4 <= count; i += 4, s += 12, d += 16) {
      std::uint32_t w[3];
      std::memcpy(w, s, 12);
      const std::uint32_t px[4] = {w[0], w[0] >> 24 | w[1] << 8, w[1] >> 16 | w[2] << 16, w[2] >> 8};
      std::uint32_t out[4];
      for (int k = 0; k < 4; ++k) {
        // Blue, green, red in the low bytes become red, green, blue, 255.
        out[k] = (px[k] >> 16 & 0xFF) | (px[k] & 0xFF00) | (px[k] & 0xFF) << 16 | 0xFF000000u;
      }
      std::memcpy(d, out, 16);
    }
    for (; i < count; ++i, s += 3, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  } else if (h.bit_count == 32) {
    for (std::int32_t i = 0; i < count; ++i, s += 4, d += 4) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
      d[3] = 255;
    }
  } else {
    for (std::int32_t i = 0; i < count; ++i, d += 4) {
      const std::uint32_t c = palette[s[i]];
      d[0] = static_cast<std::uint8_t>(c >> 16);
      d[1] = static_cast<std::uint8_t>(c >> 8);
      d[2] = static_cast<std::uint8_t>(c);
      d[3] = 255;
    }
  }
}

void DibRowToGrey(const BitmapHeader& h, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
                  std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* d) {
  const std::size_t step = h.bit_count / 8;
  const std::uint8_t* s = SourceRow(h, bits, y) + static_cast<std::size_t>(x) * step;
  if (h.bit_count == 8) {
    // The grey palette of the channels maps every index to its own level:
    // those rows are copied.
    if (IsGreyPalette(palette)) {
      std::memcpy(d, s, static_cast<std::size_t>(count));
      return;
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint32_t c = s[i] < palette.size() ? palette[s[i]] : 0;
      d[i] = Luma(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
    }
    return;
  }
  for (std::int32_t i = 0; i < count; ++i, s += step) d[i] = Luma(s[2], s[1], s[0]);
}

void DibRowsToRgbaWithGrey(const BitmapHeader& header, const std::uint8_t* bits, const BitmapHeader& alpha_header,
                           const std::uint8_t* alpha_bits, std::int32_t y, std::int32_t x, std::int32_t count,
                           std::uint8_t* d) {
  const std::uint8_t* s = SourceRow(header, bits, y) + static_cast<std::size_t>(x) * 3;
  const std::uint8_t* a = SourceRow(alpha_header, alpha_bits, y) + x;
  std::int32_t i = 0;
#if defined(__x86_64__)
  static const bool wider = __builtin_cpu_supports("avx2");
  if (wider) i = BgrGreyToRgbaWider(s, a, d, count);
#endif
  for (; i < count; ++i) {
    d[4 * i] = s[3 * i + 2];
    d[4 * i + 1] = s[3 * i + 1];
    d[4 * i + 2] = s[3 * i];
    d[4 * i + 3] = a[i];
  }
}

void DibRowsToRgbaWithAlpha(const BitmapHeader& header, std::span<const std::uint32_t> palette,
                            const std::uint8_t* bits, const BitmapHeader& alpha_header,
                            std::span<const std::uint32_t> alpha_palette, const std::uint8_t* alpha_bits,
                            std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* d) {
  if (header.bit_count == 24 && alpha_header.bit_count == 8 && IsGreyPalette(alpha_palette)) {
    DibRowsToRgbaWithGrey(header, bits, alpha_header, alpha_bits, y, x, count, d);
    return;
  }
  DibRowToRgba(header, palette, bits, y, x, count, d);
  std::uint8_t levels[256];
  for (std::int32_t done = 0; done < count;) {
    const std::int32_t n = std::min<std::int32_t>(count - done, 256);
    DibRowToGrey(alpha_header, alpha_palette, alpha_bits, y, x + done, n, levels);
    for (std::int32_t i = 0; i < n; ++i) d[4 * (done + i) + 3] = levels[i];
    done += n;
  }
}

void RgbaRowToAlpha(const std::uint8_t* s, std::uint8_t* d, std::int32_t count) {
  std::int32_t i = 0;
#if defined(__x86_64__)
  static const bool wider = __builtin_cpu_supports("avx2");
  if (wider) i = RgbaToAlphaWider(s, d, count);
#endif
  for (; i < count; ++i) d[i] = s[4 * i + 3];
}

Bytes RgbaToDib24(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, std::size_t stride) {
  const std::uint32_t row_bytes = DibStride(width, 24);
  Bytes bits(static_cast<std::size_t>(row_bytes) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    RgbaRowToBgr(rgba + static_cast<std::size_t>(y) * stride,
                 bits.data() + static_cast<std::size_t>(height - 1 - y) * row_bytes, width);
  }
  return bits;
}

namespace {
#if defined(__x86_64__)
// Pixels before x at which d + bytes * x is 16-byte aligned (bytes 1 or 3),
// at most count.
std::int32_t PixelsToAlignment(const std::uint8_t* d, std::int32_t bytes, std::int32_t count) {
  std::int32_t x = 0;
  while (x < count && (reinterpret_cast<std::uintptr_t>(d + bytes * x) & 15) != 0) ++x;
  return x;
}

// Sixteen red, green, blue pixels (48 bytes in a, b, c) as blue, green, red
// ones: each byte of the result comes from one of two or three of them.
struct Swapped {
  __m128i a, b, c;
};
__attribute__((target("ssse3"))) inline Swapped SwapRedBlue16(__m128i a, __m128i b, __m128i c) {
  const __m128i a0 = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, -1);
  const __m128i b0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1);
  const __m128i a1 = _mm_setr_epi8(-1, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i b1 = _mm_setr_epi8(0, -1, 4, 3, 2, 7, 6, 5, 10, 9, 8, 13, 12, 11, -1, 15);
  const __m128i c1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1);
  const __m128i b2 = _mm_setr_epi8(14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c2 = _mm_setr_epi8(-1, 3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13);
  return {_mm_or_si128(_mm_shuffle_epi8(a, a0), _mm_shuffle_epi8(b, b0)),
          _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, a1), _mm_shuffle_epi8(b, b1)), _mm_shuffle_epi8(c, c1)),
          _mm_or_si128(_mm_shuffle_epi8(b, b2), _mm_shuffle_epi8(c, c2))};
}

// Red, green, blue pixels as blue, green, red ones, sixteen at a time;
// answers how many were done. With stream, the stores go past the caches
// and d + 3 * from must be 16-byte aligned. next (or null): a row of as
// many pixels to fetch into the caches on the way.
template <bool stream>
__attribute__((target("ssse3"))) std::int32_t RgbToBgrWide(const std::uint8_t* s, std::uint8_t* d, std::int32_t from,
                                                           std::int32_t count, const std::uint8_t* next = nullptr) {
  std::int32_t x = from;
  for (; x + 16 <= count; x += 16) {
    if (next) _mm_prefetch(reinterpret_cast<const char*>(next + 3 * x), _MM_HINT_T0);
    const auto* in = reinterpret_cast<const __m128i*>(s + 3 * x);
    const Swapped v = SwapRedBlue16(_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2));
    auto* out = reinterpret_cast<__m128i*>(d + 3 * x);
    if constexpr (stream) {
      _mm_stream_si128(out, v.a);
      _mm_stream_si128(out + 1, v.b);
      _mm_stream_si128(out + 2, v.c);
    } else {
      _mm_storeu_si128(out, v.a);
      _mm_storeu_si128(out + 1, v.b);
      _mm_storeu_si128(out + 2, v.c);
    }
  }
  return x;
}
#endif

void RgbToBgrNarrow(const std::uint8_t* s, std::uint8_t* d, std::int32_t from, std::int32_t count) {
  for (std::int32_t x = from; x < count; ++x) {
    d[3 * x] = s[3 * x + 2];
    d[3 * x + 1] = s[3 * x + 1];
    d[3 * x + 2] = s[3 * x];
  }
}

}  // namespace

void RgbRowToBgr(const std::uint8_t* s, std::uint8_t* d, std::int32_t count, const std::uint8_t* next_row) {
  std::int32_t x = 0;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("ssse3");
  if (wide) x = RgbToBgrWide<false>(s, d, 0, count, next_row);
#else
  (void)next_row;
#endif
  RgbToBgrNarrow(s, d, x, count);
}

void RgbRowsToDib24Streamed(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::int32_t width, std::int32_t height,
                            std::uint8_t* bits) {
  const std::uint32_t stride = DibStride(width, 24);
  const auto row_bytes = static_cast<std::size_t>(width) * 3;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("ssse3");
#endif
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = rgb + static_cast<std::ptrdiff_t>(y) * rgb_stride;
    std::uint8_t* d = bits + static_cast<std::size_t>(height - 1 - y) * stride;
    std::int32_t x = 0;
#if defined(__x86_64__)
    if (wide) {
      // Single pixels up to the first 16-byte boundary of the row.
      x = PixelsToAlignment(d, 3, width);
      RgbToBgrNarrow(s, d, 0, x);
      x = RgbToBgrWide<true>(s, d, x, width);
    }
#endif
    RgbToBgrNarrow(s, d, x, width);
    std::memset(d + row_bytes, 0, stride - row_bytes);
  }
#if defined(__x86_64__)
  // The streamed stores are seen by other threads before the frame is.
  _mm_sfence();
#endif
}

void RgbaRowToBgr(const std::uint8_t* s, std::uint8_t* d, std::int32_t count) {
  std::int32_t i = 0;
#if defined(__x86_64__)
  static const bool wider = __builtin_cpu_supports("avx2");
  static const bool wide = __builtin_cpu_supports("ssse3");
  if (wider) {
    i = RgbaToBgrWider(s, d, count);
    s += 4 * i;
    d += 3 * i;
  }
  if (wide) {
    const std::int32_t more = RgbaToBgrWide(s, d, count - i);
    i += more;
    s += 4 * more;
    d += 3 * more;
  }
#endif
  for (; i < count; ++i, s += 4, d += 3) {
    d[0] = s[2];
    d[1] = s[1];
    d[2] = s[0];
  }
}

namespace {
#if defined(__x86_64__)
// Sixteen RGBA pixels (64 bytes at s) loaded, four to a register.
struct Rgba16 {
  __m128i p, q, r, t;
};
__attribute__((target("sse4.1"))) inline Rgba16 LoadRgba16(const std::uint8_t* s) {
  const auto* in = reinterpret_cast<const __m128i*>(s);
  return {_mm_loadu_si128(in), _mm_loadu_si128(in + 1), _mm_loadu_si128(in + 2), _mm_loadu_si128(in + 3)};
}
// Their blue, green, red (48 bytes) stored past the caches at d, 16-byte
// aligned: each register of the result takes bytes of two of the pixels'.
__attribute__((target("sse4.1"))) inline void StreamBgr16(const Rgba16& v, std::uint8_t* d) {
  const __m128i a0 = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m128i b0 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 0, 6);
  const __m128i b1 = _mm_setr_epi8(5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i c1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9);
  const __m128i c2 = _mm_setr_epi8(8, 14, 13, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i d2 = _mm_setr_epi8(-1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12);
  auto* out = reinterpret_cast<__m128i*>(d);
  _mm_stream_si128(out, _mm_or_si128(_mm_shuffle_epi8(v.p, a0), _mm_shuffle_epi8(v.q, b0)));
  _mm_stream_si128(out + 1, _mm_or_si128(_mm_shuffle_epi8(v.q, b1), _mm_shuffle_epi8(v.r, c1)));
  _mm_stream_si128(out + 2, _mm_or_si128(_mm_shuffle_epi8(v.r, c2), _mm_shuffle_epi8(v.t, d2)));
}
// Their alpha bytes stored past the caches at d, 16-byte aligned.
__attribute__((target("sse4.1"))) inline void StreamAlpha16(const Rgba16& v, std::uint8_t* d) {
  const __m128i low = _mm_packus_epi32(_mm_srli_epi32(v.p, 24), _mm_srli_epi32(v.q, 24));
  const __m128i high = _mm_packus_epi32(_mm_srli_epi32(v.r, 24), _mm_srli_epi32(v.t, 24));
  _mm_stream_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(low, high));
}

// Sixteen RGBA pixels a step from pixel `from` on, as blue, green, red into d
// (d + 3 * from 16-byte aligned) and their alpha into a (a + from aligned),
// each where its flag says; answers how many were done.
template <bool kColour, bool kAlpha>
__attribute__((target("sse4.1"))) std::int32_t RgbaStreamed(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a,
                                                              std::int32_t from, std::int32_t count) {
  std::int32_t x = from;
  for (; x + 16 <= count; x += 16) {
    const Rgba16 v = LoadRgba16(s + 4 * x);
    if constexpr (kColour) StreamBgr16(v, d + 3 * x);
    if constexpr (kAlpha) StreamAlpha16(v, a + x);
  }
  return x;
}

// Pixels [from, to) converted plainly, where each flag says.
template <bool kColour, bool kAlpha>
void RowPlain(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a, std::int32_t from, std::int32_t to) {
  if constexpr (kColour) RgbaRowToBgr(s + 4 * from, d + 3 * from, to - from);
  if constexpr (kAlpha) RgbaRowToAlpha(s + 4 * from, a + from, to - from);
}

// A row streamed from pixel x on (where the outputs are aligned), the pixels
// before it and the last few converted plainly.
template <bool kColour, bool kAlpha>
void RowStreamed(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a, std::int32_t x, std::int32_t count) {
  RowPlain<kColour, kAlpha>(s, d, a, 0, x);
  RowPlain<kColour, kAlpha>(s, d, a, RgbaStreamed<kColour, kAlpha>(s, d, a, x, count), count);
}
#endif
}  // namespace

void RgbaRowToBgrAndAlphaStreamed(const std::uint8_t* s, std::uint8_t* d, std::uint8_t* a, std::int32_t count) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("sse4.1");
  const std::int32_t x = wide ? PixelsToAlignment(d, 3, count) : -1;
  if (x >= 0 && x == PixelsToAlignment(a, 1, count)) return RowStreamed<true, true>(s, d, a, x, count);
#endif
  RgbaRowToBgrStreamed(s, d, count);
  RgbaRowToAlphaStreamed(s, a, count);
}

void RgbaRowToBgrStreamed(const std::uint8_t* s, std::uint8_t* d, std::int32_t count) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("sse4.1");
  if (wide) return RowStreamed<true, false>(s, d, nullptr, PixelsToAlignment(d, 3, count), count);
#endif
  RgbaRowToBgr(s, d, count);
}

void RgbaRowToAlphaStreamed(const std::uint8_t* s, std::uint8_t* d, std::int32_t count) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("sse4.1");
  if (wide) return RowStreamed<false, true>(s, nullptr, d, PixelsToAlignment(d, 1, count), count);
#endif
  RgbaRowToAlpha(s, d, count);
}

void EndStreamedRows() {
#if defined(__x86_64__)
  _mm_sfence();
#endif
}

Bytes GreyToDib8(const std::uint8_t* grey, std::int32_t width, std::int32_t height, std::size_t stride) {
  const std::uint32_t row_bytes = DibStride(width, 8);
  Bytes bits(static_cast<std::size_t>(row_bytes) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(bits.data() + static_cast<std::size_t>(height - 1 - y) * row_bytes,
                grey + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
  }
  return bits;
}

}  // namespace mosaro::movie

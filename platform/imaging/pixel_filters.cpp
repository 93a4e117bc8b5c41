// Read, constant, conversion and per-pixel combining filters.
#include <algorithm>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/filters.h"
#include "platform/imaging/over_wide.h"

namespace mosaro {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

Rgba Load(const std::uint8_t* row, int code, std::int32_t x) {
  switch (code) {
    case 0: {
      const std::uint8_t* p = row + 3 * x;
      return {p[0], p[1], p[2], 255};
    }
    case 1: {
      std::uint8_t v = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
      return {v, v, v, 255};
    }
    case 2:
      return {row[x], row[x], row[x], 255};
    case 3: {
      const std::uint8_t* p = row + 4 * x;
      return {p[0], p[1], p[2], 255};
    }
    default: {
      const std::uint8_t* p = row + 4 * x;
      return {p[0], p[1], p[2], p[3]};
    }
  }
}

template <int From, int To>
void ConvertT(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
  if constexpr (To == 1) {
    std::memset(dst, 0, static_cast<std::size_t>((width + 7) / 8));
    for (std::int32_t x = 0; x < width; ++x) {
      Rgba p = Load(src, From, x);
      if (VxLuma(p.r, p.g, p.b) >= 128) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
    }
  } else {
    for (std::int32_t x = 0; x < width; ++x) {
      Rgba p = Load(src, From, x);
      if constexpr (To == 0) {
        dst[3 * x] = p.r, dst[3 * x + 1] = p.g, dst[3 * x + 2] = p.b;
      } else if constexpr (To == 2) {
        dst[x] = VxLuma(p.r, p.g, p.b);
      } else {
        std::uint8_t* q = dst + 4 * x;
        q[0] = p.r, q[1] = p.g, q[2] = p.b, q[3] = p.a;
      }
    }
  }
}

using ConvertFn = void (*)(const std::uint8_t*, std::uint8_t*, std::int32_t);
template <int From>
constexpr std::array<ConvertFn, 5> RowOf() {
  return {&ConvertT<From, 0>, &ConvertT<From, 1>, &ConvertT<From, 2>, &ConvertT<From, 3>, &ConvertT<From, 4>};
}
constexpr std::array<std::array<ConvertFn, 5>, 5> kConvert = {RowOf<0>(), RowOf<1>(), RowOf<2>(), RowOf<3>(),
                                                              RowOf<4>()};

// Converts width pixels of a row of type from into a row of type to.
void ConvertRow(const std::uint8_t* src, VXPIXTYP from, std::uint8_t* dst, VXPIXTYP to, std::int32_t width) {
  if (from == to) {
    std::memcpy(dst, src, static_cast<std::size_t>(from.PackedRowBytes(width)));
    return;
  }
  kConvert[from.GetCode()][to.GetCode()](src, dst, width);
}

// Rows y .. y + count - 1 of input seen as rows of row_bytes bytes; bytes and
// rows the input lacks read as 0.
const std::uint8_t* FetchPadded(VXFILTER& input, std::int32_t y, std::int32_t count, std::int32_t row_bytes,
                                VxScratch& scratch, std::vector<std::uint8_t>& padded,
                                std::ptrdiff_t* stride) {
  std::int32_t have_rows = std::clamp(input.SIZE().y - y, 0, count);
  if (have_rows == count && input.BYTESPERROW() >= row_bytes) return VxFetchRows(input, y, count, scratch, stride);
  padded.assign(static_cast<std::size_t>(row_bytes) * static_cast<std::size_t>(count), 0);
  std::ptrdiff_t in_stride = 0;
  const std::uint8_t* rows = VxFetchRows(input, y, have_rows, scratch, &in_stride);
  std::size_t copy = static_cast<std::size_t>(std::min(row_bytes, input.BYTESPERROW()));
  for (std::int32_t i = 0; i < have_rows; ++i) std::memcpy(&padded[static_cast<std::size_t>(i) * row_bytes], rows + i * in_stride, copy);
  *stride = row_bytes;
  return padded.data();
}


template <class T, class... Args>
VXFilterPtr Make(Args&&... args) {
  try {
    return VXFilterPtr(new T(std::forward<Args>(args)...));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

class ReadFilter final : public VXBANDFILTER {
 public:
  ReadFilter(const VXIMG& image, VXSIZE offset, VXSIZE size) : VXBANDFILTER(0, 0), image_(image), offset_(offset) {
    INIT(size, image.GetPixelType(), image.GetColorSpace());
    VXSIZE have = image.GetSize();
    inside_ = offset.x >= 0 && offset.y >= 0 && offset.x + size.x <= have.x && offset.y + size.y <= have.y &&
              (image.GetPixelType().GetCode() != 1 || offset.x % 8 == 0);
  }
  bool ConcurrentRows() const override { return true; }
  const std::uint8_t* DirectRows(std::int32_t y, std::ptrdiff_t* stride) const override {
    if (!inside_) return nullptr;
    *stride = image_.Stride();
    return image_.Row(offset_.y + y) + OffsetBytes();
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    VXPIXTYP type = PIXTYP();
    VXSIZE have = image_.GetSize();
    std::int32_t width = SIZE().x;
    for (std::int32_t i = 0; i < count; ++i) {
      std::uint8_t* dst = out + i * stride;
      std::int32_t sy = offset_.y + y + i;
      if (inside_) {
        std::memcpy(dst, image_.Row(sy) + OffsetBytes(), static_cast<std::size_t>(BYTESPERROW()));
        continue;
      }
      std::memset(dst, 0, static_cast<std::size_t>(BYTESPERROW()));
      if (sy < 0 || sy >= have.y) continue;
      const std::uint8_t* src = image_.Row(sy);
      std::int32_t x0 = std::max(0, -offset_.x), x1 = std::min(width, have.x - offset_.x);
      if (type.GetCode() == 1) {
        for (std::int32_t x = x0; x < x1; ++x) {
          std::int32_t sx = offset_.x + x;
          if ((src[sx >> 3] >> (7 - (sx & 7))) & 1) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        }
      } else if (x1 > x0) {
        std::int32_t bpp = type.BytesPerPixel();
        std::memcpy(dst + x0 * bpp, src + (offset_.x + x0) * bpp, static_cast<std::size_t>((x1 - x0) * bpp));
      }
    }
  }

 private:
  std::ptrdiff_t OffsetBytes() const {
    VXPIXTYP t = PIXTYP();
    return t.GetCode() == 1 ? offset_.x / 8 : static_cast<std::ptrdiff_t>(offset_.x) * t.BytesPerPixel();
  }
  VXIMG image_;
  VXSIZE offset_;
  bool inside_ = false;
};

class ConstFilter final : public VXBANDFILTER {
 public:
  ConstFilter(VXSIZE size, VXPIXTYP type, VXCOLORSPACE space, const VXPIXEL& pixel) : VXBANDFILTER(0, 0) {
    INIT(size, type, space);
    auto channel = [&](int i, std::int32_t missing) {
      return static_cast<std::uint8_t>(std::clamp(i < pixel.count ? pixel[i] : missing, 0, 255));
    };
    Rgba value{};
    if (pixel.count == 1) {
      std::uint8_t v = channel(0, 0);
      value = {v, v, v, 255};
    } else {
      value = {channel(0, 0), channel(1, 0), channel(2, 0), channel(3, pixel.count == 3 ? 255 : 0)};
    }
    row_.resize(static_cast<std::size_t>(BYTESPERROW()));
    if (type.GetCode() == 1 || type.GetCode() == 2) {
      std::uint8_t v = pixel.count == 1 ? channel(0, 0) : VxLuma(value.r, value.g, value.b);
      if (type.GetCode() == 1) v = v ? 0xFF : 0;
      std::fill(row_.begin(), row_.end(), v);
    } else {
      std::uint8_t px[4] = {value.r, value.g, value.b, value.a};
      std::int32_t bpp = type.BytesPerPixel();
      for (std::size_t i = 0; i < row_.size(); ++i) row_[i] = px[i % static_cast<std::size_t>(bpp)];
    }
  }
  bool ConcurrentRows() const override { return true; }
  // Every row is the one row: consumers read it in place, stride 0.
  const std::uint8_t* DirectRows(std::int32_t, std::ptrdiff_t* stride) const override {
    *stride = 0;
    return row_.data();
  }
  void ReadRows(std::int32_t, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    for (std::int32_t i = 0; i < count; ++i) std::memcpy(out + i * stride, row_.data(), row_.size());
  }

 private:
  std::vector<std::uint8_t> row_;
};

class ConvertFilter final : public VXBANDFILTER {
 public:
  ConvertFilter(VXFilterPtr input, VXCOLORSPACE space, VXPIXTYP type) : VXBANDFILTER(0, 1) {
    from_ = input->PIXTYP();
    INIT(input->SIZE(), type, space);
    CONNECTINPUT(0, std::move(input), from_, from_.ColorSpace());
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), y, count, scratch, &in_stride);
    for (std::int32_t i = 0; i < count; ++i)
      ConvertRow(rows + i * in_stride, from_, out + i * stride, PIXTYP(), SIZE().x);
  }

 private:
  VXPIXTYP from_;
};

// Filters of one to three inputs combining pixel by pixel: Op(out row, input
// rows, width) computes a row. An op that reads each byte of its one input
// before it writes that byte of the output (in_place) works in the output:
// an input computing its rows writes them there.
template <class Op>
class PixelFilter final : public VXBANDFILTER {
 public:
  PixelFilter(Op op, VXPIXTYP type, VXSIZE size, std::array<VXPIXTYP, 3> input_types, bool in_place, VXFilterPtr a,
              VXFilterPtr b = nullptr, VXFilterPtr c = nullptr)
      : VXBANDFILTER(0, 3), op_(op), input_types_(input_types) {
    INIT(size, type, type.ColorSpace());
    VXFilterPtr inputs[3] = {std::move(a), std::move(b), std::move(c)};
    for (int i = 0; i < 3; ++i)
      if (inputs[i]) CONNECTINPUT(i, std::move(inputs[i]), input_types[i], input_types[i].ColorSpace());
    in_place_ = in_place && Input(0) && !Input(1) && !Input(2) && Input(0)->BYTESPERROW() == BYTESPERROW() &&
                Input(0)->SIZE().y == SIZE().y;
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    std::ptrdiff_t direct_stride = 0;
    if (in_place_ && !Input(0)->DirectRows(y, &direct_stride)) {
      Input(0)->ReadRows(y, count, out, stride);
      for (std::int32_t i = 0; i < count; ++i) {
        const std::uint8_t* in[3] = {out + i * stride, nullptr, nullptr};
        op_(out + i * stride, in, BYTESPERROW());
      }
      return;
    }
    VxScratch scratch[3];
    std::vector<std::uint8_t> padded[3];
    const std::uint8_t* rows[3] = {nullptr, nullptr, nullptr};
    std::ptrdiff_t strides[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
      if (!Input(k)) continue;
      std::int32_t bytes = input_types_[k].PackedRowBytes(SIZE().x);
      rows[k] = FetchPadded(*Input(k), y, count, bytes, scratch[k], padded[k], &strides[k]);
    }
    for (std::int32_t i = 0; i < count; ++i) {
      const std::uint8_t* in[3];
      for (int k = 0; k < 3; ++k) in[k] = rows[k] ? rows[k] + i * strides[k] : nullptr;
      op_(out + i * stride, in, BYTESPERROW());
    }
  }

 private:
  Op op_;
  std::array<VXPIXTYP, 3> input_types_;
  bool in_place_ = false;
};

template <class Op>
VXFilterPtr MakePixel(Op op, VXPIXTYP type, VXSIZE size, std::array<VXPIXTYP, 3> types, VXFilterPtr a,
                      VXFilterPtr b = nullptr, VXFilterPtr c = nullptr) {
  return Make<PixelFilter<Op>>(op, type, size, types, false, std::move(a), std::move(b), std::move(c));
}

using Rows = const std::uint8_t* const*;

// Rows of at least this many bytes are stored past the cache: frames are
// larger than it, and the stores then need not read the output's old bytes
// first.
constexpr std::int32_t kStreamBytes = 4096;
// How far ahead such rows' inputs are fetched: the processor's own fetching
// ahead stops at each 4 KB page, and a frame's row spans two.
constexpr std::int32_t kFetchAhead = 2048;

// s over d for the pixels from byte i on, one by one.
void OverTail(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out, std::int32_t i, std::int32_t bytes) {
  for (; i < bytes; i += 4) {
    std::uint32_t inv = 255u - s[i + 3];
    for (int c = 0; c < 4; ++c) {
      std::uint32_t v = s[i + c] + VxDiv255(d[i + c] * inv);
      out[i + c] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
    }
  }
}

#if defined(__x86_64__)
// OverRow eight pixels at a time in 256-bit lanes (the same arithmetic).
__attribute__((target("avx2"))) void OverRowWide(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out,
                                                 std::int32_t bytes) {
  // The first pixels one by one up to a 32-byte boundary of the output, so
  // that the stores can go past the cache.
  const auto misalign = static_cast<std::int32_t>(reinterpret_cast<std::uintptr_t>(out) % 32);
  const bool stream = bytes >= kStreamBytes && misalign % 4 == 0;
  std::int32_t i = stream ? (32 - misalign) % 32 : 0;
  OverTail(s, d, out, 0, i);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  for (; i + 32 <= bytes; i += 32) {
    if (stream) {
      // Past the row's end this fetches the next row's start (or nothing):
      // a fetch never faults.
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(s) + i + kFetchAhead), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<std::uintptr_t>(d) + i + kFetchAhead), _MM_HINT_T0);
    }
    __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    if (_mm256_testc_si256(src, opaque)) {
      // Eight opaque pixels cover what is under them.
      if (stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), src);
      else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), src);
      continue;
    }
    const __m256i result = VxOverEight(src, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i)));
    if (stream)
      _mm256_stream_si256(reinterpret_cast<__m256i*>(out + i), result);
    else
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), result);
  }
  if (stream) _mm_sfence();
  OverTail(s, d, out, i, bytes);
}
#endif

// s over d for a row of premultiplied pixels: four pixels at a time in SSE2
// (exactly the arithmetic of the remaining pixels' loop), the rest one by one.
void OverRowNarrow(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out, std::int32_t bytes) {
  std::int32_t i = 0;
#if defined(__SSE2__)
  const bool stream = bytes >= kStreamBytes && reinterpret_cast<std::uintptr_t>(out) % 16 == 0;
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128), ones = _mm_set1_epi32(-1);
  const __m128i m257 = _mm_set1_epi16(257);
  for (; i + 16 <= bytes; i += 16) {
    __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
    __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i alpha = _mm_srli_epi32(src, 24);
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 8));
    alpha = _mm_or_si128(alpha, _mm_slli_epi32(alpha, 16));
    __m128i inv = _mm_xor_si128(alpha, ones);
    // div255 as (t + (t >> 8)) >> 8, which equals t x 257 >> 16.
    __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(dst, zero), _mm_unpacklo_epi8(inv, zero)), half);
    __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(dst, zero), _mm_unpackhi_epi8(inv, zero)), half);
    lo = _mm_mulhi_epu16(lo, m257);
    hi = _mm_mulhi_epu16(hi, m257);
    __m128i result = _mm_adds_epu8(src, _mm_packus_epi16(lo, hi));
    if (stream)
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), result);
    else
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), result);
  }
  if (stream) _mm_sfence();
#endif
  OverTail(s, d, out, i, bytes);
}

// s over d, then that over d again through the weights m (one a pixel), for
// the pixels from byte i on, one by one.
void MaskedOverTail(const std::uint8_t* s, const std::uint8_t* d, const std::uint8_t* m, std::uint8_t* out,
                    std::int32_t i, std::int32_t bytes) {
  for (; i < bytes; i += 4) {
    std::uint32_t w = m[i / 4], inv = 255u - s[i + 3];
    for (int c = 0; c < 4; ++c) {
      std::uint32_t over = std::min<std::uint32_t>(255, s[i + c] + VxDiv255(d[i + c] * inv));
      out[i + c] = static_cast<std::uint8_t>(VxDiv255(over * w + d[i + c] * (255 - w)));
    }
  }
}

#if defined(__x86_64__)
// The same eight pixels a step in 16-bit lanes (the same arithmetic: the
// weighted sum stays within 255 x 255).
__attribute__((target("avx2"))) void MaskedOverRowWide(const std::uint8_t* s, const std::uint8_t* d,
                                                       const std::uint8_t* m, std::uint8_t* out, std::int32_t bytes) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128), ones = _mm256_set1_epi32(-1);
  const __m256i m257 = _mm256_set1_epi16(257), full = _mm256_set1_epi16(255);
  const __m256i spread = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15, 3, 3, 3, 3, 7, 7, 7,
                                          7, 11, 11, 11, 11, 15, 15, 15, 15);
  const __m256i widen = _mm256_set1_epi32(0x01010101);
  std::int32_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i src = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i weights = _mm256_mullo_epi32(
        _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i / 4))), widen);
    const __m256i inv = _mm256_xor_si256(_mm256_shuffle_epi8(src, spread), ones);
    const __m256i dlo = _mm256_unpacklo_epi8(dst, zero), dhi = _mm256_unpackhi_epi8(dst, zero);
    __m256i lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(dlo, _mm256_unpacklo_epi8(inv, zero)), half), m257);
    __m256i hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(dhi, _mm256_unpackhi_epi8(inv, zero)), half), m257);
    const __m256i over = _mm256_adds_epu8(src, _mm256_packus_epi16(lo, hi));
    const __m256i wlo = _mm256_unpacklo_epi8(weights, zero), whi = _mm256_unpackhi_epi8(weights, zero);
    lo = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(over, zero), wlo),
                          _mm256_mullo_epi16(dlo, _mm256_sub_epi16(full, wlo)));
    hi = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(over, zero), whi),
                          _mm256_mullo_epi16(dhi, _mm256_sub_epi16(full, whi)));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, half), m257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, half), m257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  MaskedOverTail(s, d, m, out, i, bytes);
}
#endif

#if defined(__x86_64__)
// MaskedOverRowWide for a source whose pixels are all the one pixel at s: its
// bytes and 255 - its alpha are widened once, and the over stays in 16-bit
// lanes between the two steps (the same arithmetic: the over's bytes are at
// most 255 before the saturation, as in the byte lanes).
__attribute__((target("avx2"))) void MaskedOverUniformRowWide(const std::uint8_t* s, const std::uint8_t* d,
                                                              const std::uint8_t* m, std::uint8_t* out,
                                                              std::int32_t bytes) {
  const __m256i zero = _mm256_setzero_si256(), half = _mm256_set1_epi16(128);
  const __m256i m257 = _mm256_set1_epi16(257), full = _mm256_set1_epi16(255);
  std::uint32_t word = 0;
  std::memcpy(&word, s, 4);
  const __m256i source = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(word)), zero);
  const __m256i inv = _mm256_set1_epi16(static_cast<short>(255 - s[3]));
  // The eight weights, each into the four 16-bit lanes of its pixel: the
  // low halves hold pixels 0, 1 | 4, 5, the high halves 2, 3 | 6, 7.
  const __m256i spread_lo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                                             -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
  const __m256i spread_hi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6,
                                             -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
  std::int32_t i = 0;
  for (; i + 32 <= bytes; i += 32) {
    const __m256i dst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
    const __m256i eight = _mm256_broadcastq_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i / 4)));
    const __m256i wlo = _mm256_shuffle_epi8(eight, spread_lo), whi = _mm256_shuffle_epi8(eight, spread_hi);
    const __m256i dlo = _mm256_unpacklo_epi8(dst, zero), dhi = _mm256_unpackhi_epi8(dst, zero);
    const __m256i olo = _mm256_min_epu16(
        _mm256_add_epi16(source, _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(dlo, inv), half), m257)), full);
    const __m256i ohi = _mm256_min_epu16(
        _mm256_add_epi16(source, _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(dhi, inv), half), m257)), full);
    __m256i lo = _mm256_add_epi16(_mm256_mullo_epi16(olo, wlo), _mm256_mullo_epi16(dlo, _mm256_sub_epi16(full, wlo)));
    __m256i hi = _mm256_add_epi16(_mm256_mullo_epi16(ohi, whi), _mm256_mullo_epi16(dhi, _mm256_sub_epi16(full, whi)));
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(lo, half), m257);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(hi, half), m257);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm256_packus_epi16(lo, hi));
  }
  MaskedOverTail(s, d, m, out, i, bytes);
}
#endif

// MaskedOverRow for a source row of one pixel repeated.
void MaskedOverUniformRow(const std::uint8_t* s, const std::uint8_t* d, const std::uint8_t* m, std::uint8_t* out,
                          std::int32_t bytes) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return MaskedOverUniformRowWide(s, d, m, out, bytes);
#endif
  MaskedOverTail(s, d, m, out, 0, bytes);
}

// True when the filter's rows are all one row held in memory whose pixels
// (of 4 bytes) are all alike, as a constant colour's are.
bool UniformRgba(const VXFILTER& filter) {
  std::ptrdiff_t stride = -1;
  const std::uint8_t* row = filter.PIXTYP() == kVxRgba ? filter.DirectRows(0, &stride) : nullptr;
  if (!row || stride != 0 || filter.SIZE().x <= 0) return false;
  for (std::int32_t x = 1; x < filter.SIZE().x; ++x)
    if (std::memcmp(row, row + 4 * x, 4) != 0) return false;
  return true;
}

void MaskedOverRow(const std::uint8_t* s, const std::uint8_t* d, const std::uint8_t* m, std::uint8_t* out,
                   std::int32_t bytes) {
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx2");
  if (wide) return MaskedOverRowWide(s, d, m, out, bytes);
#endif
  MaskedOverTail(s, d, m, out, 0, bytes);
}

using OverFn = void (*)(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::int32_t);

// The widest row loop the processor runs.
OverFn PickOverRow() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) return &OverRowWide;
#endif
  return &OverRowNarrow;
}

}  // namespace

void VxOverRow(const std::uint8_t* s, const std::uint8_t* d, std::uint8_t* out, std::int32_t bytes) {
  static const OverFn row = PickOverRow();
  row(s, d, out, bytes);
}

VXFilterPtr NEWVXFREAD(const VXIMG& image, VXSIZE offset, VXSIZE size) {
  if (size == VXSIZEFULL) size = image.GetSize() - offset;
  if (size.x < 0 || size.y < 0) return nullptr;
  return Make<ReadFilter>(image, offset, size);
}

VXFilterPtr NEWVXFCONST(VXSIZE size, VXPIXTYP type, VXCOLORSPACE space, const VXPIXEL& pixel) {
  if (!type.IsValid() || size.x < 0 || size.y < 0 || pixel.count < 1 || pixel.count > 4) return nullptr;
  return Make<ConstFilter>(size, type, space, pixel);
}

VXFilterPtr NEWVXFCONVERT(VXFilterPtr input, VXCOLORSPACE space, VXPIXTYP type) {
  if (!input || !type.IsValid()) return nullptr;
  if (input->PIXTYP() == type) {
    input->SETCOLORSPACE(space);
    return input;
  }
  return Make<ConvertFilter>(std::move(input), space, type);
}

VXFilterPtr NEWVXFALPHAUNARY(int operation, VXFilterPtr input, int amount) {
  if (!input || operation != kVxAlphaScale || amount < 0 || amount > 255) return nullptr;
  VXPIXTYP type = input->PIXTYP();
  if (type.GetCode() != 4 && type.GetCode() != 2) return nullptr;
  auto a = static_cast<std::uint32_t>(amount);
  auto op = [a](std::uint8_t* out, Rows in, std::int32_t bytes) {
    for (std::int32_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(VxDiv255(in[0][i] * a));
  };
  VXSIZE size = input->SIZE();
  return MakePixel(op, type, size, {type, type, type}, std::move(input));
}

VXFilterPtr NEWVXFALPHACOMPOSITE(int mode, VXFilterPtr first, VXFilterPtr second, VXFilterPtr mask) {
  if (!first || !second) return nullptr;
  VXSIZE size = first->SIZE();
  std::array<VXPIXTYP, 3> types = {kVxRgba, kVxRgba, kVxGray};
  switch (mode) {
    case 0: {
      auto op = [row = PickOverRow()](std::uint8_t* out, Rows in, std::int32_t bytes) { row(in[0], in[1], out, bytes); };
      return MakePixel(op, kVxRgba, size, types, std::move(first), std::move(second));
    }
    case 5: {
      if (!mask) return nullptr;
      if (UniformRgba(*first)) {
        // A constant colour (the usual tint): its pixel is unpacked once a row.
        auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) {
          MaskedOverUniformRow(in[0], in[1], in[2], out, bytes);
        };
        return MakePixel(op, kVxRgba, size, types, std::move(first), std::move(second), std::move(mask));
      }
      auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) { MaskedOverRow(in[0], in[1], in[2], out, bytes); };
      return MakePixel(op, kVxRgba, size, types, std::move(first), std::move(second), std::move(mask));
    }
    case 6: {
      auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) {
        for (std::int32_t i = 0; i < bytes; ++i) {
          std::uint32_t v = std::uint32_t{in[0][i]} + in[1][i];
          out[i] = static_cast<std::uint8_t>(v > 255 ? 255 : v);
        }
      };
      return MakePixel(op, kVxRgba, size, types, std::move(first), std::move(second));
    }
    default:
      return nullptr;
  }
}

VXFilterPtr NEWVXFBITWISE(VXFilterPtr first, VXFilterPtr second, int operation) {
  if (!first) return nullptr;
  VXPIXTYP type = first->PIXTYP();
  VXSIZE size = first->SIZE();
  std::array<VXPIXTYP, 3> types = {type, type, type};
  switch (operation) {
    case 3: {
      auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) {
        for (std::int32_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(~in[0][i]);
      };
      return MakePixel(op, type, size, types, std::move(first));
    }
    case 4: {
      if (!second) return nullptr;
      auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) {
        for (std::int32_t i = 0; i < bytes; ++i) out[i] = in[0][i] | in[1][i];
      };
      return MakePixel(op, type, size, types, std::move(first), std::move(second));
    }
    case 9: {
      if (!second) return nullptr;
      auto op = [](std::uint8_t* out, Rows in, std::int32_t bytes) {
        for (std::int32_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(in[0][i] & ~in[1][i]);
      };
      return MakePixel(op, type, size, types, std::move(first), std::move(second));
    }
    default:
      return nullptr;
  }
}

#if defined(__x86_64__)
// out[i] = table[in[i]] for the first n - n % 64 bytes: each 64 bytes index
// the table's halves in two permutes, picked by their top bits.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::int32_t MapBytesWide(const std::uint8_t* in,
                                                                                   std::uint8_t* out, std::int32_t n,
                                                                                   const std::uint8_t* table) {
  const __m512i t0 = _mm512_loadu_si512(table), t1 = _mm512_loadu_si512(table + 64);
  const __m512i t2 = _mm512_loadu_si512(table + 128), t3 = _mm512_loadu_si512(table + 192);
  std::int32_t i = 0;
  for (; i + 64 <= n; i += 64) {
    const __m512i index = _mm512_loadu_si512(in + i);
    const __m512i low = _mm512_permutex2var_epi8(t0, index, t1);
    const __m512i high = _mm512_permutex2var_epi8(t2, index, t3);
    _mm512_storeu_si512(out + i, _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high));
  }
  return i;
}
#endif

// out[i] = table[in[i]] for n bytes.
void MapBytes(const std::uint8_t* in, std::uint8_t* out, std::int32_t n, const std::uint8_t* table) {
  std::int32_t i = 0;
#if defined(__x86_64__)
  static const bool wide = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi");
  if (wide) i = MapBytesWide(in, out, n, table);
#endif
  for (; i < n; ++i) out[i] = table[in[i]];
}

VXFilterPtr NEWVXFLUT(VXFilterPtr input, const VXLUT& table) {
  if (!input) return nullptr;
  VXPIXTYP type = input->PIXTYP();
  int code = type.GetCode();
  if (code == 1 || code == 4) return nullptr;
  auto op = [table, code](std::uint8_t* out, Rows in, std::int32_t bytes) {
    if (code != 3) return MapBytes(in[0], out, bytes, table.entries.data());
    for (std::int32_t i = 0; i < bytes; ++i) out[i] = i % 4 == 3 ? in[0][i] : table.entries[in[0][i]];
  };
  VXSIZE size = input->SIZE();
  return Make<PixelFilter<decltype(op)>>(op, type, size, std::array<VXPIXTYP, 3>{type, type, type}, true,
                                         std::move(input));
}

VXFilterPtr NEWVXFMATTEBLEND(VXFilterPtr first, VXFilterPtr second, VXFilterPtr matte) {
  if (!first || !second || !matte) return nullptr;
  VXPIXTYP type = first->PIXTYP();
  if (type.GetCode() == 1) return nullptr;
  std::int32_t bpp = type.BytesPerPixel();
  auto op = [bpp](std::uint8_t* out, Rows in, std::int32_t bytes) {
    for (std::int32_t i = 0; i < bytes; ++i) {
      std::uint32_t m = in[2][i / bpp];
      out[i] = static_cast<std::uint8_t>(VxDiv255(in[0][i] * m + in[1][i] * (255 - m)));
    }
  };
  VXSIZE size = first->SIZE();
  return MakePixel(op, type, size, {type, type, kVxGray}, std::move(first), std::move(second), std::move(matte));
}

}  // namespace mosaro

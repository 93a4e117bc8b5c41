// Scale and perspective filters (see filters.h for their arithmetic).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

// Bilinear weights are in 1/128 steps: a row mix of two bytes stays below
// 2^15, so the column mix can multiply and add 16-bit pairs.
constexpr std::uint32_t kOne = 128;

// One axis of a bilinear resampling: for each output index the first source
// index and the weight (0..kOne) of the next one.
struct Taps {
  std::vector<std::int32_t> index;
  std::vector<std::uint32_t> weight;
};

Taps ComputeBilinearTaps(std::int32_t out_size, std::int32_t in_size) {
  Taps taps;
  taps.index.resize(static_cast<std::size_t>(out_size));
  taps.weight.resize(static_cast<std::size_t>(out_size));
  double step = static_cast<double>(in_size) / out_size;
  for (std::int32_t i = 0; i < out_size; ++i) {
    double pos = std::clamp((i + 0.5) * step - 0.5, 0.0, static_cast<double>(in_size - 1));
    auto base = static_cast<std::int32_t>(pos);
    auto w = static_cast<std::uint32_t>(std::lround((pos - base) * kOne));
    if (base >= in_size - 1) base = in_size - 1, w = 0;
    if (w == kOne) ++base, w = 0;
    taps.index[static_cast<std::size_t>(i)] = base;
    taps.weight[static_cast<std::size_t>(i)] = w;
  }
  return taps;
}

// The taps of one axis, kept per thread for the last few sizes asked (up
// to a large picture's side): a movie's frames are all scaled alike, and
// working the taps out again for each frame costs a rounding per output row
// and column.
Taps BilinearTaps(std::int32_t out_size, std::int32_t in_size) {
  constexpr std::int32_t kMostKept = 8192;
  if (out_size > kMostKept) return ComputeBilinearTaps(out_size, in_size);
  struct Entry {
    std::int32_t out_size = -1, in_size = -1;
    Taps taps;
  };
  thread_local std::array<Entry, 4> kept;
  thread_local std::size_t next = 0;
  for (const Entry& e : kept)
    if (e.out_size == out_size && e.in_size == in_size) return e.taps;
  Entry& e = kept[next];
  next = (next + 1) % kept.size();
  e.taps = ComputeBilinearTaps(out_size, in_size);
  e.out_size = out_size;
  e.in_size = in_size;
  return e.taps;
}

class ScaleFilter final : public VXBANDFILTER {
 public:
  ScaleFilter(VXFilterPtr input, VXSIZE out, int mode) : VXBANDFILTER(0, 1), mode_(mode) {
    VXPIXTYP type = input->PIXTYP();
    in_ = input->SIZE();
    INIT(out, type, input->COLORSPACE());
    channels_ = type.BytesPerPixel();
    CONNECTINPUT(0, std::move(input), type, type.ColorSpace());
    if (mode_ == 2) {
      xt_ = BilinearTaps(out.x, in_.x);
      yt_ = BilinearTaps(out.y, in_.y);
      for (std::uint32_t wx : xt_.weight) pair_weights_.push_back(static_cast<std::int32_t>(wx << 16 | (kOne - wx)));
#if defined(__x86_64__)
      wide_ = channels_ == 4 && __builtin_cpu_supports("avx2");
#endif
      half_x_ = true;
      for (std::int32_t x = 0; x < out.x; ++x)
        half_x_ = half_x_ && xt_.index[static_cast<std::size_t>(x)] == 2 * x && xt_.weight[static_cast<std::size_t>(x)] == kOne / 2;
    }
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    // An input that computes its rows is read a short band at a time, so
    // that the source rows it gives stay in the caches while they are
    // mixed (one that reads an image is read in place; a program's filter
    // is read in one go, as it answers in order).
    std::ptrdiff_t direct_stride = 0;
    if (Input(0)->ConcurrentRows() && !Input(0)->DirectRows(0, &direct_stride)) {
      const std::int32_t band = ComputedBandRows();
      if (count > band) {
        const std::int32_t bands = (count + band - 1) / band;
        const bool last_first = Input(0)->RowsStoredLastFirst();
        for (std::int32_t b = 0; b < bands; ++b) {
          const std::int32_t j = (last_first ? bands - 1 - b : b) * band;
          ScaleRows(y + j, std::min(band, count - j), out + j * stride, stride);
        }
        return;
      }
    }
    ScaleRows(y, count, out, stride);
  }

 private:
  // Output rows of a band read from a computing input: about 64 KB of its
  // rows.
  std::int32_t ComputedBandRows() const {
    const std::int64_t source_rows = std::max<std::int64_t>(2, (std::int64_t{64} << 10) / std::max(1, in_.x * channels_));
    return static_cast<std::int32_t>(std::max<std::int64_t>(1, source_rows * SIZE().y / in_.y));
  }

  void ScaleRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) {
    const std::int32_t c = channels_, w = SIZE().x;
    std::int32_t first = SourceRow(y), last = std::min(in_.y - 1, SourceRow(y + count - 1) + 1);
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), first, last - first + 1, scratch, &in_stride);
    auto row = [&](std::int32_t sy) { return rows + (std::min(sy, last) - first) * in_stride; };
    std::vector<std::uint16_t> vertical(mode_ == 2 ? static_cast<std::size_t>(in_.x * c) : 0);
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      std::int32_t oy = y + j;
      if (mode_ == 1) {
        const std::uint8_t* src = row(SourceRow(oy));
        for (std::int32_t x = 0; x < w; ++x) {
          std::int64_t sx = static_cast<std::int64_t>(x) * in_.x / w;
          std::memcpy(dst + x * c, src + sx * c, static_cast<std::size_t>(c));
        }
        continue;
      }
      // Rows first (16-bit lanes: at most 255 x 128), then columns.
      std::int32_t sy = yt_.index[static_cast<std::size_t>(oy)];
      std::uint16_t wy = static_cast<std::uint16_t>(yt_.weight[static_cast<std::size_t>(oy)]);
      const std::uint8_t* top = row(sy);
      const std::uint8_t* bottom = row(wy ? sy + 1 : sy);
#if defined(__x86_64__)
      if (wide_ && half_x_ && wy == kOne / 2) {
        RgbaRow(top, bottom, wy, dst, HalfRowWide(top, bottom, dst));
        continue;
      }
      if (wide_) {
        RgbaRowWide(top, bottom, wy, dst);
        continue;
      }
#endif
#if defined(__SSE2__)
      if (c == 4) {
        RgbaRow(top, bottom, wy, dst, 0);
        continue;
      }
#endif
      const std::int32_t in_bytes = in_.x * c;
      const std::uint16_t wt = static_cast<std::uint16_t>(kOne - wy);
      for (std::int32_t i = 0; i < in_bytes; ++i)
        vertical[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(top[i] * wt + bottom[i] * wy);
      switch (c) {
        case 1: Columns<1>(vertical.data(), dst); break;
        case 3: Columns<3>(vertical.data(), dst); break;
        default: Columns<4>(vertical.data(), dst); break;
      }
    }
  }

#if defined(__SSE2__)
  // Both mixes at once for four-byte pixels, two output pixels an iteration:
  // each tap's two source pixels from both rows, mixed down the rows in
  // 16-bit lanes and then across with the column weights (the arithmetic of
  // the two passes below, in one).
  // Starts at output column x (the columns before it are done).
  void RgbaRow(const std::uint8_t* top, const std::uint8_t* bottom, std::uint32_t wy, std::uint8_t* dst,
               std::int32_t x) const {
    const std::int32_t w = SIZE().x;
    const __m128i zero = _mm_setzero_si128();
    const __m128i wt = _mm_set1_epi16(static_cast<short>(kOne - wy)), wb = _mm_set1_epi16(static_cast<short>(wy));
    const __m128i round = _mm_set1_epi32(static_cast<int>(kOne * kOne / 2));
    auto load = [](const std::uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); };
    auto across = [&](__m128i v, std::int32_t ox) {
      __m128i pairs = _mm_unpacklo_epi16(v, _mm_srli_si128(v, 8));
      __m128i weights = _mm_set1_epi32(pair_weights_[static_cast<std::size_t>(ox)]);
      return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), round), 14);
    };
    for (; x + 2 <= w; x += 2) {
      std::int32_t s0 = xt_.index[static_cast<std::size_t>(x)], s1 = xt_.index[static_cast<std::size_t>(x + 1)];
      // Each load reads a tap's pixel and the next one, which must exist.
      if (s1 + 1 >= in_.x) break;
      __m128i t = _mm_unpacklo_epi64(load(top + 4 * s0), load(top + 4 * s1));
      __m128i b = _mm_unpacklo_epi64(load(bottom + 4 * s0), load(bottom + 4 * s1));
      __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb));
      __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb));
      __m128i words = _mm_packs_epi32(across(lo, x), across(hi, x + 1));
      _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_packus_epi16(words, words));
    }
    for (; x < w; ++x) {
      std::int32_t sx = xt_.index[static_cast<std::size_t>(x)];
      std::uint32_t wx = xt_.weight[static_cast<std::size_t>(x)];
      std::int32_t nx = wx ? sx + 1 : sx;
      for (std::int32_t k = 0; k < 4; ++k) {
        std::uint32_t a = top[sx * 4 + k] * (kOne - wy) + bottom[sx * 4 + k] * wy;
        std::uint32_t b = top[nx * 4 + k] * (kOne - wy) + bottom[nx * 4 + k] * wy;
        dst[x * 4 + k] = static_cast<std::uint8_t>((a * (kOne - wx) + b * wx + kOne * kOne / 2) / (kOne * kOne));
      }
    }
  }
#endif

#if defined(__x86_64__)
  // RgbaRow four output pixels an iteration in 256-bit lanes, the same
  // arithmetic; RgbaRow does the rest.
  __attribute__((target("avx2"))) void RgbaRowWide(const std::uint8_t* top, const std::uint8_t* bottom,
                                                   std::uint32_t wy, std::uint8_t* dst) const {
    const std::int32_t w = SIZE().x;
    const __m256i wt = _mm256_set1_epi16(static_cast<short>(kOne - wy)), wb = _mm256_set1_epi16(static_cast<short>(wy));
    const __m256i round = _mm256_set1_epi32(static_cast<int>(kOne * kOne / 2));
    std::int32_t x = 0;
    // Each load reads a tap's pixel and the next one, which must exist.
    for (; x + 4 <= w && xt_.index[static_cast<std::size_t>(x + 3)] + 1 < in_.x; x += 4) {
      __m256i mixed[2];
      for (int k = 0; k < 2; ++k) {
        // Output pixels x + 2k and x + 2k + 1, one a 128-bit half: rows
        // mixed, then across, as 32-bit channels.
        const std::size_t o = static_cast<std::size_t>(x + 2 * k);
        const std::int32_t s0 = 4 * xt_.index[o], s1 = 4 * xt_.index[o + 1];
        std::int64_t t0, t1, b0, b1;
        std::memcpy(&t0, top + s0, 8), std::memcpy(&t1, top + s1, 8);
        std::memcpy(&b0, bottom + s0, 8), std::memcpy(&b1, bottom + s1, 8);
        __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_set_epi64x(t1, t0)), wt),
                                     _mm256_mullo_epi16(_mm256_cvtepu8_epi16(_mm_set_epi64x(b1, b0)), wb));
        __m256i pairs = _mm256_unpacklo_epi16(v, _mm256_srli_si256(v, 8));
        __m256i weights = _mm256_set_m128i(_mm_set1_epi32(pair_weights_[o + 1]), _mm_set1_epi32(pair_weights_[o]));
        mixed[k] = _mm256_srai_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, weights), round), 14);
      }
      // Words of pixels x, x + 2 | x + 1, x + 3, put in order.
      __m256i words = _mm256_permute4x64_epi64(_mm256_packs_epi32(mixed[0], mixed[1]), 0xD8);
      __m128i bytes = _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), bytes);
    }
    RgbaRow(top, bottom, wy, dst, x);
  }
#endif

#if defined(__x86_64__)
  // Four-byte pixels at exactly half size (both weights a half): each output
  // pixel (a + b + c + d + 2) / 4 of its 2 x 2 block, which is what the
  // general arithmetic gives then. Eight output pixels an iteration, then
  // four; returns the first column it left.
  // Four source pixels of two rows: both rows added, then the two pixels of
  // each 128-bit lane (in its low half), rounded to a quarter.
  __attribute__((target("avx2"))) static __m256i HalfPairs(const std::uint8_t* t, const std::uint8_t* b) {
    __m256i v = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(t))),
                                 _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b))));
    v = _mm256_add_epi16(v, _mm256_srli_si256(v, 8));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(2)), 2);
  }
  // Eight source pixels of two rows into the four output pixels' words:
  // within each 128-bit lane the bytes of a pixel pair are put channel by
  // channel side by side, so that one multiply-add of bytes by 1 sums each
  // pair's channels.
  __attribute__((target("avx2"))) static __m256i HalfSums(const std::uint8_t* t, const std::uint8_t* b) {
    const __m256i pairs = _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1, 5, 2, 6, 3, 7,
                                           8, 12, 9, 13, 10, 14, 11, 15);
    const __m256i ones = _mm256_set1_epi8(1);
    const __m256i top = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(t)), pairs);
    const __m256i bottom = _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)), pairs);
    const __m256i v = _mm256_add_epi16(_mm256_maddubs_epi16(top, ones), _mm256_maddubs_epi16(bottom, ones));
    return _mm256_srli_epi16(_mm256_add_epi16(v, _mm256_set1_epi16(2)), 2);
  }
  __attribute__((target("avx2"))) std::int32_t HalfRowWide(const std::uint8_t* top, const std::uint8_t* bottom,
                                                           std::uint8_t* dst) const {
    const std::int32_t w = SIZE().x;
    // Dwords 0, 4, 2, 6 of the packed words: output pixels 0, 1, 2, 3.
    const __m256i order = _mm256_setr_epi32(0, 4, 2, 6, 1, 3, 5, 7);
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      const std::int32_t s = 8 * x;  // byte of source pixel 2x
      // Output pixels 0 1 4 5 | 2 3 6 7, then in order.
      const __m256i packed = _mm256_packus_epi16(HalfSums(top + s, bottom + s), HalfSums(top + s + 32, bottom + s + 32));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 4 * x), _mm256_permute4x64_epi64(packed, 0xD8));
    }
    for (; x + 4 <= w; x += 4) {
      const std::int32_t s = 8 * x;  // byte of source pixel 2x
      __m256i packed = _mm256_packus_epi16(HalfPairs(top + s, bottom + s), HalfPairs(top + s + 16, bottom + s + 16));
      __m256i ordered = _mm256_permutevar8x32_epi32(packed, order);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * x), _mm256_castsi256_si128(ordered));
    }
    return x;
  }
#endif

  // The horizontal pass of the bilinear scale over a row of vertical mixes:
  // (a x (kOne - w) + b x w + kOne^2 / 2) / kOne^2.
  template <int C>
  void Columns(const std::uint16_t* v, std::uint8_t* dst) const {
    const std::int32_t w = SIZE().x;
    std::int32_t x = 0;
#if defined(__SSE2__)
    if constexpr (C == 4) {
      // Two output pixels an iteration: each pixel's channel pairs (a, b)
      // times (kOne - w, w), summed, rounded and packed to bytes together.
      const __m128i round = _mm_set1_epi32(static_cast<int>(kOne * kOne / 2));
      auto mix = [&](std::int32_t ox) {
        const std::uint16_t* a = v + xt_.index[static_cast<std::size_t>(ox)] * 4;
        const std::uint16_t* b = xt_.weight[static_cast<std::size_t>(ox)] ? a + 4 : a;
        __m128i pairs = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a)),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b)));
        __m128i weights = _mm_set1_epi32(pair_weights_[static_cast<std::size_t>(ox)]);
        return _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(pairs, weights), round), 14);
      };
      for (; x + 2 <= w; x += 2) {
        __m128i words = _mm_packs_epi32(mix(x), mix(x + 1));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(dst + 4 * x), _mm_packus_epi16(words, words));
      }
    }
#endif
    for (; x < w; ++x) {
      std::int32_t sx = xt_.index[static_cast<std::size_t>(x)];
      std::uint32_t wx = xt_.weight[static_cast<std::size_t>(x)];
      const std::uint16_t* a = v + sx * C;
      const std::uint16_t* b = wx ? a + C : a;
      for (int k = 0; k < C; ++k)
        dst[x * C + k] = static_cast<std::uint8_t>((a[k] * (kOne - wx) + b[k] * wx + kOne * kOne / 2) / (kOne * kOne));
    }
  }

  std::int32_t SourceRow(std::int32_t oy) const {
    if (mode_ == 1) return static_cast<std::int32_t>(static_cast<std::int64_t>(oy) * in_.y / SIZE().y);
    return yt_.index[static_cast<std::size_t>(oy)];
  }

  int mode_;
  VXSIZE in_;
  std::int32_t channels_ = 1;
  Taps xt_, yt_;
  // Per output column the two 16-bit weights (kOne - w, w) in one word.
  std::vector<std::int32_t> pair_weights_;
  // Four-byte pixels through the 256-bit row mix (the processor has it).
  bool wide_ = false;
  // Output column x mixes source columns 2x and 2x + 1 half and half.
  bool half_x_ = false;
};

// A projective map from the image rectangle onto a quadrilateral, and back.
struct Homography {
  double m[9];
  void Apply(double x, double y, double* ox, double* oy) const {
    double d = m[6] * x + m[7] * y + m[8];
    *ox = (m[0] * x + m[1] * y + m[2]) / d;
    *oy = (m[3] * x + m[4] * y + m[5]) / d;
  }
};

// The map of the unit square onto the quadrilateral (the square-to-quad
// construction), then scaled from the image size.
Homography SquareToQuad(const std::array<VXREALPOINT, 4>& q, double w, double h) {
  double x0 = q[0].x, y0 = q[0].y, x1 = q[1].x, y1 = q[1].y, x2 = q[2].x, y2 = q[2].y, x3 = q[3].x, y3 = q[3].y;
  double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
  double a, b, c, d, e, f, g, hh;
  if (std::abs(sx) < 1e-12 && std::abs(sy) < 1e-12) {
    a = x1 - x0, b = x2 - x1, c = x0, d = y1 - y0, e = y2 - y1, f = y0, g = 0, hh = 0;
  } else {
    double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
    double den = dx1 * dy2 - dx2 * dy1;
    g = (sx * dy2 - dx2 * sy) / den;
    hh = (dx1 * sy - sx * dy1) / den;
    a = x1 - x0 + g * x1, b = x3 - x0 + hh * x3, c = x0;
    d = y1 - y0 + g * y1, e = y3 - y0 + hh * y3, f = y0;
  }
  // Unit square coordinates u = x / w, v = y / h.
  return Homography{{a / w, b / h, c, d / w, e / h, f, g / w, hh / h, 1.0}};
}

bool Invert(const Homography& h, Homography* out) {
  const double* m = h.m;
  double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  if (std::abs(det) < 1e-300) return false;
  double inv[9] = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
  for (int i = 0; i < 9; ++i) out->m[i] = inv[i] / det;
  return true;
}

// lround(f x 256) for a fraction f in [0, 1), without the library call:
// the integer part is exact, and so is what is left over.
inline std::uint32_t RoundedWeight(double f) {
  const double x = f * 256.0;
  const auto whole = static_cast<std::uint32_t>(x);
  return x - whole >= 0.5 ? whole + 1 : whole;
}

// One four-byte pixel mixed from its four neighbours with weights of 1/256:
// each byte (upper (256 - wy) + lower wy + 32768) >> 16, the upper and lower
// row mixes being a (256 - wx) + b wx and c (256 - wx) + d wx.
inline void Bilinear4(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* c, const std::uint8_t* d,
                      std::uint32_t wx, std::uint32_t wy, std::uint8_t* out) {
  const std::uint32_t ix = 256 - wx, iy = 256 - wy;
#if defined(__SSE2__)
  // The row mixes as 16-bit pairs multiplied and added; the column mix in
  // single floats, which hold every value on the way (below 2^24) exactly.
  const auto load = [](const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i weights = _mm_set1_epi32(static_cast<std::int32_t>(wx << 16 | ix));
  const __m128i upper = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load(a), load(b)), zero), weights);
  const __m128i lower = _mm_madd_epi16(_mm_unpacklo_epi8(_mm_unpacklo_epi8(load(c), load(d)), zero), weights);
  const __m128 mixed = _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(upper), _mm_set1_ps(static_cast<float>(iy))),
                                             _mm_mul_ps(_mm_cvtepi32_ps(lower), _mm_set1_ps(static_cast<float>(wy)))),
                                  _mm_set1_ps(32768.0f));
  const __m128i bytes = _mm_srli_epi32(_mm_cvttps_epi32(mixed), 16);
  const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(bytes, zero), zero);
  const std::int32_t v = _mm_cvtsi128_si32(packed);
  std::memcpy(out, &v, 4);
#else
  for (int k = 0; k < 4; ++k) {
    const std::uint32_t upper = a[k] * ix + b[k] * wx, lower = c[k] * ix + d[k] * wx;
    out[k] = static_cast<std::uint8_t>((upper * iy + lower * wy + 32768) >> 16);
  }
#endif
}

class PerspectiveFilter final : public VXBANDFILTER {
 public:
  PerspectiveFilter(const VXIMG& image, VXSIZE out, const Homography& back, int mode, const VXPIXEL& background)
      : VXBANDFILTER(0, 0), image_(image), back_(back), mode_(mode) {
    VXPIXTYP type = image.GetPixelType();
    INIT(out, type, image.GetColorSpace());
    channels_ = type.BytesPerPixel();
    for (int k = 0; k < 4; ++k) background_[k] = static_cast<std::uint8_t>(std::clamp(k < background.count ? background[k] : 0, 0, 255));
  }
  bool ConcurrentRows() const override { return true; }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    const std::int32_t c = channels_, w = SIZE().x;
    const VXSIZE in = image_.GetSize();
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      for (std::int32_t x = 0; x < w; ++x) {
        double u = 0, v = 0;
        back_.Apply(x + 0.5, y + j + 0.5, &u, &v);
        std::uint8_t* px = dst + x * c;
        if (!(u >= 0 && v >= 0 && u < in.x && v < in.y)) {
          std::memcpy(px, background_, static_cast<std::size_t>(c));
          continue;
        }
        if (mode_ == 0) {
          std::memcpy(px, image_.Row(static_cast<std::int32_t>(v)) + static_cast<std::int32_t>(u) * c, static_cast<std::size_t>(c));
          continue;
        }
        double fx = std::clamp(u - 0.5, 0.0, in.x - 1.0), fy = std::clamp(v - 0.5, 0.0, in.y - 1.0);
        auto x0 = static_cast<std::int32_t>(fx), y0 = static_cast<std::int32_t>(fy);
        const std::uint32_t wx = RoundedWeight(fx - x0), wy = RoundedWeight(fy - y0);
        std::int32_t x1 = std::min(x0 + 1, in.x - 1), y1 = std::min(y0 + 1, in.y - 1);
        const std::uint8_t *r0 = image_.Row(y0), *r1 = image_.Row(y1);
        if (c == 4) {
          Bilinear4(r0 + x0 * 4, r0 + x1 * 4, r1 + x0 * 4, r1 + x1 * 4, wx, wy, px);
          continue;
        }
        for (std::int32_t k = 0; k < c; ++k) {
          std::uint32_t upper = r0[x0 * c + k] * (256 - wx) + r0[x1 * c + k] * wx;
          std::uint32_t lower = r1[x0 * c + k] * (256 - wx) + r1[x1 * c + k] * wx;
          px[k] = static_cast<std::uint8_t>((upper * (256 - wy) + lower * wy + 32768) >> 16);
        }
      }
    }
  }

 private:
  VXIMG image_;
  Homography back_;
  int mode_;
  std::int32_t channels_ = 1;
  std::uint8_t background_[4] = {0, 0, 0, 0};
};

}  // namespace

VXFilterPtr NEWVXFSCALE(VXFilterPtr input, double xs, double ys, int mode) {
  if (!input || (mode != 1 && mode != 2) || !(xs > 0) || !(ys > 0)) return nullptr;
  VXSIZE in = input->SIZE();
  if (input->PIXTYP().GetCode() == 1 || in.x <= 0 || in.y <= 0) return nullptr;
  double ow = std::trunc(in.x * xs + 0.5), oh = std::trunc(in.y * ys + 0.5);
  if (ow > 1 << 20 || oh > 1 << 20) return nullptr;
  VXSIZE out{std::max(1, static_cast<std::int32_t>(ow)), std::max(1, static_cast<std::int32_t>(oh))};
  try {
    return VXFilterPtr(new ScaleFilter(std::move(input), out, mode));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

VXFilterPtr NEWVXFPERSPECTIVE(const VXIMG& image, const std::array<VXREALPOINT, 4>& corners, int mode,
                              const VXPIXEL& background) {
  VXSIZE in = image.GetSize();
  if (image.GetPixelType().GetCode() == 1 || in.x <= 0 || in.y <= 0) return nullptr;
  double max_x = 0, max_y = 0;
  for (const auto& p : corners) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
    max_x = std::max(max_x, p.x), max_y = std::max(max_y, p.y);
  }
  if (max_x > 1 << 20 || max_y > 1 << 20) return nullptr;
  VXSIZE out{static_cast<std::int32_t>(std::ceil(max_x - 1e-9)), static_cast<std::int32_t>(std::ceil(max_y - 1e-9))};
  Homography back;
  if (!Invert(SquareToQuad(corners, in.x, in.y), &back)) return nullptr;
  try {
    return VXFilterPtr(new PerspectiveFilter(image, out, back, mode, background));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace mosaro

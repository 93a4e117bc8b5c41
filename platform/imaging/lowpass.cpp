// The box low-pass filter (see filters.h). Boxes up to 181 pixels wide: the
// sums along each row first, in 16-bit lanes, built from sums of 1, 2, 4, 8
// ... pixels (each twice the one before), then a running sum down the
// columns of those, in 256-bit lanes where the processor has them, and the
// mean through float (exact, as said below); a run of like rows (a mask's)
// is summed once, and while the rows entering and leaving the box are alike
// the output row repeats. Boxes under 128 rows step down the columns by the
// row sums of the difference between the row entering and the row leaving
// (which fit 16 signed bits), so a band sums only its own rows along, not
// the box's rows above it as well. Wider boxes: running column sums down the
// rows, a running sum along each row of them, then the mean.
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

namespace mosaro {
namespace {

class BoxFilter final : public VXBANDFILTER {
 public:
  BoxFilter(VXFilterPtr input, std::int32_t radius) : VXBANDFILTER(0, 1), radius_(radius) {
    VXPIXTYP type = input->PIXTYP();
    INIT(input->SIZE(), type, input->COLORSPACE());
    channels_ = type.BytesPerPixel();
    CONNECTINPUT(0, std::move(input), type, type.ColorSpace());
    const std::int64_t side = 2 * std::int64_t{radius} + 1;
    // Row sums fit 16 bits and box sums a float's mantissa.
    narrow_ = side * 255 <= 0xFFFF && side * side * 255 < (std::int64_t{1} << 23);
    // A difference of two rows' sums fits 16 signed bits.
    signed_ = side * 255 <= 0x7FFF;
#if defined(__x86_64__)
    wide_ = __builtin_cpu_supports("avx2");
#endif
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    if (!narrow_) return ReadRowsLarge(y, count, out, stride);
#if defined(__x86_64__)
    if (wide_) return signed_ ? ReadRowsStepped<true>(y, count, out, stride) : ReadRowsNarrow<true>(y, count, out, stride);
#endif
    if (signed_) return ReadRowsStepped<false>(y, count, out, stride);
    ReadRowsNarrow<false>(y, count, out, stride);
  }

 private:
  // Rows through 16-bit row sums (see the top of the file). Wide: the loops
  // run in 256-bit lanes, their last elements as below.
  template <bool Wide>
  void ReadRowsNarrow(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride);
  // The same through the row sums of row differences (signed_ boxes).
  template <bool Wide>
  void ReadRowsStepped(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride);

  void ReadRowsLarge(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) {
    const std::int32_t w = SIZE().x, h = SIZE().y, r = radius_, c = channels_;
    const std::int32_t bytes = w * c;
    // Input rows y - r .. y + count - 1 + r, clamped to the image.
    const std::int32_t first = std::max(0, y - r), last = std::min(h - 1, y + count - 1 + r);
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), first, last - first + 1, scratch, &in_stride);
    auto row = [&](std::int32_t yy) { return rows + (std::clamp(yy, 0, h - 1) - first) * in_stride; };

    // Column sums over the box's rows, kept with r repeated edge columns on
    // either side so that the horizontal pass needs no clamping.
    const std::int32_t pad = r * c;
    std::vector<std::uint32_t> padded(static_cast<std::size_t>(bytes + 2 * pad + c), 0);
    std::uint32_t* col = padded.data() + pad;
    for (std::int32_t k = -r; k <= r; ++k) {
      const std::uint8_t* src = row(y + k);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] += src[i];
    }
    const std::int32_t side = 2 * r + 1;
    const std::int64_t area = static_cast<std::int64_t>(side) * side;
    // The box count is odd, so a mean never lies on a half: rounding through
    // float is exact while the sums fit its mantissa, double beyond.
    const bool small = area * 255 < (std::int64_t{1} << 23);
    const float inv = 1.0f / static_cast<float>(area);
    const double inv_wide = 1.0 / static_cast<double>(area);
    // Box sums along the row: the first from scratch, each next one the
    // previous plus the column entering minus the column leaving (those
    // differences first, in a loop the compiler can vectorise).
    std::vector<std::uint32_t> sums(static_cast<std::size_t>(bytes));
    std::vector<std::int32_t> step(static_cast<std::size_t>(bytes));
    for (std::int32_t j = 0; j < count; ++j) {
      for (std::int32_t k = 1; k <= r; ++k)
        for (std::int32_t ch = 0; ch < c; ++ch) {
          col[-k * c + ch] = col[ch];
          col[(w - 1 + k) * c + ch] = col[(w - 1) * c + ch];
        }
      for (std::int32_t ch = 0; ch < c; ++ch) {
        std::uint32_t sum = 0;
        for (std::int32_t k = -r; k <= r; ++k) sum += col[k * c + ch];
        sums[static_cast<std::size_t>(ch)] = sum;
      }
      const std::uint32_t* enter_col = col + (r + 1) * c;
      const std::uint32_t* leave_col = col - r * c;
      const std::int32_t n = bytes - c;
      for (std::int32_t i = 0; i < n; ++i)
        step[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(enter_col[i] - leave_col[i]);
      RunningSums(sums.data(), step.data(), n);
      std::uint8_t* dst = out + j * stride;
      if (small) {
        for (std::int32_t i = 0; i < bytes; ++i)
          dst[i] = static_cast<std::uint8_t>(static_cast<float>(static_cast<std::int32_t>(sums[static_cast<std::size_t>(i)])) * inv + 0.5f);
      } else {
        for (std::int32_t i = 0; i < bytes; ++i) dst[i] = static_cast<std::uint8_t>(sums[static_cast<std::size_t>(i)] * inv_wide + 0.5);
      }
      if (j + 1 == count) break;
      const std::uint8_t* leave = row(y + j - r);
      const std::uint8_t* enter = row(y + j + r + 1);
      for (std::int32_t i = 0; i < bytes; ++i) col[i] = col[i] + enter[i] - leave[i];
    }
  }

  // sums[i + c] = sums[i] + step[i] for i below n: one running sum a
  // channel. In SSE2 four sums at a time: a pixel's four channels, or for
  // one channel four neighbours added up in steps (a prefix sum).
  void RunningSums(std::uint32_t* sums, const std::int32_t* step, std::int32_t n) const {
    const std::int32_t c = channels_;
    std::int32_t i = 0;
#if defined(__SSE2__)
    if (c == 4) {
      __m128i acc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums));
      for (; i + 4 <= n; i += 4) {
        acc = _mm_add_epi32(acc, _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 4), acc);
      }
    } else if (c == 1) {
      __m128i carry = _mm_set1_epi32(static_cast<int>(sums[0]));
      for (; i + 4 <= n; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 4));
        v = _mm_add_epi32(v, _mm_slli_si128(v, 8));
        v = _mm_add_epi32(v, carry);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i + 1), v);
        carry = _mm_shuffle_epi32(v, 0xFF);
      }
    }
#endif
    for (; i < n; ++i) sums[i + c] = sums[i] + static_cast<std::uint32_t>(step[i]);
  }

  std::int32_t radius_;
  std::int32_t channels_ = 1;
  bool narrow_ = false;
  bool signed_ = false;
  bool wide_ = false;
};

// The loops of the narrow path. Each has a 256-bit form (target avx2) and a
// plain one; the plain one also finishes what the wide one leaves.
template <bool Wide>
struct BoxLoops;

template <>
struct BoxLoops<false> {
  // d[i] = src[i] for n bytes.
  static void Widen(const std::uint8_t* src, std::uint16_t* d, std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) d[i] = src[i];
  }
  // d[i] += d[i + shift] for i below n, in order (in place).
  static void Double(std::uint16_t* d, std::int32_t shift, std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) d[i] = static_cast<std::uint16_t>(d[i] + d[i + shift]);
  }
  // d[i] = a[i] - b[i] for n bytes, kept modulo 2^16.
  static void Difference(const std::uint8_t* a, const std::uint8_t* b, std::uint16_t* d, std::int32_t n,
                         std::int32_t i = 0) {
    for (; i < n; ++i) d[i] = static_cast<std::uint16_t>(a[i] - b[i]);
  }
  // sum[i] += src[i] for n bytes.
  static void AddBytes(std::uint16_t* sum, const std::uint8_t* src, std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) sum[i] = static_cast<std::uint16_t>(sum[i] + src[i]);
  }
  // sum[i] = a[i] (add false) or sum[i] += a[i] for i below n.
  static void Add(std::uint16_t* sum, const std::uint16_t* a, std::int32_t n, bool add, std::int32_t i = 0) {
    for (; i < n; ++i) sum[i] = static_cast<std::uint16_t>(add ? sum[i] + a[i] : a[i]);
  }
  // acc[i] += plus[i] for i below n.
  static void Accumulate(std::uint32_t* acc, const std::uint16_t* plus, std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) acc[i] += plus[i];
  }
  // out[i] = the mean acc[i] x inv rounded; then acc[i] += plus[i] - minus[i]
  // unless plus is null.
  static void MeanAndStep(std::uint32_t* acc, const std::uint16_t* plus, const std::uint16_t* minus, float inv,
                          std::uint8_t* out, std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) {
      out[i] = static_cast<std::uint8_t>(static_cast<float>(static_cast<std::int32_t>(acc[i])) * inv + 0.5f);
      if (plus) acc[i] = acc[i] + plus[i] - minus[i];
    }
  }
  // out[i] as above; then acc[i] += step[i] read as signed, unless step is
  // null.
  static void MeanAndStepBy(std::uint32_t* acc, const std::uint16_t* step, float inv, std::uint8_t* out,
                            std::int32_t n, std::int32_t i = 0) {
    for (; i < n; ++i) {
      out[i] = static_cast<std::uint8_t>(static_cast<float>(static_cast<std::int32_t>(acc[i])) * inv + 0.5f);
      if (step) acc[i] += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(step[i])));
    }
  }
};

#if defined(__x86_64__)
template <>
struct BoxLoops<true> {
  using Plain = BoxLoops<false>;
  // The product and the sum rounded apart, as in the plain loop.
  __attribute__((target("avx2"))) static __m256i Mean(__m256i a, __m256 scale) {
    return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(a), scale), _mm256_set1_ps(0.5f)));
  }
  // The means of the sixteen sums a0, a1 as bytes at out.
  __attribute__((target("avx2"), always_inline)) static void StoreMeans(__m256i a0, __m256i a1, __m256 scale,
                                                                       std::uint8_t* out) {
    __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(Mean(a0, scale), Mean(a1, scale)), 0xD8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1)));
  }
  __attribute__((target("avx2"))) static void Widen(const std::uint8_t* src, std::uint16_t* d, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16)
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i),
                          _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i))));
    Plain::Widen(src, d, n, i);
  }
  __attribute__((target("avx2"))) static void Double(std::uint16_t* d, std::int32_t shift, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
      __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i + shift));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_add_epi16(a, b));
    }
    Plain::Double(d, shift, n, i);
  }
  __attribute__((target("avx2"))) static void Difference(const std::uint8_t* a, const std::uint8_t* b,
                                                         std::uint16_t* d, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i va = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)));
      __m256i vb = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), _mm256_sub_epi16(va, vb));
    }
    Plain::Difference(a, b, d, n, i);
  }
  __attribute__((target("avx2"))) static void AddBytes(std::uint16_t* sum, const std::uint8_t* src, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i v = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)));
      __m256i* p = reinterpret_cast<__m256i*>(sum + i);
      _mm256_storeu_si256(p, _mm256_add_epi16(_mm256_loadu_si256(p), v));
    }
    Plain::AddBytes(sum, src, n, i);
  }
  __attribute__((target("avx2"))) static void Add(std::uint16_t* sum, const std::uint16_t* a, std::int32_t n, bool add) {
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
      if (add) v = _mm256_add_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + i)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum + i), v);
    }
    Plain::Add(sum, a, n, add, i);
  }
  __attribute__((target("avx2"))) static void Accumulate(std::uint32_t* acc, const std::uint16_t* plus, std::int32_t n) {
    std::int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
      __m256i p = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(plus + i)));
      __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), _mm256_add_epi32(a, p));
    }
    Plain::Accumulate(acc, plus, n, i);
  }
  __attribute__((target("avx2"))) static void MeanAndStep(std::uint32_t* acc, const std::uint16_t* plus,
                                                          const std::uint16_t* minus, float inv, std::uint8_t* out,
                                                          std::int32_t n) {
    const __m256 scale = _mm256_set1_ps(inv);
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i* a = reinterpret_cast<__m256i*>(acc + i);
      __m256i a0 = _mm256_loadu_si256(a), a1 = _mm256_loadu_si256(a + 1);
      StoreMeans(a0, a1, scale, out + i);
      if (!plus) continue;
      __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(plus + i));
      __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(minus + i));
      a0 = _mm256_add_epi32(a0, _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_castsi256_si128(p)),
                                                 _mm256_cvtepu16_epi32(_mm256_castsi256_si128(m))));
      a1 = _mm256_add_epi32(a1, _mm256_sub_epi32(_mm256_cvtepu16_epi32(_mm256_extracti128_si256(p, 1)),
                                                 _mm256_cvtepu16_epi32(_mm256_extracti128_si256(m, 1))));
      _mm256_storeu_si256(a, a0);
      _mm256_storeu_si256(a + 1, a1);
    }
    Plain::MeanAndStep(acc, plus, minus, inv, out, n, i);
  }
  __attribute__((target("avx2"))) static void MeanAndStepBy(std::uint32_t* acc, const std::uint16_t* step, float inv,
                                                            std::uint8_t* out, std::int32_t n) {
    const __m256 scale = _mm256_set1_ps(inv);
    std::int32_t i = 0;
    for (; i + 16 <= n; i += 16) {
      __m256i* a = reinterpret_cast<__m256i*>(acc + i);
      __m256i a0 = _mm256_loadu_si256(a), a1 = _mm256_loadu_si256(a + 1);
      StoreMeans(a0, a1, scale, out + i);
      if (!step) continue;
      __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + i));
      _mm256_storeu_si256(a, _mm256_add_epi32(a0, _mm256_cvtepi16_epi32(_mm256_castsi256_si128(d))));
      _mm256_storeu_si256(a + 1, _mm256_add_epi32(a1, _mm256_cvtepi16_epi32(_mm256_extracti128_si256(d, 1))));
    }
    Plain::MeanAndStepBy(acc, step, inv, out, n, i);
  }
};
#endif

// d holds a row of w pixels of c 16-bit values from d + r x c on; sum[i]
// receives the sum of the 2r + 1 pixels' values around each, with r edge
// pixels repeated on either side (written into d first). The sums are kept
// modulo 2^16, so signed values sum as well while the result fits.
template <bool Wide>
void SumsAlong(std::uint16_t* d, std::uint16_t* sum, std::int32_t w, std::int32_t c, std::int32_t r) {
  using Loops = BoxLoops<Wide>;
  const std::int32_t bytes = w * c, side = 2 * r + 1;
  for (std::int32_t k = 0; k < r; ++k)
    for (std::int32_t ch = 0; ch < c; ++ch) {
      d[k * c + ch] = d[r * c + ch];
      d[(r + w + k) * c + ch] = d[(r + w - 1) * c + ch];
    }
  // d holds sums of `span` pixels; the box's side, written in binary, is
  // the sum of the spans whose bit it has, laid end to end from offset 0.
  bool started = false;
  for (std::int32_t span = 1, offset = 0; span <= side; span *= 2) {
    if (side & span) {
      Loops::Add(sum, d + offset * c, bytes, started);
      started = true;
      offset += span;
    }
    if (span * 2 <= side) Loops::Double(d, span * c, bytes + (side - 2 * span) * c);
  }
}

// The runs of like rows among input rows y - r + t for t below n (an edge row
// repeated, the like rows of a mask): rows of one run have the same pixels.
// Each row is compared with the one before it only; run[t] is the first t of
// t's run.
template <class Source>
std::vector<std::int32_t> LikeRuns(std::int32_t n, std::int32_t bytes, const Source& source) {
  std::vector<std::int32_t> run(static_cast<std::size_t>(n));
  for (std::int32_t t = 0; t < n; ++t) {
    const std::uint8_t* a = source(t);
    const std::uint8_t* b = t > 0 ? source(t - 1) : nullptr;
    const bool like = b && (a == b || std::memcmp(a, b, static_cast<std::size_t>(bytes)) == 0);
    run[static_cast<std::size_t>(t)] = like ? run[static_cast<std::size_t>(t) - 1] : t;
  }
  return run;
}

template <bool Wide>
void BoxFilter::ReadRowsNarrow(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) {
  using Loops = BoxLoops<Wide>;
  const std::int32_t w = SIZE().x, h = SIZE().y, r = radius_, c = channels_;
  const std::int32_t bytes = w * c, side = 2 * r + 1;
  const std::int32_t first = std::max(0, y - r), last = std::min(h - 1, y + count - 1 + r);
  VxScratch scratch;
  std::ptrdiff_t in_stride = 0;
  const std::uint8_t* rows = VxFetchRows(*Input(0), first, last - first + 1, scratch, &in_stride);

  // Row sums of the rows y - r + t (edge rows repeated) in a ring of the
  // side + 1 rows that one step down the columns needs; each slot is written
  // before it is read.
  const std::int32_t slots = side + 1;
  const std::size_t slot_bytes = static_cast<std::size_t>(bytes) * sizeof(std::uint16_t);
  std::vector<std::uint16_t, VxUnsetAllocator<std::uint16_t>> ring(static_cast<std::size_t>(slots) *
                                                                    static_cast<std::size_t>(bytes));
  std::vector<std::uint16_t, VxUnsetAllocator<std::uint16_t>> doubled(static_cast<std::size_t>(bytes + 2 * r * c));
  auto slot = [&](std::int32_t t) { return ring.data() + static_cast<std::size_t>(t % slots) * static_cast<std::size_t>(bytes); };
  auto source = [&](std::int32_t t) { return rows + (std::clamp(y - r + t, 0, h - 1) - first) * in_stride; };
  // Rows of one run have the same row sums.
  const std::vector<std::int32_t> run = LikeRuns(count + side - 1, bytes, source);
  auto same = [&](std::int32_t t, std::int32_t u) { return run[static_cast<std::size_t>(t)] == run[static_cast<std::size_t>(u)]; };
  auto row_sums = [&](std::int32_t t) {
    std::uint16_t* sum = slot(t);
    if (t > 0 && same(t, t - 1)) {
      std::memcpy(sum, slot(t - 1), slot_bytes);
      return;
    }
    Loops::Widen(source(t), doubled.data() + r * c, bytes);
    SumsAlong<Wide>(doubled.data(), sum, w, c, r);
  };
  std::vector<std::uint32_t> acc(static_cast<std::size_t>(bytes), 0);
  for (std::int32_t t = 0; t < side; ++t) {
    row_sums(t);
    Loops::Accumulate(acc.data(), slot(t), bytes);
  }
  const float inv = 1.0f / static_cast<float>(side * side);
  // While the row coming into the box is like the one going out, the sums
  // stay and so does the output row.
  bool kept = false;
  for (std::int32_t j = 0; j < count; ++j) {
    std::uint8_t* row = out + j * stride;
    const bool more = j + 1 < count;
    const bool steady = more && same(j + side, j);
    if (steady) {
      std::memcpy(slot(j + side), slot(j), slot_bytes);
      if (kept)
        std::memcpy(row, row - stride, static_cast<std::size_t>(bytes));
      else
        Loops::MeanAndStep(acc.data(), nullptr, nullptr, inv, row, bytes);
      kept = true;
      continue;
    }
    if (more) row_sums(j + side);
    Loops::MeanAndStep(acc.data(), more ? slot(j + side) : nullptr, slot(j), inv, row, bytes);
    kept = false;
  }
}

template <bool Wide>
void BoxFilter::ReadRowsStepped(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) {
  using Loops = BoxLoops<Wide>;
  const std::int32_t w = SIZE().x, h = SIZE().y, r = radius_, c = channels_;
  const std::int32_t bytes = w * c, side = 2 * r + 1;
  const std::int32_t first = std::max(0, y - r), last = std::min(h - 1, y + count - 1 + r);
  VxScratch scratch;
  std::ptrdiff_t in_stride = 0;
  const std::uint8_t* rows = VxFetchRows(*Input(0), first, last - first + 1, scratch, &in_stride);
  auto source = [&](std::int32_t t) { return rows + (std::clamp(y - r + t, 0, h - 1) - first) * in_stride; };
  const std::vector<std::int32_t> run = LikeRuns(count + side - 1, bytes, source);

  // The first output row's box sums: the sums down its rows (at most
  // side x 255), then along them.
  std::vector<std::uint16_t> down(static_cast<std::size_t>(bytes), 0);
  for (std::int32_t t = 0; t < side; ++t) Loops::AddBytes(down.data(), source(t), bytes);
  std::vector<std::uint32_t, VxUnsetAllocator<std::uint32_t>> acc(static_cast<std::size_t>(bytes));
  auto at = [&](std::int32_t x, std::int32_t ch) { return std::uint32_t{down[static_cast<std::size_t>(std::clamp(x, 0, w - 1) * c + ch)]}; };
  for (std::int32_t ch = 0; ch < c; ++ch) {
    std::uint32_t sum = 0;
    for (std::int32_t k = -r; k <= r; ++k) sum += at(k, ch);
    acc[static_cast<std::size_t>(ch)] = sum;
    for (std::int32_t x = 1; x < w; ++x) {
      sum = sum + at(x + r, ch) - at(x - r - 1, ch);
      acc[static_cast<std::size_t>(x * c + ch)] = sum;
    }
  }

  // Each next row's sums: these plus the sums along the row entering the
  // box less the row leaving it, computed once for a pair of runs.
  std::vector<std::uint16_t, VxUnsetAllocator<std::uint16_t>> doubled(static_cast<std::size_t>(bytes + 2 * r * c));
  std::vector<std::uint16_t, VxUnsetAllocator<std::uint16_t>> step(static_cast<std::size_t>(bytes));
  std::int32_t step_enter = -1, step_leave = -1;
  const float inv = 1.0f / static_cast<float>(side * side);
  bool kept = false;
  for (std::int32_t j = 0; j < count; ++j) {
    std::uint8_t* row = out + j * stride;
    const bool more = j + 1 < count;
    const std::int32_t enter = more ? run[static_cast<std::size_t>(j + side)] : -1;
    const std::int32_t leave = run[static_cast<std::size_t>(j)];
    // While the row coming into the box is like the one going out, the sums
    // stay and so does the output row.
    if (more && enter == leave) {
      if (kept)
        std::memcpy(row, row - stride, static_cast<std::size_t>(bytes));
      else
        Loops::MeanAndStepBy(acc.data(), nullptr, inv, row, bytes);
      kept = true;
      continue;
    }
    if (more && (enter != step_enter || leave != step_leave)) {
      Loops::Difference(source(j + side), source(j), doubled.data() + r * c, bytes);
      SumsAlong<Wide>(doubled.data(), step.data(), w, c, r);
      step_enter = enter;
      step_leave = leave;
    }
    Loops::MeanAndStepBy(acc.data(), more ? step.data() : nullptr, inv, row, bytes);
    kept = false;
  }
}

}  // namespace

VXFilterPtr NEWVXFLOWPASS(VXFilterPtr input, int kind, int size) {
  if (!input || kind != kVxLowPassBox || size < 0) return nullptr;
  if (input->PIXTYP().GetCode() == 1) return nullptr;
  if (input->SIZE().x == 0 || input->SIZE().y == 0) return input;
  try {
    return VXFilterPtr(new BoxFilter(std::move(input), size / 2));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace mosaro

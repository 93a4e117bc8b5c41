// Pixel selections by RGB, hue and grey (see filters.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

std::int32_t ToleranceSteps(double tolerance, double full) {
  return static_cast<std::int32_t>(std::trunc(std::clamp(tolerance, 0.0, 1.0) * full + 0.5));
}

// The hexcone hue 0..1529 of a colour, or kNoHue for a grey.
constexpr std::int32_t kNoHue = 1530;
std::int32_t Hue(std::int32_t r, std::int32_t g, std::int32_t b) {
  std::int32_t mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
  if (d == 0) return kNoHue;
  std::int32_t h;
  if (mx == r)
    h = (g - b) * 255 / d;
  else if (mx == g)
    h = 510 + (b - r) * 255 / d;
  else
    h = 1020 + (r - g) * 255 / d;
  return (h + 1530) % 1530;
}

// Rows of blue, green, red bytes held elsewhere, given as plain RGB rows;
// the colour selections read the bytes where they lie (Row, Stride).
class BgrRowsFilter final : public VXBANDFILTER {
 public:
  BgrRowsFilter(const std::uint8_t* top, std::ptrdiff_t stride, VXSIZE size, std::shared_ptr<const void> hold)
      : VXBANDFILTER(0, 0), top_(top), stride_(stride), hold_(std::move(hold)) {
    INIT(size, kVxRgb24, CSRGB);
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    for (std::int32_t j = 0; j < count; ++j) {
      const std::uint8_t* s = Row(y + j);
      std::uint8_t* d = out + j * stride;
      for (std::int32_t x = 0; x < SIZE().x; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  }
  const std::uint8_t* Row(std::int32_t y) const { return top_ + static_cast<std::ptrdiff_t>(y) * stride_; }
  std::ptrdiff_t Stride() const { return stride_; }

 private:
  const std::uint8_t* top_;
  std::ptrdiff_t stride_;
  std::shared_ptr<const void> hold_;
};

#if defined(__x86_64__)
// Sixteen blue, green, red pixels a step (48 bytes) against a box given in
// that byte order: a byte lies in [lo, hi] when max(v, lo) equals min(v, hi),
// a pixel is inside when its three bytes are. One byte a pixel into dst,
// 255 inside, xored with flip. Answers the pixels done.
__attribute__((target("ssse3"))) std::int32_t BgrBoxWide(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w,
                                                           const std::uint8_t* lo, const std::uint8_t* hi,
                                                           std::uint8_t flip) {
  alignas(16) std::uint8_t low[48], high[48];
  for (int i = 0; i < 48; ++i) {
    low[i] = lo[i % 3];
    high[i] = hi[i % 3];
  }
  const auto at = [](const std::uint8_t* p) { return _mm_load_si128(reinterpret_cast<const __m128i*>(p)); };
  const __m128i l0 = at(low), l1 = at(low + 16), l2 = at(low + 32);
  const __m128i h0 = at(high), h1 = at(high + 16), h2 = at(high + 32);
  // Where each pixel's first byte lies among the three vectors.
  const __m128i g0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
  const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
  const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
  const __m128i flips = _mm_set1_epi8(static_cast<char>(flip));
  std::int32_t x = 0;
  for (; x + 16 <= w; x += 16) {
    const std::uint8_t* p = src + 3 * x;
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i m0 = _mm_cmpeq_epi8(_mm_max_epu8(v0, l0), _mm_min_epu8(v0, h0));
    const __m128i m1 = _mm_cmpeq_epi8(_mm_max_epu8(v1, l1), _mm_min_epu8(v1, h1));
    const __m128i m2 = _mm_cmpeq_epi8(_mm_max_epu8(v2, l2), _mm_min_epu8(v2, h2));
    // At byte j of the 48: bytes j, j + 1 and j + 2 all inside.
    const __m128i t0 = _mm_and_si128(m0, _mm_and_si128(_mm_alignr_epi8(m1, m0, 1), _mm_alignr_epi8(m1, m0, 2)));
    const __m128i t1 = _mm_and_si128(m1, _mm_and_si128(_mm_alignr_epi8(m2, m1, 1), _mm_alignr_epi8(m2, m1, 2)));
    const __m128i t2 = _mm_and_si128(m2, _mm_and_si128(_mm_srli_si128(m2, 1), _mm_srli_si128(m2, 2)));
    const __m128i in = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(t0, g0), _mm_shuffle_epi8(t1, g1)),
                                    _mm_shuffle_epi8(t2, g2));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_xor_si128(in, flips));
  }
  return x;
}
#endif

// Decides per pixel from a table indexed by a key computed from the row.
class SelectFilter final : public VXBANDFILTER {
 public:
  enum class Key { kGray, kHue, kRgb, kRgbBox };
  SelectFilter(VXFilterPtr input, Key key, std::vector<std::uint8_t> table, std::int32_t sense)
      : VXBANDFILTER(0, 1), key_(key), table_(std::move(table)), sense_(sense ? 255 : 0) {
    INIT(input->SIZE(), kVxGray, CSGRAY);
    // The colour keys read the first three bytes of four-byte pixels, which
    // RGBA rows have as they stand: they are read without a conversion.
    // Rows of blue, green, red bytes held elsewhere are read where they lie.
    bgr_ = key == Key::kGray ? nullptr : dynamic_cast<const BgrRowsFilter*>(input.get());
    VXPIXTYP type = key == Key::kGray ? kVxGray
                    : bgr_            ? kVxRgb24
                    : input->PIXTYP() == kVxRgba ? kVxRgba
                                                 : kVxRgb32;
    CONNECTINPUT(0, std::move(input), type, type.ColorSpace());
    if (key == Key::kGray) {
      // The grey values selected, as runs of values.
      for (std::int32_t v = 0; v < 256; ++v) {
        if (!table_[static_cast<std::size_t>(v)]) continue;
        if (!runs_.empty() && runs_.back().second == v - 1)
          runs_.back().second = v;
        else
          runs_.emplace_back(v, v);
      }
    }
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    if (bgr_) {
      Select<true>(bgr_->Row(y), bgr_->Stride(), count, SIZE().x, out, stride);
      return;
    }
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), y, count, scratch, &in_stride);
    Select<false>(rows, in_stride, count, SIZE().x, out, stride);
  }
  // Part of a row costs only its pixels when the input lends its image's rows.
  bool ReadColumns(std::int32_t y, std::int32_t count, std::int32_t x, std::int32_t width, std::uint8_t* out,
                   std::ptrdiff_t stride) override {
    if (bgr_) {
      Select<true>(bgr_->Row(y) + static_cast<std::ptrdiff_t>(x) * 3, bgr_->Stride(), count, width, out, stride);
      return true;
    }
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = Input(0)->DirectRows(y, &in_stride);
    if (!rows) return false;
    Select<false>(rows + static_cast<std::ptrdiff_t>(x) * Input(0)->PIXTYP().BytesPerPixel(), in_stride, count, width,
                  out, stride);
    return true;
  }

  // One seed: the pixels inside its box of colours, tested directly.
  void SetBox(std::uint32_t seed, std::int32_t t) {
    for (int c = 0; c < 3; ++c) {
      const std::int32_t v = static_cast<std::int32_t>((seed >> (8 * c)) & 0xFF);
      lo_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::max(0, v - t));
      hi_[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::min(255, v + t));
    }
  }

 private:
  // count rows of w pixels from rows (in_stride apart) into out: red,
  // green, blue and a fourth byte a pixel, or (kBgr) blue, green, red.
  template <bool kBgr>
  void Select(const std::uint8_t* rows, std::ptrdiff_t in_stride, std::int32_t count, std::int32_t w,
              std::uint8_t* out, std::ptrdiff_t stride) const {
    constexpr std::int32_t step = kBgr ? 3 : 4, r = kBgr ? 2 : 0, b = kBgr ? 0 : 2;
    const std::uint8_t hit = static_cast<std::uint8_t>(sense_), miss = static_cast<std::uint8_t>(255 - sense_);
    const std::uint8_t* table = table_.data();
    for (std::int32_t j = 0; j < count; ++j) {
      const std::uint8_t* src = rows + j * in_stride;
      std::uint8_t* dst = out + j * stride;
#if defined(__SSE2__)
      // Rows held elsewhere are often read a short part at a time (a tile of
      // a fill), too little for the memory's prefetching to follow: the next
      // row's part is fetched while this one is tested.
      if constexpr (kBgr)
        for (std::int32_t ahead = j == 0 ? 1 : 2; ahead <= 2 && j + ahead < count; ++ahead)
          for (std::int32_t k = 0; k < step * w; k += 64)
            _mm_prefetch(reinterpret_cast<const char*>(src + ahead * in_stride + k), _MM_HINT_T0);
#endif
      switch (key_) {
        case Key::kGray:
          if constexpr (!kBgr) GreyRow(src, dst, w, table, hit, miss);
          break;
        case Key::kHue:
          for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = src + step * x;
            dst[x] = table[static_cast<std::size_t>(Hue(p[r], p[1], p[b]))] ? hit : miss;
          }
          break;
        case Key::kRgbBox:
          if constexpr (kBgr)
            BgrBoxRow(src, dst, w, hit, miss);
          else
            BoxRow(src, dst, w, hit, miss);
          break;
        case Key::kRgb:
          for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = src + step * x;
            std::uint32_t c = p[r] | p[1] << 8 | std::uint32_t{p[b]} << 16;
            dst[x] = (table[c >> 3] >> (c & 7)) & 1 ? hit : miss;
          }
          break;
      }
    }
  }

  // BoxRow over blue, green, red pixels.
  void BgrBoxRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, std::uint8_t hit,
                 std::uint8_t miss) const {
    // The box in the rows' byte order.
    const std::uint8_t lo[3] = {lo_[2], lo_[1], lo_[0]}, hi[3] = {hi_[2], hi_[1], hi_[0]};
    std::int32_t x = 0;
#if defined(__x86_64__)
    static const bool wide = __builtin_cpu_supports("ssse3");
    // (hit and miss are 255 and 0, one way round or the other.)
    if (wide) x = BgrBoxWide(src, dst, w, lo, hi, hit == 255 ? 0 : 255);
#endif
    for (; x < w; ++x) {
      const std::uint8_t* p = src + 3 * x;
      const bool in = (p[0] >= lo[0]) & (p[0] <= hi[0]) & (p[1] >= lo[1]) & (p[1] <= hi[1]) & (p[2] >= lo[2]) &
                      (p[2] <= hi[2]);
      dst[x] = in ? hit : miss;
    }
  }

  void BoxRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, std::uint8_t hit, std::uint8_t miss) const {
    const std::uint8_t r0 = lo_[0], r1 = hi_[0], g0 = lo_[1], g1 = hi_[1], b0 = lo_[2], b1 = hi_[2];
    std::int32_t x = 0;
#if defined(__SSE2__)
    // Sixteen pixels at a time: a byte lies in [lo, hi] when max(v, lo)
    // equals min(v, hi); the fourth byte's range is everything, so a pixel is
    // inside when all four of its bytes are.
    const __m128i lo = _mm_setr_epi8(static_cast<char>(r0), static_cast<char>(g0), static_cast<char>(b0), 0,
                                     static_cast<char>(r0), static_cast<char>(g0), static_cast<char>(b0), 0,
                                     static_cast<char>(r0), static_cast<char>(g0), static_cast<char>(b0), 0,
                                     static_cast<char>(r0), static_cast<char>(g0), static_cast<char>(b0), 0);
    const __m128i hi = _mm_setr_epi8(static_cast<char>(r1), static_cast<char>(g1), static_cast<char>(b1), -1,
                                     static_cast<char>(r1), static_cast<char>(g1), static_cast<char>(b1), -1,
                                     static_cast<char>(r1), static_cast<char>(g1), static_cast<char>(b1), -1,
                                     static_cast<char>(r1), static_cast<char>(g1), static_cast<char>(b1), -1);
    const __m128i all = _mm_set1_epi32(-1);
    const __m128i flip = _mm_set1_epi8(static_cast<char>(hit == 255 ? 0 : 255));
    auto inside = [&](const std::uint8_t* p) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      return _mm_cmpeq_epi32(_mm_cmpeq_epi8(_mm_max_epu8(v, lo), _mm_min_epu8(v, hi)), all);
    };
    // (hit and miss are 255 and 0, one way round or the other.)
    for (; x + 16 <= w; x += 16) {
      const std::uint8_t* p = src + 4 * x;
      const __m128i low = _mm_packs_epi32(inside(p), inside(p + 16));
      const __m128i high = _mm_packs_epi32(inside(p + 32), inside(p + 48));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_xor_si128(_mm_packs_epi16(low, high), flip));
    }
#endif
    for (; x < w; ++x) {
      const std::uint8_t r = src[4 * x], g = src[4 * x + 1], b = src[4 * x + 2];
      const bool in = (r >= r0) & (r <= r1) & (g >= g0) & (g <= g1) & (b >= b0) & (b <= b1);
      dst[x] = in ? hit : miss;
    }
  }

  // A grey row: sixteen pixels at a time against a few runs of values (v
  // lies in [lo, hi] when max(v, lo) equals min(v, hi)), the rest by table.
  void GreyRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t w, const std::uint8_t* table,
               std::uint8_t hit, std::uint8_t miss) const {
    std::int32_t x = 0;
#if defined(__SSE2__)
    constexpr std::size_t kMostRuns = 4;
    if (runs_.size() <= kMostRuns) {
      __m128i lo[kMostRuns], hi[kMostRuns];
      for (std::size_t k = 0; k < runs_.size(); ++k) {
        lo[k] = _mm_set1_epi8(static_cast<char>(runs_[k].first));
        hi[k] = _mm_set1_epi8(static_cast<char>(runs_[k].second));
      }
      const __m128i flip = _mm_set1_epi8(static_cast<char>(hit == 255 ? 0 : 255));
      for (; x + 16 <= w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        __m128i in = _mm_setzero_si128();
        for (std::size_t k = 0; k < runs_.size(); ++k)
          in = _mm_or_si128(in, _mm_cmpeq_epi8(_mm_max_epu8(v, lo[k]), _mm_min_epu8(v, hi[k])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_xor_si128(in, flip));
      }
    }
#endif
    for (; x < w; ++x) dst[x] = table[src[x]] ? hit : miss;
  }

  Key key_;
  // The input when it is rows of blue, green, red bytes held elsewhere.
  const BgrRowsFilter* bgr_ = nullptr;
  std::vector<std::uint8_t> table_;
  std::int32_t sense_;
  std::vector<std::pair<std::int32_t, std::int32_t>> runs_;
  std::array<std::uint8_t, 3> lo_{}, hi_{};
};

VXFilterPtr MakeSelect(VXFilterPtr input, SelectFilter::Key key, std::vector<std::uint8_t> table, int sense) {
  try {
    return VXFilterPtr(new SelectFilter(std::move(input), key, std::move(table), sense));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// Marks, in a table of one byte a value, every value within t of a seed.
std::vector<std::uint8_t> IntervalTable(std::size_t size, const std::vector<std::int32_t>& seeds, std::int32_t t,
                                        bool circular) {
  std::vector<std::uint8_t> table(size, 0);
  auto n = static_cast<std::int32_t>(size);
  for (std::int32_t s : seeds) {
    if (circular && t * 2 + 1 >= n) {
      std::fill(table.begin(), table.end(), 1);
      break;
    }
    for (std::int32_t v = s - t; v <= s + t; ++v) {
      std::int32_t i = circular ? (v % n + n) % n : v;
      if (i >= 0 && i < n) table[static_cast<std::size_t>(i)] = 1;
    }
  }
  return table;
}

// The set of 24-bit colours within t of a seed in every channel, one bit a
// colour (2 MB). Seed cubes are laid as runs along blue, then widened along
// green and red when that is cheaper than laying every cube.
std::vector<std::uint8_t> ColourTable(std::vector<std::uint32_t> seeds, std::int32_t t) {
  std::sort(seeds.begin(), seeds.end());
  seeds.erase(std::unique(seeds.begin(), seeds.end()), seeds.end());
  std::vector<std::uint8_t> bits(1u << 21, 0);
  auto set = [&](std::uint32_t c) { bits[c >> 3] |= static_cast<std::uint8_t>(1u << (c & 7)); };
  if (t == 0) {
    for (std::uint32_t s : seeds) set(s & 0xFFFFFF);
    return bits;
  }
  auto range = [t](std::int32_t v) { return std::pair{std::max(0, v - t), std::min(255, v + t)}; };
  std::int64_t side = 2 * t + 1;
  if (static_cast<std::int64_t>(seeds.size()) * side * side * side <= (std::int64_t{1} << 26)) {
    for (std::uint32_t s : seeds) {
      auto [r0, r1] = range(static_cast<std::int32_t>(s & 0xFF));
      auto [g0, g1] = range(static_cast<std::int32_t>((s >> 8) & 0xFF));
      auto [b0, b1] = range(static_cast<std::int32_t>((s >> 16) & 0xFF));
      for (std::int32_t b = b0; b <= b1; ++b)
        for (std::int32_t g = g0; g <= g1; ++g)
          for (std::int32_t r = r0; r <= r1; ++r) set(static_cast<std::uint32_t>(r | g << 8 | b << 16));
    }
    return bits;
  }
  // Separable widening on a byte volume indexed r | g << 8 | b << 16.
  std::vector<std::uint8_t> volume(1u << 24, 0), next(1u << 24, 0);
  for (std::uint32_t s : seeds) volume[s & 0xFFFFFF] = 1;
  for (int axis = 0; axis < 3; ++axis) {
    std::uint32_t step = 1u << (8 * axis);
    for (std::uint32_t base = 0; base < (1u << 24); ++base) {
      if ((base >> (8 * axis)) & 0xFF) continue;
      // Running count of marked values in the window along the axis.
      std::int32_t inside = 0;
      for (std::int32_t v = 0; v < t && v < 256; ++v) inside += volume[base + static_cast<std::uint32_t>(v) * step];
      for (std::int32_t v = 0; v < 256; ++v) {
        if (v + t < 256) inside += volume[base + static_cast<std::uint32_t>(v + t) * step];
        if (v - t - 1 >= 0) inside -= volume[base + static_cast<std::uint32_t>(v - t - 1) * step];
        next[base + static_cast<std::uint32_t>(v) * step] = inside > 0;
      }
    }
    volume.swap(next);
  }
  for (std::uint32_t c = 0; c < (1u << 24); ++c)
    if (volume[c]) set(c);
  return bits;
}

}  // namespace

VXFilterPtr NEWVXREADBGR(const std::uint8_t* top, std::ptrdiff_t stride, VXSIZE size, std::shared_ptr<const void> hold) {
  if (!top || size.x < 1 || size.y < 1) return nullptr;
  try {
    return std::make_unique<BgrRowsFilter>(top, stride, size, std::move(hold));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

VXFilterPtr NEWVXPIXSELRGB(VXFilterPtr input, const std::uint32_t* seeds, std::int32_t count, double tolerance,
                           int sense) {
  if (!input || count < 0 || (count > 0 && !seeds)) return nullptr;
  try {
    std::vector<std::uint32_t> list(seeds, seeds + count);
    for (std::uint32_t& seed : list) seed &= 0xFFFFFF;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    if (list.size() == 1) {
      // One colour: its box is tested directly, without the table.
      auto filter = std::make_unique<SelectFilter>(std::move(input), SelectFilter::Key::kRgbBox,
                                                   std::vector<std::uint8_t>(), sense);
      filter->SetBox(list[0], ToleranceSteps(tolerance, 255));
      return filter;
    }
    return MakeSelect(std::move(input), SelectFilter::Key::kRgb, ColourTable(std::move(list), ToleranceSteps(tolerance, 255)),
                      sense);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

VXFilterPtr NEWVXPIXSELHUE(VXFilterPtr input, const std::uint32_t* seeds, std::int32_t count, double tolerance,
                           int sense) {
  if (!input || count < 0 || (count > 0 && !seeds)) return nullptr;
  std::vector<std::int32_t> hues;
  bool grey_seed = false;
  for (std::int32_t i = 0; i < count; ++i) {
    std::uint32_t s = seeds[i];
    std::int32_t h = Hue(static_cast<std::int32_t>(s & 0xFF), static_cast<std::int32_t>((s >> 8) & 0xFF),
                         static_cast<std::int32_t>((s >> 16) & 0xFF));
    if (h == kNoHue)
      grey_seed = true;
    else
      hues.push_back(h);
  }
  std::vector<std::uint8_t> table = IntervalTable(kNoHue, hues, ToleranceSteps(tolerance, 765), true);
  table.push_back(grey_seed ? 1 : 0);
  return MakeSelect(std::move(input), SelectFilter::Key::kHue, std::move(table), sense);
}

VXFilterPtr NEWVXPIXSELGRAY(VXFilterPtr input, const std::uint8_t* seeds, std::int32_t count, double tolerance,
                            int sense) {
  if (!input || count < 0 || (count > 0 && !seeds)) return nullptr;
  std::vector<std::int32_t> values(seeds, seeds + count);
  return MakeSelect(std::move(input), SelectFilter::Key::kGray, IntervalTable(256, values, ToleranceSteps(tolerance, 255), false),
                    sense);
}

}  // namespace mosaro

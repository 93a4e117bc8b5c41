/*
 * Builds up spray by adding square level masks to one-byte pixels and holding each sum at 255.
 * StampAirbrushDab drops dabs that are too faint or too small, picks the tip's own mask or a
 * shrunk copy kept in the caller's cache, and hands it to AccumulateDabCoverage, which clips it
 * and adds it row by row. The remaining functions supply the current tip record, turn it into such
 * a mask and set how far apart samples lie.
 */
#include "strokes/airbrush_dabs.h"

#include <algorithm>
#include <array>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exceptions.h"

namespace mosaro {
namespace {

// The function-local static is built on first use, so it exists even when another file's static
// initialiser installs a source.
std::function<BrushTipShape()>& AirbrushSource() {
  static std::function<BrushTipShape()> source;
  return source;
}

// d = table[d + m] over a run.
void AddRunFull(std::uint8_t* d, const std::uint8_t* m, std::int32_t n, const std::uint8_t* table) {
  std::int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
  }
  if (i + 8 <= n) {
    const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, b));
    i += 8;
  }
#endif
  // After the vector steps at most 7 pixels are left here; without SSE2 it is the whole run. Two
  // bytes sum to at most 510, which stays inside the table's 512 entries.
  for (; i < n; ++i) d[i] = table[d[i] + m[i]];
}

// d = table[d + ((m x k) >> 8)] over a run, k = L + 1 (1..255).
void AddRunPartial(std::uint8_t* d, const std::uint8_t* m, std::int32_t n, std::int32_t k, const std::uint8_t* table) {
  std::int32_t i = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  // With k at most 255 a product is at most 65025, so it fits an unsigned 16-bit lane, and the
  // logical shift keeps the top bit as value, not sign.
  const __m128i factor = _mm_set1_epi16(static_cast<short>(k));
  for (; i + 16 <= n; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m + i));
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), factor), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), factor), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_adds_epu8(a, _mm_packus_epi16(lo, hi)));
  }
#endif
  for (; i < n; ++i) d[i] = table[d[i] + ((m[i] * k) >> 8)];
}

}  // namespace

const std::uint8_t* SaturationTable() {
  static const std::array<std::uint8_t, 512> table = [] {
    std::array<std::uint8_t, 512> t{};
    for (std::int32_t i = 0; i < 512; ++i) t[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(std::min(i, 255));
    return t;
  }();
  return table.data();
}

void AccumulateDabCoverage(CoverageRows& target, std::int32_t x, std::int32_t y, double level, std::int32_t size,
                           const std::uint8_t* mask) {
  // The negated comparison turns away a NaN level as well as a negative one.
  if (size <= 0 || !mask || !(level >= 0.0)) return;
  level = std::min(level, 1.0);
  const bool full = level == 1.0;
  const std::int32_t half = size / 2;
  // The dab's square in target pixels, then clipped.
  const std::int64_t left = static_cast<std::int64_t>(x) - half, top = static_cast<std::int64_t>(y) - half;
  // The edges are 64-bit so that a centre near the int32 limits cannot wrap into the target. With
  // size 5 and x = 1, left is -1, x0 is 0 and x1 is 3: 4 columns are written, and row starts one
  // byte into the mask.
  const std::int64_t x0 = std::max<std::int64_t>(left, 0), y0 = std::max<std::int64_t>(top, 0);
  const std::int64_t x1 = std::min<std::int64_t>(left + size, target.Width()) - 1;
  const std::int64_t y1 = std::min<std::int64_t>(top + size, target.Height()) - 1;
  if (x1 < x0 || y1 < y0) return;
  const auto count = static_cast<std::int32_t>(x1 - x0 + 1);
  const std::uint8_t* row = mask + (y0 - top) * size + (x0 - left);
  const std::uint8_t* table = SaturationTable();
  // Level 0.5 gives trunc(127.5) + 1 = 128, so a mask value of 32 adds 16. Level 0 gives k = 1,
  // which adds nothing.
  const std::int32_t k = full ? 0 : static_cast<std::int32_t>(255.0 * level) + 1;
  for (std::int64_t j = y0; j <= y1; ++j, row += size) {
    std::uint8_t* run = target.Row(static_cast<std::int32_t>(j));
    // Only this row is lost; the loop header still advances the mask, so later rows stay lined up.
    if (!run) continue;
    if (full)
      AddRunFull(run + x0, row, count, table);
    else
      AddRunPartial(run + x0, row, count, k, table);
  }
}

void RescaleDabMask(const std::uint8_t* source, std::int32_t source_size, std::uint8_t* destination,
                    std::int32_t size) {
  if (size <= 0 || source_size <= 0) return;
  const double step = static_cast<double>(source_size) / size;
  // One index list serves rows and columns because both masks are square. From 20 to 8 the step is
  // 2.5, so entry 0 reads 1 (from 1.25) and entry 7 reads 18 (from 18.75).
  std::vector<std::int32_t> index(static_cast<std::size_t>(size));
  for (std::int32_t i = 0; i < size; ++i)
    index[static_cast<std::size_t>(i)] = std::min(static_cast<std::int32_t>((i + 0.5f) * step), source_size - 1);
  for (std::int32_t r = 0; r < size; ++r) {
    const std::uint8_t* from = source + static_cast<std::size_t>(index[static_cast<std::size_t>(r)]) * source_size;
    std::uint8_t* to = destination + static_cast<std::size_t>(r) * size;
    for (std::int32_t c = 0; c < size; ++c) to[c] = from[index[static_cast<std::size_t>(c)]];
  }
}

void StampAirbrushDab(CoverageRows& target, IntPoint point, std::int32_t tip_size, const std::uint8_t* tip_mask,
                      DabCache& cache, double level, double scale) {
  if (!(level >= 0.004) || !(scale >= 0.004) || tip_size <= 0 || !tip_mask) return;
  // The cap at 1e9 comes before the cast, so a huge scale cannot overflow int32. A tip of 20 gives
  // 10 at scale 0.5 but 0 at scale 0.02, and then no dab is drawn.
  const std::int32_t size =
      std::min<std::int32_t>(static_cast<std::int32_t>(std::min(std::floor(tip_size * scale + 0.5), 1e9)), tip_size);
  if (size == tip_size) {
    AccumulateDabCoverage(target, point.x, point.y, level, tip_size, tip_mask);
    return;
  }
  if (size <= 0) return;
  const auto bytes = static_cast<std::size_t>(tip_size) * static_cast<std::size_t>(tip_size);
  // Room for the whole tip is taken at once, so every later shrunk size fits without growing the
  // buffer.
  if (cache.scaled.size() < bytes) cache.scaled.assign(bytes, 0);
  // Only the size is compared, so steady pressure rescales once, but a cache carried over to
  // another tip would stamp the old tip's shape.
  if (cache.size != size) {
    RescaleDabMask(tip_mask, tip_size, cache.scaled.data(), size);
    cache.size = size;
    ++cache.rescales;
  }
  AccumulateDabCoverage(target, point.x, point.y, level, size, cache.scaled.data());
}

void SetCurrentAirbrushSource(std::function<BrushTipShape()> source) { AirbrushSource() = std::move(source); }

BrushTipShape GetCurrentAirbrushShape() {
  if (AirbrushSource()) return AirbrushSource()();
  return BrushTipShape{kBrushTipCircle, 20, 0, nullptr};
}

DabTip CopyAirbrushTipBits(const BrushTipShape& shape) {
  DabTip tip;
  // The clamp comes before the buffer is sized, so the mask has at least 1 byte and at most 1024 x
  // 1024.
  const std::int32_t d = std::clamp<std::int32_t>(shape.first, 1, kMaxAirbrushTip);
  tip.width = tip.height = d;
  tip.mask.assign(static_cast<std::size_t>(d) * static_cast<std::size_t>(d), 0);
  RasterizeRoundTipToBuffer(shape.profile, d, tip.mask.data());
  return tip;
}

// The smaller side decides: 20 x 20 gives 3, 9 x 40 gives 1.
std::int32_t DabTipStep(std::int32_t width, std::int32_t height) {
  return std::max(1, std::min(width / 10 + 1, height / 10 + 1));
}

}  // namespace mosaro

// Scan-line seed fill over a byte map of the selection.
#include "platform/imaging/seed_fill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exceptions.h"
#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

constexpr std::uint8_t kFilled = 1;

// One byte a pixel: 0 no match, kFilled, any other value a match not filled yet.
struct Map {
  std::int32_t w = 0, h = 0;
  std::unique_ptr<std::uint8_t[]> cells;
  std::uint8_t* Row(std::int32_t y) { return cells.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); }
  static bool Open(std::uint8_t c) { return c > kFilled; }
};

Map Render(VXFilterPtr selection) {
  selection = NEWVXFCONVERT(std::move(selection), CSGRAY, kVxGray);
  if (!selection) throw CMemoryException("no selection filter");
  Map map;
  map.w = selection->SIZE().x;
  map.h = selection->SIZE().y;
  map.cells.reset(new std::uint8_t[static_cast<std::size_t>(map.w) * static_cast<std::size_t>(map.h)]);
  VXFILTER& source = *selection;
  VxForBands(map.h, map.w, source.ConcurrentRows(), [&](std::int32_t y0, std::int32_t n) {
    source.ReadRows(y0, n, map.Row(y0), map.w);
    // A match of the filled marker's value stays a match.
    std::uint8_t* c = map.Row(y0);
    // (Written as a store of every byte, so that the loop can be vectorised.)
    for (std::size_t i = 0, end = static_cast<std::size_t>(n) * static_cast<std::size_t>(map.w); i < end; ++i)
      c[i] = static_cast<std::uint8_t>(c[i] == kFilled ? kFilled + 1 : c[i]);
  });
  return map;
}

// The map of a grey answer whose selection is computed a band of rows at a
// time, when the fill first reaches the band; rows never reached stay 0.
class LazyMap {
 public:
  static constexpr std::int32_t kBand = 16;
  explicit LazyMap(VXFilterPtr selection) : source_(NEWVXFCONVERT(std::move(selection), CSGRAY, kVxGray)) {
    if (!source_) throw CMemoryException("no selection filter");
    w = source_->SIZE().x;
    h = source_->SIZE().y;
    // Every byte is written: by the band's render, or cleared by Finish.
    out_ = VXIMG({w, h}, CSGRAY, kVxGray, VXIMG::Uncleared{});
    out_.Detach();
    base_ = out_.MutableRow(0);
    stride_ = out_.Stride();
    ready_.assign(static_cast<std::size_t>((h + kBand - 1) / kBand), 0);
  }
  std::uint8_t* Row(std::int32_t y) {
    const auto band = static_cast<std::size_t>(y / kBand);
    if (!ready_[band]) Render(static_cast<std::int32_t>(band) * kBand);
    return base_ + y * stride_;
  }
  // The answer: 255 where filled, 0 elsewhere; *bounds gets the filled
  // pixels' rectangle (empty when none).
  VXIMG Finish(IntRect* bounds) {
    // (The sizes are copied, so that the stores into the rows cannot change
    // them and the loops are vectorised.)
    const std::int32_t width = w, height = h;
    IntRect r{width, height, 0, 0};
    for (std::size_t band = 0; band < ready_.size(); ++band) {
      const auto y0 = static_cast<std::int32_t>(band) * kBand;
      if (!ready_[band]) {
        const std::int32_t n = std::min(kBand, height - y0);
        std::memset(base_ + y0 * stride_, 0, static_cast<std::size_t>(n * stride_));
        continue;
      }
      for (std::int32_t y = y0; y < std::min(height, y0 + kBand); ++y) {
        std::uint8_t* c = base_ + y * stride_;
        for (std::int32_t x = 0; x < width; ++x) c[x] = static_cast<std::uint8_t>(-static_cast<int>(c[x] == kFilled));
        const auto* first = static_cast<const std::uint8_t*>(std::memchr(c, 255, static_cast<std::size_t>(width)));
        if (!first) continue;
        const auto* last = static_cast<const std::uint8_t*>(memrchr(c, 255, static_cast<std::size_t>(width)));
        r = {std::min(r.left, static_cast<std::int32_t>(first - c)), std::min(r.top, y),
             std::max(r.right, static_cast<std::int32_t>(last - c) + 1), y + 1};
      }
    }
    if (bounds) *bounds = r.IsEmpty() ? IntRect{} : r;
    return out_;
  }
  std::int32_t w = 0, h = 0;
  static bool Open(std::uint8_t c) { return c > kFilled; }

 private:
  void Render(std::int32_t y0) {
    const std::int32_t n = std::min(kBand, h - y0), width = w;
    source_->ReadRows(y0, n, base_ + y0 * stride_, stride_);
    // A match of the filled marker's value stays a match; the rows' padding
    // is cleared.
    for (std::int32_t y = y0; y < y0 + n; ++y) {
      std::uint8_t* c = base_ + y * stride_;
      for (std::int32_t x = 0; x < width; ++x) c[x] = static_cast<std::uint8_t>(c[x] + (c[x] == kFilled));
      std::memset(c + width, 0, static_cast<std::size_t>(stride_ - width));
    }
    ready_[static_cast<std::size_t>(y0 / kBand)] = 1;
  }
  VXFilterPtr source_;
  VXIMG out_;
  std::uint8_t* base_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  std::vector<char> ready_;
};

// Marks the open cells from x rightward as filled, up to the first cell that
// is not open or end; answers where it stopped.
std::int32_t FillRight(std::uint8_t* row, std::int32_t x, std::int32_t end) {
#if defined(__SSE2__)
  // Sixteen cells at a time: those not open are at most kFilled.
  const __m128i filled = _mm_set1_epi8(static_cast<char>(kFilled));
  for (; x + 16 <= end; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const auto closed = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, filled), v)));
    if (closed != 0) {
      const auto n = static_cast<std::int32_t>(__builtin_ctz(closed));
      std::memset(row + x, kFilled, static_cast<std::size_t>(n));
      return x + n;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), filled);
  }
#endif
  while (x < end && row[x] > kFilled) row[x++] = kFilled;
  return x;
}

// The same leftward from x down to 0; answers the last cell it did not mark
// (-1 when it reached the start).
std::int32_t FillLeft(std::uint8_t* row, std::int32_t x) {
#if defined(__SSE2__)
  const __m128i filled = _mm_set1_epi8(static_cast<char>(kFilled));
  for (; x >= 15; x -= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x - 15));
    const auto closed = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, filled), v)));
    if (closed != 0) {
      // The highest closed cell is the nearest one.
      const std::int32_t stop = x - 15 + 31 - static_cast<std::int32_t>(__builtin_clz(closed));
      std::memset(row + stop + 1, kFilled, static_cast<std::size_t>(x - stop));
      return stop;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x - 15), filled);
  }
#endif
  while (x >= 0 && row[x] > kFilled) row[x--] = kFilled;
  return x;
}

// The first open cell from x to last, or last + 1 when there is none.
std::int32_t NextOpen(const std::uint8_t* row, std::int32_t x, std::int32_t last) {
#if defined(__SSE2__)
  const __m128i filled = _mm_set1_epi8(static_cast<char>(kFilled));
  for (; x + 16 <= last + 1; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const auto closed = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, filled), v)));
    if (closed != 0xFFFF) return x + static_cast<std::int32_t>(__builtin_ctz(~closed));
  }
#endif
  while (x <= last && row[x] <= kFilled) ++x;
  return x;
}

// A run of row y - dy (from x1 to x2) was filled; row y is to be explored
// next to it.
struct Segment {
  std::int32_t y, x1, x2, dy;
};

// Fills the open region holding (sx, sy), a run of a row at a time; each run
// looks at the rows above and below only where they have not been seen from
// the run's own parent (the span-fill of Heckbert).
template <class AnyMap>
void Fill(AnyMap& map, std::int32_t sx, std::int32_t sy, std::vector<Segment>& stack) {
  if (sx < 0 || sy < 0 || sx >= map.w || sy >= map.h || !AnyMap::Open(map.Row(sy)[sx])) return;
  const std::int32_t w = map.w, h = map.h;
  auto push = [&](std::int32_t y, std::int32_t x1, std::int32_t x2, std::int32_t dy) {
    if (y + dy >= 0 && y + dy < h) stack.push_back({y + dy, x1, x2, dy});
  };
  stack.clear();
  push(sy, sx, sx, 1);
  stack.push_back({sy, sx, sx, -1});
  while (!stack.empty()) {
    Segment s = stack.back();
    stack.pop_back();
    std::uint8_t* row = map.Row(s.y);
    std::int32_t x = FillLeft(row, s.x1);
    std::int32_t left;
    if (x >= s.x1) goto skip;
    left = x + 1;
    if (left < s.x1) push(s.y, left, s.x1 - 1, -s.dy);
    x = s.x1 + 1;
    do {
      x = FillRight(row, x, w);
      push(s.y, left, x - 1, s.dy);
      if (x > s.x2 + 1) push(s.y, s.x2 + 1, x - 1, -s.dy);
    skip:
      x = NextOpen(row, x + 1, s.x2);
      left = x;
    } while (x <= s.x2);
  }
}

// Each byte with its bits in the opposite order.
constexpr std::array<std::uint8_t, 256> kReversed = [] {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v)
    for (int b = 0; b < 8; ++b)
      if (v & (1 << b)) table[static_cast<std::size_t>(v)] |= static_cast<std::uint8_t>(0x80 >> b);
  return table;
}();

VXIMG Pack(Map& map) {
  VXIMG out({map.w, map.h}, CSBITONAL, kVxBit);
  out.Detach();
  std::uint8_t* bits = out.MutableRow(0);
  const std::ptrdiff_t stride = out.Stride();
  VxForBands(map.h, map.w, true, [&](std::int32_t y0, std::int32_t n) {
    for (std::int32_t y = y0; y < y0 + n; ++y) {
      const std::uint8_t* src = map.Row(y);
      std::uint8_t* dst = bits + y * stride;
      std::int32_t x = 0;
#if defined(__SSE2__)
      // Sixteen cells at a time: the filled ones' mask, its two bytes' bits
      // turned round so that the first pixel is the highest bit.
      const __m128i filled = _mm_set1_epi8(static_cast<char>(kFilled));
      for (; x + 16 <= map.w; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, filled)));
        dst[x >> 3] = kReversed[mask & 0xFF];
        dst[(x >> 3) + 1] = kReversed[mask >> 8];
      }
#endif
      for (; x < map.w; x += 8) {
        std::uint8_t byte = 0;
        std::int32_t n_bits = std::min(8, map.w - x);
        for (std::int32_t k = 0; k < n_bits; ++k) byte |= static_cast<std::uint8_t>((src[x + k] == kFilled) << (7 - k));
        dst[x >> 3] = byte;
      }
    }
  });
  return out;
}

}  // namespace

VXIMG VXSEEDFILL(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count) {
  if (!selection) return VXIMG();
  Map map = Render(std::move(selection));
  std::vector<Segment> stack;
  for (std::int32_t i = 0; i < count; ++i) Fill(map, seeds[i].x, seeds[i].y, stack);
  return Pack(map);
}

VXIMG VXSEEDFILLGREY(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count, IntRect* bounds) {
  if (bounds) *bounds = IntRect{};
  if (!selection) return VXIMG();
  LazyMap map(std::move(selection));
  std::vector<Segment> stack;
  for (std::int32_t i = 0; i < count; ++i) Fill(map, seeds[i].x, seeds[i].y, stack);
  return map.Finish(bounds);
}

VXIMG VXSEEDFILLMASK(VXFilterPtr selection, const VXIMG& seed_mask) {
  if (!selection) return VXIMG();
  Map map = Render(std::move(selection));
  VXFilterPtr mask = NEWVXFCONVERT(NEWVXFREAD(seed_mask, VXOFFSETORIGIN, {map.w, map.h}), CSGRAY, kVxGray);
  if (!mask) throw CMemoryException("no seed mask filter");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(map.w));
  std::vector<Segment> stack;
  for (std::int32_t y = 0; y < map.h; ++y) {
    mask->ReadRows(y, 1, row.data(), map.w);
    for (std::int32_t x = 0; x < map.w; ++x)
      if (row[static_cast<std::size_t>(x)]) Fill(map, x, y, stack);
  }
  return Pack(map);
}

}  // namespace mosaro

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

// Row scans over the cells of a map (0 no match, kFilled, any other value a
// match not filled yet). Each looks at sixteen cells at a time wherever
// sixteen lie within the row (limit: its length), past the range it works
// on too, and takes no notice of what lies outside that range.
#if defined(__SSE2__)
// Bit i set where cell i of the sixteen at p is not open.
std::uint32_t Closed16(const std::uint8_t* p) {
  const __m128i filled = _mm_set1_epi8(static_cast<char>(kFilled));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, filled), v)));
}
// Marks cells from..to - 1 of the sixteen at p as filled, the others
// written back as they are.
void Mark16(std::uint8_t* p, std::int32_t from, std::int32_t to) {
  const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m128i in = _mm_and_si128(_mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(from - 1))),
                                   _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(to))));
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i marked =
      _mm_or_si128(_mm_and_si128(in, _mm_set1_epi8(static_cast<char>(kFilled))), _mm_andnot_si128(in, v));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), marked);
}
#endif

// Marks the open cells from x rightward as filled, up to the first cell that
// is not open or end; answers where it stopped.
std::int32_t FillRight(std::uint8_t* row, std::int32_t x, std::int32_t end, std::int32_t limit) {
#if defined(__SSE2__)
  while (x < end && x + 16 <= limit) {
    std::uint32_t closed = Closed16(row + x);
    // Cells from end on count as closed.
    if (end - x < 16) closed |= ~0u << (end - x);
    if (closed != 0) {
      const auto n = static_cast<std::int32_t>(__builtin_ctz(closed));
      Mark16(row + x, 0, n);
      return x + n;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x), _mm_set1_epi8(static_cast<char>(kFilled)));
    x += 16;
  }
#else
  (void)limit;
#endif
  while (x < end && row[x] > kFilled) row[x++] = kFilled;
  return x;
}

// The same leftward from x down to start; answers the last cell it did not
// mark (start - 1 when it reached start).
std::int32_t FillLeft(std::uint8_t* row, std::int32_t x, std::int32_t start) {
#if defined(__SSE2__)
  while (x >= start && x >= 15) {
    std::uint32_t closed = Closed16(row + x - 15);
    // Cells before start count as closed.
    if (x - start < 15) closed |= (1u << (15 - (x - start))) - 1;
    if (closed != 0) {
      // The highest closed cell is the nearest one.
      const std::int32_t stop = x - 15 + 31 - static_cast<std::int32_t>(__builtin_clz(closed));
      Mark16(row + x - 15, stop - (x - 15) + 1, 16);
      return stop;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(row + x - 15), _mm_set1_epi8(static_cast<char>(kFilled)));
    x -= 16;
  }
#endif
  while (x >= start && row[x] > kFilled) row[x--] = kFilled;
  return x;
}

// The first open cell from x to last, or a place past last when there is none.
std::int32_t NextOpen(const std::uint8_t* row, std::int32_t x, std::int32_t last, std::int32_t limit) {
#if defined(__SSE2__)
  for (; x <= last && x + 16 <= limit; x += 16) {
    const std::uint32_t open = ~Closed16(row + x) & 0xFFFFu;
    if (open != 0) return x + static_cast<std::int32_t>(__builtin_ctz(open));
  }
#else
  (void)limit;
#endif
  while (x <= last && row[x] <= kFilled) ++x;
  return x;
}

// The whole selection as a map.
struct Map {
  std::int32_t w = 0, h = 0;
  std::unique_ptr<std::uint8_t[]> cells;
  std::uint8_t* Row(std::int32_t y) { return cells.get() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); }
  bool IsOpen(std::int32_t x, std::int32_t y) { return Row(y)[x] > kFilled; }
  // The fill's scans along one row.
  struct Scan {
    std::uint8_t* row;
    std::int32_t w;
    std::int32_t Right(std::int32_t x) const { return FillRight(row, x, w, w); }
    std::int32_t Left(std::int32_t x) const { return FillLeft(row, x, 0); }
    std::int32_t Next(std::int32_t x, std::int32_t last) const { return NextOpen(row, x, last, w); }
  };
  Scan ScanRow(std::int32_t y) { return {Row(y), w}; }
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

// The map of a grey answer whose selection is computed a tile at a time (a
// band of rows, or part of it when the filter can compute part of a row),
// when the fill first reaches the tile; cells of tiles never reached are
// never computed and end 0.
class LazyMap {
 public:
  static constexpr std::int32_t kBand = 16;
  // Tiles are 1 << kTileShift columns wide when the filter can compute part
  // of a row.
  static constexpr int kTileShift = 7;
  explicit LazyMap(VXFilterPtr selection) : source_(NEWVXFCONVERT(std::move(selection), CSGRAY, kVxGray)) {
    if (!source_) throw CMemoryException("no selection filter");
    w = source_->SIZE().x;
    h = source_->SIZE().y;
    // Every byte is written: by a tile's render, or cleared by Finish.
    out_ = VXIMG({w, h}, CSGRAY, kVxGray, VXIMG::Uncleared{});
    out_.Detach();
    base_ = out_.MutableRow(0);
    stride_ = out_.Stride();
    // A call for no rows says whether the filter computes parts of rows;
    // else a tile is a whole band (x >> 31 is 0 for every column).
    shift_ = source_->ReadColumns(0, 0, 0, 0, nullptr, 0) ? kTileShift : 31;
    tiles_ = shift_ == 31 ? 1 : (w + (1 << shift_) - 1) >> shift_;
    ready_.assign(static_cast<std::size_t>((h + kBand - 1) / kBand) * static_cast<std::size_t>(tiles_), 0);
  }
  bool IsOpen(std::int32_t x, std::int32_t y) { return ScanRow(y).IsOpen(x); }
  // The fill's scans along one row, each computing the tiles it reaches.
  class Scan {
   public:
    Scan(LazyMap& map, std::int32_t y)
        : map_(map),
          row_(map.base_ + y * map.stride_),
          ready_(&map.ready_[static_cast<std::size_t>(y / kBand) * static_cast<std::size_t>(map.tiles_)]),
          y0_(y / kBand * kBand) {}
    bool IsOpen(std::int32_t x) {
      Ready(x >> map_.shift_);
      return row_[x] > kFilled;
    }
    std::int32_t Right(std::int32_t x) {
      const std::int32_t w = map_.w;
      while (x < w) {
        const std::int32_t t = x >> map_.shift_, end = map_.TileEnd(t);
        Ready(t);
        const std::int32_t stop = FillRight(row_, x, end, w);
        if (stop < end) return stop;
        x = end;
      }
      return x;
    }
    std::int32_t Left(std::int32_t x) {
      for (;;) {
        const std::int32_t t = x >> map_.shift_, start = map_.TileStart(t);
        Ready(t);
        const std::int32_t stop = FillLeft(row_, x, start);
        if (stop >= start || start == 0) return stop;
        x = start - 1;
      }
    }
    std::int32_t Next(std::int32_t x, std::int32_t last) {
      if (x > last) return x;
      for (std::int32_t t = x >> map_.shift_; t <= last >> map_.shift_; ++t) Ready(t);
      return NextOpen(row_, x, last, map_.w);
    }

   private:
    void Ready(std::int32_t t) {
      if (ready_[t]) return;
      map_.Render(y0_, t);
      ready_[t] = 1;
    }
    LazyMap& map_;
    std::uint8_t* row_;
    char* ready_;
    std::int32_t y0_;
  };
  Scan ScanRow(std::int32_t y) { return Scan(*this, y); }
  // The answer: 255 where filled, 0 elsewhere; *bounds gets the filled
  // pixels' rectangle (empty when none).
  VXIMG Finish(IntRect* bounds) {
    // (The sizes are copied, so that the stores into the rows cannot change
    // them and the loops are vectorised.)
    const std::int32_t width = w, height = h;
    IntRect r{width, height, 0, 0};
    for (std::int32_t y0 = 0; y0 < height; y0 += kBand) {
      const std::int32_t n = std::min(kBand, height - y0);
      // (No tiles at all for an image without columns.)
      const char* ready = ready_.data() + static_cast<std::size_t>(y0 / kBand) * static_cast<std::size_t>(tiles_);
      std::int32_t first = 0, last = tiles_ - 1;
      while (first <= last && !ready[first]) ++first;
      while (last >= first && !ready[last]) --last;
      if (first > last) {
        std::memset(base_ + y0 * stride_, 0, static_cast<std::size_t>(n * stride_));
        continue;
      }
      // Columns [left, right) hold the band's computed tiles.
      const std::int32_t left = TileStart(first), right = TileEnd(last);
      for (std::int32_t y = y0; y < y0 + n; ++y) {
        std::uint8_t* c = base_ + y * stride_;
        std::memset(c, 0, static_cast<std::size_t>(left));
        std::memset(c + right, 0, static_cast<std::size_t>(stride_ - right));
        for (std::int32_t t = first; t <= last; ++t) {
          const std::int32_t x0 = TileStart(t), x1 = TileEnd(t);
          if (!ready[t]) {
            std::memset(c + x0, 0, static_cast<std::size_t>(x1 - x0));
            continue;
          }
          for (std::int32_t x = x0; x < x1; ++x) c[x] = static_cast<std::uint8_t>(-static_cast<int>(c[x] == kFilled));
        }
        const auto span = static_cast<std::size_t>(right - left);
        const auto* on = static_cast<const std::uint8_t*>(std::memchr(c + left, 255, span));
        if (!on) continue;
        const auto* end = static_cast<const std::uint8_t*>(memrchr(c + left, 255, span));
        r = {std::min(r.left, static_cast<std::int32_t>(on - c)), std::min(r.top, y),
             std::max(r.right, static_cast<std::int32_t>(end - c) + 1), y + 1};
      }
    }
    if (bounds) *bounds = r.IsEmpty() ? IntRect{} : r;
    return out_;
  }
  std::int32_t w = 0, h = 0;

 private:
  std::uint8_t* Row(std::int32_t y) { return base_ + y * stride_; }
  std::int32_t TileStart(std::int32_t t) const { return shift_ == 31 ? 0 : t << shift_; }
  std::int32_t TileEnd(std::int32_t t) const { return t + 1 < tiles_ ? (t + 1) << shift_ : w; }
  void Render(std::int32_t y0, std::int32_t t) {
    const std::int32_t n = std::min(kBand, h - y0), x0 = TileStart(t), x1 = TileEnd(t);
    std::uint8_t* cells = base_ + y0 * stride_;
    if (shift_ == 31)
      source_->ReadRows(y0, n, cells, stride_);
    else
      source_->ReadColumns(y0, n, x0, x1 - x0, cells + x0, stride_);
    // A match of the filled marker's value stays a match.
    for (std::int32_t y = 0; y < n; ++y) {
      std::uint8_t* c = cells + y * stride_;
      for (std::int32_t x = x0; x < x1; ++x) c[x] = static_cast<std::uint8_t>(c[x] + (c[x] == kFilled));
    }
  }
  VXFilterPtr source_;
  VXIMG out_;
  std::uint8_t* base_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  int shift_ = 31;
  std::int32_t tiles_ = 1;
  // For each band, a flag for each tile: computed.
  std::vector<char> ready_;
};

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
  if (sx < 0 || sy < 0 || sx >= map.w || sy >= map.h || !map.IsOpen(sx, sy)) return;
  const std::int32_t h = map.h;
  auto push = [&](std::int32_t y, std::int32_t x1, std::int32_t x2, std::int32_t dy) {
    if (y + dy >= 0 && y + dy < h) stack.push_back({y + dy, x1, x2, dy});
  };
  stack.clear();
  push(sy, sx, sx, 1);
  stack.push_back({sy, sx, sx, -1});
  while (!stack.empty()) {
    Segment s = stack.back();
    stack.pop_back();
    auto row = map.ScanRow(s.y);
    std::int32_t x = row.Left(s.x1);
    std::int32_t left;
    if (x >= s.x1) goto skip;
    left = x + 1;
    if (left < s.x1) push(s.y, left, s.x1 - 1, -s.dy);
    x = s.x1 + 1;
    do {
      x = row.Right(x);
      push(s.y, left, x - 1, s.dy);
      if (x > s.x2 + 1) push(s.y, s.x2 + 1, x - 1, -s.dy);
    skip:
      x = row.Next(x + 1, s.x2);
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

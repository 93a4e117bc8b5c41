// Seed fills over a selection: a scan-line fill over a byte map for the bit
// answers (or, on the band pool, regions of runs labelled a band a thread
// and joined at the bands' borders), and a fill over rows of 64-pixel words
// for the grey one.
#include "platform/imaging/seed_fill.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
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
// The fewest pixels a selection has for its fill to be shared out over the
// pool's threads.
constexpr std::int64_t kBandedFillPixels = std::int64_t{1} << 16;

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

// The non-zero cells of c[x0, x1) as bits of words from bits[x0 / 64].
void NonZeroBits(const std::uint8_t* c, std::int32_t x0, std::int32_t x1, std::uint64_t* bits) {
  for (std::int32_t k = x0 / 64; k * 64 < x1; ++k) {
    const std::int32_t x = k * 64, n = std::min(64, x1 - x);
    std::uint64_t word = 0;
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x + i));
      const auto empty = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
      word |= std::uint64_t{~empty & 0xFFFFu} << i;
    }
#endif
    for (; i < n; ++i) word |= std::uint64_t{c[x + i] != 0} << i;
    bits[k] = word;
  }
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

// The fill of a grey answer, one bit a pixel: each row has the selection's
// matches and the filled pixels as 64-pixel words. The selection is computed
// a tile at a time (a band of rows, or part of it when the filter can compute
// part of a row) when the fill first reaches the tile; tiles never reached
// are never computed and hold no matches. A row is filled from its
// neighbours' filled pixels and spread along its runs of matches a word at a
// time; a row that gains pixels sends its neighbours to be filled again, until
// no row gains any. Noisy edges cost as little as long runs: no pixel or run
// is looked at alone.
class BitFill {
 public:
  static constexpr std::int32_t kBand = 16;
  // Tiles are 1 << kTileShift columns (four words) wide when the filter can
  // compute part of a row: rows of a few cache lines each are too short for
  // the memory's prefetching to follow.
  static constexpr int kTileShift = 8;
  explicit BitFill(VXFilterPtr selection) : source_(NEWVXFCONVERT(std::move(selection), CSGRAY, kVxGray)) {
    if (!source_) throw CMemoryException("no selection filter");
    w_ = source_->SIZE().x;
    h_ = source_->SIZE().y;
    words_ = (w_ + 63) / 64;
    // Every byte is written by Finish; until then the rows of a tile being
    // computed hold its selection.
    out_ = VXIMG({w_, h_}, CSGRAY, kVxGray, VXIMG::Uncleared{});
    out_.Detach();
    base_ = out_.MutableRow(0);
    stride_ = out_.Stride();
    // A call for no rows says whether the filter computes parts of rows;
    // else a tile is a whole band.
    const bool columns = source_->ReadColumns(0, 0, 0, 0, nullptr, 0);
    tile_words_ = columns ? (1 << kTileShift) / 64 : std::max(words_, 1);
    tiles_ = (words_ + tile_words_ - 1) / tile_words_;
    bands_.resize(static_cast<std::size_t>((h_ + kBand - 1) / kBand));
    rows_.resize(static_cast<std::size_t>(h_));
    zeros_.assign(static_cast<std::size_t>(words_), 0);
  }

  // Fills the region holding (x, y), with the rows it reaches.
  void Seed(std::int32_t x, std::int32_t y) {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return;
    const std::int32_t k = x / 64;
    Ready(y / kBand, k / tile_words_);
    const std::uint64_t bit = std::uint64_t{1} << (x % 64);
    if (!(Match(y)[k] & bit) || (Filled(y)[k] & bit)) return;
    Filled(y)[k] |= bit;
    Spread(y, k, k + 1);
    Drain();
  }

  // The answer: 255 where filled, 0 elsewhere; *bounds gets the filled
  // pixels' rectangle (empty when none).
  VXIMG Finish(IntRect* bounds) {
    IntRect r{w_, h_, 0, 0};
    for (std::int32_t y = 0; y < h_; ++y) {
      std::uint8_t* c = base_ + y * stride_;
      if (rows_[static_cast<std::size_t>(y)].lo >= rows_[static_cast<std::size_t>(y)].hi) {
        // Rows without filled pixels are cleared together.
        std::int32_t end = y + 1;
        while (end < h_ && rows_[static_cast<std::size_t>(end)].lo >= rows_[static_cast<std::size_t>(end)].hi) ++end;
        std::memset(c, 0, static_cast<std::size_t>(end - y) * static_cast<std::size_t>(stride_));
        y = end - 1;
        continue;
      }
      const Row& row = rows_[static_cast<std::size_t>(y)];
      const std::uint64_t* f = Filled(y);
      const std::int32_t x0 = row.lo * 64, x1 = std::min(row.hi * 64, w_);
      std::memset(c, 0, static_cast<std::size_t>(x0));
      for (std::int32_t k = row.lo; k < row.hi; ++k) Expand(f[k], c + k * 64, std::min(64, w_ - k * 64));
      std::memset(c + x1, 0, static_cast<std::size_t>(stride_ - x1));
      // The words at the range's ends are not 0.
      r = {std::min(r.left, row.lo * 64 + __builtin_ctzll(f[row.lo])), std::min(r.top, y),
           std::max(r.right, row.hi * 64 - __builtin_clzll(f[row.hi - 1])), y + 1};
    }
    if (bounds) *bounds = r.IsEmpty() ? IntRect{} : r;
    return out_;
  }

 private:
  // A band's words: its rows' matches, then its rows' filled pixels; and
  // which of its tiles are computed.
  struct Band {
    std::unique_ptr<std::uint64_t[]> words;
    std::vector<char> ready;
    // The computed tiles lie within [first, last]; count of them.
    std::int32_t first = 0, last = -1, count = 0;
  };
  // The words [lo, hi) of a row hold all its filled pixels.
  struct Row {
    std::int32_t lo = 0, hi = 0;
    bool queued = false;
  };

  Band& BandOf(std::int32_t b) {
    Band& band = bands_[static_cast<std::size_t>(b)];
    if (!band.words) {
      band.words.reset(new std::uint64_t[static_cast<std::size_t>(2 * kBand) * static_cast<std::size_t>(words_)]());
      band.ready.assign(static_cast<std::size_t>(tiles_), 0);
    }
    return band;
  }
  std::uint64_t* Match(std::int32_t y) {
    return BandOf(y / kBand).words.get() + static_cast<std::size_t>(y % kBand) * static_cast<std::size_t>(words_);
  }
  std::uint64_t* Filled(std::int32_t y) { return Match(y) + static_cast<std::size_t>(kBand) * static_cast<std::size_t>(words_); }

  // Computes tile t of band b, once: the selection into the answer's rows,
  // its non-zero pixels into the band's matches.
  void Ready(std::int32_t b, std::int32_t t) {
    Band& band = BandOf(b);
    if (band.ready[static_cast<std::size_t>(t)]) return;
    band.ready[static_cast<std::size_t>(t)] = 1;
    ++band.count;
    band.first = band.last < band.first ? t : std::min(band.first, t);
    band.last = std::max(band.last, t);
    const std::int32_t y0 = b * kBand, n = std::min(kBand, h_ - y0);
    const std::int32_t k0 = t * tile_words_, k1 = std::min(k0 + tile_words_, words_);
    const std::int32_t x0 = k0 * 64, x1 = std::min(k1 * 64, w_);
    std::uint8_t* cells = base_ + y0 * stride_;
    if (tile_words_ >= words_)
      source_->ReadRows(y0, n, cells, stride_);
    else
      source_->ReadColumns(y0, n, x0, x1 - x0, cells + x0, stride_);
    for (std::int32_t j = 0; j < n; ++j) NonZeroBits(cells + j * stride_, x0, x1, band.words.get() + j * words_);
  }

  // Computes tiles t0 .. t1 of band b.
  void ReadyTiles(std::int32_t b, std::int32_t t0, std::int32_t t1) {
    const Band& band = BandOf(b);
    // (Nothing to look at when the computed tiles have no gap and hold these.)
    if (band.first <= t0 && t1 <= band.last && band.count == band.last - band.first + 1) return;
    for (std::int32_t t = t0; t <= t1; ++t) Ready(b, t);
  }
  // Row n's filled words, or words of 0 when the row has none or lies
  // outside the image.
  const std::uint64_t* NearFilled(std::int32_t n) {
    if (n < 0 || n >= h_ || rows_[static_cast<std::size_t>(n)].lo >= rows_[static_cast<std::size_t>(n)].hi)
      return zeros_.data();
    return Filled(n);
  }

  // The computed words of row y's band: [lo, hi).
  std::pair<std::int32_t, std::int32_t> ReadyWords(std::int32_t y) {
    const Band& band = bands_[static_cast<std::size_t>(y / kBand)];
    if (band.last < band.first) return {0, 0};
    return {band.first * tile_words_, std::min((band.last + 1) * tile_words_, words_)};
  }

  // Spreads row y's filled pixels along its runs of matches, computing the
  // tiles the runs reach; [lo, hi) holds the words that gained pixels. Sends
  // the neighbours to be filled again.
  void Spread(std::int32_t y, std::int32_t lo, std::int32_t hi) {
    const std::int32_t b = y / kBand;
    for (;;) {
      const auto [k0, k1] = ReadyWords(y);
      const std::uint64_t* m = Match(y);
      std::uint64_t* f = Filled(y);
      // Rightward: the carry of adding a run's filled pixels to it runs
      // through the run's matches above them.
      bool carry = false;
      for (std::int32_t k = lo; k < k1; ++k) {
        std::uint64_t s = 0;
        const bool over = __builtin_add_overflow(m[k], f[k], &s);
        carry = __builtin_add_overflow(s, std::uint64_t{carry}, &s) || over;
        const std::uint64_t spread = ((s ^ m[k]) | f[k]) & m[k];
        if (k >= hi && spread == f[k] && !carry) break;
        f[k] = spread;
        hi = std::max(hi, k + 1);
      }
      // Leftward, a word at a time from the highest: the filled pixels
      // shifted down through the matches, 1, 2, 4 .. 32 places.
      std::uint64_t in = 0;
      for (std::int32_t k = hi - 1; k >= k0; --k) {
        std::uint64_t x = f[k] | (in & m[k]);
        if (k < lo && x == f[k]) break;
        // (Nothing to do where no match lies just below a filled pixel.)
        if (m[k] & ~x & (x >> 1)) {
          std::uint64_t g = m[k];
          x |= g & (x >> 1);
          g &= g >> 1;
          x |= g & (x >> 2);
          g &= g >> 2;
          x |= g & (x >> 4);
          g &= g >> 4;
          x |= g & (x >> 8);
          g &= g >> 8;
          x |= g & (x >> 16);
          g &= g >> 16;
          x |= g & (x >> 32);
        }
        f[k] = x;
        in = (x & 1) ? std::uint64_t{1} << 63 : 0;
        lo = std::min(lo, k);
      }
      // A run that reaches a tile not computed yet goes on in it.
      const Band& band = bands_[static_cast<std::size_t>(b)];
      std::int32_t more = -1;
      if (k0 > 0 && (f[k0] & 1)) more = k0 / tile_words_ - 1;
      if (k1 * 64 < w_ && (f[k1 - 1] >> 63)) more = k1 / tile_words_;
      for (std::int32_t t = band.first; more < 0 && t <= band.last; ++t) {
        if (band.ready[static_cast<std::size_t>(t)]) continue;
        // A gap inside the computed tiles: reached from either side?
        const std::int32_t g0 = t * tile_words_, g1 = g0 + tile_words_;
        if ((f[g0 - 1] >> 63) || (f[g1] & 1)) more = t;
      }
      if (more < 0) break;
      Ready(b, more);
    }
    Row& row = rows_[static_cast<std::size_t>(y)];
    const std::uint64_t* f = Filled(y);
    if (row.lo >= row.hi) row = {lo, hi, row.queued};
    row.lo = std::min(row.lo, lo);
    row.hi = std::max(row.hi, hi);
    while (row.lo < row.hi && !f[row.lo]) ++row.lo;
    while (row.hi > row.lo && !f[row.hi - 1]) --row.hi;
    Queue(y - 1);
    Queue(y + 1);
  }

  void Queue(std::int32_t y) {
    if (y < 0 || y >= h_) return;
    Row& row = rows_[static_cast<std::size_t>(y)];
    if (row.queued) return;
    row.queued = true;
    queue_.push_back(y);
  }

  // Fills the queued rows from their neighbours until none gains pixels.
  void Drain() {
    while (!queue_.empty()) {
      const std::int32_t y = queue_.back();
      queue_.pop_back();
      rows_[static_cast<std::size_t>(y)].queued = false;
      // The neighbours' filled words, where this row's tiles are computed.
      std::int32_t lo = words_, hi = 0;
      for (const std::int32_t n : {y - 1, y + 1}) {
        if (n < 0 || n >= h_) continue;
        const Row& row = rows_[static_cast<std::size_t>(n)];
        if (row.lo >= row.hi) continue;
        lo = std::min(lo, row.lo);
        hi = std::max(hi, row.hi);
      }
      if (lo >= hi) continue;
      ReadyTiles(y / kBand, lo / tile_words_, (hi - 1) / tile_words_);
      const std::uint64_t* above = NearFilled(y - 1);
      const std::uint64_t* below = NearFilled(y + 1);
      const std::uint64_t* m = Match(y);
      std::uint64_t* f = Filled(y);
      std::int32_t gain_lo = hi, gain_hi = lo;
      for (std::int32_t k = lo; k < hi; ++k) {
        const std::uint64_t gain = (above[k] | below[k]) & m[k] & ~f[k];
        if (!gain) continue;
        f[k] |= gain;
        gain_lo = std::min(gain_lo, k);
        gain_hi = k + 1;
      }
      if (gain_lo < gain_hi) Spread(y, gain_lo, gain_hi);
    }
  }

  // n (at most 64) bits of a word as bytes of 255 or 0.
  static void Expand(std::uint64_t word, std::uint8_t* c, std::int32_t n) {
    std::int32_t i = 0;
#if defined(__SSE2__)
    const __m128i select = _mm_setr_epi8(1, 2, 4, 8, 16, 32, 64, -128, 1, 2, 4, 8, 16, 32, 64, -128);
    for (; i + 16 <= n; i += 16) {
      const auto bits = static_cast<std::uint32_t>(word >> i);
      const __m128i v = _mm_unpacklo_epi64(_mm_set1_epi8(static_cast<char>(bits & 0xFF)),
                                           _mm_set1_epi8(static_cast<char>((bits >> 8) & 0xFF)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), _mm_cmpeq_epi8(_mm_and_si128(v, select), select));
    }
#endif
    for (; i < n; ++i) c[i] = static_cast<std::uint8_t>(-static_cast<int>((word >> i) & 1));
  }

  VXFilterPtr source_;
  VXIMG out_;
  std::uint8_t* base_ = nullptr;
  std::ptrdiff_t stride_ = 0;
  std::int32_t w_ = 0, h_ = 0, words_ = 0;
  std::int32_t tile_words_ = 1, tiles_ = 0;
  std::vector<Band> bands_;
  std::vector<Row> rows_;
  std::vector<std::uint64_t> zeros_;
  std::vector<std::int32_t> queue_;
};

// The fill on the band pool, over a selection's map (any cell not 0 a
// match): the rows are cut into bands, and each band, on a thread of its
// own, finds its rows' runs of matches and joins the runs that touch from
// row to row into regions of the band. The regions that meet across the bands' borders are then joined
// here, the seeds' regions marked, and each band writes the bits of its runs
// that lie in a marked region. The answer is the plain fill's: the matches
// 4-connected to a seed.
class BandedFill {
 public:
  BandedFill(Map& map, std::int32_t bands) : map_(map), w_(map.w), h_(map.h) {
    bands_.resize(static_cast<std::size_t>(std::clamp(bands, 1, std::max(h_, 1))));
    for (std::size_t b = 0; b < bands_.size(); ++b)
      bands_[b].y0 = static_cast<std::int32_t>(static_cast<std::int64_t>(h_) * static_cast<std::int64_t>(b) /
                                               static_cast<std::int64_t>(bands_.size()));
    for (std::size_t b = 0; b < bands_.size(); ++b)
      bands_[b].y1 = b + 1 < bands_.size() ? bands_[b + 1].y0 : h_;
  }

  VXIMG Run(const VXPOINT* seeds, std::int32_t count) {
    const auto n = static_cast<std::int32_t>(bands_.size());
    VxForTasks(n, [&](std::int32_t b) { Label(bands_[static_cast<std::size_t>(b)]); });
    // Each run's place among all the bands' runs.
    std::int32_t total = 0;
    for (Band& band : bands_) {
      band.base = total;
      total += static_cast<std::int32_t>(band.runs.size());
    }
    joined_.resize(static_cast<std::size_t>(total));
    for (const Band& band : bands_)
      for (std::size_t i = 0; i < band.runs.size(); ++i)
        joined_[static_cast<std::size_t>(band.base) + i] = band.base + band.parent[i];
    for (std::size_t b = 1; b < bands_.size(); ++b) {
      const Band& above = bands_[b - 1];
      const Band& below = bands_[b];
      JoinRows(above.runs, above.RowBegin(above.y1 - 1), above.RowEnd(above.y1 - 1), below.runs,
               below.RowBegin(below.y0), below.RowEnd(below.y0), [&](std::int32_t i, std::int32_t j) {
                 Join(joined_, above.base + i, below.base + j);
               });
    }
    marked_.assign(static_cast<std::size_t>(total), 0);
    for (std::int32_t i = 0; i < count; ++i) {
      const std::int32_t at = RunAt(seeds[i].x, seeds[i].y);
      if (at >= 0) marked_[static_cast<std::size_t>(Root(joined_, at))] = 1;
    }
    VXIMG out({w_, h_}, CSBITONAL, kVxBit);
    out.Detach();
    std::uint8_t* bits = out.MutableRow(0);
    const std::ptrdiff_t stride = out.Stride();
    VxForTasks(n, [&](std::int32_t b) { Write(bands_[static_cast<std::size_t>(b)], bits, stride); });
    return out;
  }

 private:
  // A run of matches [x0, x1) of a row.
  struct Span {
    std::int32_t x0, x1;
  };
  struct Band {
    std::int32_t y0 = 0, y1 = 0;
    std::vector<Span> runs;
    // Row y0 + r's runs are runs[first[r], first[r + 1]).
    std::vector<std::int32_t> first;
    // Each run's region as the lowest run of it (the band's own numbers).
    std::vector<std::int32_t> parent;
    std::int32_t base = 0;
    std::int32_t RowBegin(std::int32_t y) const { return first[static_cast<std::size_t>(y - y0)]; }
    std::int32_t RowEnd(std::int32_t y) const { return first[static_cast<std::size_t>(y - y0 + 1)]; }
  };

  // The root of i's region; halves the path on the way.
  static std::int32_t Root(std::vector<std::int32_t>& parent, std::int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
      const std::int32_t up = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
      parent[static_cast<std::size_t>(i)] = up;
      i = up;
    }
    return i;
  }
  // Joins the regions of i and j, under the lower root: a run's parent is
  // then never after the run.
  static void Join(std::vector<std::int32_t>& parent, std::int32_t i, std::int32_t j) {
    i = Root(parent, i);
    j = Root(parent, j);
    if (i < j)
      parent[static_cast<std::size_t>(j)] = i;
    else if (j < i)
      parent[static_cast<std::size_t>(i)] = j;
  }
  // Calls join(i, j) for each run i of a[a0, a1) and j of b[b0, b1) that
  // share a column (both lists in order along their rows).
  template <class JoinRuns>
  static void JoinRows(const std::vector<Span>& a, std::int32_t a0, std::int32_t a1, const std::vector<Span>& b,
                       std::int32_t b0, std::int32_t b1, JoinRuns join) {
    while (a0 < a1 && b0 < b1) {
      const Span& p = a[static_cast<std::size_t>(a0)];
      const Span& q = b[static_cast<std::size_t>(b0)];
      if (p.x0 < q.x1 && q.x0 < p.x1) join(a0, b0);
      if (p.x1 < q.x1)
        ++a0;
      else
        ++b0;
    }
  }

  // Labels the runs of the band's rows.
  void Label(Band& band) const {
    const std::int32_t rows = band.y1 - band.y0;
    const std::uint8_t* cells = map_.Row(band.y0);
    const std::int32_t words = (w_ + 63) / 64;
    std::vector<std::uint64_t> open(static_cast<std::size_t>(words));
    band.first.assign(1, 0);
    for (std::int32_t r = 0; r < rows; ++r) {
      NonZeroBits(cells + static_cast<std::size_t>(r) * static_cast<std::size_t>(w_), 0, w_, open.data());
      Runs(open.data(), w_, band.runs);
      band.first.push_back(static_cast<std::int32_t>(band.runs.size()));
    }
    band.parent.resize(band.runs.size());
    for (std::size_t i = 0; i < band.parent.size(); ++i) band.parent[i] = static_cast<std::int32_t>(i);
    for (std::int32_t r = 1; r < rows; ++r)
      JoinRows(band.runs, band.first[static_cast<std::size_t>(r - 1)], band.first[static_cast<std::size_t>(r)],
               band.runs, band.first[static_cast<std::size_t>(r)], band.first[static_cast<std::size_t>(r + 1)],
               [&](std::int32_t i, std::int32_t j) { Join(band.parent, i, j); });
    // A parent comes before its run, so one pass in order leaves each run
    // pointing at its root.
    for (std::size_t i = 0; i < band.parent.size(); ++i)
      band.parent[i] = band.parent[static_cast<std::size_t>(band.parent[i])];
  }

  // Appends the runs of set bits of a row's words (the bits past the row's
  // end are clear).
  static void Runs(const std::uint64_t* open, std::int32_t w, std::vector<Span>& runs) {
    const std::int32_t words = (w + 63) / 64;
    bool in = false;
    std::int32_t start = 0;
    for (std::int32_t k = 0; k < words; ++k) {
      std::uint64_t m = open[k];
      const std::int32_t base = k * 64;
      if (in) {
        if (m == ~std::uint64_t{0}) continue;
        const int end = __builtin_ctzll(~m);
        runs.push_back({start, base + end});
        in = false;
        m &= ~std::uint64_t{0} << end;
      }
      while (m) {
        const int from = __builtin_ctzll(m);
        const std::uint64_t after = ~m & (~std::uint64_t{0} << from);
        if (!after) {
          in = true;
          start = base + from;
          break;
        }
        const int end = __builtin_ctzll(after);
        runs.push_back({base + from, base + end});
        m &= ~std::uint64_t{0} << end;
      }
    }
    if (in) runs.push_back({start, w});
  }

  // The run (among all) holding (x, y), or -1 when the cell is no match or
  // outside.
  std::int32_t RunAt(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= w_ || y >= h_) return -1;
    const auto band = std::upper_bound(bands_.begin(), bands_.end(), y,
                                       [](std::int32_t v, const Band& b) { return v < b.y0; }) -
                      1;
    const auto begin = band->runs.begin() + band->RowBegin(y), end = band->runs.begin() + band->RowEnd(y);
    const auto it = std::upper_bound(begin, end, x, [](std::int32_t v, const Span& s) { return v < s.x0; });
    if (it == begin || (it - 1)->x1 <= x) return -1;
    return band->base + static_cast<std::int32_t>(it - 1 - band->runs.begin());
  }

  // Sets the bits of the band's runs that lie in a marked region. (The
  // joined roots are only read here: no thread changes them any more.)
  void Write(const Band& band, std::uint8_t* bits, std::ptrdiff_t stride) const {
    std::vector<char> filled(band.runs.size());
    for (std::size_t i = 0; i < band.runs.size(); ++i) {
      const auto local = static_cast<std::size_t>(band.parent[i]);
      if (local != i) {
        filled[i] = filled[local];
        continue;
      }
      std::int32_t r = band.base + static_cast<std::int32_t>(i);
      while (joined_[static_cast<std::size_t>(r)] != r) r = joined_[static_cast<std::size_t>(r)];
      filled[i] = marked_[static_cast<std::size_t>(r)];
    }
    for (std::int32_t y = band.y0; y < band.y1; ++y) {
      std::uint8_t* row = bits + y * stride;
      for (std::int32_t i = band.RowBegin(y); i < band.RowEnd(y); ++i) {
        if (!filled[static_cast<std::size_t>(i)]) continue;
        const Span& s = band.runs[static_cast<std::size_t>(i)];
        const std::int32_t b0 = s.x0 >> 3, b1 = (s.x1 - 1) >> 3;
        const auto head = static_cast<std::uint8_t>(0xFF >> (s.x0 & 7));
        const auto tail = static_cast<std::uint8_t>(0xFF << (7 - ((s.x1 - 1) & 7)));
        if (b0 == b1) {
          row[b0] |= static_cast<std::uint8_t>(head & tail);
        } else {
          row[b0] |= head;
          std::memset(row + b0 + 1, 0xFF, static_cast<std::size_t>(b1 - b0 - 1));
          row[b1] |= tail;
        }
      }
    }
  }

  Map& map_;
  std::int32_t w_ = 0, h_ = 0;
  std::vector<Band> bands_;
  std::vector<std::int32_t> joined_;
  std::vector<char> marked_;
};

// A run of row y - dy (from x1 to x2) was filled; row y is to be explored
// next to it.
struct Segment {
  std::int32_t y, x1, x2, dy;
};

// Fills the open region holding (sx, sy), a run of a row at a time; each run
// looks at the rows above and below only where they have not been seen from
// the run's own parent (the span-fill of Heckbert).
// Each run taken from the stack spends one of *budget; false when it ran out
// before the region was whole.
template <class AnyMap>
bool Fill(AnyMap& map, std::int32_t sx, std::int32_t sy, std::vector<Segment>& stack, std::int64_t* budget) {
  if (sx < 0 || sy < 0 || sx >= map.w || sy >= map.h || !map.IsOpen(sx, sy)) return true;
  const std::int32_t h = map.h;
  auto push = [&](std::int32_t y, std::int32_t x1, std::int32_t x2, std::int32_t dy) {
    if (y + dy >= 0 && y + dy < h) stack.push_back({y + dy, x1, x2, dy});
  };
  stack.clear();
  push(sy, sx, sx, 1);
  stack.push_back({sy, sx, sx, -1});
  // (Counted in a local: the map's bytes could otherwise be stores to it.)
  std::int64_t left = *budget;
  while (!stack.empty()) {
    if (--left < 0) {
      *budget = left;
      return false;
    }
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
  *budget = left;
  return true;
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
  // The walk follows one region a run at a time and cannot be shared out;
  // on a pool of threads, a selection large enough is filled in bands (a
  // few a thread, of eight rows at least) once the walk has taken a run for
  // every 256 pixels: a small region stays as quick as the walk makes it.
  const std::int32_t threads = VxThreadCount();
  const std::int64_t pixels = std::int64_t{map.w} * map.h;
  const bool banded = threads > 1 && pixels >= kBandedFillPixels && map.h >= 16;
  std::int64_t budget = banded ? pixels / 256 : std::numeric_limits<std::int64_t>::max();
  std::vector<Segment> stack;
  for (std::int32_t i = 0; i < count; ++i)
    if (!Fill(map, seeds[i].x, seeds[i].y, stack, &budget))
      return BandedFill(map, std::min(4 * threads, map.h / 8)).Run(seeds, count);
  return Pack(map);
}

VXIMG VXSEEDFILLGREY(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count, IntRect* bounds) {
  if (bounds) *bounds = IntRect{};
  if (!selection) return VXIMG();
  BitFill fill(std::move(selection));
  for (std::int32_t i = 0; i < count; ++i) fill.Seed(seeds[i].x, seeds[i].y);
  return fill.Finish(bounds);
}

VXIMG VXSEEDFILLMASK(VXFilterPtr selection, const VXIMG& seed_mask) {
  if (!selection) return VXIMG();
  Map map = Render(std::move(selection));
  VXFilterPtr mask = NEWVXFCONVERT(NEWVXFREAD(seed_mask, VXOFFSETORIGIN, {map.w, map.h}), CSGRAY, kVxGray);
  if (!mask) throw CMemoryException("no seed mask filter");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(map.w));
  std::vector<Segment> stack;
  std::int64_t budget = std::numeric_limits<std::int64_t>::max();
  for (std::int32_t y = 0; y < map.h; ++y) {
    mask->ReadRows(y, 1, row.data(), map.w);
    for (std::int32_t x = 0; x < map.w; ++x)
      if (row[static_cast<std::size_t>(x)]) Fill(map, x, y, stack, &budget);
  }
  return Pack(map);
}

}  // namespace mosaro

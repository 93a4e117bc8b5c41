#include "strokes/scan_converter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace mosaro {
namespace {

template <class T>
void Free(std::vector<T>& v) {
  std::vector<T>().swap(v);
}

template <class T>
std::size_t Bytes(const std::vector<T>& v) {
  return v.capacity() * sizeof(T);
}

// Coordinates up to this size step exactly in 64-bit integers, and the
// floating-point crossing below is then within 2^-29 of the true one, nearer
// than any crossing comes to a sub-pixel centre it is not on: both give the
// same column.
constexpr std::int64_t kSteppedLimit = std::int64_t{1} << 20;

// Whether b lies on the segment from a to c, short of c, going the same way
// (a != b), all three of coordinates that step exactly.
bool OnTheWay(IntPoint a, IntPoint b, IntPoint c) {
  const auto small = [](IntPoint p) {
    return std::int64_t{p.x} >= -kSteppedLimit && std::int64_t{p.x} <= kSteppedLimit &&
           std::int64_t{p.y} >= -kSteppedLimit && std::int64_t{p.y} <= kSteppedLimit;
  };
  if (!small(a) || !small(b) || !small(c)) return false;
  const std::int64_t ux = std::int64_t{b.x} - a.x, uy = std::int64_t{b.y} - a.y;
  const std::int64_t vx = std::int64_t{c.x} - b.x, vy = std::int64_t{c.y} - b.y;
  return ux * vy == uy * vx && ux * vx + uy * vy > 0;
}

}  // namespace

void MaskRaster::SetThresholdSource(ThresholdSource source) {
  threshold_source_ = std::move(source);
  threshold_ = -1;
}

std::int16_t MaskRaster::Trim(std::int16_t count) {
  if (threshold_ < 0) threshold_ = threshold_source_ ? threshold_source_() : std::int16_t{3};
  if (count < threshold_ || Capacity() == 0) return threshold_;
  Free(edges_);
  Free(crossings_);
  Free(spans_);
  Free(contour_spans_);
  Free(partial_);
  Free(full_);
  Free(touched_);
  Free(touched_words_);
  Free(row_columns_);
  Free(row_crossings_);
  Free(row_bounds_);
  Free(row_);
  return 0;
}

std::size_t MaskRaster::Capacity() const {
  return Bytes(edges_) + Bytes(crossings_) + Bytes(spans_) + Bytes(contour_spans_) +
         Bytes(partial_) + Bytes(full_) + Bytes(touched_) + Bytes(touched_words_) +
         Bytes(row_columns_) + Bytes(row_crossings_) + Bytes(row_bounds_) + Bytes(row_);
}

void MaskRaster::Fill(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                      std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                      const CoverageRowSink& sink) {
  // row_ is 0 outside each row's covered range, so it is the whole row.
  FillSpans(points, counts, rule, level, raster_width, raster_height,
            [&](std::int32_t y, const std::uint8_t* bytes, std::int32_t, std::int32_t) {
              sink(y, bytes, static_cast<std::int32_t>(row_.size()));
            });
}

void MaskRaster::FillSpans(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                           std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                           const CoverageSpanSink& sink) {
  Scan(points, counts, rule, level, raster_width, raster_height, &sink, nullptr);
}

void MaskRaster::FillInto(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                          std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                          const CoverageRowTarget& target) {
  Scan(points, counts, rule, level, raster_width, raster_height, nullptr, &target);
}

void MaskRaster::FillRuns(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                          std::int32_t raster_width, std::int32_t raster_height, std::int32_t step,
                          const CoverageRunSink& sink) {
  if (raster_width <= 0 || raster_height <= 0 || step < 1) return;
  StartEdges(points, counts, raster_height);
  std::size_t next = 0;
  for (std::int32_t y = 0; y < raster_height; ++y) {
    AdvanceCrossings(y, rule, raster_width, next);
    if (y % step != 0) continue;
    spans_.clear();
    if (!crossings_.empty()) CollectSpans(rule);
    // The rules other than kUnion pair crossings that may share a column.
    std::erase_if(spans_, [](const Span& span) { return span.begin >= span.end; });
    sink(y, spans_);
  }
}

void MaskRaster::StartEdges(std::span<const IntPoint> points, std::span<const std::int32_t> counts,
                            std::int32_t raster_height) {
  edges_.clear();
  const auto add = [&](IntPoint a, IntPoint b, std::size_t contour) {
    if (a.y == b.y) return;
    Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, static_cast<std::int32_t>(contour), 1}
                       : Edge{b.x, b.y, a.x, a.y, static_cast<std::int32_t>(contour), -1};
    if (e.y1 <= 0 || e.y0 >= raster_height) return;
    edges_.push_back(e);
  };
  std::size_t first = 0;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    const std::size_t n = static_cast<std::size_t>(std::max(counts[c], 0));
    if (first + n > points.size()) break;
    if (n >= 2) {
      // A vertex on the straight way from the one before to the one after
      // (or a repeated one) only splits an edge: the edge through it crosses
      // every row where its pieces do, at the same column. Outlines walked
      // pixel by pixel are mostly such vertices.
      const IntPoint* p = points.data() + first;
      IntPoint from = p[0], to = p[0];
      for (std::size_t i = 1; i < n; ++i) {
        const IntPoint next = p[i];
        if (next == to) continue;
        if (to != from && OnTheWay(from, to, next)) {
          to = next;
          continue;
        }
        add(from, to, c);
        from = to;
        to = next;
      }
      add(from, to, c);
      add(to, p[0], c);
    }
    first += n;
  }
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });
  crossings_.clear();
  change_y_ = std::numeric_limits<std::int32_t>::min();
  unstepped_ = 0;
}

void MaskRaster::Scan(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                      std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                      const CoverageSpanSink* sink, const CoverageRowTarget* target) {
  if (level < 0 || level > kMaxRasterLevel || raster_width <= 0 || raster_height <= 0) return;
  const std::int32_t s = 1 << level;
  const std::int32_t mask = s - 1;
  const std::int32_t out_width = (raster_width + mask) >> level;
  const std::int32_t out_height = (raster_height + mask) >> level;

  StartEdges(points, counts, raster_height);
  row_.assign(static_cast<std::size_t>(out_width), 0);
  partial_.assign(static_cast<std::size_t>(out_width) + 2, 0);
  full_.assign(static_cast<std::size_t>(out_width) + 2, 0);
  touched_.assign((static_cast<std::size_t>(out_width) + 2) / 64 + 1, 0);
  touched_words_.assign(touched_.size() / 64 + 1, 0);
  touched_lo_ = touched_hi_ = -1;
  level0_begin_ = level0_end_ = 0;
  std::size_t next = 0;

  for (std::int32_t oy = 0; oy < out_height; ++oy) {
    const std::int32_t top = oy << level;
    const std::int32_t bottom = std::min(top + s, raster_height);
    // A dropped row is still built (the crossings move on) in row_.
    std::uint8_t* out = target ? (*target)(oy) : nullptr;
    const bool direct = out != nullptr;
    if (!direct) out = row_.data();
    // Level 0 sets the covered bytes as it goes: the others must be 0.
    if (direct && level == 0) std::memset(out, 0, static_cast<std::size_t>(out_width));
    std::int32_t begin = 0, end = 0;
    bool written = false;
    // A row that no edge begins or ends in is done edge by edge.
    if (level > 0 && rule != FillRule::kUnion && top > 0 && bottom - top == s && bottom - 1 < change_y_ &&
        unstepped_ == 0 && !crossings_.empty()) {
      written = AddRowSteps(rule, level, raster_width, out_width, out, &begin, &end);
    } else if (level > 0 && rule != FillRule::kUnion) {
      written = AddRowCrossings(rule, level, top, bottom, raster_width, next, out_width, out, &begin, &end);
    } else {
      for (std::int32_t y = top; y < bottom; ++y) {
        AdvanceCrossings(y, rule, raster_width, next);
        if (crossings_.empty()) continue;
        CollectSpans(rule);
        AddSpans(level, out);
      }
    }
    if (!written) ReduceRow(level, out_width, out, &begin, &end);
    if (direct) {
      if (level > 0) {
        std::memset(out, 0, static_cast<std::size_t>(begin));
        std::memset(out + end, 0, static_cast<std::size_t>(out_width - end));
      }
      continue;
    }
    if (sink) (*sink)(oy, out, begin, end);
    if (begin < end) std::memset(out + begin, 0, static_cast<std::size_t>(end - begin));
  }
}

// A sub-pixel row's coverage as steps: a span [b, e) is a step up at b and
// a step down at e, each one added to the counts of its block (the sub-pixels
// from the step to the block's end) and, as a change of the run, to every
// block after it.
class MaskRaster::Steps {
 public:
  Steps(MaskRaster& raster, std::int32_t level)
      : raster_(raster),
        partial_(raster.partial_.data()),
        full_(raster.full_.data()),
        touched_(raster.touched_.data()),
        touched_words_(raster.touched_words_.data()),
        level_(level),
        s_(1 << level) {}
  ~Steps() {
    if (last_ < 0) return;
    if (raster_.touched_lo_ < 0) {
      raster_.touched_lo_ = first_;
      raster_.touched_hi_ = last_;
    } else {
      raster_.touched_lo_ = std::min(raster_.touched_lo_, first_);
      raster_.touched_hi_ = std::max(raster_.touched_hi_, last_);
    }
  }
  void Add(std::int32_t column, std::int32_t sign) {
    AddToBlock(column >> level_, sign * (s_ - (column & (s_ - 1))), sign * s_);
  }
  // The steps of one edge down a row, of one sign: those in the same block
  // are summed before they are added.
  void AddAll(const std::int32_t* columns, std::int32_t count, std::int32_t sign) {
    std::int32_t block = columns[0] >> level_;
    std::int32_t partial = 0, full = 0;
    for (std::int32_t k = 0; k < count; ++k) {
      const std::int32_t b = columns[k] >> level_;
      if (b != block) {
        AddToBlock(block, partial, full);
        block = b;
        partial = full = 0;
      }
      partial += sign * (s_ - (columns[k] & (s_ - 1)));
      full += sign * s_;
    }
    AddToBlock(block, partial, full);
  }

 private:
  void AddToBlock(std::int32_t block, std::int32_t partial, std::int32_t full) {
    partial_[block] += partial;
    full_[block + 1] += full;
    Touch(block);
    Touch(block + 1);
    first_ = std::min(first_, block);
    last_ = std::max(last_, block + 1);
  }

  void Touch(std::int32_t column) {
    const std::int32_t word = column >> 6;
    touched_[word] |= std::uint64_t{1} << (column & 63);
    touched_words_[word >> 6] |= std::uint64_t{1} << (word & 63);
  }

  MaskRaster& raster_;
  std::int32_t* partial_;
  std::int32_t* full_;
  std::uint64_t* touched_;
  std::uint64_t* touched_words_;
  std::int32_t level_, s_;
  std::int32_t first_ = std::numeric_limits<std::int32_t>::max(), last_ = -1;
};

void MaskRaster::AddCrossingSteps(FillRule rule, std::int32_t level) {
  Steps steps(*this, level);
  const Crossing* c = crossings_.data();
  const std::size_t n = crossings_.size();
  if (rule == FillRule::kEvenOdd) {
    for (std::size_t i = 0; i + 1 < n; i += 2) {
      steps.Add(c[i].column, 1);
      steps.Add(c[i + 1].column, -1);
    }
    return;
  }
  std::int32_t winding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t before = winding;
    winding += c[i].direction;
    if (before == 0 && winding != 0) steps.Add(c[i].column, 1);
    if (before != 0 && winding == 0) steps.Add(c[i].column, -1);
  }
}

void MaskRaster::AddSpans(std::int32_t level, std::uint8_t* out) {
  if (level > 0) {
    Steps steps(*this, level);
    for (const Span& span : spans_) {
      if (span.begin >= span.end) continue;
      steps.Add(span.begin, 1);
      steps.Add(span.end, -1);
    }
    return;
  }
  for (const Span& span : spans_) {
    if (span.begin >= span.end) continue;
    std::memset(out + span.begin, 255, static_cast<std::size_t>(span.end - span.begin));
    if (level0_begin_ == level0_end_) {
      level0_begin_ = span.begin;
      level0_end_ = span.end;
    } else {
      level0_begin_ = std::min(level0_begin_, span.begin);
      level0_end_ = std::max(level0_end_, span.end);
    }
  }
}

void MaskRaster::ReduceRow(std::int32_t level, std::int32_t out_width, std::uint8_t* out, std::int32_t* begin,
                           std::int32_t* end) {
  if (level == 0) {
    *begin = level0_begin_;
    *end = level0_end_;
    level0_begin_ = level0_end_ = 0;
    return;
  }
  if (touched_lo_ < 0) return;
  const std::int32_t shift = 8 - 2 * level;
  const auto byte = [shift](std::int32_t count) { return static_cast<std::uint8_t>(std::min(count << shift, 255)); };
  *begin = touched_lo_;
  *end = std::min(touched_hi_ + 1, out_width);
  // The touched columns in order, from their bits. Between two of them no
  // count changes: the blocks there all hold the count of the whole spans
  // over them.
  std::int32_t run = 0;
  std::int32_t last = touched_lo_ - 1;
  for (std::size_t ww = static_cast<std::size_t>(touched_lo_) >> 12; ww <= static_cast<std::size_t>(touched_hi_) >> 12;
       ++ww) {
    std::uint64_t words = touched_words_[ww];
    touched_words_[ww] = 0;
    while (words != 0) {
      const std::size_t w = ww * 64 + static_cast<std::size_t>(std::countr_zero(words));
      words &= words - 1;
      std::uint64_t bits = touched_[w];
      touched_[w] = 0;
      while (bits != 0) {
        const std::int32_t x = static_cast<std::int32_t>(w * 64) + std::countr_zero(bits);
        bits &= bits - 1;
        // A step at the raster's right edge touches the columns just past
        // the row.
        const std::int32_t gap = std::min(x, out_width) - last - 1;
        if (gap > 0) {
          const std::uint8_t value = byte(run);
          if (gap < 16)
            for (std::int32_t k = last + 1; k <= last + gap; ++k) out[k] = value;
          else
            std::memset(out + last + 1, value, static_cast<std::size_t>(gap));
        }
        run += full_[static_cast<std::size_t>(x)];
        full_[static_cast<std::size_t>(x)] = 0;
        if (x < out_width) out[x] = byte(partial_[static_cast<std::size_t>(x)] + run);
        partial_[static_cast<std::size_t>(x)] = 0;
        last = x;
      }
    }
  }
  touched_lo_ = touched_hi_ = -1;
}

namespace {

std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {  // b > 0
  const std::int64_t q = a / b;
  return q - (a % b < 0 ? 1 : 0);
}

}  // namespace

void MaskRaster::AdvanceCrossings(std::int32_t y, FillRule rule, std::int32_t width, std::size_t& next) {
  // The edge's x at the row's centre line; exact for the small integers of a
  // raster, so a crossing on a sub-pixel centre is decided the same way
  // every time. The first column whose centre lies at or right of it.
  const auto worked_out = [&](const Edge& e) {
    const double x = e.x0 + (2.0 * (static_cast<double>(y) - e.y0) + 1.0) * (static_cast<double>(e.x1) - e.x0) /
                                (2.0 * (static_cast<double>(e.y1) - e.y0));
    return static_cast<std::int32_t>(std::clamp(std::ceil(x - 0.5), 0.0, static_cast<double>(width)));
  };
  const auto held = [width](std::int64_t column) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(column, 0, width));
  };
  // Ended edges leave; the others move down one row.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < crossings_.size(); ++i) {
    Crossing& c = crossings_[i];
    if (c.y1 <= y) continue;
    if (c.stepped) {
      // The carry without a branch: it comes as the slope has it, not as a
      // branch predictor guesses.
      c.remainder += c.step_remainder;
      const std::int64_t carry = c.remainder >= c.q ? 1 : 0;
      c.remainder -= carry * c.q;
      c.quotient += c.step + carry;
      c.column = held(c.quotient);
    } else {
      c.column = worked_out(edges_[static_cast<std::size_t>(c.edge)]);
    }
    if (kept != i) crossings_[kept] = c;
    ++kept;
  }
  crossings_.resize(kept);
  // Edges starting here (or above the raster) come in.
  for (; next < edges_.size() && edges_[next].y0 <= y; ++next) {
    const Edge& e = edges_[next];
    if (e.y1 <= y) continue;
    Crossing c{};
    c.direction = e.direction;
    c.contour = e.contour;
    c.edge = static_cast<std::int32_t>(next);
    c.y1 = e.y1;
    const auto small = [](std::int32_t v) { return std::int64_t{v} >= -kSteppedLimit && std::int64_t{v} <= kSteppedLimit; };
    c.stepped = small(e.x0) && small(e.x1) && small(e.y0) && small(e.y1);
    if (c.stepped) {
      // column = ceil((2 x0 d + (2 (y - y0) + 1) dx - d) / 2d), d = y1 - y0:
      // the crossing less half a sub-pixel, over the row's height.
      const std::int64_t d = std::int64_t{e.y1} - e.y0, dx = std::int64_t{e.x1} - e.x0;
      c.q = 2 * d;
      const std::int64_t a = 2 * e.x0 * d + (2 * (std::int64_t{y} - e.y0) + 1) * dx - d + c.q - 1;
      c.quotient = FloorDiv(a, c.q);
      c.remainder = a - c.quotient * c.q;
      c.step = FloorDiv(2 * dx, c.q);
      c.step_remainder = 2 * dx - c.step * c.q;
      c.column = held(c.quotient);
    } else {
      c.column = worked_out(e);
    }
    crossings_.push_back(c);
  }
  // Until the next edge comes in or one leaves, the set stays as it is.
  change_y_ = next < edges_.size() ? edges_[next].y0 : std::numeric_limits<std::int32_t>::max();
  unstepped_ = 0;
  for (const Crossing& c : crossings_) {
    change_y_ = std::min(change_y_, c.y1);
    unstepped_ += c.stepped ? 0 : 1;
  }
  SortCrossings(rule);
}

void MaskRaster::SortCrossings(FillRule rule) {
  // From one row to the next the order hardly changes: insertion sort.
  const auto before = [rule](const Crossing& a, const Crossing& b) {
    if (rule == FillRule::kUnion && a.contour != b.contour) return a.contour < b.contour;
    return a.column < b.column;
  };
  for (std::size_t i = 1; i < crossings_.size(); ++i) {
    if (!before(crossings_[i], crossings_[i - 1])) continue;
    const Crossing c = crossings_[i];
    std::size_t j = i;
    for (; j > 0 && before(c, crossings_[j - 1]); --j) crossings_[j] = crossings_[j - 1];
    crossings_[j] = c;
  }
}

bool MaskRaster::AddRowSteps(FillRule rule, std::int32_t level, std::int32_t width, std::int32_t out_width,
                             std::uint8_t* out, std::int32_t* begin, std::int32_t* end) {
  // The level fixed at compile time, so that the loops over a row's
  // sub-pixel rows unroll.
  switch (level) {
    case 1:
      return AddRowStepsAt<1>(rule, width, out_width, out, begin, end);
    case 2:
      return AddRowStepsAt<2>(rule, width, out_width, out, begin, end);
    default:
      return AddRowStepsAt<3>(rule, width, out_width, out, begin, end);
  }
}

template <std::int32_t level>
bool MaskRaster::AddRowStepsAt(FillRule rule, std::int32_t width, std::int32_t out_width, std::uint8_t* out,
                               std::int32_t* begin, std::int32_t* end) {
  constexpr std::int32_t s = 1 << level;
  const std::size_t n = crossings_.size();
  // Each edge's columns on the row's s sub-pixel rows.
  row_columns_.resize(n * static_cast<std::size_t>(s));
  std::int32_t* columns = row_columns_.data();
  for (std::size_t i = 0; i < n; ++i) {
    Crossing& c = crossings_[i];
    for (std::int32_t k = 0; k < s; ++k) {
      c.remainder += c.step_remainder;
      const std::int64_t carry = c.remainder >= c.q ? 1 : 0;
      c.remainder -= carry * c.q;
      c.quotient += c.step + carry;
      columns[i * s + k] = static_cast<std::int32_t>(std::clamp<std::int64_t>(c.quotient, 0, width));
    }
    c.column = columns[i * s + s - 1];
  }
  // While the edges keep their order on every sub-pixel row, each one bounds
  // spans on the same side throughout: its steps have one sign.
  bool ordered = true;
  for (std::size_t i = 0; i + 1 < n && ordered; ++i)
    for (std::int32_t k = 0; k < s; ++k) ordered = ordered && columns[i * s + k] <= columns[(i + 1) * s + k];
  if (!ordered) {
    // Edges crossing each other: sub-pixel row by row, in each row's order.
    row_crossings_.assign(crossings_.begin(), crossings_.end());
    for (std::int32_t k = 0; k < s; ++k) {
      crossings_.assign(row_crossings_.begin(), row_crossings_.end());
      for (std::size_t i = 0; i < n; ++i) crossings_[i].column = columns[i * s + k];
      SortCrossings(rule);
      AddCrossingSteps(rule, level);
    }
    return false;
  }
  // The edges that bound spans; their signs alternate, +1 first.
  row_bounds_.clear();
  std::int32_t winding = 0;
  for (std::size_t i = 0; i < n; ++i) {
    bool bounds = false;
    if (rule == FillRule::kEvenOdd) {
      bounds = i % 2 == 1 || i + 1 < n;
    } else {
      const std::int32_t before = winding;
      winding += crossings_[i].direction;
      bounds = (before == 0) != (winding == 0);
    }
    if (bounds) row_bounds_.push_back(static_cast<std::int32_t>(i * s));
  }
  if (WriteSeparateRow<level>(columns, 1, out_width, out, begin, end)) return true;
  Steps steps(*this, level);
  for (std::size_t j = 0; j < row_bounds_.size(); ++j)
    steps.AddAll(columns + row_bounds_[j], s, j % 2 == 0 ? 1 : -1);
  return false;
}

bool MaskRaster::AddRowCrossings(FillRule rule, std::int32_t level, std::int32_t top, std::int32_t bottom,
                                 std::int32_t width, std::size_t& next, std::int32_t out_width, std::uint8_t* out,
                                 std::int32_t* begin, std::int32_t* end) {
  switch (level) {
    case 1:
      return AddRowCrossingsAt<1>(rule, top, bottom, width, next, out_width, out, begin, end);
    case 2:
      return AddRowCrossingsAt<2>(rule, top, bottom, width, next, out_width, out, begin, end);
    default:
      return AddRowCrossingsAt<3>(rule, top, bottom, width, next, out_width, out, begin, end);
  }
}

template <std::int32_t level>
bool MaskRaster::AddRowCrossingsAt(FillRule rule, std::int32_t top, std::int32_t bottom, std::int32_t width,
                                   std::size_t& next, std::int32_t out_width, std::uint8_t* out, std::int32_t* begin,
                                   std::int32_t* end) {
  constexpr std::int32_t s = 1 << level;
  // The columns of the crossings that bound spans, sub-pixel row after
  // sub-pixel row, and how many each row has.
  row_columns_.clear();
  std::int32_t counts[s] = {};
  std::int32_t k = 0;
  for (std::int32_t y = top; y < bottom; ++y, ++k) {
    AdvanceCrossings(y, rule, width, next);
    const std::size_t n = crossings_.size();
    const std::size_t before = row_columns_.size();
    if (rule == FillRule::kEvenOdd) {
      for (std::size_t i = 0; i + 1 < n; i += 2) {
        row_columns_.push_back(crossings_[i].column);
        row_columns_.push_back(crossings_[i + 1].column);
      }
    } else {
      std::int32_t winding = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const std::int32_t was = winding;
        winding += crossings_[i].direction;
        if ((was == 0) != (winding == 0)) row_columns_.push_back(crossings_[i].column);
      }
    }
    counts[k] = static_cast<std::int32_t>(row_columns_.size() - before);
  }
  // The same number on every sub-pixel row of a whole row: the j-th of each
  // row together bound the j-th span, as an edge would.
  const std::int32_t m = counts[0];
  bool same = bottom - top == s && m > 0;
  for (std::int32_t r = 1; r < s && same; ++r) same = counts[r] == m;
  if (same) {
    row_bounds_.resize(static_cast<std::size_t>(m));
    for (std::int32_t j = 0; j < m; ++j) row_bounds_[static_cast<std::size_t>(j)] = j;
    if (WriteSeparateRow<level>(row_columns_.data(), m, out_width, out, begin, end)) return true;
  }
  if (row_columns_.empty()) return false;
  Steps steps(*this, level);
  const std::int32_t* c = row_columns_.data();
  for (std::int32_t r = 0; r < k; ++r) {
    for (std::int32_t j = 0; j < counts[r]; ++j) steps.Add(c[j], j % 2 == 0 ? 1 : -1);
    c += counts[r];
  }
  return false;
}

template <std::int32_t level>
bool MaskRaster::WriteSeparateRow(const std::int32_t* columns, std::int32_t row_step, std::int32_t out_width,
                                  std::uint8_t* out, std::int32_t* begin, std::int32_t* end) {
  // Wider ranges of blocks are left to the steps, which fill between the
  // columns a run at a time.
  constexpr std::int32_t kMaxBlocks = 16;
  constexpr std::size_t kMaxEdges = 64;
  const std::size_t m = row_bounds_.size();
  if (m == 0 || m % 2 != 0 || m > kMaxEdges) return false;
  constexpr std::int32_t s = 1 << level;
  // Each edge's blocks [lo, hi]; each must lie wholly right of the one
  // before's.
  std::int32_t los[kMaxEdges], his[kMaxEdges];
  std::int32_t previous = -1;
  for (std::size_t j = 0; j < m; ++j) {
    const std::int32_t* c = columns + row_bounds_[j];
    std::int32_t lo = c[0], hi = c[0];
    for (std::int32_t k = 1; k < s; ++k) {
      lo = std::min(lo, c[k * row_step]);
      hi = std::max(hi, c[k * row_step]);
    }
    lo >>= level;
    hi >>= level;
    if (lo <= previous || hi - lo >= kMaxBlocks) return false;
    los[j] = lo;
    his[j] = hi;
    previous = hi;
  }
  // In a block of an edge that begins spans, sub-pixel row k covers the
  // sub-pixels at or right of its column; in one of an edge that ends them,
  // those left of it. The spans reach past the block on the other side.
  constexpr std::int32_t shift = 8 - 2 * level;
  const auto byte = [](std::int32_t count) { return static_cast<std::uint8_t>(std::min(count << shift, 255)); };
  const std::uint8_t full = byte(s * s);
  std::int32_t x = los[0];
  for (std::size_t j = 0; j < m; ++j) {
    const std::int32_t* c = columns + row_bounds_[j];
    const bool opens = j % 2 == 0;
    const std::int32_t gap = std::min(los[j], out_width) - x;
    if (gap > 0) std::memset(out + x, opens ? 0 : full, static_cast<std::size_t>(gap));
    const std::int32_t last = std::min(his[j], out_width - 1);
    for (std::int32_t b = los[j]; b <= last; ++b) {
      const std::int32_t left = b << level;
      std::int32_t count = 0;
      for (std::int32_t k = 0; k < s; ++k)
        count += std::clamp(opens ? left + s - c[k * row_step] : c[k * row_step] - left, 0, s);
      out[b] = byte(count);
    }
    x = his[j] + 1;
  }
  // The steps' range reaches one block past the last edge's.
  *begin = los[0];
  *end = std::min(his[m - 1] + 2, out_width);
  if (x < *end) out[x] = 0;
  return true;
}

void MaskRaster::CollectSpans(FillRule rule) {
  spans_.clear();
  if (rule == FillRule::kUnion) {
    contour_spans_.clear();
    for (std::size_t i = 0; i + 1 < crossings_.size(); ++i) {
      if (crossings_[i].contour != crossings_[i + 1].contour) continue;
      contour_spans_.push_back({crossings_[i].column, crossings_[i + 1].column});
      ++i;
    }
    std::sort(contour_spans_.begin(), contour_spans_.end(),
              [](const Span& a, const Span& b) { return a.begin < b.begin; });
    for (const Span& span : contour_spans_) {
      if (span.begin >= span.end) continue;
      if (!spans_.empty() && span.begin <= spans_.back().end)
        spans_.back().end = std::max(spans_.back().end, span.end);
      else
        spans_.push_back(span);
    }
    return;
  }
  if (rule == FillRule::kEvenOdd) {
    for (std::size_t i = 0; i + 1 < crossings_.size(); i += 2)
      spans_.push_back({crossings_[i].column, crossings_[i + 1].column});
    return;
  }
  std::int32_t winding = 0;
  std::int32_t begin = 0;
  for (const Crossing& c : crossings_) {
    const std::int32_t before = winding;
    winding += c.direction;
    if (before == 0 && winding != 0) begin = c.column;
    if (before != 0 && winding == 0) spans_.push_back({begin, c.column});
  }
}

MaskRaster& SharedMaskRaster() {
  static MaskRaster raster;
  return raster;
}

}  // namespace mosaro

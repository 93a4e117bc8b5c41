#include "strokes/scan_converter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

}  // namespace

void MaskRaster::SetThresholdSource(ThresholdSource source) {
  threshold_source_ = std::move(source);
  threshold_ = -1;
}

std::int16_t MaskRaster::Trim(std::int16_t count) {
  if (threshold_ < 0) threshold_ = threshold_source_ ? threshold_source_() : std::int16_t{3};
  if (count < threshold_ || Capacity() == 0) return threshold_;
  Free(edges_);
  Free(active_);
  Free(crossings_);
  Free(spans_);
  Free(contour_spans_);
  Free(partial_);
  Free(full_);
  Free(row_);
  return 0;
}

std::size_t MaskRaster::Capacity() const {
  return Bytes(edges_) + Bytes(active_) + Bytes(crossings_) + Bytes(spans_) + Bytes(contour_spans_) +
         Bytes(partial_) + Bytes(full_) + Bytes(row_);
}

void MaskRaster::Fill(std::span<const IntPoint> points, std::span<const std::int32_t> counts, FillRule rule,
                      std::int32_t level, std::int32_t raster_width, std::int32_t raster_height,
                      const CoverageRowSink& sink) {
  if (level < 0 || level > kMaxRasterLevel || raster_width <= 0 || raster_height <= 0) return;
  const std::int32_t s = 1 << level;
  const std::int32_t mask = s - 1;
  const std::int32_t shift = 8 - 2 * level;
  const std::int32_t out_width = (raster_width + mask) >> level;
  const std::int32_t out_height = (raster_height + mask) >> level;

  edges_.clear();
  std::size_t first = 0;
  for (std::size_t c = 0; c < counts.size(); ++c) {
    const std::size_t n = static_cast<std::size_t>(std::max(counts[c], 0));
    if (first + n > points.size()) break;
    if (n >= 2) {
      for (std::size_t i = 0; i < n; ++i) {
        const IntPoint a = points[first + i];
        const IntPoint b = points[first + (i + 1) % n];
        if (a.y == b.y) continue;
        Edge e = a.y < b.y ? Edge{a.x, a.y, b.x, b.y, static_cast<std::int32_t>(c), 1}
                           : Edge{b.x, b.y, a.x, a.y, static_cast<std::int32_t>(c), -1};
        if (e.y1 <= 0 || e.y0 >= raster_height) continue;
        edges_.push_back(e);
      }
    }
    first += n;
  }
  std::sort(edges_.begin(), edges_.end(), [](const Edge& a, const Edge& b) { return a.y0 < b.y0; });

  row_.assign(static_cast<std::size_t>(out_width), 0);
  partial_.assign(static_cast<std::size_t>(out_width) + 1, 0);
  full_.assign(static_cast<std::size_t>(out_width) + 2, 0);
  active_.clear();
  std::size_t next = 0;

  for (std::int32_t oy = 0; oy < out_height; ++oy) {
    const std::int32_t top = oy << level;
    const std::int32_t bottom = std::min(top + s, raster_height);
    bool touched = false;
    for (std::int32_t y = top; y < bottom; ++y) {
      while (next < edges_.size() && edges_[next].y0 <= y) active_.push_back(static_cast<std::int32_t>(next++));
      std::erase_if(active_, [&](std::int32_t i) { return edges_[static_cast<std::size_t>(i)].y1 <= y; });
      if (active_.empty()) continue;
      CollectSpans(y, rule, raster_width);
      for (const Span& span : spans_) {
        if (span.begin >= span.end) continue;
        if (!touched) {
          touched = true;
          if (level == 0) {
            std::fill(row_.begin(), row_.end(), 0);
          } else {
            std::fill(partial_.begin(), partial_.end(), 0);
            std::fill(full_.begin(), full_.end(), 0);
          }
        }
        if (level == 0) {
          std::memset(row_.data() + span.begin, 255, static_cast<std::size_t>(span.end - span.begin));
          continue;
        }
        const std::int32_t pa = span.begin >> level;
        const std::int32_t pb = span.end >> level;
        if (pa == pb) {
          partial_[static_cast<std::size_t>(pa)] += span.end - span.begin;
        } else {
          partial_[static_cast<std::size_t>(pa)] += s - (span.begin & mask);
          full_[static_cast<std::size_t>(pa) + 1] += s;
          full_[static_cast<std::size_t>(pb)] -= s;
          partial_[static_cast<std::size_t>(pb)] += span.end & mask;
        }
      }
    }
    if (!touched) {
      std::fill(row_.begin(), row_.end(), 0);
    } else if (level > 0) {
      std::int32_t run = 0;
      for (std::int32_t x = 0; x < out_width; ++x) {
        run += full_[static_cast<std::size_t>(x)];
        const std::int32_t v = (partial_[static_cast<std::size_t>(x)] + run) << shift;
        row_[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::min(v, 255));
      }
    }
    sink(oy, row_.data(), out_width);
  }
}

void MaskRaster::CollectSpans(std::int32_t y, FillRule rule, std::int32_t width) {
  crossings_.clear();
  for (std::int32_t i : active_) {
    const Edge& e = edges_[static_cast<std::size_t>(i)];
    // The edge's x at the row's centre line; exact for the small integers of
    // a raster, so a crossing on a sub-pixel centre is decided the same way
    // every time.
    const double x = e.x0 + (2.0 * (static_cast<double>(y) - e.y0) + 1.0) * (static_cast<double>(e.x1) - e.x0) /
                                (2.0 * (static_cast<double>(e.y1) - e.y0));
    // The first column whose centre lies at or right of the crossing.
    const double column = std::clamp(std::ceil(x - 0.5), 0.0, static_cast<double>(width));
    crossings_.push_back({static_cast<std::int32_t>(column), e.direction, e.contour});
  }
  spans_.clear();
  if (rule == FillRule::kUnion) {
    std::sort(crossings_.begin(), crossings_.end(), [](const Crossing& a, const Crossing& b) {
      return a.contour != b.contour ? a.contour < b.contour : a.column < b.column;
    });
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
  std::sort(crossings_.begin(), crossings_.end(),
            [](const Crossing& a, const Crossing& b) { return a.column < b.column; });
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

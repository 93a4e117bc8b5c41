#include "model/channel_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/exceptions.h"

namespace mosaro {
namespace {

struct Span {
  std::int32_t first = 0;
  std::int32_t last = -1;  // last < first: the disc row is empty
};

// The disc row r is convex, so its set pixels form one span.
std::vector<Span> DiscSpans(std::int32_t size) {
  std::vector<Span> spans(static_cast<std::size_t>(std::max(size, 0)));
  const double centre = size / 2.0;
  for (std::int32_t r = 0; r < size; ++r) {
    Span& span = spans[static_cast<std::size_t>(r)];
    for (std::int32_t s = 0; s < size; ++s) {
      const double dr = r - centre;
      const double ds = s - centre;
      if (std::sqrt(dr * dr + ds * ds) <= centre) {
        if (span.last < span.first) span.first = s;
        span.last = s;
      }
    }
  }
  return spans;
}

// out[x] = OR of in[x - length + 1 .. x] (in[] before 0 counting as 0), by
// doubling windows: each pass ORs a copy shifted by the window so far, into
// the other buffer so that the passes vectorise.
void OrWindow(const std::uint8_t* in, std::uint8_t* out, std::int32_t width, std::int32_t length,
              std::vector<std::uint8_t>& scratch) {
  scratch.assign(in, in + width);
  std::uint8_t* a = scratch.data();
  std::int32_t have = 1;
  auto pass = [&](const std::uint8_t* from, std::uint8_t* to, std::int32_t shift) {
    std::memcpy(to, from, static_cast<std::size_t>(std::min(shift, width)));
    for (std::int32_t x = shift; x < width; ++x) to[x] = from[x] | from[x - shift];
  };
  while (have * 2 <= length) {
    pass(a, out, have);
    std::memcpy(a, out, static_cast<std::size_t>(width));
    have *= 2;
  }
  if (have == length) {
    std::memcpy(out, a, static_cast<std::size_t>(width));
    return;
  }
  // Two overlapping windows of `have` make one of `length`.
  pass(a, out, length - have);
}

}  // namespace

VXIMG MakeDiscKernel(std::int32_t size) {
  VXIMG kernel({std::max(size, 0), std::max(size, 0)}, CSGRAY, kVxGray);
  const std::vector<Span> spans = DiscSpans(size);
  for (std::int32_t r = 0; r < size; ++r) {
    const Span& span = spans[static_cast<std::size_t>(r)];
    std::uint8_t* row = kernel.MutableRow(r);
    for (std::int32_t s = span.first; s <= span.last; ++s) row[s] = 255;
  }
  return kernel;
}

void OutlineChannel(VXFILTER& filter, VXIMG* outline) {
  const VXSIZE size = filter.SIZE();
  const std::int32_t w = size.x;
  const std::int32_t h = size.y;
  *outline = VXIMG(size, CSGRAY, kVxGray);
  if (w <= 0 || h <= 0) return;
  const std::size_t bytes = static_cast<std::size_t>(w);
  std::vector<std::uint8_t> previous(bytes), current(bytes), next(bytes);
  auto read_row = [&](std::vector<std::uint8_t>& row) {
    const std::uint8_t* source = filter.GETNEXTROW();
    if (source == nullptr) throw CMemoryException();
    std::memcpy(row.data(), source, bytes);
  };
  read_row(current);
  outline->Detach();
  for (std::int32_t y = 0; y < h; ++y) {
    if (y + 1 < h) read_row(next);
    std::uint8_t* out = outline->MutableRow(y);
    for (std::int32_t x = 0; x < w; ++x) {
      if (current[static_cast<std::size_t>(x)] == 0) continue;
      const bool edge = x == 0 || current[static_cast<std::size_t>(x - 1)] == 0 || x == w - 1 ||
                        current[static_cast<std::size_t>(x + 1)] == 0 || y == 0 ||
                        previous[static_cast<std::size_t>(x)] == 0 || y == h - 1 ||
                        next[static_cast<std::size_t>(x)] == 0;
      if (edge) out[x] = 255;
    }
    previous.swap(current);
    current.swap(next);
  }
}

void GrowChannel(const VXIMG& source, VXIMG* grown, std::int32_t size) {
  const VXSIZE extent = source.GetSize();
  const std::int32_t w = extent.x;
  const std::int32_t h = extent.y;
  *grown = VXIMG(extent, CSGRAY, kVxGray);
  const std::vector<Span> spans = DiscSpans(size);
  const std::int32_t offset = static_cast<std::int32_t>(std::trunc(-size / 2.0));
  if (w <= 0 || h <= 0) return;

  // A source pixel at x reaches output columns x + offset + first ..
  // x + offset + last of disc row r, in output row y + offset + r. So output
  // (X, Y) is set when some source pixel of row Y - offset - r lies in
  // X - offset - last .. X - offset - first: a window of the source row,
  // computed once per source row and distinct span.
  std::vector<Span> distinct;
  std::vector<std::int32_t> span_index(spans.size(), -1);
  for (std::size_t r = 0; r < spans.size(); ++r) {
    const Span& span = spans[r];
    if (span.last < span.first) continue;
    auto found = std::find_if(distinct.begin(), distinct.end(), [&](const Span& d) {
      return d.first == span.first && d.last == span.last;
    });
    span_index[r] = static_cast<std::int32_t>(found - distinct.begin());
    if (found == distinct.end()) distinct.push_back(span);
  }
  if (distinct.empty()) return;

  // windows[y][k]: row y of the source, dilated for distinct span k and
  // shifted into output columns. Only the rows one output row needs are
  // kept: a ring of `size` source rows.
  const std::size_t row_bytes = static_cast<std::size_t>(w);
  const std::int32_t ring = std::max(size, 1);
  std::vector<std::uint8_t> windows(static_cast<std::size_t>(ring) * distinct.size() * row_bytes);
  std::vector<char> row_has_pixels(static_cast<std::size_t>(ring), 0);
  std::vector<std::int32_t> ring_row(static_cast<std::size_t>(ring), -1);
  std::vector<std::uint8_t> padded, dilated, scratch;

  auto window_row = [&](std::int32_t y, std::size_t k) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    return windows.data() + (slot * distinct.size() + k) * row_bytes;
  };
  auto prepare_source_row = [&](std::int32_t y) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    if (ring_row[slot] == y) return;
    ring_row[slot] = y;
    const std::uint8_t* in = source.Row(y);
    row_has_pixels[slot] = std::any_of(in, in + w, [](std::uint8_t v) { return v != 0; });
    if (!row_has_pixels[slot]) return;
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      const Span& span = distinct[k];
      const std::int32_t length = span.last - span.first + 1;
      // Output X takes source X - offset - last .. X - offset - first, that is
      // the window of `length` ending at X - offset - first.
      const std::int32_t lead = offset + span.first;
      // Padded position p holds source column p - pad; the padding keeps
      // every window that reaches the row inside the buffer.
      const std::int32_t pad = length + std::abs(lead);
      const std::int32_t total = w + 2 * pad;
      padded.assign(static_cast<std::size_t>(total), 0);
      dilated.resize(static_cast<std::size_t>(total));
      for (std::int32_t x = 0; x < w; ++x) padded[static_cast<std::size_t>(x + pad)] = in[x];
      OrWindow(padded.data(), dilated.data(), total, length, scratch);
      std::uint8_t* out = window_row(y, k);
      for (std::int32_t x = 0; x < w; ++x) {
        out[x] = dilated[static_cast<std::size_t>(x - lead + pad)];
      }
    }
  };

  grown->Detach();
  for (std::int32_t y_out = 0; y_out < h; ++y_out) {
    std::uint8_t* out = grown->MutableRow(y_out);
    for (std::size_t r = 0; r < spans.size(); ++r) {
      if (span_index[r] < 0) continue;
      const std::int32_t y = y_out - offset - static_cast<std::int32_t>(r);
      if (y < 0 || y >= h) continue;
      prepare_source_row(y);
      if (!row_has_pixels[static_cast<std::size_t>(y % ring)]) continue;
      const std::uint8_t* in = window_row(y, static_cast<std::size_t>(span_index[r]));
      for (std::int32_t x = 0; x < w; ++x) out[x] |= in[x];
    }
  }
}

}  // namespace mosaro

#include "model/channel_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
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

// Byte rows combined eight bytes at a time: the compiler's cheap vectoriser
// leaves plain byte loops scalar. out may be a.
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store8(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

void OrRows(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  std::int32_t x = 0;
  for (; x + 8 <= n; x += 8) Store8(out + x, Load8(a + x) | Load8(b + x));
  for (; x < n; ++x) out[x] = a[x] | b[x];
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
  // Rows as 0 or 255 with a zero byte before and after them, and zero rows
  // above the first and below the last, so that the test has no branches.
  const std::size_t padded = static_cast<std::size_t>(w) + 2;
  std::vector<std::uint8_t> previous(padded), current(padded), next(padded);
  auto read_row = [&](std::vector<std::uint8_t>& row) {
    const std::uint8_t* source = filter.GETNEXTROW();
    if (source == nullptr) throw CMemoryException();
    for (std::int32_t x = 0; x < w; ++x) row[static_cast<std::size_t>(x) + 1] = source[x] != 0 ? 255 : 0;
  };
  read_row(current);
  outline->Detach();
  for (std::int32_t y = 0; y < h; ++y) {
    if (y + 1 < h) {
      read_row(next);
    } else {
      std::fill(next.begin(), next.end(), 0);
    }
    std::uint8_t* out = outline->MutableRow(y);
    const std::uint8_t* c = current.data() + 1;
    const std::uint8_t* up = previous.data() + 1;
    const std::uint8_t* down = next.data() + 1;
    std::int32_t x = 0;
    for (; x + 8 <= w; x += 8) {
      Store8(out + x, Load8(c + x) & ~(Load8(c + x - 1) & Load8(c + x + 1) & Load8(up + x) & Load8(down + x)));
    }
    for (; x < w; ++x) out[x] = static_cast<std::uint8_t>(c[x] & ~(c[x - 1] & c[x + 1] & up[x] & down[x]));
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
  // Every window is written before it is read, so the ring starts unfilled.
  const std::unique_ptr<std::uint8_t[]> windows(
      new std::uint8_t[static_cast<std::size_t>(ring) * distinct.size() * row_bytes]);
  std::vector<char> row_has_pixels(static_cast<std::size_t>(ring), 0);
  std::vector<std::int32_t> ring_row(static_cast<std::size_t>(ring), -1);
  // The padding keeps every window that reaches the row inside the buffer.
  std::int32_t pad = 0;
  std::int32_t longest = 1;
  for (const Span& span : distinct) {
    pad = std::max(pad, span.last - span.first + 1 + std::abs(offset + span.first));
    longest = std::max(longest, span.last - span.first + 1);
  }
  const std::int32_t total = w + 2 * pad;
  // levels[j][p] = OR of padded[p - 2^j + 1 .. p]: a window of any length L
  // is two overlapping windows of the largest 2^j <= L.
  std::int32_t level_count = 1;
  while ((1 << level_count) <= longest) ++level_count;
  std::vector<std::vector<std::uint8_t>> levels(static_cast<std::size_t>(level_count),
                                                std::vector<std::uint8_t>(static_cast<std::size_t>(total), 0));

  auto window_row = [&](std::int32_t y, std::size_t k) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    return windows.get() + (slot * distinct.size() + k) * row_bytes;
  };
  auto prepare_source_row = [&](std::int32_t y) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    if (ring_row[slot] == y) return;
    ring_row[slot] = y;
    const std::uint8_t* in = source.Row(y);
    row_has_pixels[slot] = std::any_of(in, in + w, [](std::uint8_t v) { return v != 0; });
    if (!row_has_pixels[slot]) return;
    // Padded position p holds source column p - pad.
    std::memcpy(levels[0].data() + pad, in, row_bytes);
    for (std::int32_t j = 1; j < level_count; ++j) {
      const std::uint8_t* from = levels[static_cast<std::size_t>(j - 1)].data();
      std::uint8_t* to = levels[static_cast<std::size_t>(j)].data();
      const std::int32_t shift = 1 << (j - 1);
      std::memcpy(to, from, static_cast<std::size_t>(shift));
      OrRows(to + shift, from + shift, from, total - shift);
    }
    for (std::size_t k = 0; k < distinct.size(); ++k) {
      const Span& span = distinct[k];
      const std::int32_t length = span.last - span.first + 1;
      std::int32_t j = 0;
      while ((2 << j) <= length) ++j;
      const std::uint8_t* level = levels[static_cast<std::size_t>(j)].data();
      // Output X takes source X - offset - last .. X - offset - first: the
      // window of `length` ending at X - lead.
      const std::int32_t lead = offset + span.first;
      const std::uint8_t* near_end = level + pad - lead;
      const std::uint8_t* far_end = near_end - (length - (1 << j));
      std::uint8_t* out = window_row(y, k);
      OrRows(out, near_end, far_end, w);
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
      OrRows(out, out, in, w);
    }
  }
}

}  // namespace mosaro

#include "model/channel_shapes.h"

#include <algorithm>
#include <array>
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

// Byte rows combined eight bytes at a time: the compiler's cheap vectoriser
// leaves plain byte loops scalar.
std::uint64_t Load8(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
void Store8(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, sizeof v); }

// A row of the picture as bits: pixel x is bit x % 64 of word x / 64.
using Word = std::uint64_t;
constexpr std::int32_t kWordBits = 64;

std::int32_t FloorDiv(std::int32_t a, std::int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Moving a row's bits d places towards the right: bit p takes bit p - d.
struct Shift {
  explicit Shift(std::int32_t d = 0) : words(FloorDiv(d, kWordBits)), bits(d - words * kWordBits) {}
  std::int32_t words;
  std::int32_t bits;  // 0 .. 63
};

// Word i of a row shifted by s. The row's words from i - s.words - 1 to
// i - s.words must be readable; guard words of 0 around the row make them so.
Word ShiftedWord(const Word* from, std::int32_t i, Shift s) {
  // Two steps so that a shift of 0 bits moves nothing in from below.
  return from[i - s.words] << s.bits | (from[i - s.words - 1] >> 1) >> (kWordBits - 1 - s.bits);
}

// Eight bytes as a word, the first in the low byte; compilers make this one load.
Word LoadBytes(const std::uint8_t* p) {
  return Word{p[0]} | Word{p[1]} << 8 | Word{p[2]} << 16 | Word{p[3]} << 24 | Word{p[4]} << 32 | Word{p[5]} << 40 |
         Word{p[6]} << 48 | Word{p[7]} << 56;
}

// One bit per byte of in, set when the byte is non-zero; the words of bits
// that hold the w pixels are overwritten.
void PackRow(const std::uint8_t* in, std::int32_t w, Word* bits) {
  constexpr Word kLow7 = 0x7f7f7f7f7f7f7f7fULL;
  constexpr Word kHigh = 0x8080808080808080ULL;
  // Bit 8i of the group moves to bit 56 + i; the products never overlap.
  constexpr Word kGather = 0x0102040810204080ULL;
  std::int32_t x = 0;
  for (; x + kWordBits <= w; x += kWordBits) {
    Word word = 0;
    for (std::int32_t g = 0; g < 8; ++g) {
      const Word v = LoadBytes(in + x + 8 * g);
      const Word nonzero = (((v & kLow7) + kLow7) | v) & kHigh;
      word |= ((nonzero >> 7) * kGather >> 56) << (8 * g);
    }
    bits[x / kWordBits] = word;
  }
  if (x == w) return;
  Word tail = 0;
  for (std::int32_t i = 0; x + i < w; ++i) tail |= static_cast<Word>(in[x + i] != 0) << i;
  bits[x / kWordBits] = tail;
}

// kSpread[v]: the eight bytes of pixels whose bits are v, 255 for a set bit.
constexpr std::array<std::array<std::uint8_t, 8>, 256> kSpread = [] {
  std::array<std::array<std::uint8_t, 8>, 256> table{};
  for (std::size_t v = 0; v < 256; ++v) {
    for (std::size_t i = 0; i < 8; ++i) table[v][i] = (v >> i) & 1 ? 255 : 0;
  }
  return table;
}();

void UnpackRow(const Word* bits, std::int32_t w, std::uint8_t* out) {
  std::int32_t x = 0;
  for (; x + 8 <= w; x += 8) {
    const std::size_t v = (bits[x / kWordBits] >> (x % kWordBits)) & 0xff;
    std::memcpy(out + x, kSpread[v].data(), 8);
  }
  for (; x < w; ++x) out[x] = (bits[x / kWordBits] >> (x % kWordBits)) & 1 ? 255 : 0;
}

// How a growth combines source rows. A source pixel at x reaches output
// columns x + offset + first .. x + offset + last of disc row r, in output
// row y + offset + r. So output (X, Y) is set when some source pixel of row
// Y - offset - r lies in X - offset - last .. X - offset - first: a window of
// that row. Rows are handled as bits, 64 pixels to a word.
//
// Level j of a source row has bit p = OR of pixels p - 2^j + 1 .. p, so a
// window of length L is two overlapping windows of the largest 2^j <= L.
// The disc rows that share a span share their shifts: their levels are
// combined first and shifted once.
struct SpanRows {
  std::int32_t level = 0;  // the largest 2^level <= the span's length
  // Output X takes the windows ending at X - lead and X - lead - overlap.
  Shift near;
  Shift far;
  std::vector<std::int32_t> rows;  // the disc rows with this span
};

struct GrowthPlan {
  std::int32_t size = 0;
  std::int32_t offset = 0;
  std::vector<SpanRows> spans;
  std::int32_t level_count = 1;
  // Source rows (their levels) have `guard` zero words before them and
  // in_words words: the output's and those right of it that windows read.
  std::int32_t guard = 1;
  std::int32_t in_words = 0;
  std::int32_t out_words = 0;
};

GrowthPlan PlanGrowth(std::int32_t size, std::int32_t w) {
  GrowthPlan plan;
  plan.size = size;
  plan.offset = static_cast<std::int32_t>(std::trunc(-size / 2.0));
  const std::vector<Span> disc = DiscSpans(size);
  std::vector<Span> distinct;
  std::int32_t reach_words = 0;
  for (std::int32_t r = 0; r < size; ++r) {
    const Span& span = disc[static_cast<std::size_t>(r)];
    if (span.last < span.first) continue;
    auto found = std::find_if(distinct.begin(), distinct.end(), [&](const Span& d) {
      return d.first == span.first && d.last == span.last;
    });
    if (found == distinct.end()) {
      const std::int32_t length = span.last - span.first + 1;
      SpanRows rows;
      while ((2 << rows.level) <= length) ++rows.level;
      const std::int32_t lead = plan.offset + span.first;
      rows.near = Shift(lead);
      rows.far = Shift(lead + length - (1 << rows.level));
      plan.level_count = std::max(plan.level_count, rows.level + 1);
      reach_words = std::max(reach_words, -rows.near.words);
      plan.guard = std::max(plan.guard, rows.far.words + 1);
      distinct.push_back(span);
      plan.spans.push_back(rows);
      found = distinct.end() - 1;
    }
    plan.spans[static_cast<std::size_t>(found - distinct.begin())].rows.push_back(r);
  }
  for (std::int32_t j = 1; j < plan.level_count; ++j) plan.guard = std::max(plan.guard, Shift(1 << (j - 1)).words + 1);
  plan.out_words = (w + kWordBits - 1) / kWordBits;
  plan.in_words = plan.out_words + reach_words;
  return plan;
}

// Writes every row of *grown (the source's size, all 0) from the source.
void GrowRows(const GrowthPlan& plan, const VXIMG& source, VXIMG* grown) {
  const std::int32_t w = source.GetSize().x;
  const std::int32_t h = source.GetSize().y;
  const std::int32_t in_words = plan.in_words;
  const std::int32_t out_words = plan.out_words;
  const std::size_t padded_words = static_cast<std::size_t>(plan.guard + in_words);
  const std::size_t pyramid_words = static_cast<std::size_t>(plan.level_count) * padded_words;

  // The levels of the source rows the output rows need: a ring of `size`
  // source rows.
  const std::int32_t ring = std::max(plan.size, 1);
  std::vector<Word> pyramids(static_cast<std::size_t>(ring) * pyramid_words);
  std::vector<char> row_has_pixels(static_cast<std::size_t>(ring), 0);
  std::vector<std::int32_t> ring_row(static_cast<std::size_t>(ring), -1);
  auto level_row = [&](std::int32_t y, std::int32_t j) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    return pyramids.data() + slot * pyramid_words + static_cast<std::size_t>(j) * padded_words +
           static_cast<std::size_t>(plan.guard);
  };
  auto prepare_source_row = [&](std::int32_t y) {
    const std::size_t slot = static_cast<std::size_t>(y % ring);
    if (ring_row[slot] == y) return;
    ring_row[slot] = y;
    Word* bits = level_row(y, 0);
    std::fill(bits, bits + in_words, Word{0});
    PackRow(source.Row(y), w, bits);
    row_has_pixels[slot] = std::any_of(bits, bits + out_words, [](Word v) { return v != 0; });
    if (!row_has_pixels[slot]) return;
    for (std::int32_t j = 1; j < plan.level_count; ++j) {
      Word* to = level_row(y, j);
      const Word* from = level_row(y, j - 1);
      const Shift half(1 << (j - 1));
      for (std::int32_t i = 0; i < in_words; ++i) to[i] = from[i] | ShiftedWord(from, i, half);
    }
  };

  std::vector<Word> padded_combined(padded_words);
  Word* combined = padded_combined.data() + plan.guard;
  std::vector<Word> row(static_cast<std::size_t>(out_words));
  grown->Detach();
  for (std::int32_t y_out = 0; y_out < h; ++y_out) {
    std::fill(row.begin(), row.end(), Word{0});
    for (const SpanRows& span : plan.spans) {
      bool any = false;
      for (std::int32_t r : span.rows) {
        const std::int32_t y = y_out - plan.offset - r;
        if (y < 0 || y >= h) continue;
        prepare_source_row(y);
        if (!row_has_pixels[static_cast<std::size_t>(y % ring)]) continue;
        const Word* level = level_row(y, span.level);
        if (!any) {
          std::copy(level, level + in_words, combined);
          any = true;
        } else {
          for (std::int32_t i = 0; i < in_words; ++i) combined[i] |= level[i];
        }
      }
      if (!any) continue;
      for (std::int32_t i = 0; i < out_words; ++i) {
        row[static_cast<std::size_t>(i)] |= ShiftedWord(combined, i, span.near) | ShiftedWord(combined, i, span.far);
      }
    }
    UnpackRow(row.data(), w, grown->MutableRow(y_out));
  }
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
  *grown = VXIMG(extent, CSGRAY, kVxGray);
  if (extent.x <= 0 || extent.y <= 0) return;
  const GrowthPlan plan = PlanGrowth(size, extent.x);
  if (plan.spans.empty()) return;
  GrowRows(plan, source, grown);
}

}  // namespace mosaro

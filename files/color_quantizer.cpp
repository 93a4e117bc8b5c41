/*
 * Reduces frames of blue, green, red bytes to a palette of at most 256 colours and turns their
 * pixels into palette indices. AddFrame gathers pixels in a histogram, and MakePalette derives
 * colors_ from it, either exactly or by cutting the colour space into boxes and passing the result
 * to Refine; SetPalette supplies the colours directly instead. MapFrame then asks Nearest for each
 * new colour, and Nearest remembers answers in mapper_. Those answers hold for one palette only,
 * so whatever changes colors_ has to drop mapper_. Frames must be added before MakePalette for
 * their colours to count.
 */
#include "files/color_quantizer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace mosaro {

namespace {

constexpr int kSide = 64;      // histogram cells per channel (6 bits)
constexpr int kCum = kSide + 1;  // cumulative tables carry a zero plane
constexpr int kMapSide = 32;   // candidate cells per channel (5 bits)
constexpr int kMapCell = 256 / kMapSide;
// Distinct colours tracked exactly, as long as there are no more than this.
constexpr std::size_t kExactSlots = 1024;

// Pixel count, channel sums and sum of squares of a set of pixels. They add and subtract, so the
// moments of a box come from a few table entries without visiting its cells.
struct Moments {
  std::int64_t w = 0, r = 0, g = 0, b = 0;
  double q = 0;
  Moments& operator+=(const Moments& o) {
    w += o.w, r += o.r, g += o.g, b += o.b, q += o.q;
    return *this;
  }
  Moments& operator-=(const Moments& o) {
    w -= o.w, r -= o.r, g -= o.g, b -= o.b, q -= o.q;
    return *this;
  }
  friend Moments operator+(Moments a, const Moments& o) { return a += o; }
  friend Moments operator-(Moments a, const Moments& o) { return a -= o; }
  // The sum of squared distances to the mean.
  double Error() const {
    if (w == 0) return 0;
    return q - (static_cast<double>(r) * r + static_cast<double>(g) * g + static_cast<double>(b) * b) / static_cast<double>(w);
  }
  // The part of Error that depends on a cut: q is the same in total for both halves, so the
  // largest sum of gains leaves the smallest error. It divides by w, so callers must rule out an
  // empty set.
  double Gain() const {
    return (static_cast<double>(r) * r + static_cast<double>(g) * g + static_cast<double>(b) * b) / static_cast<double>(w);
  }
};

// A box of cells: (lo, hi] on each axis, in cumulative-table coordinates.
struct Box {
  std::array<int, 3> lo{};
  std::array<int, 3> hi{};
  double error = 0;
};

std::uint8_t Round(std::int64_t sum, std::int64_t count) {
  // Half the count is added to round to the nearest value: a sum of 7 over 2 pixels gives (7 + 1)
  // / 2 = 4. The count must not be 0.
  return static_cast<std::uint8_t>(std::clamp<std::int64_t>((sum + count / 2) / count, 0, 255));
}

// The index of the colour nearest to (r, g, b) (squared distance), the
// colours given with their indices sorted by red: the search starts at the
// nearest red and stops where red alone is farther than the best found.
std::size_t NearestByRed(const std::vector<std::array<double, 4>>& by_red, double r, double g, double b) {
  auto start = std::lower_bound(by_red.begin(), by_red.end(), r,
                                [](const std::array<double, 4>& c, double v) { return c[0] < v; });
  double best = std::numeric_limits<double>::max();
  std::size_t chosen = 0;
  auto consider = [&](const std::array<double, 4>& c) {
    const double dr = r - c[0], dg = g - c[1], db = b - c[2];
    const double d = dr * dr + dg * dg + db * db;
    if (d < best) best = d, chosen = static_cast<std::size_t>(c[3]);
  };
  // For red 100 among reds 90, 98, 105 and 140 with equal green and blue, the search starts at 105
  // (distance 25) and stops at 140 (1600). Downwards it takes 98 (4) and stops at 90 (100). On
  // equal distances the colour considered first stays.
  for (auto up = start; up != by_red.end() && ((*up)[0] - r) * ((*up)[0] - r) < best; ++up) consider(*up);
  for (auto down = start; down != by_red.begin() && (r - (*(down - 1))[0]) * (r - (*(down - 1))[0]) < best;)
    consider(*--down);
  return chosen;
}

}  // namespace

struct CColorQuantizer::Histogram {
  struct Cell {
    std::uint32_t count = 0;
    std::uint64_t r = 0, g = 0, b = 0, q = 0;
  };
  std::vector<Cell> cells = std::vector<Cell>(kSide * kSide * kSide);
  // The distinct colours met (rgb + 1 in open addressing), until too many.
  std::vector<std::uint32_t> exact = std::vector<std::uint32_t>(kExactSlots, 0);
  std::size_t distinct = 0;
  bool too_many = false;
  std::uint32_t last = 0xFFFFFFFFu;

  // Linear probing needs a free slot to end on. AddFrame stops calling once the 257th distinct
  // colour sets too_many, so at most 257 of the 1024 slots fill. The stored value is rgb + 1
  // because black would otherwise look like an empty slot.
  void AddExact(std::uint32_t rgb) {
    // Runs of one colour skip the table; the starting value of last lies outside 24 bits and so
    // matches no colour.
    if (rgb == last) return;
    last = rgb;
    std::size_t slot = (rgb * 2654435761u) & (kExactSlots - 1);
    while (exact[slot] != 0) {
      if (exact[slot] == rgb + 1) return;
      slot = (slot + 1) & (kExactSlots - 1);
    }
    exact[slot] = rgb + 1;
    if (++distinct > 256) too_many = true;
  }
};

struct CColorQuantizer::Mapper {
  // Colour index + 1 for every 24-bit colour met, 0 while not yet known.
  std::vector<std::uint8_t> cache = std::vector<std::uint8_t>(std::size_t{1} << 24, 0);
  // Per cell of 8 x 8 x 8 colours: the colours that can be nearest to one of
  // them (index order), made when the cell is first met.
  std::vector<std::vector<std::uint8_t>> candidates = std::vector<std::vector<std::uint8_t>>(kMapSide * kMapSide * kMapSide);
  std::vector<bool> made = std::vector<bool>(kMapSide * kMapSide * kMapSide, false);
};

// The count is cut so that first index plus count never passes 256, which keeps mapped indices
// within a byte: first 10 with count 256 leaves 246. Since color_count_ is computed from
// first_index_, the class must declare first_index_ before it.
CColorQuantizer::CColorQuantizer(int first_index, int color_count, bool dither)
    : first_index_(std::clamp(first_index, 0, 255)),
      color_count_(std::clamp(color_count, 1, 256 - first_index_)),
      dither_(dither) {}

CColorQuantizer::~CColorQuantizer() = default;

// Frames accumulate over calls, and MakePalette does not clear them, so a later palette covers the
// earlier frames too. A pixel needs at least 3 bytes; further ones are skipped.
void CColorQuantizer::AddFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height, std::size_t stride,
                               int bytes_per_pixel) {
  if (!histogram_) histogram_ = std::make_unique<Histogram>();
  Histogram& h = *histogram_;
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* p = rows + stride * static_cast<std::size_t>(y);
    for (std::int32_t x = 0; x < width; ++x, p += bytes_per_pixel) {
      const std::uint32_t b = p[0], g = p[1], r = p[2];
      // Dropping the low 2 bits picks the cell, but the sums take the full values, so cell means
      // keep the precision lost in the index.
      Histogram::Cell& c = h.cells[static_cast<std::size_t>(((r >> 2) * kSide + (g >> 2)) * kSide + (b >> 2))];
      ++c.count;
      c.r += r;
      c.g += g;
      c.b += b;
      c.q += r * r + g * g + b * b;
      if (!h.too_many) h.AddExact(r << 16 | g << 8 | b);
    }
  }
}

int CColorQuantizer::MakePalette() {
  colors_.clear();
  mapper_.reset();
  if (!histogram_) return 0;
  const Histogram& h = *histogram_;
  // With few enough colours the palette reproduces them exactly and no averaging is needed.
  if (!h.too_many && h.distinct <= static_cast<std::size_t>(color_count_)) {
    std::vector<std::uint32_t> found;
    for (std::uint32_t v : h.exact) {
      if (v != 0) found.push_back(v - 1);
    }
    // Sorting makes the palette order independent of hash slots and of the order in which pixels
    // came.
    std::sort(found.begin(), found.end());
    for (std::uint32_t rgb : found) {
      colors_.push_back({static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)});
    }
    return static_cast<int>(colors_.size());
  }

  // Cumulative moments: cum[r][g][b] sums the cells below and at (r-1, g-1, b-1).
  std::vector<Moments> cum(static_cast<std::size_t>(kCum) * kCum * kCum);
  auto at = [](int r, int g, int b) { return static_cast<std::size_t>((r * kCum + g) * kCum + b); };
  for (int r = 1; r < kCum; ++r) {
    std::vector<Moments> area(kCum);
    for (int g = 1; g < kCum; ++g) {
      Moments line;
      for (int b = 1; b < kCum; ++b) {
        const Histogram::Cell& c = h.cells[static_cast<std::size_t>(((r - 1) * kSide + (g - 1)) * kSide + (b - 1))];
        line += Moments{c.count, static_cast<std::int64_t>(c.r), static_cast<std::int64_t>(c.g),
                        static_cast<std::int64_t>(c.b), static_cast<double>(c.q)};
        area[static_cast<std::size_t>(b)] += line;
        // The line sums one row along blue, area adds the rows of this red plane up to g, and the
        // entry at r - 1 brings in the planes before. Index 0 on each axis stays zero, so volume
        // needs no special case at the border.
        cum[at(r, g, b)] = cum[at(r - 1, g, b)] + area[static_cast<std::size_t>(b)];
      }
    }
  }
  // Inclusion and exclusion over the eight corners of a box. On one axis, (1, 3] is cum[3] -
  // cum[1], which covers cells 1 and 2.
  auto volume = [&](const std::array<int, 3>& lo, const std::array<int, 3>& hi) {
    return cum[at(hi[0], hi[1], hi[2])] - cum[at(hi[0], hi[1], lo[2])] - cum[at(hi[0], lo[1], hi[2])] +
           cum[at(hi[0], lo[1], lo[2])] - cum[at(lo[0], hi[1], hi[2])] + cum[at(lo[0], hi[1], lo[2])] +
           cum[at(lo[0], lo[1], hi[2])] - cum[at(lo[0], lo[1], lo[2])];
  };
  auto splittable = [](const Box& b) {
    return b.hi[0] - b.lo[0] > 1 || b.hi[1] - b.lo[1] > 1 || b.hi[2] - b.lo[2] > 1;
  };

  std::vector<Box> boxes(1);
  boxes[0].hi = {kSide, kSide, kSide};
  boxes[0].error = volume(boxes[0].lo, boxes[0].hi).Error();
  while (static_cast<int>(boxes.size()) < color_count_) {
    std::size_t chosen = boxes.size();
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      // The box with the largest error is cut next. A box one cell wide on all axes cannot be cut
      // however large its error, and chosen stays at boxes.size() when none qualifies, which ends
      // the loop with fewer colours.
      if (boxes[i].error > 0 && splittable(boxes[i]) && (chosen == boxes.size() || boxes[i].error > boxes[chosen].error)) {
        chosen = i;
      }
    }
    if (chosen == boxes.size()) break;
    Box& box = boxes[chosen];
    const Moments whole = volume(box.lo, box.hi);
    double best = -1;
    int best_axis = -1, best_cut = 0;
    for (int axis = 0; axis < 3; ++axis) {
      for (int cut = box.lo[axis] + 1; cut < box.hi[axis]; ++cut) {
        std::array<int, 3> hi = box.hi;
        hi[axis] = cut;
        const Moments lower = volume(box.lo, hi);
        const Moments upper = whole - lower;
        // Skipping cuts with an empty side avoids the division by zero in Gain and keeps every box
        // populated.
        if (lower.w == 0 || upper.w == 0) continue;
        const double gain = lower.Gain() + upper.Gain();
        if (gain > best) best = gain, best_axis = axis, best_cut = cut;
      }
    }
    // No cut leaves pixels on both sides. Setting the error to 0 takes the box out of the
    // selection, which would otherwise pick it again forever.
    if (best_axis < 0) {
      box.error = 0;  // all its pixels lie in one plane of cells
      continue;
    }
    // The copy has to come before box.hi changes, as the upper half keeps the old end. The cut
    // plane itself belongs to the lower half: (lo, cut] and (cut, hi].
    Box upper = box;
    upper.lo[static_cast<std::size_t>(best_axis)] = best_cut;
    box.hi[static_cast<std::size_t>(best_axis)] = best_cut;
    box.error = volume(box.lo, box.hi).Error();
    upper.error = volume(upper.lo, upper.hi).Error();
    // This may reallocate boxes and leave the reference box dangling, so it comes after the last
    // use of it.
    boxes.push_back(upper);
  }
  for (const Box& b : boxes) {
    const Moments m = volume(b.lo, b.hi);
    if (m.w > 0) colors_.push_back({Round(m.r, m.w), Round(m.g, m.w), Round(m.b, m.w)});
  }
  Refine(h, colors_);
  return static_cast<int>(colors_.size());
}

// Moves the box averages towards better places by k-means over the cell means, weighted by pixel
// count: cells go to their nearest centre, then centres move to the mean of their cells. It
// changes colors in place and keeps their number and order.
void CColorQuantizer::Refine(const Histogram& h, std::vector<QuantizerRgb>& colors) {
  struct Mean {
    double w, r, g, b;
  };
  std::vector<Mean> cells;
  for (const Histogram::Cell& c : h.cells) {
    if (c.count == 0) continue;
    const double w = c.count;
    cells.push_back({w, static_cast<double>(c.r) / w, static_cast<double>(c.g) / w, static_cast<double>(c.b) / w});
  }
  std::vector<std::array<double, 3>> centre(colors.size());
  for (std::size_t i = 0; i < colors.size(); ++i) centre[i] = {double(colors[i][0]), double(colors[i][1]), double(colors[i][2])};
  // The owner starts as an index no centre has, so the first round always counts as moved and
  // updates the centres.
  std::vector<std::size_t> owner(cells.size(), colors.size());
  constexpr int kRounds = 6;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<std::array<double, 4>> by_red(centre.size());
    // The fourth element carries the centre's own index through the sort, so that NearestByRed can
    // return it.
    for (std::size_t i = 0; i < centre.size(); ++i) by_red[i] = {centre[i][0], centre[i][1], centre[i][2], double(i)};
    std::sort(by_red.begin(), by_red.end());
    std::vector<Mean> sums(centre.size(), Mean{0, 0, 0, 0});
    bool moved = false;
    for (std::size_t k = 0; k < cells.size(); ++k) {
      const Mean& c = cells[k];
      const std::size_t i = NearestByRed(by_red, c.r, c.g, c.b);
      moved |= owner[k] != i;
      owner[k] = i;
      Mean& s = sums[i];
      s.w += c.w, s.r += c.w * c.r, s.g += c.w * c.g, s.b += c.w * c.b;
    }
    if (!moved) break;
    // A centre that won no cells stays where it is rather than being divided by a zero weight.
    for (std::size_t i = 0; i < centre.size(); ++i)
      if (sums[i].w > 0) centre[i] = {sums[i].r / sums[i].w, sums[i].g / sums[i].w, sums[i].b / sums[i].w};
  }
  for (std::size_t i = 0; i < colors.size(); ++i)
    for (std::size_t ch = 0; ch < 3; ++ch)
      colors[i][ch] = static_cast<std::uint8_t>(std::clamp(std::lround(centre[i][ch]), 0L, 255L));
}

// Colours beyond color_count_ are dropped, so indices stay inside the range set at construction.
void CColorQuantizer::SetPalette(std::span<const QuantizerRgb> colors) {
  colors_.assign(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(colors.size(), static_cast<std::size_t>(color_count_))));
  mapper_.reset();
}

// Needs mapper_ and at least one colour, both of which MapFrame provides. The first colour met in
// a cell builds the cell's candidate list; later ones compare only against that list. The result
// does not include first_index_.
std::uint8_t CColorQuantizer::Nearest(std::uint32_t rgb) {
  std::uint8_t& cached = mapper_->cache[rgb];
  if (cached != 0) return static_cast<std::uint8_t>(cached - 1);
  const int r = static_cast<int>(rgb >> 16), g = static_cast<int>(rgb >> 8 & 0xFF), b = static_cast<int>(rgb & 0xFF);
  const std::size_t cell = static_cast<std::size_t>(((r / kMapCell) * kMapSide + g / kMapCell) * kMapSide + b / kMapCell);
  std::vector<std::uint8_t>& list = mapper_->candidates[cell];
  if (!mapper_->made[cell]) {
    const int lo[3] = {r / kMapCell * kMapCell, g / kMapCell * kMapCell, b / kMapCell * kMapCell};
    std::vector<int> nearest(colors_.size()), farthest(colors_.size());
    int least_far = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < colors_.size(); ++i) {
      int near_d = 0, far_d = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const int v = colors_[i][static_cast<std::size_t>(ch)];
        const int low = lo[ch], high = lo[ch] + kMapCell - 1;
        const int inside = v < low ? low - v : v > high ? v - high : 0;
        // The distance to the far side of the cell on this channel; summed over the channels it
        // bounds the distance from any colour in the cell.
        const int far = std::max(v - low, high - v);
        near_d += inside * inside;
        far_d += far * far;
      }
      nearest[i] = near_d;
      farthest[i] = far_d;
      least_far = std::min(least_far, far_d);
    }
    for (std::size_t i = 0; i < colors_.size(); ++i) {
      // A colour whose least distance exceeds another's greatest can never win in this cell. In
      // the cell 0 to 7, black has a greatest distance of 3 x 49 = 147; grey 12 has a least of 3 x
      // 25 = 75 and stays, grey 20 has 3 x 169 = 507 and goes.
      if (nearest[i] <= least_far) list.push_back(static_cast<std::uint8_t>(i));
    }
    mapper_->made[cell] = true;
  }
  int best = std::numeric_limits<int>::max();
  std::uint8_t chosen = 0;
  for (std::uint8_t i : list) {
    const QuantizerRgb& c = colors_[i];
    const int dr = r - c[0], dg = g - c[1], db = b - c[2];
    const int d = dr * dr + dg * dg + db * db;
    // The list is in index order and the comparison strict, so the lowest index wins a tie, just
    // as in a search of the whole palette.
    if (d < best) best = d, chosen = i;
  }
  cached = static_cast<std::uint8_t>(chosen + 1);
  return chosen;
}

// Writes width indices a row, each offset by first_index_, and leaves the rest of out_stride
// untouched. Dithering errors start at zero in each call, so none carry over between frames.
void CColorQuantizer::MapFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height, std::size_t stride,
                               int bytes_per_pixel, std::uint8_t* out, std::size_t out_stride) {
  // Without a palette everything maps to a single black entry, since Nearest needs a colour to
  // return.
  if (colors_.empty()) colors_.push_back({0, 0, 0});
  if (!mapper_) mapper_ = std::make_unique<Mapper>();
  const auto first = static_cast<std::uint8_t>(first_index_);
  if (!dither_) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t* p = rows + stride * static_cast<std::size_t>(y);
      std::uint8_t* d = out + out_stride * static_cast<std::size_t>(y);
      std::uint32_t last = 0xFFFFFFFFu;
      std::uint8_t index = 0;
      for (std::int32_t x = 0; x < width; ++x, p += bytes_per_pixel) {
        const std::uint32_t rgb = static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
        if (rgb != last) index = static_cast<std::uint8_t>(first + Nearest(rgb)), last = rgb;
        d[x] = index;
      }
    }
    return;
  }
  // Errors in sixteenths, per channel (red, green, blue), one guard pixel each side.
  const std::size_t cells = 3 * (static_cast<std::size_t>(width) + 2);
  std::vector<int> current(cells, 0), next(cells, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rows + stride * static_cast<std::size_t>(y);
    std::uint8_t* d = out + out_stride * static_cast<std::size_t>(y);
    // After the swap next still holds the errors of the row just finished, which must not be added
    // again.
    std::fill(next.begin(), next.end(), 0);
    // Rows alternate in direction so that errors do not always drift to the same side.
    const int step = (y & 1) == 0 ? 1 : -1;
    for (std::int32_t i = 0; i < width; ++i) {
      const std::int32_t x = step > 0 ? i : width - 1 - i;
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(bytes_per_pixel);
      const int source[3] = {p[2], p[1], p[0]};
      const std::size_t at = 3 * static_cast<std::size_t>(x + 1);
      int value[3];
      for (int ch = 0; ch < 3; ++ch) {
        // Adding 8 before the shift rounds to the nearest whole step: 70 sixteenths give 78 >> 4 =
        // 4. The clamp keeps the value a valid colour for Nearest and stops errors from growing
        // without limit.
        value[ch] = std::clamp(source[ch] + ((current[at + static_cast<std::size_t>(ch)] + 8) >> 4), 0, 255);
      }
      const std::uint8_t k = Nearest(static_cast<std::uint32_t>(value[0] << 16 | value[1] << 8 | value[2]));
      d[x] = static_cast<std::uint8_t>(first + k);
      // For a leftward step the cast wraps around, and the unsigned addition wraps back to at - 3.
      // At the row ends both neighbours fall on a guard pixel, whose errors are never read.
      const std::size_t ahead = at + static_cast<std::size_t>(3 * step);
      const std::size_t behind = at - static_cast<std::size_t>(3 * step);
      for (int ch = 0; ch < 3; ++ch) {
        const auto c = static_cast<std::size_t>(ch);
        const int e = value[ch] - colors_[k][c];
        // Floyd-Steinberg shares of 7, 3, 5 and 1 sixteenths, mirrored with the direction. An
        // error of 16 passes 7 to the next pixel and 3, 5 and 1 to the row below, so nothing is
        // lost inside the picture.
        current[ahead + c] += 7 * e;
        next[behind + c] += 3 * e;
        next[at + c] += 5 * e;
        next[ahead + c] += e;
      }
    }
    std::swap(current, next);
  }
}

}  // namespace mosaro

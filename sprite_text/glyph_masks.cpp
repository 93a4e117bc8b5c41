/*
 * Turns a glyph's outline into a trimmed coverage mask and keeps finished masks in a cache limited
 * by bytes. An outline becomes a point list, is shifted by its subpixel phase, drawn by the stroke
 * renderer and cut down to its covered pixels. The cache pairs a list in order of use with a hash
 * index into it, both guarded by one mutex; the least recently used masks go first. The key holds
 * what the mask depends on, so a change of font, phase, antialiasing level or renderer factory
 * leads to another entry.
 */
#include "sprite_text/glyph_masks.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// 8 MiB, or 8388608 bytes, counted with the fixed cost that BytesOf adds for each mask.
constexpr std::size_t kSharedByteLimit = std::size_t{8} << 20;

// The value is scrambled before it is joined to the seed, so small or similar numbers spread over
// the whole hash. The result depends on the order of the calls.
std::size_t Mix(std::size_t seed, std::uint64_t value) {
  value ^= value >> 33;
  value *= 0xff51afd7ed558ccdULL;
  value ^= value >> 33;
  return seed ^ (static_cast<std::size_t>(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// A mask's pixels and what keeping it costs besides (its entry, key and
// index node).
std::size_t BytesOf(const GlyphMask& mask) { return mask.values.size() + 160; }

}  // namespace

GlyphMaskKey MakeGlyphMaskKey(const OutlineFont& font, std::uint32_t glyph, RealPoint phase,
                              IBrushStrokeRenderer& renderer) {
  const FontDescription& d = font.Description();
  GlyphMaskKey key;
  key.face = d.face;
  // Weights fall into two groups, so 400 and 500 share a mask, as do 600 and 900.
  key.weight = d.weight >= 600 ? 700 : 400;
  key.italic = d.italic;
  key.synthetic_bold = font.SyntheticBold();
  key.synthetic_oblique = font.SyntheticOblique();
  key.size = d.size;
  key.glyph = glyph;
  key.phase_x = phase.x;
  key.phase_y = phase.y;
  key.level = renderer.GetAntialiasLevel();
  // The installed factory's address stands for the renderer, not the object passed in, so masks
  // are shared between objects of the same factory.
  key.renderer = reinterpret_cast<const void*>(InstalledBrushStrokeRendererFactory());
  return key;
}

// The right and bottom are one past the pixel of the largest coordinate: x from 0.2 to 3.0 gives 0
// to 4. Coordinates are held within 2^28 either way so that the conversion to 32 bits cannot
// overflow. An empty list leaves the minimum above the maximum and gives an empty rectangle.
IntRect FloorBounds(const IPointList& list) {
  double min_x = std::numeric_limits<double>::infinity(), min_y = min_x;
  double max_x = -min_x, max_y = -min_x;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const RealPoint p = list.GetPoint(i);
    min_x = std::min(min_x, p.x);
    min_y = std::min(min_y, p.y);
    max_x = std::max(max_x, p.x);
    max_y = std::max(max_y, p.y);
  }
  static constexpr double kFar = 1 << 28;
  if (!(min_x <= max_x) || !(min_y <= max_y)) return {0, 0, 0, 0};
  auto held = [](double v) { return static_cast<std::int32_t>(std::floor(std::clamp(v, -kFar, kFar))); };
  return {held(min_x), held(min_y), held(max_x) + 1, held(max_y) + 1};
}

// A 1 in the last value marks the start of a contour, and a 1 in the one before it marks the start
// of a curve. A line adds one point; a quadratic adds three, its start again, its control point
// and its end. A contour of one line and one curve thus has six points, with the closing one.
CPointListPtr GlyphContours(const GlyphOutline& outline) {
  CPointListPtr list(CreatePointList());
  for (const OutlineContour& contour : outline.contours) {
    const RealPoint start{contour.start.x, contour.start.y};
    list->Append(start, 0.0, 1.0);
    RealPoint last = start;
    for (const OutlineSegment& s : contour.segments) {
      const RealPoint to{s.to.x, s.to.y};
      if (s.quadratic) {
        list->Append(last, 1.0, 0.0);
        list->Append({s.control.x, s.control.y}, 0.0, 0.0);
        list->Append(to, 0.0, 0.0);
      } else {
        list->Append(to, 0.0, 0.0);
      }
      last = to;
    }
    list->Append(start, 0.0, 0.0);
  }
  return list;
}

std::shared_ptr<const GlyphMask> TrimmedMask(IPict& picture, std::int32_t x, std::int32_t y) {
  const std::int32_t w = picture.GetWidth(), h = picture.GetHeight();
  ComPtr<IPictAccess> access;
  if (w <= 0 || h <= 0 || Failed(picture.OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()))) return nullptr;
  // These start values are beaten by the first covered pixel, and bottom stays -1 if there is
  // none.
  std::int32_t left = w, right = -1, top = h, bottom = -1;
  for (std::int32_t row = 0; row < h; ++row) {
    const std::uint8_t* values = access->GetRunPointer(0, row, w);
    if (!values) return nullptr;
    std::int32_t first = 0;
    while (first < w && values[first] == 0) ++first;
    if (first == w) continue;
    std::int32_t last = w - 1;
    while (values[last] == 0) --last;
    left = std::min(left, first);
    right = std::max(right, last);
    top = std::min(top, row);
    bottom = row;
  }
  auto mask = std::make_shared<GlyphMask>();
  // A glyph without coverage, such as a space drawn blank, gives an empty mask, not null. Null
  // means failure and is not cached, while an empty mask can be kept.
  if (bottom < 0) return mask;
  mask->left = x + left;
  mask->top = y + top;
  mask->width = right - left + 1;
  mask->height = bottom - top + 1;
  mask->values.resize(static_cast<std::size_t>(mask->width) * static_cast<std::size_t>(mask->height));
  for (std::int32_t row = 0; row < mask->height; ++row)
    std::memcpy(mask->values.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(mask->width),
                access->GetRunPointer(left, top + row, mask->width), static_cast<std::size_t>(mask->width));
  return mask;
}

std::shared_ptr<const GlyphMask> RenderGlyphMask(IBrushStrokeRenderer& renderer, const GlyphOutline& outline,
                                                 RealPoint phase) {
  CPointListPtr list = GlyphContours(outline);
  if (list->GetCount() == 0) return nullptr;
  // The phase has to be added before the bounds are floored, as it can move a point into the next
  // pixel. The second shift brings the bounds to the picture's origin, and g.left and g.top later
  // take the mask back. The picture has two pixels to spare each way: bounds of 0 to 4 give a
  // width of 6.
  list->Offset(phase, 0.0, 0.0);
  const IntRect g = FloorBounds(*list);
  list->Offset({-double(g.left), -double(g.top)}, 0.0, 0.0);
  ComPtr<IPict> picture = renderer.RenderWindingMask(*list, g.Width() + 2, g.Height() + 2);
  return picture ? TrimmedMask(*picture, g.left, g.top) : nullptr;
}

std::size_t GlyphMaskCache::Hash::operator()(const GlyphMaskKey& key) const {
  std::size_t h = Mix(0, static_cast<std::uint64_t>(key.glyph) | std::uint64_t(key.face) << 32);
  h = Mix(h, std::bit_cast<std::uint64_t>(key.phase_x));
  h = Mix(h, std::bit_cast<std::uint64_t>(key.phase_y));
  h = Mix(h, std::bit_cast<std::uint64_t>(key.size));
  // Weight, three flags and level share one word without overlapping. The level is cast to 16
  // unsigned bits first, since a negative one would otherwise set all the higher bits.
  h = Mix(h, static_cast<std::uint64_t>(key.weight) | std::uint64_t(key.italic) << 16 |
                 std::uint64_t(key.synthetic_bold) << 17 | std::uint64_t(key.synthetic_oblique) << 18 |
                 std::uint64_t(static_cast<std::uint16_t>(key.level)) << 20);
  return Mix(h, reinterpret_cast<std::uintptr_t>(key.renderer));
}

std::shared_ptr<const GlyphMask> GlyphMaskCache::Find(const GlyphMaskKey& key) {
  std::lock_guard lock(mutex_);
  const auto found = index_.find(key);
  if (found == index_.end()) return nullptr;
  // Splicing moves the entry to the front without copying it, so the iterators held in the index
  // remain valid.
  order_.splice(order_.begin(), order_, found->second);
  return found->second->mask;
}

void GlyphMaskCache::Insert(const GlyphMaskKey& key, std::shared_ptr<const GlyphMask> mask) {
  if (!mask) return;
  std::lock_guard lock(mutex_);
  const std::size_t bytes = BytesOf(*mask);
  // A mask larger than the whole limit is not kept. This also ensures that the subtraction below
  // cannot wrap around.
  if (bytes > limit_) return;
  if (const auto found = index_.find(key); found != index_.end()) {
    bytes_ -= BytesOf(*found->second->mask);
    order_.erase(found->second);
    index_.erase(found);
  }
  // Room is made before the mask goes in: with a limit of 1000 and a mask of 300, old entries are
  // dropped until at most 700 bytes remain.
  TrimTo(limit_ - bytes);
  order_.push_front({key, std::move(mask)});
  index_.emplace(key, order_.begin());
  bytes_ += bytes;
}

// Takes no lock itself, so the caller must hold the mutex. The index entry is erased before the
// list node, because the key is read from that node. A mask that a caller still holds lives on
// through its shared pointer.
void GlyphMaskCache::TrimTo(std::size_t bytes) {
  while (bytes_ > bytes && !order_.empty()) {
    bytes_ -= BytesOf(*order_.back().mask);
    index_.erase(order_.back().key);
    order_.pop_back();
  }
}

void GlyphMaskCache::Clear() {
  std::lock_guard lock(mutex_);
  index_.clear();
  order_.clear();
  bytes_ = 0;
}

void GlyphMaskCache::SetByteLimit(std::size_t bytes) {
  std::lock_guard lock(mutex_);
  limit_ = bytes;
  // A lower limit takes effect at once, not at the next insertion.
  TrimTo(limit_);
}

std::size_t GlyphMaskCache::Bytes() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

std::size_t GlyphMaskCache::Count() const {
  std::lock_guard lock(mutex_);
  return order_.size();
}

GlyphMaskCache& SharedGlyphMasks() {
  static GlyphMaskCache cache(kSharedByteLimit);
  return cache;
}

}  // namespace mosaro

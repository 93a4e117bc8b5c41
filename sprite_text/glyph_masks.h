#pragma once
// Glyph masks: a glyph's outline filled into 8-bit coverage, and the
// program's cache of them so that text drawn again at the same sub-pixel
// place is not rasterised again.
//
// A mask is made for a glyph whose origin lies at a phase in the pixel
// (0 <= phase < 1 on each axis): the outline is moved by the phase, filled
// with the winding rule by the renderer and trimmed to the pixels it
// covers; its left and top are where those pixels start relative to the
// whole pixel holding the origin. Drawn at the pixel floor(origin), it is the
// same mask the renderer gives for the outline placed at origin itself.
//
// The cache is keyed by everything the pixels depend on: the font (face,
// weight, italic, size and its synthetic bold and oblique), the glyph, the
// phase (exactly: a translation by whole pixels keeps it), the antialias
// level and the renderer that made the mask. It holds at most its byte limit
// (the masks' pixels and a fixed cost per mask), giving up the least
// recently used masks first.

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/interfaces/brush_stroke_renderer.h"
#include "core/point_list.h"
#include "platform/fonts/outline_font.h"

namespace mosaro {

struct GlyphMask {
  std::int32_t left = 0, top = 0, width = 0, height = 0;
  std::vector<std::uint8_t> values;  // width x height, rows top-down
};

struct GlyphMaskKey {
  int face = 0;
  int weight = 400;  // 400 or 700, as fonts are matched
  bool italic = false, synthetic_bold = false, synthetic_oblique = false;
  double size = 0.0;
  std::uint32_t glyph = 0;
  double phase_x = 0.0, phase_y = 0.0;
  std::int16_t level = 0;
  const void* renderer = nullptr;  // the renderer factory

  friend bool operator==(const GlyphMaskKey&, const GlyphMaskKey&) = default;
};

// The key of a glyph of the font at the phase, for the installed renderer at
// its level.
GlyphMaskKey MakeGlyphMaskKey(const OutlineFont& font, std::uint32_t glyph, RealPoint phase,
                              IBrushStrokeRenderer& renderer);

// The pixels the points touch: floor of the smallest x and y to floor of the
// largest plus 1 (coordinates held within 2^28); empty for no points.
IntRect FloorBounds(const IPointList& list);

// The contours of a glyph in the renderer's contour code: each contour's start
// flagged by pressure 1, each quadratic piece as its start (time 1), control
// and end, and the start again to close it.
CPointListPtr GlyphContours(const GlyphOutline& outline);

// The pixels of a mask picture (its pixel (0, 0) at (x, y)) trimmed to the
// ones that are not 0 (an empty mask when none is); null when the picture
// cannot be read.
std::shared_ptr<const GlyphMask> TrimmedMask(IPict& picture, std::int32_t x, std::int32_t y);

// The outline placed at the phase and filled (winding rule); null when the
// renderer gives no picture.
std::shared_ptr<const GlyphMask> RenderGlyphMask(IBrushStrokeRenderer& renderer, const GlyphOutline& outline,
                                                 RealPoint phase);

class GlyphMaskCache {
 public:
  explicit GlyphMaskCache(std::size_t byte_limit) : limit_(byte_limit) {}
  GlyphMaskCache(const GlyphMaskCache&) = delete;
  GlyphMaskCache& operator=(const GlyphMaskCache&) = delete;

  // The mask kept for the key (now the most recently used), or null.
  std::shared_ptr<const GlyphMask> Find(const GlyphMaskKey& key);
  // Keeps the mask for the key, giving up the oldest masks while the limit is
  // passed; a mask larger than the limit is not kept.
  void Insert(const GlyphMaskKey& key, std::shared_ptr<const GlyphMask> mask);
  void Clear();
  void SetByteLimit(std::size_t bytes);
  std::size_t Bytes() const;
  std::size_t Count() const;

 private:
  struct Hash {
    std::size_t operator()(const GlyphMaskKey& key) const;
  };
  struct Entry {
    GlyphMaskKey key;
    std::shared_ptr<const GlyphMask> mask;
  };
  void TrimTo(std::size_t bytes);

  mutable std::mutex mutex_;
  std::size_t limit_;
  std::size_t bytes_ = 0;
  std::list<Entry> order_;  // most recently used first
  std::unordered_map<GlyphMaskKey, std::list<Entry>::iterator, Hash> index_;
};

// The program's cache (8 MB).
GlyphMaskCache& SharedGlyphMasks();

}  // namespace mosaro

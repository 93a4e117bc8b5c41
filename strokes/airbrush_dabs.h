#pragma once
// The airbrush's dabs: coverage masks (one byte per pixel, 0 untouched, 255
// fully covered) built up by adding a tip mask of levels 0..32 at each
// sample, with saturation at 255, so a full dab adds at most 32 and spray
// builds up where dabs overlap. A dab may be shrunk (pressure) and weakened
// (a level 0..1):
//   full (level 1): d = min(255, d + m);
//   partial: L = trunc(255 x level), d = min(255, d + ((m x (L + 1)) >> 8));
//   level below 0.004 or a scale below 0.004: nothing.
// A shrunk tip is the nearest-neighbour copy of the tip mask at
// round(size x scale) (never larger than the tip): index i of the smaller
// mask reads trunc((i + 0.5f) x size / new size) of the tip.
// A dab of size s centred on (x, y) covers x - s / 2 .. x - s / 2 + s - 1
// (likewise in y); centres are signed and dabs are clipped to the target.
// The saturating sum is the table lookup of the arithmetic above, done 16
// pixels at a time where the processor offers it: the bytes are the same.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/int_rect.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/stamp_cache.h"

namespace mosaro {

// A one-byte coverage picture opened for a run of dabs: each row is found
// once, at its first dab. The run owns the picture while it lasts (nothing
// else shares or writes it between the dabs).
class CoverageRows {
 public:
  explicit CoverageRows(MaskPlane& plane)
      : plane_(plane), rows_(static_cast<std::size_t>(std::max(plane.height, 0)), nullptr) {}
  std::int32_t Width() const { return plane_.width; }
  std::int32_t Height() const { return plane_.height; }
  // Row y (0 <= y < Height()) from column 0, or null when it cannot be written.
  std::uint8_t* Row(std::int32_t y) {
    std::uint8_t*& row = rows_[static_cast<std::size_t>(y)];
    if (!row) row = plane_.access->GetRunPointerForWrite(0, y, plane_.width);
    return row;
  }

 private:
  MaskPlane& plane_;
  std::vector<std::uint8_t*> rows_;
};

// Entry i is min(i, 255) for i = 0..511.
const std::uint8_t* SaturationTable();

// Adds one dab of a size x size mask centred on (x, y).
void AccumulateDabCoverage(CoverageRows& target, std::int32_t x, std::int32_t y, double level, std::int32_t size,
                           const std::uint8_t* mask);

// Nearest-neighbour copy of a source_size square mask into a size square
// (size at most source_size).
void RescaleDabMask(const std::uint8_t* source, std::int32_t source_size, std::uint8_t* destination,
                    std::int32_t size);

// The rescaled mask of the last dab size a run of dabs used; size 0: none.
// Whoever stamps a run keeps one and starts a fresh one with a new tip.
struct DabCache {
  std::vector<std::uint8_t> scaled;
  std::int32_t size = 0;
  std::int64_t rescales = 0;
};

// One dab of a tip_size square level mask, shrunk by scale (0..1) and
// weakened by level, centred on point.
void StampAirbrushDab(CoverageRows& target, IntPoint point, std::int32_t tip_size, const std::uint8_t* tip_mask,
                      DabCache& cache, double level, double scale);

// A dab tip: its size and its mask, row-major (levels 0..32 for the
// airbrush, the tip's 0..255 raster for the splatter's brush droplets).
struct DabTip {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> mask;
  bool IsEmpty() const { return width <= 0 || height <= 0 || mask.empty(); }
};

// The largest airbrush tip side; larger records are held to it.
inline constexpr std::int32_t kMaxAirbrushTip = 1024;

// The current airbrush: the record the "airbrush" setting names, through
// the source the program installs (null: a flat round tip of 20 pixels).
void SetCurrentAirbrushSource(std::function<BrushTipShape()> source);
BrushTipShape GetCurrentAirbrushShape();
// The round tip of an airbrush record as levels 0..32 ((v + 4) >> 3 of its
// raster), its diameter square.
DabTip CopyAirbrushTipBits(const BrushTipShape& shape);

// Samples of a dab walk are placed every min(w / 10 + 1, h / 10 + 1) pixels.
std::int32_t DabTipStep(std::int32_t width, std::int32_t height);

}  // namespace mosaro

#pragma once
// The fills of the brush stroke renderer: point lists turned into contours in
// raster units and filled through the shared raster into mask pictures.

#include <cstdint>
#include <vector>

#include "core/int_rect.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"
#include "strokes/scan_converter.h"

namespace mosaro {

// Contours in raster units: the points of every contour in turn and the
// number of points of each.
struct RasterContours {
  std::vector<IntPoint> points;
  std::vector<std::int32_t> counts;
};

// A point in raster units: each coordinate times 2^level, rounded (floor of
// value + 0.5), saturated to 32 bits.
IntPoint ScaleToRaster(RealPoint p, std::int32_t level);

// A plain path as one contour.
RasterContours PathToRaster(const IPointList& path, std::int32_t level);
// A contour list (flags in pressure and time) as contours; spline pieces are
// flattened at the level. A spline flag without two samples after it makes
// the sample a vertex.
RasterContours ContoursToRaster(const IPointList& contours, std::int32_t level);

// True when width x height is a size the renderer accepts.
bool AcceptedMaskSize(std::int32_t width, std::int32_t height);

// A new matte picture of the size, all 0 (failures raised).
ComPtr<IPict> NewMaskPicture(std::int32_t width, std::int32_t height);

// A new matte picture of the size whose pixels are left as they come, for a
// fill that replaces them all (failures raised).
ComPtr<IPict> NewUnclearedMaskPicture(std::int32_t width, std::int32_t height);

// Fills the contours into target's top-left width x height pixels (clipped
// to the target) with the rule at the level: replacing what is there, or
// keeping the larger value.
enum class FillWrite { kReplace, kMax };
void FillContoursInto(IPict& target, const RasterContours& contours, FillRule rule, std::int32_t level,
                      std::int32_t width, std::int32_t height, FillWrite write = FillWrite::kReplace);

}  // namespace mosaro

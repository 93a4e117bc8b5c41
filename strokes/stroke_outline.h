#pragma once
// The outline of a path stroked with a hard-edged tip, as a contour list
// (pressure 1.0 on each contour's start, times 0): one contour per pair of
// consecutive samples P, Q.
//   line tip: a segment one pixel wide and the tip's length long, turned by
//     the tip's angle + 90 degrees, swept from P to Q (P left of Q);
//   rectangle tip: the tip's rectangle about the point, swept likewise;
//   circle tip: the band of half the tip's height on either side of the
//     segment between the pixel centres, with (when join is set and a next
//     sample R exists) two points rounding the corner at Q.
// A swept corner shape goes from P's corners behind the direction of travel
// to Q's leading ones; two equal samples give the shape itself.

#include "core/interfaces/point_list.h"

namespace mosaro {

class IBrushTip;

CPointListPtr BuildStrokeOutline(const IPointList& path, IBrushTip& tip, bool join);

}  // namespace mosaro

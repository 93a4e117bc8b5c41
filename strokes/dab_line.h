#pragma once
// The two-point dab line of a circle tip: the band the disc sweeps from p0 to
// p1 painted at once (max-combined), with the disc's halves as round ends
// where a cap flag is set and flat ends (the perpendicular through the end
// point) where it is not. The disc at a point p has its top-left at
// p - d / 2. Horizontal and vertical lines repeat the disc's middle row;
// diagonal ones carry the tip's cross-section, stretched to the band's width
// along the row (steep) or column (shallow) and placed with a precision of
// 1 / 2^level pixel. Everything is clipped to the target.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/pict.h"

namespace mosaro {

class IBrushTip;
class StampCache;
struct MaskPlane;

// Nothing for a tip without a stamp cache (only circle tips have one), and
// nothing for equal points with both caps off; equal points with a cap
// stamp the whole disc.
void DrawDabLine(IPict& target, IntPoint p0, IntPoint p1, IBrushTip& tip, bool start_cap, bool end_cap,
                 std::int32_t level);

// The four routines DrawDabLine chooses from; disc is the cache's stamp
// picture of diameter d.
void StampVerticalSegment(MaskPlane& target, IntPoint p0, IntPoint p1, MaskPlane& disc, std::int32_t d,
                          bool start_cap, bool end_cap);
void StampHorizontalSegment(MaskPlane& target, IntPoint p0, IntPoint p1, MaskPlane& disc, std::int32_t d,
                            bool start_cap, bool end_cap);
void StampSteepSegment(MaskPlane& target, IntPoint p0, IntPoint p1, StampCache& cache, MaskPlane& disc,
                       std::int32_t d, bool start_cap, bool end_cap, std::int32_t level);
void StampShallowSegment(MaskPlane& target, IntPoint p0, IntPoint p1, StampCache& cache, MaskPlane& disc,
                         std::int32_t d, bool start_cap, bool end_cap, std::int32_t level);

}  // namespace mosaro

#pragma once
// Stamping a brush tip along the samples of a point list (the renderer's
// StampAlongPath and StampSegment). Each dab is the tip's mask with the
// tip's hot spot on the sample's pixel (floor of each coordinate + 1e-10),
// max-combined into the target; the clip rectangle's top-left is where the
// target's pixel (0, 0) lies in the samples' coordinates. A pen-up sample
// (negative pressure) is never stamped, nor is a tip of no kind (no mask).
// Ranges are held to the list.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/point_list.h"

namespace mosaro {

class IBrushTip;

// The whole mask at every sample of the range; consecutive samples on one
// pixel are stamped once.
void StampTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points, std::int32_t first,
                       std::int32_t count, IBrushTip& tip);
// Each dab's values scaled by DabIntensity; a negative intensity is skipped.
void StampFadedTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points, std::int32_t first,
                            std::int32_t count, IBrushTip& tip, bool intensity, std::int32_t kind,
                            double start_time, double end_time);
// Each dab rendered at the sample's pressure (held to at most 1, so a dab is
// never larger than the tip) and scaled by DabIntensity.
void StampPressureSizedTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points,
                                    std::int32_t first, std::int32_t count, IBrushTip& tip, bool intensity,
                                    std::int32_t kind, double start_time, double end_time);

// The intensity of dab i: its pressure with the flag (a pen-up answered as
// it is), else 1; in the fade-in section times (1 - r), in the fade-out
// section times r, r = (t - start) / (end - start) with t held to at most
// end; no fade when start and end are within 1e-10.
double DabIntensity(const IPointList& points, std::int32_t i, bool intensity, std::int32_t kind,
                    double start_time, double end_time);

// destination = trunc(source x factor) over the source's size (clipped to
// the destination), factor held to 0..1.
void ScaleTipCopy(IPict& source, IPict& destination, double factor);

}  // namespace mosaro

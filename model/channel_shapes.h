#pragma once
// The region shapes the channel filters build from one-byte channel frames:
// the border of a region, the band grown around pixels by a disc, and the
// disc itself. A channel is 0 outside its region and non-zero inside.
//
// Images here are grey (CSGRAY, type 2), one byte per pixel, 0 or 255.

#include <cstdint>

#include "platform/imaging/filter.h"
#include "platform/imaging/image.h"

namespace mosaro {

// The disc of size b: a b x b grey image whose pixel at row r, column s is
// 255 when sqrt((r - b/2)^2 + (s - b/2)^2) <= b/2 in floating point, the
// centre at b/2 rather than (b - 1)/2, so the disc sits half a pixel towards
// the bottom right. Size 1 (and 0) gives no pixel set.
VXIMG MakeDiscKernel(std::int32_t size);

// Fills *outline with a grey image of the filter's size: 255 where the input
// is non-zero and one of its four neighbours is zero or lies outside the
// picture, 0 elsewhere. Reads the filter's rows once, in order.
void OutlineChannel(VXFILTER& filter, VXIMG* outline);

// Fills *grown with a grey image of the source's size holding the union of
// the disc of the given size stamped, top-left at (x + trunc(-b/2),
// y + trunc(-b/2)), at every non-zero source pixel (x, y), clipped to the
// image. Works row by row on the disc's spans, so its time does not grow
// with the number of set pixels.
void GrowChannel(const VXIMG& source, VXIMG* grown, std::int32_t size);

}  // namespace mosaro

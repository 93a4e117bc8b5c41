#pragma once
// A filter reading a rectangle of a DIB, top row first, at a chosen depth:
//   24: plain RGB (type 0), palettes applied;
//   32: RGB with alpha 255 (type 4);
//    8: type 2: the colour indices of a DIB of 8 bits or fewer (colour-index
//       mode), the luma of a 24-bit DIB;
//    1: type 1: the bits of a 1-bit DIB, else set where the luma is 128 or more.
// Indices past the palette read as black. Pixels of the rectangle outside
// the DIB read as 0. The filter shares the DIB.

#include <cstdint>
#include <memory>

#include "core/status.h"
#include "platform/dib/dib.h"
#include "platform/imaging/filter.h"

namespace mosaro {

HRESULT CreateDibReadFilter(std::shared_ptr<const Dib> dib, std::int32_t bits_per_pixel, std::int32_t x,
                            std::int32_t y, std::int32_t width, std::int32_t height, VXFilterPtr* out);

}  // namespace mosaro

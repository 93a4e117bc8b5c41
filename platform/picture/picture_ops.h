#pragma once
// Operations of the picture library over pictures and filters.
//
// Arithmetic (bytes of the destination's kind, the source converted to it):
//   ApplySelectionMatte: v = div255(v x s), s the selection as a matte
//     (a colour selection gives its alpha);
//   AddPicture: v = min(255, v + s);  SubtractPicture: v = max(0, v - s).
// Rectangles are clipped to both pictures; what lies outside is left alone.

#include <cstdint>

#include "core/interfaces/pict.h"
#include "platform/imaging/filter.h"
#include "platform/picture/draw_target.h"

namespace mosaro {

struct PictColor {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

HRESULT ApplySelectionMatte(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            IPict* selection, std::int32_t sx, std::int32_t sy);
HRESULT AddPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   IPict* source, std::int32_t sx, std::int32_t sy);
HRESULT SubtractPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        IPict* source, std::int32_t sx, std::int32_t sy);

// The old frame where the mask is set, the new picture where it is clear,
// weighted between: div255(old x m + new x (255 - m)), the new picture
// converted to the old one's type. Null on failure (inputs deleted). The
// masked blend of a fill into image pixels by selection weights is the same
// filter with (fill, image, selection).
VXFilterPtr CreateMaskedMergeFilter(VXFilterPtr old_frame, VXFilterPtr new_picture, VXFilterPtr mask);
// The same blend of one colour into a colour picture in place, row by row:
// each byte of the rectangle becomes div255(colour x m + byte x (255 - m)), m
// the one-byte weights picture's byte at the same point. The rectangle must
// lie inside both pictures (E_INVALIDARG otherwise, nothing changed).
HRESULT BlendColorByWeights(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            IPict* weights, const std::uint8_t colour[4]);

// A checkerboard of type 4, width x height: cells of (cell & 0xFFFF) by
// (cell >> 16) pixels laid from the origin of a plane in which the output's
// first pixel sits at the start position (so that parts of one view line up);
// the cell at the plane's origin has the first colour.
HRESULT CreateCheckerFilter(VXFilterPtr* out, VXPOINT start, std::int32_t width, std::int32_t height,
                            std::uint32_t cell, PictColor first, PictColor second);
// The input (taken over; converted to type 4) over that checkerboard of its
// size, as NEWVXFALPHACOMPOSITE(0, input, checker) gives it, without the
// board's rows being copied for each row. E_INVALIDARG (input deleted) for no
// input or an empty cell.
HRESULT CreateOverCheckerFilter(VXFilterPtr* out, VXFilterPtr input, VXPOINT start, std::uint32_t cell,
                                PictColor first, PictColor second);
// The same checkerboard as a new colour picture.
HRESULT CreatePatternPicture(std::int32_t width, std::int32_t height, VXPOINT start, std::uint32_t cell,
                             PictColor first, PictColor second, IPict** out);

// Draws the filter's output (as premultiplied RGBA) scaled into the rectangle.
HRESULT DrawFilter(DrawTarget& target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   VXFilterPtr filter);

}  // namespace mosaro

#pragma once
// The chroma-key filter: the source (as premultiplied RGBA) with its alpha
// taken away where the key source shows the key.
//
// Arithmetic:
//   key source of type 2 (colour indices): a key pixel has the index;
//   otherwise (as plain RGB): every channel within T of the key colour,
//   T = (tolerance x 255 + 50) / 100 for a tolerance of 0..100 percent.
//   matte = 0 on key pixels, 255 elsewhere; with a soft edge of s pixels
//   (0..20) the matte of a non-key pixel is the box mean of the matte over a
//   square of side 2s + 1 (edges repeated), so the rim next to the key fades.
//   Output: every byte of the source pixel times matte / 255, rounded (div255).
// The filter takes both inputs over. With a soft edge the key matte is made
// once, when the filter is built.

#include <cstdint>

#include "core/status.h"
#include "platform/imaging/filter.h"

namespace mosaro {

HRESULT MAKECHROMAFILTER(VXFilterPtr source, VXFilterPtr key_source, std::int32_t index, std::int32_t red,
                         std::int32_t green, std::int32_t blue, std::int32_t tolerance, std::int32_t soft_edge,
                         VXFilterPtr* out);

}  // namespace mosaro

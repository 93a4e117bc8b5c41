#pragma once
// CKeyColourFilter: the view's keying of onion-skin frames. A pixel (4 bytes,
// premultiplied red, green, blue, alpha) is key-coloured when its red, green
// and blue equal the key's exactly.
//   level 0 (clear): a key-coloured pixel becomes (0, 0, 0, 0);
//   level > 0 (partial): a key-coloured pixel of alpha a gets alpha level and
//     each colour c becomes min(level, (level x c + a / 2) / a) (integer
//     division), so it stays premultiplied; with a = 0 the colours are kept.
// Every other pixel is copied unchanged.

#include <cstdint>

#include "platform/imaging/filter.h"

namespace mosaro::views {

struct KeyColour {
  std::uint8_t red = 0, green = 0, blue = 0;
};

// One pixel through the rule (bytes in place).
void KeyPixel(std::uint8_t* pixel, KeyColour key, std::uint16_t level);

// The keyed input (taken over), or null (input deleted) when the filter
// cannot be made.
VXFilterPtr NewKeyColourFilter(VXFilterPtr input, KeyColour key, std::uint16_t level);

// The keyed top over under (both taken over; premultiplied RGBA): the same
// pixels as NEWVXFALPHACOMPOSITE(0, NewKeyColourFilter(top, key, level),
// under), made in one pass. Null when the filter cannot be made.
VXFilterPtr NewKeyedOverFilter(VXFilterPtr top, VXFilterPtr under, KeyColour key, std::uint16_t level);

}  // namespace mosaro::views

#pragma once
// FadeFrame: one frame of a fade towards a colour.

#include <cstdint>

namespace mosaro {

class IPict;

struct FadeColor {
  std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
};

// The colour level of a fade: trunc(255 x fraction), fraction 0..1.
std::int32_t FadeLevel(double fraction);

// Every pixel of the colour picture becomes colour x level / 255 + frame x
// (255 - level) / 255 (premultiplied, rounded), level = FadeLevel(fraction).
// Returns false and leaves the picture alone when the level is 0. A filter
// that cannot be made throws the memory exception; a failed render is thrown.
bool FadeFrame(IPict* picture, FadeColor colour, double fraction);

}  // namespace mosaro

#pragma once
// A stream of one constant value: new movies and new channels start as one.
// Picture streams give a full frame at position 0 and empty samples (repeat
// the frame before) after it; a text stream gives "\r\n" for every frame.
//
// Frame size: height x (width x bit count / 8 rounded up to 4 bytes); 2 for
// text. The format is a 40-byte bitmap header (with a grey palette of 256
// entries for 8 bits); text has none. 24-bit frames repeat blue, green, red;
// 8-bit frames the fourth fill byte.

#include <cstdint>
#include <string>

#include "core/interfaces/avi_stream.h"

namespace mosaro {

struct BlankStreamSpec {
  std::string name;
  std::int32_t frame_count = 0;
  // 24 for image streams, 8 for the grey channels, 0 for text.
  std::uint16_t bit_count = 24;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint32_t rate = 1000000;
  std::uint32_t scale = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t fourth = 0;
  bool disabled = false;
};

// One reference for the caller.
IAVIStream* CreateBlankAviStream(const BlankStreamSpec& spec);

}  // namespace mosaro

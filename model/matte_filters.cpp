/*
 * Builds the blur-and-lookup chain that softens a matte, and packs a grey image into one bit per
 * pixel; the two functions share no state.
 */
#include "model/matte_filters.h"

#include <cmath>

#include "platform/imaging/filters.h"

namespace mosaro {

VXFilterPtr SoftMatteFilter(VXFilterPtr input, std::int16_t radius, std::int32_t mode) {
  const std::int32_t edge = mode & 0xFFFF;
  if (edge != kSoftMatteInward && edge != kSoftMatteOutward && edge != kSoftMatteBoth) return nullptr;
  VXFilterPtr blur = NEWVXFLOWPASS(std::move(input), mode >> 16, 2 * radius);
  if (blur == nullptr || edge == kSoftMatteBoth) return blur;
  VXLUT table;
  for (int v = 0; v < 256; ++v) {
    double level = 0.0;
    // Inward jumps from 0 at v = 127 to 22 at v = 128, then climbs to 255; outward climbs from 0
    // to 255 at v = 127 and stays there.
    if (edge == kSoftMatteInward) {
      level = v < 128 ? 0.0 : 255.0 * std::sqrt((v - 127) / 128.0);
    } else {
      level = v < 128 ? 255.0 * std::sqrt(v / 127.0) : 255.0;
    }
    table.entries[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(std::trunc(level));
  }
  return NEWVXFLUT(std::move(blur), table);
}

void ThresholdToBitonal(const VXIMG& input, VXIMG* output, std::int16_t threshold) {
  const VXSIZE size = input.GetSize();
  // Only the low byte counts: a threshold of 256 becomes 0, which sets every pixel.
  const std::uint8_t level = static_cast<std::uint8_t>(threshold & 0xFF);
  *output = VXIMG(size, CSBITONAL, kVxBit);
  output->Detach();
  for (std::int32_t y = 0; y < size.y; ++y) {
    const std::uint8_t* in = input.Row(y);
    std::uint8_t* out = output->MutableRow(y);
    for (std::int32_t x = 0; x < size.x; ++x) {
      // Pixel x = 10 is bit 0x20 of byte 1.
      if (in[x] >= level) out[x >> 3] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
    }
  }
}

}  // namespace mosaro

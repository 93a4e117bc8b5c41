#pragma once
// Two building blocks shared by the selection tools and the channel filters:
// the soft matte that blurs a region's edge, and the threshold that turns a
// grey channel into a one-bit region.

#include <cstdint>

#include "platform/imaging/filter.h"
#include "platform/imaging/image.h"

namespace mosaro {

// Low words of SoftMatteFilter's mode: which side of the edge softens.
inline constexpr std::int32_t kSoftMatteInward = 0;
inline constexpr std::int32_t kSoftMatteOutward = 1;
inline constexpr std::int32_t kSoftMatteBoth = 2;

// Blurs the one-byte input with NEWVXFLOWPASS (kind = mode >> 16, size
// 2 x radius), then maps the blur by the mode's low word:
//   0 (inward):  v < 128 gives 0, else trunc(255 x sqrt((v - 127) / 128));
//   1 (outward): v < 128 gives trunc(255 x sqrt(v / 127)), else 255;
//   2 (both):    the blur alone.
// Takes the input over; null when the engine cannot make the chain (or the
// mode's low word is another value).
VXFilterPtr SoftMatteFilter(VXFilterPtr input, std::int16_t radius, std::int32_t mode);

// Fills *output with a one-bit image (CSBITONAL, type 1) of the input's size,
// rows most significant bit first, a bit set where the input byte is at least
// the low 8 bits of threshold. The input is an 8-bit image.
void ThresholdToBitonal(const VXIMG& input, VXIMG* output, std::int16_t threshold);

}  // namespace mosaro

/*
 * Interpolates 16-bit values and tests channel masks with bit arithmetic.
 */
#include "core/value_functions.h"

#include "core/real_math.h"

namespace mosaro {

std::int16_t LerpShort(std::int16_t a, std::int16_t b, double t) {
  // From -32768 to 32767 the difference is 65535, too wide for 16 bits.
  const std::int32_t difference = static_cast<std::int32_t>(b) - a;
  return TruncateTo<std::int16_t>(a + difference * t);
}

bool IsValidChannelMask(std::uint16_t mask) {
  if (mask == 0) return false;
  if ((mask & kChannelAudio) && (mask & kChannelInformation)) return false;
  const unsigned rest = mask & ~unsigned{kChannelImage | kChannelAudio | kChannelInformation};
  // Clearing the lowest set bit leaves zero for at most one bit: 4 passes, 12 leaves 8 and fails.
  return (rest & (rest - 1)) == 0;
}

}  // namespace mosaro

#pragma once
// a × b / c with a 64-bit intermediate, rounded to the nearest integer with
// halves away from zero, as a 16-bit result.
//
// A quotient outside -32768..32767 saturates at the bound on its side. A zero
// divisor gives the bound on the side of a × b (32767 when a × b is positive,
// -32768 when negative) and 0 when a × b is 0: dividing by a vanishing
// positive number, so that a colour quotient by nothing stays full rather
// than turning into a small or wrapped value.

#include <cstdint>
#include <limits>

namespace mosaro {

constexpr std::int16_t MulDiv(std::int32_t a, std::int32_t b, std::int32_t c) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int16_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int16_t>::max();
  const std::int64_t product = static_cast<std::int64_t>(a) * b;
  if (c == 0) return static_cast<std::int16_t>(product > 0 ? kMax : product < 0 ? kMin : 0);
  const bool negative = (product < 0) != (c < 0);
  const std::int64_t magnitude_p = product < 0 ? -product : product;
  const std::int64_t magnitude_c = c < 0 ? -static_cast<std::int64_t>(c) : c;
  const std::int64_t magnitude = (magnitude_p + magnitude_c / 2) / magnitude_c;
  const std::int64_t q = negative ? -magnitude : magnitude;
  return static_cast<std::int16_t>(q < kMin ? kMin : q > kMax ? kMax : q);
}

}  // namespace mosaro

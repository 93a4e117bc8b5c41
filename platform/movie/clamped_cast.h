#pragma once
// Times, rates and counts computed in doubles become integers through one
// conversion that saturates at the integer's range (NaN gives 0), so values
// from damaged files or extreme arguments never overflow.

#include <cmath>
#include <limits>

namespace mosaro::movie {

template <class Integer>
constexpr Integer ClampedCast(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(std::numeric_limits<Integer>::min())) return std::numeric_limits<Integer>::min();
  if (value >= static_cast<double>(std::numeric_limits<Integer>::max())) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

}  // namespace mosaro::movie

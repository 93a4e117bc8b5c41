#pragma once
// Integer pixel positions and rectangles. Rectangles follow the usual pixel
// rules: right and bottom are exclusive, and a rectangle is empty when
// right <= left or bottom <= top.

#include <algorithm>
#include <cstdint>

namespace mosaro {

struct IntPoint {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend constexpr bool operator==(const IntPoint&, const IntPoint&) = default;
};

struct IntRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  constexpr std::int32_t Width() const { return right - left; }
  constexpr std::int32_t Height() const { return bottom - top; }
  constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const IntRect&, const IntRect&) = default;
};

// The smallest rectangle holding both; an empty one is ignored, and two empty
// ones give (0, 0, 0, 0).
constexpr IntRect UnionRect(const IntRect& a, const IntRect& b) {
  if (a.IsEmpty()) return b.IsEmpty() ? IntRect{} : b;
  if (b.IsEmpty()) return a;
  return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
          std::max(a.bottom, b.bottom)};
}

// The overlap of both, or (0, 0, 0, 0) when they do not overlap (touching
// edges do not).
constexpr IntRect IntersectRect(const IntRect& a, const IntRect& b) {
  IntRect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  return r.IsEmpty() ? IntRect{} : r;
}

}  // namespace mosaro

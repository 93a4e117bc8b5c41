#pragma once
// Sizes and pixel values handed to the image engine.
//
// VXSIZE compares component-wise: a comparison holds when it holds for both
// components (with a scalar: both against the scalar). != is the negation of ==.
// VXSIZEFULL and VXSIZEANY are (-1, -1): "as large as the input or the
// filter gives".

#include <array>
#include <cstdint>

namespace mosaro {

struct VXSIZE {
  std::int32_t x = 0;
  std::int32_t y = 0;

  constexpr VXSIZE() = default;
  constexpr VXSIZE(std::int32_t first, std::int32_t second) : x(first), y(second) {}
  // (0, 0) for a non-zero flag, (-1, -1) for 0.
  constexpr explicit VXSIZE(int flag) : x(flag ? 0 : -1), y(flag ? 0 : -1) {}

  friend constexpr VXSIZE operator+(VXSIZE a, VXSIZE b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr VXSIZE operator-(VXSIZE a, VXSIZE b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr bool operator==(VXSIZE a, VXSIZE b) { return a.x == b.x && a.y == b.y; }
  friend constexpr bool operator<(VXSIZE a, VXSIZE b) { return a.x < b.x && a.y < b.y; }
  friend constexpr bool operator<=(VXSIZE a, VXSIZE b) { return a.x <= b.x && a.y <= b.y; }
  friend constexpr bool operator>(VXSIZE a, VXSIZE b) { return a.x > b.x && a.y > b.y; }
  friend constexpr bool operator>=(VXSIZE a, VXSIZE b) { return a.x >= b.x && a.y >= b.y; }
  friend constexpr bool operator==(VXSIZE a, std::int32_t s) { return a.x == s && a.y == s; }
  friend constexpr bool operator<(VXSIZE a, std::int32_t s) { return a.x < s && a.y < s; }
  friend constexpr bool operator<=(VXSIZE a, std::int32_t s) { return a.x <= s && a.y <= s; }
  friend constexpr bool operator>(VXSIZE a, std::int32_t s) { return a.x > s && a.y > s; }
  friend constexpr bool operator>=(VXSIZE a, std::int32_t s) { return a.x >= s && a.y >= s; }
};

inline constexpr VXSIZE VXSIZEFULL{0};
inline constexpr VXSIZE VXSIZEANY{0};
inline constexpr VXSIZE VXOFFSETORIGIN{0, 0};

// A channel count followed by that many channel values (1: grey or mask,
// 3: red, green, blue, 4: red, green, blue, alpha).
struct VXPIXEL {
  std::int32_t count = 0;
  std::array<std::int32_t, 4> values{};

  constexpr VXPIXEL() = default;
  constexpr explicit VXPIXEL(std::int32_t v) : count(1), values{v, 0, 0, 0} {}
  constexpr VXPIXEL(std::int32_t r, std::int32_t g, std::int32_t b) : count(3), values{r, g, b, 0} {}
  constexpr VXPIXEL(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) : count(4), values{r, g, b, a} {}
  constexpr std::int32_t operator[](int i) const { return values[static_cast<std::size_t>(i)]; }
  constexpr std::int32_t& operator[](int i) { return values[static_cast<std::size_t>(i)]; }
};

// No fill.
inline constexpr VXPIXEL VXPIXELNULL{};
// Four channels of 0.
inline constexpr VXPIXEL VXPIXELZERO{0, 0, 0, 0};

// A position in an image (seed positions, corners).
struct VXPOINT {
  std::int32_t x = 0;
  std::int32_t y = 0;
};

// A point in doubles (perspective corners).
struct VXREALPOINT {
  double x = 0.0;
  double y = 0.0;
};

}  // namespace mosaro

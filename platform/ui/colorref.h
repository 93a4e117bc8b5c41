#pragma once
// Colours as the drawing code passes them: red in the low byte, then green,
// then blue; the all-ones value stands for "no colour".

#include <cstdint>

namespace mosaro::ui {

using ColorRef = std::uint32_t;

inline constexpr ColorRef kNoColor = 0xFFFFFFFFu;

constexpr ColorRef Rgb(int r, int g, int b) {
  return static_cast<ColorRef>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
constexpr int RedOf(ColorRef c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(ColorRef c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(ColorRef c) { return static_cast<int>((c >> 16) & 0xFF); }

}  // namespace mosaro::ui

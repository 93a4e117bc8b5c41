#pragma once
// The classic button colours the controls draw with.

#include "platform/ui/colorref.h"

namespace mosaro::palettes {

inline constexpr ui::ColorRef kButtonFace = ui::Rgb(192, 192, 192);
inline constexpr ui::ColorRef kButtonShadow = ui::Rgb(128, 128, 128);
inline constexpr ui::ColorRef kButtonHighlight = ui::Rgb(255, 255, 255);
inline constexpr ui::ColorRef kButtonText = ui::Rgb(0, 0, 0);

}  // namespace mosaro::palettes

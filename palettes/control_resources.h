#pragma once
// The resources the controls bring with them: the slider's nine bitmaps,
// built into the library (":/mosaro/palettes/controls.rc").

#include "platform/ui/colorref.h"
#include "platform/ui/resource_set.h"

namespace mosaro::palettes {

// Read on first use.
const ui::ResourceSet& ControlResources();

// The classic button colours the controls draw with.
inline constexpr ui::ColorRef kButtonFace = ui::Rgb(192, 192, 192);
inline constexpr ui::ColorRef kButtonShadow = ui::Rgb(128, 128, 128);
inline constexpr ui::ColorRef kButtonHighlight = ui::Rgb(255, 255, 255);
inline constexpr ui::ColorRef kButtonText = ui::Rgb(0, 0, 0);

}  // namespace mosaro::palettes

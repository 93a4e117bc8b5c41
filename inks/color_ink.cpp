#include "inks/color_ink.h"

#include <cstring>

#include "inks/coverage.h"

namespace mosaro::inks {

void ApplyColorInk(const InkApplyArgs& args, const InkParameters& p) {
  const std::uint8_t full[4] = {p.red, p.green, p.blue, 255};
  ForEachCovered(args, p.intensity, [&](std::uint8_t* px, int c) {
    // Full coverage gives the colour itself: Mix(t, d, 255) is d.
    if (c == 255) {
      std::memcpy(px, full, 4);
      return;
    }
    px[0] = Mix(px[0], p.red, c);
    px[1] = Mix(px[1], p.green, c);
    px[2] = Mix(px[2], p.blue, c);
    px[3] = Mix(px[3], 255, c);
  });
}

const InkKind kColorInk = {
    "Color Ink",
    "color",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000011"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000021"),
    "Paints with the current color.",
    true,
    255,
    &ApplyColorInk,
};

}  // namespace mosaro::inks

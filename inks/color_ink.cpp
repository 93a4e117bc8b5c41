#include "inks/color_ink.h"

#include "inks/coverage.h"

namespace mosaro::inks {

void ApplyColorInk(const InkApplyArgs& args, const InkParameters& p) {
  ForEachCovered(args, p.intensity, [&](std::uint8_t* px, int c) {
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

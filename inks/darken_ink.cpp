/*
 * Scales the colour of covered pixels down through the shared coverage walk and publishes that
 * step in an ink record.
 */
#include "inks/darken_ink.h"

#include "inks/coverage.h"

namespace mosaro::inks {

void ApplyDarkenInk(const InkApplyArgs& args, const InkParameters& p) {
  ForEachCovered(args, p.intensity, [](std::uint8_t* px, int c) {
    // Channel 100 at c 64: (19100 + 127) / 255 = 75.
    for (int ch = 0; ch < 3; ++ch) px[ch] = Mix(px[ch], 0, c);
  });
}

const InkKind kDarkenInk = {
    "Darken Ink",
    "darken",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000012"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000022"),
    "Darkens the picture.",
    false,
    64,
    &ApplyDarkenInk,
};

}  // namespace mosaro::inks

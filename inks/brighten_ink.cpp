/*
 * Passes a per-pixel step to the shared coverage walk and publishes it in an ink record.
 */
#include "inks/brighten_ink.h"

#include "inks/coverage.h"

namespace mosaro::inks {

void ApplyBrightenInk(const InkApplyArgs& args, const InkParameters& p) {
  ForEachCovered(args, p.intensity, [](std::uint8_t* px, int c) {
    // Alpha 200, channel 100, c 64: (19100 + 12800 + 127) / 255 = 125.
    for (int ch = 0; ch < 3; ++ch) px[ch] = Mix(px[ch], px[3], c);
  });
}

const InkKind kBrightenInk = {
    "Brighten Ink",
    "brighten",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000013"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000023"),
    "Brightens the picture.",
    false,
    64,
    &ApplyBrightenInk,
};

}  // namespace mosaro::inks

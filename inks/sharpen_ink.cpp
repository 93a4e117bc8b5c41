/*
 * Sharpens by doubling each covered pixel and subtracting the average around it. All
 * neighbourhoods are read from a packed snapshot and only the target is written, so the order of
 * the pixels does not matter.
 */
#include "inks/sharpen_ink.h"

#include <algorithm>
#include <vector>

#include "inks/coverage.h"

namespace mosaro::inks {

void ApplySharpenInk(const InkApplyArgs& args, const InkParameters& p) {
  const std::int32_t w = args.target.width;
  const std::int32_t h = args.target.height;
  if (w <= 0 || h <= 0) return;
  // The original pixels, packed, so that painting the target does not feed back.
  std::vector<std::uint8_t> original(static_cast<std::size_t>(w) * h * 4);
  // A source must cover at least w by h pixels, as its own size is not looked at here.
  const PixelRows& from = args.source ? args.source : args.target;
  for (std::int32_t y = 0; y < h; ++y) std::copy_n(from.Row(y), w * 4, original.data() + y * w * 4);
  auto at = [&](std::int32_t x, std::int32_t y, int ch) {
    x = std::clamp(x, 0, w - 1);
    y = std::clamp(y, 0, h - 1);
    return int{original[(y * w + x) * 4 + ch]};
  };
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint8_t* row = args.target.Row(y);
    for (std::int32_t x = 0; x < w; ++x) {
      int c = CoverageAt(args, p.intensity, x, y);
      if (c == 0) continue;
      std::uint8_t* px = row + 4 * x;
      int alpha = px[3];
      for (int ch = 0; ch < 3; ++ch) {
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) sum += at(x + dx, y + dy, ch);
        // For example, red 200 with a neighbourhood sum of 1440 has the mean 1444 / 9 = 160, so
        // sharp is 400 - 160 = 240.
        int sharp = std::clamp(2 * at(x, y, ch) - (sum + 4) / 9, 0, alpha);
        px[ch] = Mix(px[ch], sharp, c);
      }
    }
  }
}

// The header's extern declaration gives this const external linkage, so the library's ModuleInk
// can refer to it.
const InkKind kSharpenInk = {
    "Sharpen Ink",
    "sharpen",
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000015"),
    Guid::FromText("6d6f7361-696e-4b00-8000-000000000025"),
    "Sharpens the picture.",
    false,
    128,
    &ApplySharpenInk,
};

}  // namespace mosaro::inks

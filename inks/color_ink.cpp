#include "inks/color_ink.h"

#include <cstring>

#include "inks/coverage.h"

namespace mosaro::inks {

namespace {

// A picture given as the mask (a sprite's frame) is laid with its own colours: each premultiplied pixel, scaled by the intensity and the
// document mask, goes OVER the target.
void LayColorMask(const InkApplyArgs& args, int intensity) {
  for (std::int32_t y = 0; y < args.target.height; ++y) {
    std::uint8_t* row = args.target.Row(y);
    const std::uint8_t* mask = args.mask.Row(y);
    const std::uint8_t* frame = args.mask_frame ? args.mask_frame.Row(y) : nullptr;
    for (std::int32_t x = 0; x < args.target.width; ++x) {
      const std::uint8_t* s = mask + 4 * x;
      if (s[3] == 0) continue;
      const int k = frame ? Mul255(intensity, frame[x]) : intensity;
      if (k == 0) continue;
      std::uint8_t* d = row + 4 * x;
      if (k == 255 && s[3] == 255) {
        std::memcpy(d, s, 4);
        continue;
      }
      const int a = k == 255 ? s[3] : Mul255(s[3], k);
      for (int c = 0; c < 4; ++c) {
        const int v = k == 255 ? s[c] : Mul255(s[c], k);
        d[c] = static_cast<std::uint8_t>(v + Mul255(d[c], 255 - a));
      }
    }
  }
}

}  // namespace

void ApplyColorInk(const InkApplyArgs& args, const InkParameters& p) {
  if (args.flag == kInkApplyPicture && args.mask.bytes_per_pixel == 4) {
    LayColorMask(args, p.intensity);
    return;
  }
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

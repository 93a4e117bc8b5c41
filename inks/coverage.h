#pragma once
// The arithmetic every ink shares, on premultiplied RGBA bytes.
//
// Coverage of a pixel: c = Mul255(Mul255(mask, intensity), mask_frame), where
// mask is the stroke mask's byte (the alpha byte of a four-byte mask),
// mask_frame the document mask's byte (255 when there is none) and
// Mul255(a, b) = (a * b + 127) / 255, the product rounded to the nearest byte.
// An ink moves each channel t of the target toward its wanted value d by the
// coverage: Mix(t, d, c) = (t * (255 - c) + d * c + 127) / 255, so coverage 0
// leaves the pixel as it is and 255 gives d.

#include <cstdint>

#include "platform/plugins/abi/ink_abi.h"

namespace mosaro::inks {

constexpr int Mul255(int a, int b) { return (a * b + 127) / 255; }
constexpr std::uint8_t Mix(int t, int d, int c) { return static_cast<std::uint8_t>((t * (255 - c) + d * c + 127) / 255); }

// The coverage of pixel (x, y) of an application (see above).
int CoverageAt(const InkApplyArgs& args, int intensity, std::int32_t x, std::int32_t y);

// Calls paint(pixel, coverage) for each target pixel whose coverage is not 0;
// pixel addresses the target's four bytes. The rows are walked directly, the
// same arithmetic as CoverageAt.
template <class Paint>
void ForEachCovered(const InkApplyArgs& args, int intensity, Paint paint) {
  const std::int32_t step = args.mask.bytes_per_pixel;
  const std::int32_t at = step == 4 ? 3 : 0;
  for (std::int32_t y = 0; y < args.target.height; ++y) {
    std::uint8_t* row = args.target.Row(y);
    const std::uint8_t* mask = args.mask.Row(y) + at;
    const std::uint8_t* frame = args.mask_frame ? args.mask_frame.Row(y) : nullptr;
    for (std::int32_t x = 0; x < args.target.width; ++x) {
      const int m = mask[x * step];
      if (m == 0) continue;
      int c = Mul255(m, intensity);
      if (frame) c = Mul255(c, frame[x]);
      if (c != 0) paint(row + 4 * x, c);
    }
  }
}

}  // namespace mosaro::inks

/*
 * Looks up one pixel's coverage directly instead of walking rows; x and y must lie within the
 * masks.
 */
#include "inks/coverage.h"

namespace mosaro::inks {

int CoverageAt(const InkApplyArgs& args, int intensity, std::int32_t x, std::int32_t y) {
  const PixelRows& mask = args.mask;
  int m = mask.Row(y)[x * mask.bytes_per_pixel + (mask.bytes_per_pixel == 4 ? 3 : 0)];
  int c = Mul255(m, intensity);
  if (args.mask_frame) c = Mul255(c, args.mask_frame.Row(y)[x]);
  return c;
}

}  // namespace mosaro::inks

/*
 * Fades a picture by rendering a filter chain back into it: a constant fill and the frame itself
 * get complementary weights and are then combined.
 */
#include "model/fade_frame.h"

#include <cmath>
#include <memory>

#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "platform/imaging/filters.h"

namespace mosaro {

// Truncation, not rounding: 0.5 gives 127, and a fraction below 1/255 gives 0, which FadeFrame
// takes as nothing to do.
std::int32_t FadeLevel(double fraction) { return static_cast<std::int32_t>(std::trunc(255.0 * fraction)); }

bool FadeFrame(IPict* picture, FadeColor colour, double fraction) {
  const std::int32_t level = FadeLevel(fraction);
  if (level == 0) return false;
  const std::int32_t w = picture->GetWidth();
  const std::int32_t h = picture->GetHeight();
  std::unique_ptr<VXFILTER> frame;
  ThrowIfFailed(picture->CreateReadFilter(0, 0, w, h, 0, &frame));
  VXFilterPtr fill = NEWVXFCONST({w, h}, kVxRgba, CSRGB, VXPIXEL(colour.red, colour.green, colour.blue, colour.alpha));
  if (fill == nullptr) throw CMemoryException();
  VXFilterPtr weighted_fill = NEWVXFALPHAUNARY(kVxAlphaScale, std::move(fill), level);
  if (weighted_fill == nullptr) throw CMemoryException();
  // The two weights add up to 255, so the blend keeps full strength: level 127 leaves the frame
  // 128.
  VXFilterPtr weighted_frame = NEWVXFALPHAUNARY(kVxAlphaScale, std::move(frame), 255 - level);
  if (weighted_frame == nullptr) throw CMemoryException();
  VXFilterPtr sum = NEWVXFALPHACOMPOSITE(6, std::move(weighted_frame), std::move(weighted_fill));
  if (sum == nullptr) throw CMemoryException();
  ThrowIfFailed(picture->RenderFilter(std::move(sum), 0, 0, 0));
  return true;
}

}  // namespace mosaro

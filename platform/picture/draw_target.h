#pragma once
// Where pictures are drawn. The picture library hands a target premultiplied
// RGBA pixels and the rectangle to draw them into; the target scales them
// (the window layer draws into a device context's backing image, the
// thumbnail cache into its thumbnails). Kept free of any window library so
// that the picture library stays plain C++.

#include <cstddef>
#include <cstdint>

namespace mosaro {

// Pixels lent for one call: width x height, 4 bytes each (red, green, blue,
// alpha, premultiplied), rows stride bytes apart.
struct PixelsView {
  const std::uint8_t* data = nullptr;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::ptrdiff_t stride = 0;
};

struct DrawRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class DrawTarget {
 public:
  virtual ~DrawTarget() = default;
  // Draws all of the pixels scaled into dest (alpha-blended over what is there).
  virtual void DrawPixels(const PixelsView& pixels, const DrawRect& dest) = 0;
};

}  // namespace mosaro

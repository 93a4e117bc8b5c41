#pragma once
// Small images built from byte lists and read back, for the engine's tests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "platform/imaging/filters.h"

namespace mosaro::test {

// An image of the type whose rows hold the given bytes (w x bytes a pixel each).
inline VXIMG MakeImage(VXPIXTYP type, std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& bytes) {
  VXIMG img({w, h}, type.ColorSpace(), type);
  std::int32_t row = type.PackedRowBytes(w);
  for (std::int32_t y = 0; y < h; ++y)
    std::memcpy(img.MutableRow(y), bytes.data() + static_cast<std::size_t>(y) * row, static_cast<std::size_t>(row));
  return img;
}

inline VXFilterPtr Read(VXPIXTYP type, std::int32_t w, std::int32_t h, const std::vector<std::uint8_t>& bytes) {
  return NEWVXFREAD(MakeImage(type, w, h, bytes));
}

// Every row of the filter's output, unpadded, in order.
inline std::vector<std::uint8_t> Pull(VXFILTER& f) {
  std::vector<std::uint8_t> out;
  f.RESTORE();
  while (const std::uint8_t* row = f.GETNEXTROW()) out.insert(out.end(), row, row + f.BYTESPERROW());
  return out;
}
inline std::vector<std::uint8_t> Pull(const VXFilterPtr& f) { return Pull(*f); }

inline std::vector<std::uint8_t> Bytes(const VXIMG& img) {
  std::vector<std::uint8_t> out;
  std::int32_t row = img.GetPixelType().PackedRowBytes(img.GetSize().x);
  for (std::int32_t y = 0; y < img.GetSize().y; ++y) out.insert(out.end(), img.Row(y), img.Row(y) + row);
  return out;
}

// One picture in two layouts: rows of blue, green, red bytes as a movie
// holds them (padded with stray bytes, stored bottom-up when asked) and the
// RGBA rows made of them (stray alpha).
struct TwoLayouts {
  std::int32_t w = 0, h = 0;
  std::shared_ptr<std::vector<std::uint8_t>> stored;
  const std::uint8_t* top = nullptr;
  std::ptrdiff_t stride = 0;
  std::vector<std::uint8_t> rgba;
  VXFilterPtr Bgr() const { return NEWVXREADBGR(top, stride, {w, h}, stored); }
  VXFilterPtr Rgba() const { return Read(kVxRgba, w, h, rgba); }
};
inline TwoLayouts MakeTwoLayouts(std::int32_t w, std::int32_t h, bool bottom_up,
                                 const std::function<std::array<std::uint8_t, 3>(std::int32_t, std::int32_t)>& rgb) {
  TwoLayouts two;
  two.w = w;
  two.h = h;
  const std::ptrdiff_t row = (3 * w + 3) / 4 * 4 + 4;
  two.stored = std::make_shared<std::vector<std::uint8_t>>(static_cast<std::size_t>(row * h), 0xA5);
  two.top = two.stored->data() + (bottom_up ? row * (h - 1) : 0);
  two.stride = bottom_up ? -row : row;
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x) {
      const auto c = rgb(x, y);
      std::uint8_t* p = two.stored->data() + (two.top - two.stored->data()) + y * two.stride + 3 * x;
      p[0] = c[2];
      p[1] = c[1];
      p[2] = c[0];
      two.rgba.insert(two.rgba.end(), {c[0], c[1], c[2], static_cast<std::uint8_t>(x * 31 + y)});
    }
  return two;
}

}  // namespace mosaro::test

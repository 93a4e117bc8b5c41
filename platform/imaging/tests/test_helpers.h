#pragma once
// Small images built from byte lists and read back, for the engine's tests.

#include <cstdint>
#include <cstring>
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

}  // namespace mosaro::test

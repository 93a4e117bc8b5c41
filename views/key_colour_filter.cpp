#include "views/key_colour_filter.h"

#include <algorithm>
#include <new>
#include <vector>

namespace mosaro::views {

void KeyPixel(std::uint8_t* p, KeyColour key, std::uint16_t level) {
  if (p[0] != key.red || p[1] != key.green || p[2] != key.blue) return;
  if (level == 0) {
    p[0] = p[1] = p[2] = p[3] = 0;
    return;
  }
  const std::uint32_t a = p[3];
  if (a != 0) {
    // A colour above its alpha would pass the level (and wrap a byte).
    for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(level, (level * p[i] + a / 2) / a));
  }
  p[3] = static_cast<std::uint8_t>(std::min<std::uint16_t>(level, 255));
}

namespace {

class CKeyColourFilter : public VXBANDFILTER {
 public:
  CKeyColourFilter(KeyColour key, std::uint16_t level) : VXBANDFILTER(0, 1), key_(key), level_(level) {}

  HRESULT Connect(VXFilterPtr input) {
    const VXSIZE size = input->SIZE();
    HRESULT status = INIT(size, kVxRgba, CSRGB);
    if (Failed(status)) return status;
    return CONNECTINPUT(0, std::move(input), kVxRgba, CSRGB);
  }

  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    std::vector<std::uint8_t> scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), y, count, scratch, &in_stride);
    const std::int32_t bytes = SIZE().x * 4;
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      std::copy_n(rows + j * in_stride, bytes, dst);
      for (std::int32_t x = 0; x < bytes; x += 4) KeyPixel(dst + x, key_, level_);
    }
  }

 private:
  KeyColour key_;
  std::uint16_t level_;
};

}  // namespace

VXFilterPtr NewKeyColourFilter(VXFilterPtr input, KeyColour key, std::uint16_t level) {
  if (!input) return nullptr;
  auto filter = std::unique_ptr<CKeyColourFilter>(new (std::nothrow) CKeyColourFilter(key, level));
  if (!filter || Failed(filter->Connect(std::move(input)))) return nullptr;
  return filter;
}

}  // namespace mosaro::views

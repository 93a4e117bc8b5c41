/*
 * Builds a chain of imaging filters that cuts the key out of a picture. KeyMatteFilter turns rows
 * of the key source into a matte, which the soft edge, if asked for, blurs and then limits by the
 * hard matte. The last filter blends the source, as RGBA, with a clear constant of the same size
 * according to that matte.
 */
#include "platform/picture/chroma_filter.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/exceptions.h"
#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

// 0 on key pixels, 255 elsewhere.
class KeyMatteFilter final : public VXBANDFILTER {
 public:
  KeyMatteFilter(VXFilterPtr key, bool by_index, std::int32_t index, const std::int32_t rgb[3], std::int32_t t)
      : VXBANDFILTER(0, 1), by_index_(by_index), index_(index), t_(t) {
    for (int i = 0; i < 3; ++i) rgb_[i] = rgb[i];
    INIT(key->SIZE(), kVxGray, CSGRAY);
    // ReadRows relies on this choice: one byte a pixel when keyed by index, three otherwise. The
    // size is taken above, before the key source is moved away.
    VXPIXTYP type = by_index ? kVxGray : kVxRgb24;
    CONNECTINPUT(0, std::move(key), type, type.ColorSpace());
  }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    VxScratch scratch;
    std::ptrdiff_t in_stride = 0;
    const std::uint8_t* rows = VxFetchRows(*Input(0), y, count, scratch, &in_stride);
    const std::int32_t w = SIZE().x;
    for (std::int32_t j = 0; j < count; ++j) {
      const std::uint8_t* src = rows + j * in_stride;
      std::uint8_t* dst = out + j * stride;
      for (std::int32_t x = 0; x < w; ++x) {
        bool key;
        if (by_index_) {
          // An index outside 0..255 equals no byte, so nothing is keyed out.
          key = src[x] == index_;
        } else {
          const std::uint8_t* p = src + 3 * x;
          key = std::abs(p[0] - rgb_[0]) <= t_ && std::abs(p[1] - rgb_[1]) <= t_ && std::abs(p[2] - rgb_[2]) <= t_;
        }
        dst[x] = key ? 0 : 255;
      }
    }
  }

 private:
  bool by_index_;
  std::int32_t index_;
  std::int32_t rgb_[3] = {0, 0, 0};
  std::int32_t t_;
};

}  // namespace

HRESULT MAKECHROMAFILTER(VXFilterPtr source, VXFilterPtr key_source, std::int32_t index, std::int32_t red,
                         std::int32_t green, std::int32_t blue, std::int32_t tolerance, std::int32_t soft_edge,
                         VXFilterPtr* out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  if (!source || !key_source || tolerance < 0 || tolerance > 100 || soft_edge < 0 || soft_edge > 20)
    return E_INVALIDARG;
  try {
    // Asked before the key source is moved into the matte filter.
    bool by_index = key_source->PIXTYP().GetCode() == 2;
    std::int32_t rgb[3] = {std::clamp(red, 0, 255), std::clamp(green, 0, 255), std::clamp(blue, 0, 255)};
    // The 50 rounds to the nearest: 1 percent gives 305 / 100 = 3 and 10 percent gives 26.
    VXFilterPtr matte(new KeyMatteFilter(std::move(key_source), by_index, index, rgb, (tolerance * 255 + 50) / 100));
    if (soft_edge > 0) {
      // min(hard, soft) is hard AND soft, the hard matte being 0 or 255.
      VXIMG hard(std::move(matte));
      VXFilterPtr soft = NEWVXFLOWPASS(NEWVXFREAD(hard), kVxLowPassBox, 2 * soft_edge);
      matte = NEWVXFBITWISE(std::move(soft), NEWVXFBITWISE(NEWVXFREAD(hard), nullptr, 3), 9);
      if (!matte) return E_OUTOFMEMORY;
    }
    // Read now because the next line gives the source away.
    VXSIZE size = source->SIZE();
    VXFilterPtr rgba = NEWVXFCONVERT(std::move(source), CSRGB, kVxRgba);
    *out = NEWVXFMATTEBLEND(std::move(rgba), NEWVXFCONST(size, kVxRgba, CSRGB, VXPIXELZERO), std::move(matte));
    return *out ? S_OK : E_OUTOFMEMORY;
  } catch (const std::bad_alloc&) {
    // The output was cleared at the start and is set by the last step, so it is still null here.
    return E_OUTOFMEMORY;
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace mosaro

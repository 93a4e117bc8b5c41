#include "platform/picture/picture_ops.h"

#include <algorithm>
#include <vector>

#include "core/exceptions.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"

namespace mosaro {
namespace {

// Applies op(destination byte, source byte) over the clipped rectangle, the
// source converted to the destination's kind (to a matte for a selection).
template <class Op>
HRESULT Combine(IPict* dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, IPict* source,
                std::int32_t sx, std::int32_t sy, bool as_matte, Op op) {
  if (!dest || !source || w < 0 || h < 0) return E_INVALIDARG;
  // Clip the destination, then the source, moving the other rectangle along.
  std::int32_t dx = x, dy = y, cw = w, ch = h;
  dest->ClipRect(&dx, &dy, &cw, &ch);
  std::int32_t ssx = sx + dx - x, ssy = sy + dy - y;
  std::int32_t ox = ssx, oy = ssy;
  if (!source->ClipRect(&ssx, &ssy, &cw, &ch)) return S_OK;
  dx += ssx - ox, dy += ssy - oy;
  ComPtr<IPictAccess> to, from;
  if (HRESULT hr = dest->OpenAccess(dest->GetKind(), kPictAccessWrite, to.Out()); Failed(hr)) return hr;
  if (HRESULT hr = source->OpenAccess(source->GetKind(), kPictAccessRead, from.Out()); Failed(hr)) return hr;
  const Guid dest_kind = dest->GetKind(), src_kind = source->GetKind();
  const std::int32_t bpp = dest->GetBytesPerPixel();
  try {
    std::vector<std::uint8_t> converted(static_cast<std::size_t>(cw) * 4);
    for (std::int32_t j = 0; j < ch; ++j) {
      const std::uint8_t* src = from->GetRunPointer(ssx, ssy + j, cw);
      std::uint8_t* dst = to->GetRunPointerForWrite(dx, dy + j, cw);
      if (!src || !dst) return E_OUTOFMEMORY;
      if (as_matte) {
        ConvertPictPixels(src_kind, src, kPictKindMatte, converted.data(), cw);
        for (std::int32_t i = 0; i < cw; ++i)
          for (std::int32_t c = 0; c < bpp; ++c) dst[i * bpp + c] = op(dst[i * bpp + c], converted[static_cast<std::size_t>(i)]);
      } else {
        ConvertPictPixels(src_kind, src, dest_kind, converted.data(), cw);
        for (std::int32_t i = 0; i < cw * bpp; ++i) dst[i] = op(dst[i], converted[static_cast<std::size_t>(i)]);
      }
    }
    to->EndRun();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

class CheckerFilter final : public VXBANDFILTER {
 public:
  CheckerFilter(VXPOINT start, VXSIZE size, std::int32_t cw, std::int32_t ch, PictColor a, PictColor b)
      : VXBANDFILTER(0, 0), start_(start), cw_(cw), ch_(ch), a_(a), b_(b) {
    INIT(size, kVxRgba, CSRGB);
  }
  bool ConcurrentRows() const override { return true; }
  void ReadRows(std::int32_t y, std::int32_t count, std::uint8_t* out, std::ptrdiff_t stride) override {
    for (std::int32_t j = 0; j < count; ++j) {
      std::uint8_t* dst = out + j * stride;
      std::int64_t cy = FloorDiv(static_cast<std::int64_t>(start_.y) + y + j, ch_);
      for (std::int32_t x = 0; x < SIZE().x; ++x) {
        std::int64_t cx = FloorDiv(static_cast<std::int64_t>(start_.x) + x, cw_);
        const PictColor& c = ((cx + cy) & 1) == 0 ? a_ : b_;
        dst[4 * x] = c.red, dst[4 * x + 1] = c.green, dst[4 * x + 2] = c.blue, dst[4 * x + 3] = c.alpha;
      }
    }
  }

 private:
  static std::int64_t FloorDiv(std::int64_t v, std::int64_t d) { return (v >= 0 ? v : v - d + 1) / d; }
  VXPOINT start_;
  std::int32_t cw_, ch_;
  PictColor a_, b_;
};

}  // namespace

HRESULT ApplySelectionMatte(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            IPict* selection, std::int32_t sx, std::int32_t sy) {
  return Combine(picture, x, y, width, height, selection, sx, sy, true,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(VxDiv255(std::uint32_t{v} * s)); });
}

HRESULT AddPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   IPict* source, std::int32_t sx, std::int32_t sy) {
  return Combine(destination, x, y, width, height, source, sx, sy, false,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(std::min(255, v + s)); });
}

HRESULT SubtractPicture(IPict* destination, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        IPict* source, std::int32_t sx, std::int32_t sy) {
  return Combine(destination, x, y, width, height, source, sx, sy, false,
                 [](std::uint8_t v, std::uint8_t s) { return static_cast<std::uint8_t>(std::max(0, v - s)); });
}

VXFilterPtr CreateMaskedMergeFilter(VXFilterPtr old_frame, VXFilterPtr new_picture, VXFilterPtr mask) {
  return NEWVXFMATTEBLEND(std::move(old_frame), std::move(new_picture), std::move(mask));
}

HRESULT CreateCheckerFilter(VXFilterPtr* out, VXPOINT start, std::int32_t width, std::int32_t height,
                            std::uint32_t cell, PictColor first, PictColor second) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto cw = static_cast<std::int32_t>(cell & 0xFFFF), ch = static_cast<std::int32_t>(cell >> 16);
  if (cw <= 0 || ch <= 0 || width < 0 || height < 0) return E_INVALIDARG;
  try {
    *out = std::make_unique<CheckerFilter>(start, VXSIZE{width, height}, cw, ch, first, second);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CreatePatternPicture(std::int32_t width, std::int32_t height, VXPOINT start, std::uint32_t cell,
                             PictColor first, PictColor second, IPict** out) {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  VXFilterPtr checker;
  if (HRESULT hr = CreateCheckerFilter(&checker, start, width, height, cell, first, second); Failed(hr)) return hr;
  ComPtr<IPict> picture;
  if (HRESULT hr = CreatePicture(kPictKindColor, width, height, picture.Out()); Failed(hr)) return hr;
  if (HRESULT hr = picture->RenderFilter(std::move(checker), 0, 0, 0); Failed(hr)) return hr;
  *out = picture.Detach();
  return S_OK;
}

HRESULT DrawFilter(DrawTarget& target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   VXFilterPtr filter) {
  filter = NEWVXFCONVERT(std::move(filter), CSRGB, kVxRgba);
  if (!filter) return E_OUTOFMEMORY;
  try {
    VXIMG pixels(std::move(filter));
    target.DrawPixels({pixels.Row(0), pixels.GetSize().x, pixels.GetSize().y, pixels.Stride()}, {x, y, width, height});
  } catch (const CMemoryException&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace mosaro

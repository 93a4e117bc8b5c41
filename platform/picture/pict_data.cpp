#include "platform/picture/pict_data.h"

#include <algorithm>

#include "core/interfaces/movie_view_site.h"
#include "platform/picture/picture.h"

namespace mosaro {

HRESULT CPictData::Setup(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         std::int32_t, std::int32_t, std::int32_t) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  picture_ = ComPtr<IPict>::Share(picture);
  setup_ = {x, y, x + width, y + height};
  placement_.reset();
  drawn_.reset();
  return S_OK;
}

HRESULT CPictData::SetBackdrop(IToolHost* host, IPict* backdrop, IPict* mask) {
  host_ = ComPtr<IUnknown>::Share(host);
  tool_host_ = host;
  backdrop_ = ComPtr<IPict>::Share(backdrop);
  mask_ = ComPtr<IPict>::Share(mask);
  return S_OK;
}

HRESULT CPictData::SetPlacement(std::int32_t, std::int32_t width, std::int32_t height, IntPoint top_left,
                                std::int32_t) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  placement_ = IntRect{top_left.x, top_left.y, top_left.x + width, top_left.y + height};
  return S_OK;
}

HRESULT CPictData::SetSourceRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  source_ = IntRect{left, top, left + width, top + height};
  return S_OK;
}

HRESULT CPictData::GetRect(IntRect* out) {
  *out = placement_ ? *placement_ : source_ ? *source_ : setup_;
  return S_OK;
}

ComPtr<IPict> CPictData::ComposeFeedback(const IntRect& place) {
  if (!backdrop_ || place.IsEmpty()) return {};
  const std::int32_t w = place.Width(), h = place.Height();
  ComPtr<IPict> out;
  if (Failed(CreatePicture(kPictKindColor, w, h, out.Out()))) return {};
  out->CopyFrom(0, 0, w, h, backdrop_.get(), place.left, place.top);
  if (!picture_) return out;
  ComPtr<IPictAccess> target, source, mask;
  if (Failed(out->OpenAccess(kPictKindColor, kPictAccessWrite, target.Out()))) return out;
  if (Failed(picture_->OpenAccess(kPictKindColor, kPictAccessRead, source.Out()))) return out;
  if (mask_) mask_->OpenAccess(kPictKindMatte, kPictAccessRead, mask.Out());
  const std::int32_t cw = std::min(w, picture_->GetWidth()), ch = std::min(h, picture_->GetHeight());
  const std::int32_t mw = mask_ ? mask_->GetWidth() : 0, mh = mask_ ? mask_->GetHeight() : 0;
  for (std::int32_t y = 0; y < ch; ++y) {
    const std::uint8_t* s = source->GetRunPointer(0, y, cw);
    std::uint8_t* d = target->GetRunPointerForWrite(0, y, cw);
    if (!s || !d) continue;
    const std::int32_t my = place.top + y;
    const std::uint8_t* m = nullptr;
    std::int32_t m0 = 0, m1 = 0;
    if (mask && my >= 0 && my < mh) {
      m0 = std::clamp(-place.left, 0, cw);
      m1 = std::clamp(mw - place.left, 0, cw);
      if (m1 > m0) m = mask->GetRunPointer(place.left + m0, my, m1 - m0);
    }
    for (std::int32_t x = 0; x < cw; ++x, s += 4, d += 4) {
      // Outside the mask's frame nothing shows.
      unsigned cover = 255;
      if (mask) cover = m && x >= m0 && x < m1 ? m[x - m0] : 0;
      if (cover == 0) continue;
      const unsigned a = cover == 255 ? s[3] : (s[3] * cover + 127) / 255;
      if (a == 0) continue;
      const unsigned keep = 255 - a;
      for (int c = 0; c < 4; ++c) {
        const unsigned src = cover == 255 ? s[c] : (s[c] * cover + 127) / 255;
        d[c] = static_cast<std::uint8_t>(src + (d[c] * keep + 127) / 255);
      }
    }
    target->EndRun();
  }
  return out;
}

void CPictData::DrawBackdrop(ui::DeviceContext& dc, const IntRect& area) {
  if (area.IsEmpty()) return;
  tool_host_->DrawPictureAsDisplayed(dc, backdrop_.get(), area.left, area.top, area.Width(), area.Height(),
                                     area.left, area.top);
}

HRESULT CPictData::DrawFeedback(ui::DeviceContext& dc) {
  if (!tool_host_ || !backdrop_ || !placement_) return S_FALSE;
  if (drawn_ && *drawn_ != *placement_) DrawBackdrop(dc, *drawn_);
  const IntRect place = *placement_;
  if (ComPtr<IPict> feedback = ComposeFeedback(place)) {
    tool_host_->DrawPictureAsDisplayed(dc, feedback.get(), place.left, place.top, place.Width(), place.Height(), 0,
                                       0);
  }
  drawn_ = place;
  return S_OK;
}

HRESULT CPictData::EraseFeedback(ui::DeviceContext& dc) {
  if (!tool_host_ || !backdrop_) return S_FALSE;
  const std::optional<IntRect> area = drawn_ ? drawn_ : source_;
  if (area) DrawBackdrop(dc, *area);
  drawn_.reset();
  return S_OK;
}

HRESULT CreatePictData(IPictData** out) {
  *out = NewComObject<CPictData>();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace mosaro

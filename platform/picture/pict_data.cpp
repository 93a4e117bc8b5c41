/*
 * Shows a picture floating over a backdrop while a tool places it, and takes it away again. Setup,
 * SetBackdrop and SetPlacement store what to show and where; DrawFeedback then restores what the
 * last drawing left uncovered, composes picture and backdrop off screen and hands the result to
 * the tool host. The rectangle last drawn is remembered between calls, and both the next drawing
 * and EraseFeedback work from it. Placements, the mask and the backdrop share one coordinate
 * system, with the backdrop's corner at 0, 0.
 */
#include "platform/picture/pict_data.h"

#include <algorithm>
#include <cstring>

#include "core/interfaces/movie_view_site.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"

namespace mosaro {

HRESULT CPictData::Setup(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                         std::int32_t, std::int32_t, std::int32_t) {
  if (width < 0 || height < 0) return E_INVALIDARG;
  picture_ = ComPtr<IPict>::Share(picture);
  setup_ = {x, y, x + width, y + height};
  // A new picture starts without a placement, so DrawFeedback does nothing until SetPlacement is
  // called. The source rectangle is kept.
  placement_.reset();
  drawn_.reset();
  return S_OK;
}

HRESULT CPictData::SetBackdrop(IToolHost* host, IPict* backdrop, IPict* mask) {
  // The drawing calls go through the plain pointer while this one holds the host, so the two must
  // be set together.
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

namespace {

// v / 255 rounded, for v up to 255 * 255.
inline unsigned Div255(unsigned v) { return (v + 128 + ((v + 128) >> 8)) >> 8; }

// Each byte of v times k / 255, rounded, two bytes at a time.
inline std::uint32_t ScaleBytes(std::uint32_t v, std::uint32_t k) {
  // Alternate bytes leave 16 bits for each product; the largest, 255 * 255 + 128 = 65,153, fits,
  // so nothing carries into a neighbour. For a byte of 200 and k = 128: 25,728, plus its high byte
  // 100, shifted down by 8 gives 100.
  std::uint32_t even = (v & 0x00FF00FFu) * k + 0x00800080u;
  even = ((even + ((even >> 8) & 0x00FF00FFu)) >> 8) & 0x00FF00FFu;
  std::uint32_t odd = ((v >> 8) & 0x00FF00FFu) * k + 0x00800080u;
  // These bytes belong in the upper half of each pair, so masking replaces the shift down.
  odd = (odd + ((odd >> 8) & 0x00FF00FFu)) & 0xFF00FF00u;
  return even | odd;
}

// The parts of a that b does not cover: at most four rectangles.
int Uncovered(const IntRect& a, const IntRect& b, IntRect out[4]) {
  const IntRect both = IntersectRect(a, b);
  if (both.IsEmpty()) {
    out[0] = a;
    return 1;
  }
  // The strips above and below take the full width and the side strips just the height of the
  // overlap, so no two parts overlap. A 100 x 100 square moved right by 10 and down by 5 leaves a
  // 100 x 5 strip at the top and a 10 x 95 one at the left.
  int n = 0;
  if (a.top < both.top) out[n++] = {a.left, a.top, a.right, both.top};
  if (both.bottom < a.bottom) out[n++] = {a.left, both.bottom, a.right, a.bottom};
  if (a.left < both.left) out[n++] = {a.left, both.top, both.left, both.bottom};
  if (both.right < a.right) out[n++] = {both.right, both.top, a.right, both.bottom};
  return n;
}

}  // namespace

// Pixel 0, 0 of the result lies at the placement's top left corner on the backdrop. The result is
// null without a backdrop, for an empty placement or when no picture can be made. The picture is
// not scaled: it starts at that corner and is cut at the placement's edges.
ComPtr<IPict> CPictData::ComposeFeedback(const IntRect& place) {
  if (!backdrop_ || place.IsEmpty()) return {};
  const std::int32_t w = place.Width(), h = place.Height();
  // One picture of the placement's size serves every step.
  if (!composed_ || composed_->GetWidth() != w || composed_->GetHeight() != h) {
    composed_.Release();
    if (Failed(CreatePicture(kPictKindColor, w, h, composed_.Out()))) return {};
  } else if (place.left < 0 || place.top < 0 || place.right > backdrop_->GetWidth() ||
             place.bottom > backdrop_->GetHeight()) {
    // What the backdrop does not cover is clear, as in a new picture.
    ComPtr<IPictAccess> clear;
    if (!Failed(composed_->OpenAccess(kPictKindColor, kPictAccessWrite, clear.Out())))
      clear->FillRect(0, 0, w, h, 0, 0, 0, 0);
  }
  ComPtr<IPict> out = composed_.Clone();
  const std::int32_t cw = picture_ ? std::min(w, picture_->GetWidth()) : 0;
  const std::int32_t ch = picture_ ? std::min(h, picture_->GetHeight()) : 0;
  // A picture that covers the placement, unmasked, inside the backdrop is
  // composed straight from the backdrop's rows: the backdrop is not copied
  // first.
  ComPtr<IPictAccess> under;
  // Opening the backdrop comes last, so it is tried just when the other conditions hold; if it
  // fails, the copy below is made instead.
  const bool direct = picture_ && !mask_ && cw == w && ch == h && place.left >= 0 && place.top >= 0 &&
                      place.right <= backdrop_->GetWidth() && place.bottom <= backdrop_->GetHeight() &&
                      !Failed(backdrop_->OpenAccess(kPictKindColor, kPictAccessRead, under.Out()));
  if (!direct) out->CopyFrom(0, 0, w, h, backdrop_.get(), place.left, place.top);
  if (!picture_) return out;
  ComPtr<IPictAccess> target, source, mask;
  if (Failed(out->OpenAccess(kPictKindColor, kPictAccessWrite, target.Out()))) return out;
  if (Failed(picture_->OpenAccess(kPictKindColor, kPictAccessRead, source.Out()))) return out;
  if (mask_) mask_->OpenAccess(kPictKindMatte, kPictAccessRead, mask.Out());
  const std::int32_t mw = mask_ ? mask_->GetWidth() : 0, mh = mask_ ? mask_->GetHeight() : 0;
  for (std::int32_t y = 0; y < ch; ++y) {
    const std::uint8_t* s = source->GetRunPointer(0, y, cw);
    std::uint8_t* d = target->GetRunPointerForWrite(0, y, cw);
    if (!s || !d) continue;
    if (!mask) {
      // Without the direct way the target row already holds the copied backdrop and is blended in
      // place.
      const std::uint8_t* b = direct ? under->GetRunPointer(place.left, place.top + y, cw) : d;
      if (!b) {
        // The backdrop gave no pointer to this row, so it is read into the target and blended
        // there.
        under->ReadRun(d, place.left, place.top + y, cw);
        b = d;
      }
      VxOverRow(s, b, d, 4 * cw);
      target->EndRun();
      continue;
    }
    const std::int32_t my = place.top + y;
    const std::uint8_t* m = nullptr;
    std::int32_t m0 = 0, m1 = 0;
    if (mask && my >= 0 && my < mh) {
      // The picture's columns from m0 up to m1 lie under the mask. With the placement at -5, a
      // mask 40 wide and a picture 60 wide, they are 5 to 44, and the run starts at mask column 0.
      m0 = std::clamp(-place.left, 0, cw);
      m1 = std::clamp(mw - place.left, 0, cw);
      if (m1 > m0) m = mask->GetRunPointer(place.left + m0, my, m1 - m0);
    }
    for (std::int32_t x = 0; x < cw; ++x, s += 4, d += 4) {
      // Outside the mask's frame nothing shows.
      unsigned cover = 255;
      if (mask) cover = m && x >= m0 && x < m1 ? m[x - m0] : 0;
      if (cover == 0) continue;
      if (cover == 255) {
        std::uint32_t sp, dp;
        std::memcpy(&sp, s, 4);
        const unsigned a = s[3];
        if (a == 255) {
          std::memcpy(d, &sp, 4);
        } else if (a != 0) {
          std::memcpy(&dp, d, 4);
          // The bytes can be added as one number because the pixels are premultiplied: a source
          // byte is at most a and a scaled one at most 255 - a, so no sum passes 255.
          dp = sp + ScaleBytes(dp, 255 - a);
          std::memcpy(d, &dp, 4);
        }
        continue;
      }
      // The mask scales the whole premultiplied pixel, alpha included. An opaque 200 over 100 at
      // cover 128 has a = 128 and keep = 127, and gives 100 + 50 = 150.
      const unsigned a = Div255(s[3] * cover);
      const unsigned keep = 255 - a;
      for (int c = 0; c < 4; ++c) d[c] = static_cast<std::uint8_t>(Div255(s[c] * cover) + Div255(d[c] * keep));
    }
    target->EndRun();
  }
  return out;
}

void CPictData::DrawBackdrop(ui::DeviceContext& dc, const IntRect& area) {
  if (area.IsEmpty()) return;
  // The area is passed as both the place to draw and the part of the backdrop to take, since the
  // two use the same coordinates.
  tool_host_->DrawPictureAsDisplayed(dc, backdrop_.get(), area.left, area.top, area.Width(), area.Height(),
                                     area.left, area.top);
}

HRESULT CPictData::DrawFeedback(ui::DeviceContext& dc) {
  if (!tool_host_ || !backdrop_ || !placement_) return S_FALSE;
  const IntRect place = *placement_;
  // Only what the new place leaves of the old one needs the backdrop again.
  if (drawn_ && *drawn_ != place) {
    IntRect parts[4];
    const int n = Uncovered(*drawn_, place, parts);
    for (int i = 0; i < n; ++i) DrawBackdrop(dc, parts[i]);
  }
  if (ComPtr<IPict> feedback = ComposeFeedback(place)) {
    tool_host_->DrawPictureAsDisplayed(dc, feedback.get(), place.left, place.top, place.Width(), place.Height(), 0,
                                       0);
  }
  // Noted even when nothing could be composed; the next drawing or erasing restores the backdrop
  // from here.
  drawn_ = place;
  return S_OK;
}

HRESULT CPictData::EraseFeedback(ui::DeviceContext& dc) {
  if (!tool_host_ || !backdrop_) return S_FALSE;
  // With nothing drawn since the last erase, the source rectangle is restored instead, if one was
  // set.
  const std::optional<IntRect> area = drawn_ ? drawn_ : source_;
  if (area) DrawBackdrop(dc, *area);
  // The backdrop is whole again, so the next drawing has no old place to repair.
  drawn_.reset();
  return S_OK;
}

HRESULT CreatePictData(IPictData** out) {
  *out = NewComObject<CPictData>();
  return *out ? S_OK : E_OUTOFMEMORY;
}

}  // namespace mosaro

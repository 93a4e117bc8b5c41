#pragma once
// The picture library's picture-data object (core/interfaces/pict_data.h).
// The feedback is composed in a picture of the placement's size: the
// backdrop's pixels there, then the picture over them (premultiplied
// "over", its coverage scaled by the mask's byte), drawn through the tool
// host at the placement. Erasing draws the backdrop's own pixels. A class of
// its own, so that a tool's object can hold one as its part.

#include <optional>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/pict_data.h"

namespace mosaro {

class CPictData : public CComObject<IPictData, IPictDataInit> {
 public:
  HRESULT Setup(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, std::int32_t,
                std::int32_t, std::int32_t) override;
  HRESULT SetBackdrop(IToolHost* host, IPict* backdrop, IPict* mask) override;
  HRESULT SetPlacement(std::int32_t, std::int32_t width, std::int32_t height, IntPoint top_left,
                       std::int32_t) override;
  HRESULT SetSourceRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) override;
  HRESULT GetRect(IntRect* out) override;
  HRESULT DrawFeedback(ui::DeviceContext& dc) override;
  HRESULT EraseFeedback(ui::DeviceContext& dc) override;
  IPict* GetPicture() override { return picture_.get(); }

  // The picture drawn at the placement: the backdrop there with the picture
  // over it (null without a backdrop).
  ComPtr<IPict> ComposeFeedback(const IntRect& place);

 private:
  void DrawBackdrop(ui::DeviceContext& dc, const IntRect& area);

  ComPtr<IPict> picture_;
  IntRect setup_;
  ComPtr<IUnknown> host_;
  IToolHost* tool_host_ = nullptr;
  ComPtr<IPict> backdrop_;
  ComPtr<IPict> mask_;
  std::optional<IntRect> placement_;
  std::optional<IntRect> drawn_;
  std::optional<IntRect> source_;
};

// A new picture-data object (one reference) in *out.
HRESULT CreatePictData(IPictData** out);

}  // namespace mosaro

#pragma once
// Picture data: a picture travelling with a drag, and the feedback of it that
// a movie view draws under the pointer. IPictDataInit sets the object up;
// IPictData places, draws and erases the feedback. Both are interfaces of
// one object made by the picture library (platform/picture/pict_data.h).
//
// Rectangles are image pixels. The feedback is drawn as the view shows its
// frame (through the view's IToolHost): at its placement, the picture over
// the backdrop (the frame it moves over), where the mask (one byte a pixel,
// frame-sized) lets it; erasing paints the backdrop back over the place last
// drawn.

#include <cstdint>

#include "core/int_rect.h"
#include "core/interfaces/unknown.h"

namespace mosaro {

class IPict;
class IToolHost;
namespace ui {
class DeviceContext;
}

class IPictDataInit : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5b2e7d10-4c3a-4f8e-9d61-2a7c0e9b4f31");
  // The picture (or none) and the data's rectangle (x, y, width, height);
  // the last three arguments are 1, 0, 0.
  virtual HRESULT Setup(IPict* picture, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                        std::int32_t, std::int32_t, std::int32_t) = 0;

 protected:
  ~IPictDataInit() = default;
};

class IPictData : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("5b2e7d11-4c3a-4f8e-9d61-2a7c0e9b4f31");
  // What the feedback is drawn over and how (all none: forgotten). One
  // reference is held on each.
  virtual HRESULT SetBackdrop(IToolHost* host, IPict* backdrop, IPict* mask) = 0;
  // The feedback's next place: the picture's size at the top-left; the
  // first and last arguments are 0.
  virtual HRESULT SetPlacement(std::int32_t, std::int32_t width, std::int32_t height, IntPoint top_left,
                               std::int32_t) = 0;
  // The object's old place, which EraseFeedback paints over while no
  // feedback has been drawn.
  virtual HRESULT SetSourceRect(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) = 0;
  // The placement, else the source rectangle, else the set-up rectangle.
  virtual HRESULT GetRect(IntRect* out) = 0;
  // Erases the feedback where it was drawn and draws it at the placement;
  // S_FALSE without a backdrop or a placement.
  virtual HRESULT DrawFeedback(ui::DeviceContext& dc) = 0;
  virtual HRESULT EraseFeedback(ui::DeviceContext& dc) = 0;
  // The picture (no reference added), or null.
  virtual IPict* GetPicture() = 0;

 protected:
  ~IPictData() = default;
};

}  // namespace mosaro

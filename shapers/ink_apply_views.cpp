/*
 * Opens up to four pictures as row views over one common rectangle. The asked rectangle, in target
 * coordinates, is narrowed by one picture after another; each picture's own point then shifts by
 * as much as the rectangle's top-left did, so row and column i of one view lie over row and column
 * i of the others. The target is opened for writing, the rest for reading. The views are bare
 * pointers into the held accesses, so they are to be used only while this object lives.
 */
#include "shapers/ink_apply_views.h"

#include <algorithm>

namespace mosaro {
namespace {

struct Rect {
  std::int32_t left, top, right, bottom;
  bool Empty() const { return left >= right || top >= bottom; }
};

// Narrows r (target coordinates) to what the placed picture covers; (x, y)
// of the target corresponds to (placed.x, placed.y) of the picture.
void ClipTo(Rect& r, std::int32_t x, std::int32_t y, const PlacedPicture& placed) {
  // A picture that was not given sets no limit.
  if (!placed.picture) return;
  // The target column under the picture's column 0. With x = 10 and placed.x = 3 it is 7, so a
  // picture 20 wide holds the rectangle to 7 <= column < 27.
  std::int32_t left = x - placed.x;
  std::int32_t top = y - placed.y;
  r.left = std::max(r.left, left);
  r.top = std::max(r.top, top);
  r.right = std::min(r.right, left + placed.picture->GetWidth());
  r.bottom = std::min(r.bottom, top + placed.picture->GetHeight());
}

// The view of picture over r; write asks for writable rows.
HRESULT OpenView(IPict* picture, std::int32_t px, std::int32_t py, const Rect& r, bool write,
                 ComPtr<IPictAccess>& access, PixelRows& view) {
  const std::int32_t width = r.right - r.left;
  const std::int32_t height = r.bottom - r.top;
  HRESULT status = picture->OpenAccess(picture->GetKind(), write ? kPictAccessWrite : kPictAccessRead, access.Out());
  if (Failed(status)) return status;
  auto row = [&](std::int32_t y) -> std::uint8_t* {
    if (write) return access->GetRunPointerForWrite(px, py + y, width);
    return const_cast<std::uint8_t*>(access->GetRunPointer(px, py + y, width));
  };
  view.data = row(0);
  if (!view.data) return E_INVALIDARG;
  // The stride is measured between the first two rows, not worked out from the width. A single row
  // has no second one to ask for and gets 0.
  view.stride = height > 1 ? row(1) - view.data : 0;
  view.width = width;
  view.height = height;
  view.bytes_per_pixel = picture->GetBytesPerPixel();
  return S_OK;
}

}  // namespace

InkApplyViews::~InkApplyViews() {
  // Open may have returned before it reached the target; then there is no run to end.
  if (target_) target_->EndRun();
}

HRESULT InkApplyViews::Open(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                            PlacedPicture source, PlacedPicture mask, PlacedPicture mask_frame, std::int16_t flag) {
  if (!target || !mask.picture || target->GetBytesPerPixel() != 4 ||
      (source.picture && source.picture->GetBytesPerPixel() != 4) ||
      (mask_frame.picture && mask_frame.picture->GetBytesPerPixel() != 1))
    return E_INVALIDARG;
  // A negative width or height counts as 0, which leaves the rectangle empty and ends in S_FALSE.
  Rect r = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
  ClipTo(r, x, y, {target, x, y});
  ClipTo(r, x, y, source);
  ClipTo(r, x, y, mask);
  ClipTo(r, x, y, mask_frame);
  if (r.Empty()) return S_FALSE;
  args_.flag = flag;
  // Each picture's point moves with the clipped rectangle's top-left.
  auto open = [&](const PlacedPicture& p, bool write, ComPtr<IPictAccess>& access, PixelRows& view) {
    if (!p.picture) return S_OK;
    return OpenView(p.picture, p.x + (r.left - x), p.y + (r.top - y), r, write, access, view);
  };
  HRESULT status = open({target, x, y}, true, target_, args_.target);
  if (Succeeded(status)) status = open(source, false, source_, args_.source);
  if (Succeeded(status)) status = open(mask, false, mask_, args_.mask);
  if (Succeeded(status)) status = open(mask_frame, false, mask_frame_, args_.mask_frame);
  return status;
}

}  // namespace mosaro

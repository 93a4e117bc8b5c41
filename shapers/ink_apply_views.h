#pragma once
// The plain row views an ink is applied to, opened over pictures: the
// program's side of the ink contract's InkApplyArgs. The rectangle is clipped
// so that every picture given covers it; the pictures' accesses stay open as
// long as this object lives, and the target's changed rows are announced
// (EndRun) when it goes.

#include <cstdint>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "platform/plugins/abi/ink_abi.h"

namespace mosaro {

// A picture and the point of it that lies under the rectangle's top-left.
struct PlacedPicture {
  IPict* picture = nullptr;
  std::int32_t x = 0;
  std::int32_t y = 0;
};

class InkApplyViews {
 public:
  InkApplyViews() = default;
  InkApplyViews(const InkApplyViews&) = delete;
  InkApplyViews& operator=(const InkApplyViews&) = delete;
  ~InkApplyViews();

  // Opens the views of the rectangle (x, y, width, height) of target. The
  // target and source must be colour pictures, the mask frame one byte a
  // pixel; E_INVALIDARG otherwise. S_FALSE when nothing is left after clipping.
  HRESULT Open(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
               PlacedPicture source, PlacedPicture mask, PlacedPicture mask_frame, std::int16_t flag);

  const InkApplyArgs& Args() const { return args_; }

 private:
  ComPtr<IPictAccess> target_;
  ComPtr<IPictAccess> source_;
  ComPtr<IPictAccess> mask_;
  ComPtr<IPictAccess> mask_frame_;
  InkApplyArgs args_;
};

}  // namespace mosaro

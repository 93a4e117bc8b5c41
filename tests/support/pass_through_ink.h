#pragma once
// An ink for tests and benchmarks that lays a colour mask over the target
// as it is: each premultiplied pixel of the mask goes OVER the target's
// (d = s + d (255 - s.alpha) / 255, rounded). It answers IStroke as the
// program's inks do, and records where each application went.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"

namespace mosaro::test {

class PassThroughInk final : public CComObject<IInkInstance, IStroke> {
 public:
  struct Call {
    IntRect rect;        // on the target
    IntPoint mask_at;    // the mask's point for the rectangle's top-left
    IntPoint frame_at;   // the document mask's point
    bool had_settings;
    std::int16_t flag;   // the application flag
  };

  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* mask, std::int32_t mask_x, std::int32_t mask_y, IPict*,
                std::int32_t frame_x, std::int32_t frame_y, std::int16_t flag) override {
    calls.push_back({{x, y, x + width, y + height}, {mask_x, mask_y}, {frame_x, frame_y}, settings != nullptr, flag});
    if (!target || !mask || mask->GetBytesPerPixel() != 4 || target->GetBytesPerPixel() != 4) return E_INVALIDARG;
    // The rectangle clipped to the target and to the mask.
    const std::int32_t x0 = std::max({x, 0, x - mask_x}), y0 = std::max({y, 0, y - mask_y});
    const std::int32_t x1 = std::min({x + width, target->GetWidth(), x - mask_x + mask->GetWidth()});
    const std::int32_t y1 = std::min({y + height, target->GetHeight(), y - mask_y + mask->GetHeight()});
    if (x1 <= x0 || y1 <= y0) return S_OK;
    ComPtr<IPictAccess> to, from;
    HRESULT status = target->OpenAccess(kPictKindColor, kPictAccessWrite, to.Out());
    if (Succeeded(status)) status = mask->OpenAccess(kPictKindColor, kPictAccessRead, from.Out());
    if (Failed(status)) return status;
    const std::int32_t n = x1 - x0;
    for (std::int32_t row = y0; row < y1; ++row) {
      std::uint8_t* d = to->GetRunPointerForWrite(x0, row, n);
      const std::uint8_t* s = from->GetRunPointer(x0 - x + mask_x, row - y + mask_y, n);
      if (!d || !s) return E_FAIL;
      for (std::int32_t i = 0; i < 4 * n; i += 4) {
        const int keep = 255 - s[i + 3];
        for (int c = 0; c < 4; ++c) d[i + c] = static_cast<std::uint8_t>(s[i + c] + (d[i + c] * keep + 127) / 255);
      }
      to->EndRun();
    }
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable* table) override {
    settings = ComPtr<ISettingsTable>::Share(table);
    return S_OK;
  }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }

  // IStroke: the work is done at Apply.
  HRESULT Step(IntRect* changed) override {
    if (changed) *changed = {};
    return S_FALSE;
  }
  void Finish(IntRect* changed) override {
    if (changed) *changed = {};
  }
  void Flush(IUnknown*) override {}
  std::int32_t GetResult() override { return 0; }

  ComPtr<ISettingsTable> settings;
  std::vector<Call> calls;
};

}  // namespace mosaro::test

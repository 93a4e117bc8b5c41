/*
 * Finds where a render may paint and lays a stroke mask through an ink. The short PaintThroughInk
 * looks up the host's current ink by way of the shaper's document and hands over to the long one,
 * which makes a picture if it got none, gives the ink its settings, applies it and takes the
 * settings away again.
 */
#include "shapers/shaper_paint.h"

#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/shaper.h"
#include "platform/picture/picture.h"
#include "shapers/shaper.h"

namespace mosaro {
namespace {

constexpr std::int32_t kAnywhere = 1 << 30;

}  // namespace

IntRect DrawingArea(const CShaper& shaper, IPict* picture) {
  if (picture) return {0, 0, picture->GetWidth(), picture->GetHeight()};
  if (IEditEngine* engine = shaper.GetHostEngine()) {
    const FrameSize size = engine->GetFrameSize();
    return {0, 0, size.width, size.height};
  }
  return {-kAnywhere, -kAnywhere, kAnywhere, kAnywhere};
}

IStroke* PaintThroughInk(const CShaper& shaper, IPict* picture, ISettingsTable* record, const IntRect& rect,
                         IPict* mask, double t, std::int16_t flag) {
  IMovieDocument* document = shaper.GetHostDocument();
  IAppHost* host = document ? document->GetHost() : nullptr;
  ComPtr<IInkInstance> ink(host ? host->GetCurrentInk() : nullptr);
  return PaintThroughInk(shaper, ink.get(), picture, record, rect, mask, t, flag);
}

IStroke* PaintThroughInk(const CShaper& shaper, IInkInstance* ink, IPict* picture, ISettingsTable* record,
                         const IntRect& rect, IPict* mask, double t, std::int16_t flag) {
  // A missing document or host ends here too, since the short overload then passes a null ink.
  if (!ink) ThrowIfFailed(E_NOINTERFACE);
  ComPtr<IPict> own;
  IntRect target_rect{0, 0, 0, 0};
  if (!picture) {
    // A new picture starts cleared: every pixel (0, 0, 0, 0).
    if (Failed(CreatePicture(kPictKindColor, rect.Width(), rect.Height(), own.Out()))) throw CMemoryException();
    picture = own.get();
    // The new picture's corner stands for the corner of rect, so the ink paints at (0, 0); on a
    // given picture target_rect stays zero and a rect starting at (10, 20) is painted at (10, 20).
    target_rect = rect;
  }
  ComPtr<IPict> mask_frame = shaper.GetMaskFrameAt(t);
  ThrowIfFailed(ink->SetSettings(record));
  const HRESULT painted = ink->Apply(picture, rect.left - target_rect.left, rect.top - target_rect.top, rect.Width(),
                                     rect.Height(), nullptr, 0, 0, mask, 0, 0, mask_frame.get(), rect.left,
                                     rect.top, flag);
  // Cleared before the status is checked, as the throw would otherwise leave the ink holding this
  // record.
  ink->SetSettings(nullptr);
  ThrowIfFailed(painted);
  return QueryAs<IStroke>(ink).Detach();
}

}  // namespace mosaro

// Paintbrush, airbrush and splatter records from outside (a macro, a pasted
// object, a file): any table the archive reader accepts, taken as an object
// of each kind on a 64 x 64 frame, must render, measure and answer its visible samples without a
// crash, and every mask and painted rectangle must lie within the frame.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/com_object.h"
#include "core/envelope_point_list.h"
#include "core/exceptions.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/ink.h"
#include "core/settings_archive.h"
#include "core/settings_table.h"
#include "platform/picture/picture.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/airbrush_shaper.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/splatter_shaper.h"
#include "strokes/stamp_cache.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"

namespace {

using namespace mosaro;

constexpr std::int32_t kFrame = 64;

// Paints nothing; stops the run when a rectangle or mask leaves the frame.
class BoundedInk final : public CComObject<IInkInstance> {
 public:
  HRESULT Apply(IPict* target, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, IPict*,
                std::int32_t, std::int32_t, IPict* mask, std::int32_t, std::int32_t, IPict*, std::int32_t,
                std::int32_t, std::int16_t) override {
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > target->GetWidth() ||
        y + height > target->GetHeight() || target->GetWidth() > kFrame || target->GetHeight() > kFrame ||
        !mask || mask->GetWidth() != width || mask->GetHeight() != height)
      std::abort();
    return S_OK;
  }
  HRESULT SetSettings(ISettingsTable*) override { return S_OK; }
  HRESULT Activate() override { return S_OK; }
  HRESULT Deactivate() override { return S_OK; }
  std::int32_t GetInfo(std::int16_t, InkInfo*) override { return 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CEnvelopePointList profile{{0.0f, 0.0f}, {1.0f, 1.0f}};
  static const bool installed = [] {
    InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
    SetStampCacheMaker(&StrokesStampCacheMaker());
    return true;
  }();
  (void)installed;
  CSettingsTablePtr table;
  try {
    CArchive in(std::span(data, size));
    SerializeSettingsTable(table, in);
  } catch (const CArchiveException&) {
    return 0;
  }
  if (!table) return 0;

  ComPtr<test::RecordingMovieDocument> document(NewComObject<test::RecordingMovieDocument>("movie"));
  document->engine->image_layer.Reset(NewComObject<test::RecordingAviLayer>(kFrame, kFrame, 10, 0.1));
  ComPtr<test::RecordingAppHost> host(NewComObject<test::RecordingAppHost>());
  host->current_ink.Reset(NewComObject<BoundedInk>());
  document->host = host.get();
  ComPtr<IPict> frame;
  if (Failed(CreatePicture(kPictKindColor, kFrame, kFrame, frame.Out()))) return 0;

  // A soft circle and a square: the two ways a stroke is stamped (and the
  // splatter's brush droplets); the airbrush's tip is the circle.
  SetCurrentAirbrushSource([] { return BrushTipShape{kBrushTipCircle, 7, 0, &profile}; });
  for (const BrushTipShape tip : {BrushTipShape{kBrushTipCircle, 7, 0, &profile},
                                  BrushTipShape{kBrushTipRectangle, 5, 3, nullptr}}) {
    SetCurrentBrushSource([tip] { return tip; });
    InvalidateBrushTipPicture(nullptr);
    for (IUnknown* (*factory)() : {CreatePaintbrushShaper, CreateAirbrushShaper, CreateSplatterShaper}) {
      ComPtr<IUnknown> made(factory());
      ComPtr<IShaper> shaper = QueryAs<IShaper>(made.get());
      QueryAs<IShaperEdit>(shaper.get())->SetHost(document, 1);
      CSettingsTablePtr copy(CreateSettingsTable());
      copy->CopyFrom(table, nullptr, nullptr);
      ComPtr<test::RecordingObjectInstance> object(NewComObject<test::RecordingObjectInstance>());
      object->Init(copy, 1, shaper, document);
      for (double t : {0.0, 0.5, 1.0}) {
        try {
          ComPtr<IExtent> extent(shaper->GetExtent(object, t));
          ComPtr<IPointList> points(shaper->GetPointsAt(object, t));
          ComPtr<IStroke> onto(shaper->Render(frame, object, t));
          ComPtr<IStroke> own(shaper->Render(nullptr, object, t));
        } catch (const CException&) {
        }
      }
    }
  }
  SetCurrentAirbrushSource(nullptr);
  SetCurrentBrushSource(nullptr);
  ReleasePreparedStrokePath();
  return 0;
}

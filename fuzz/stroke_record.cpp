// Paintbrush, airbrush and splatter records from outside (a macro, a pasted
// object, a file): any table the archive reader accepts, taken as an object
// of each kind on a 64 x 64 frame, must render, measure and answer its visible samples without a
// crash, and every mask and painted rectangle must lie within the frame.
#include "core/envelope_point_list.h"
#include "shapers/brush_tip_picture.h"
#include "strokes/airbrush_shaper.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/splatter_shaper.h"
#include "strokes/stamp_cache.h"

#include "shaper_records.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const CEnvelopePointList profile{{0.0f, 0.0f}, {1.0f, 1.0f}};
  static const bool installed = [] {
    InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
    SetStampCacheMaker(&StrokesStampCacheMaker());
    return true;
  }();
  (void)installed;
  CSettingsTablePtr table = fuzz::ReadRecord(data, size);
  if (!table) return 0;
  fuzz::BoundedMovie movie;
  if (!movie.Make()) return 0;

  // A soft circle and a square: the two ways a stroke is stamped (and the
  // splatter's brush droplets); the airbrush's tip is the circle.
  SetCurrentAirbrushSource([] { return BrushTipShape{kBrushTipCircle, 7, 0, &profile}; });
  for (const BrushTipShape tip : {BrushTipShape{kBrushTipCircle, 7, 0, &profile},
                                  BrushTipShape{kBrushTipRectangle, 5, 3, nullptr}}) {
    SetCurrentBrushSource([tip] { return tip; });
    InvalidateBrushTipPicture(nullptr);
    for (IUnknown* (*factory)() : {CreatePaintbrushShaper, CreateAirbrushShaper, CreateSplatterShaper}) {
      movie.Exercise(factory, table, true);
    }
  }
  SetCurrentAirbrushSource(nullptr);
  SetCurrentBrushSource(nullptr);
  ReleasePreparedStrokePath();
  return 0;
}

// Shape records from outside (a macro, a pasted shape, a file): any table the
// archive reader accepts, taken as the object of each vector shape kind on a
// 64 x 64 frame, must measure and render without a crash, and every mask and
// painted rectangle must lie within the frame.
#include "shapers/brush_tip_picture.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_kinds.h"
#include "strokes/brush_stroke_renderer.h"

#include "shaper_records.h"

using namespace mosaro;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool installed = [] {
    InstallBrushStrokeRenderer([] { return std::int16_t{1}; });
    SetCurrentBrushSource([] { return BrushTipShape{kBrushTipRectangle, 5, 3, nullptr}; });
    return true;
  }();
  (void)installed;
  CSettingsTablePtr table = fuzz::ReadRecord(data, size);
  if (!table) return 0;
  fuzz::BoundedMovie movie;
  if (!movie.Make()) return 0;

  for (auto factory : {CreateRectangleShaper, CreateLineSegmentShaper, CreatePolylineShaper, CreatePolygonShaper,
                       CreateHermiteClosedCurveShaper, CreateHermiteCurveShaper, CreateEllipseShaper,
                       CreateRegularPolygonShaper, CreateStarShaper}) {
    movie.Exercise(factory, table, false);
  }
  return 0;
}

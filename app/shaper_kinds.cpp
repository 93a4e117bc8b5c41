/*
 * Pairs the name of a shaper kind with the function that makes its prototype, and turns that table
 * into the list of factories start-up runs. ShaperKinds holds the table; ShaperPrototypeFactories
 * walks it in order, so the order of the rows is the order of registration.
 */
#include "app/shaper_kinds.h"

#include "shapes/fill_shapers.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/selection_shapers.h"
#include "shapes/shape_kinds.h"
#include "shapers/floater_shaper.h"
#include "sprite_text/sprite_shaper.h"
#include "sprite_text/text_shaper.h"
#include "strokes/airbrush_shaper.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/splatter_shaper.h"

namespace mosaro {

const std::vector<ShaperKind>& ShaperKinds() {
  // Built on the first call and kept until the program ends, so the returned reference stays good
  // for callers that hold on to it.
  static const std::vector<ShaperKind> kinds = {
      {"Rectangle", CreateRectangleShaper},        {"Paintbrush", CreatePaintbrushShaper},   {"Marquee Selection", CreateMarqueeShaper},
      {"Lasso Selection", CreateLassoShaper},  {"Wand Selection", CreateWandShaper},  {"Separator Selection", CreateSeparatorShaper},
      {"Airbrush", CreateAirbrushShaper},         {"Splatter", CreateSplatterShaper},        {"Sprite", CreateSpriteShaper},
      {"Text", CreateTextShaper},           {"Floating Selection", CreateFloaterShaper}, {"LineSegment", CreateLineSegmentShaper},
      {"Polyline", CreatePolylineShaper},         {"Polygon", CreatePolygonShaper},         {"HermiteClosedCurve", CreateHermiteClosedCurveShaper},
      {"HermiteCurve", CreateHermiteCurveShaper},     {"Ellipse", CreateEllipseShaper},         {"RegularPolygon", CreateRegularPolygonShaper},
      {"Star", CreateStarShaper},             {"Flood Fill", CreateFloodFillShaper}, {"Edge Fill", CreateEdgeFillShaper},
  };
  return kinds;
}

std::vector<std::function<IUnknown*()>> ShaperPrototypeFactories() {
  std::vector<std::function<IUnknown*()>> factories;
  for (const ShaperKind& kind : ShaperKinds()) {
    // A null pointer would become an empty std::function, which throws std::bad_function_call when
    // called, so a kind without a factory is left out here.
    if (kind.factory) factories.emplace_back(kind.factory);
  }
  return factories;
}

}  // namespace mosaro

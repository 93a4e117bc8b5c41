/*
 * Gives the vector shape kinds what sets them apart from their geometric bases: how a new one is
 * made, which settings keys it lists, when it is filled and, for the line and the curves, how its
 * points are worked out. A kind's free factory and its CreateInstance both end in NewKind. The
 * curves let the base transform the control points first and then sample a spline through the
 * result. Key lists, fill tests and samplers are tied together only by the key strings, so a key
 * must be spelled alike in each. The lists sit in function statics, shared by all objects of a
 * kind.
 */
#include "shapes/shape_kinds.h"

#include "core/interfaces/brush_stroke_renderer.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

using KeySet = CGeomShaper::KeySet;

// Detach hands the new shaper's one reference to the caller, who must release it; without it the
// smart pointer would drop that reference on return.
template <class Kind>
IUnknown* NewKind() {
  return CShaper::NewShaper<Kind>().Detach();
}

// The paint style in the object's settings: missing reads as filled, the
// style a new shape gets.
bool PaintStyleFills(ISettingsTable* settings, const char* key) { return ShortIn(settings, key, 1) != 0; }

// The spline through the transformed control points, the parameters being
// the record's keys times 0.2.
CPointListPtr SampledCurve(const IPointList& control, ISettingsTable* record, bool closed, const char* tension,
                           const char* continuity, const char* bias) {
  // The keys are whole numbers, so each step is 0.2: a stored 5 gives 1.0 and a stored -3 gives
  // -0.6.
  return SampleCurve(control, closed, ShortIn(record, tension) * 0.2, ShortIn(record, continuity) * 0.2,
                     ShortIn(record, bias) * 0.2, 16);
}

}  // namespace

IUnknown* CreateLineSegmentShaper() { return NewKind<CLineSegmentShaper>(); }
IUnknown* CreatePolylineShaper() { return NewKind<CPolylineShaper>(); }
IUnknown* CreateHermiteCurveShaper() { return NewKind<CHermiteCurveShaper>(); }
IUnknown* CreatePolygonShaper() { return NewKind<CPolygonShaper>(); }
IUnknown* CreateHermiteClosedCurveShaper() { return NewKind<CHermiteClosedCurveShaper>(); }
IUnknown* CreateEllipseShaper() { return NewKind<CEllipseShaper>(); }
IUnknown* CreateRegularPolygonShaper() { return NewKind<CRegularPolygonShaper>(); }
IUnknown* CreateStarShaper() { return NewKind<CStarShaper>(); }

// Each kind needs its own override. The hermite curve derives from the polyline and the closed one
// from the polygon, so without theirs they would create an object of the parent kind.
IUnknown* CLineSegmentShaper::CreateInstance() { return CreateLineSegmentShaper(); }
IUnknown* CPolylineShaper::CreateInstance() { return CreatePolylineShaper(); }
IUnknown* CHermiteCurveShaper::CreateInstance() { return CreateHermiteCurveShaper(); }
IUnknown* CPolygonShaper::CreateInstance() { return CreatePolygonShaper(); }
IUnknown* CHermiteClosedCurveShaper::CreateInstance() { return CreateHermiteClosedCurveShaper(); }
IUnknown* CEllipseShaper::CreateInstance() { return CreateEllipseShaper(); }
IUnknown* CRegularPolygonShaper::CreateInstance() { return CreateRegularPolygonShaper(); }
IUnknown* CStarShaper::CreateInstance() { return CreateStarShaper(); }

CPointListPtr CLineSegmentShaper::OffsetKindPoints(const IPointList& base, const IPointList& from,
                                                   const IPointList& to) {
  CPointListPtr moved = OffsetPoints(base, from, to);
  // With fewer than two points there is no second end to read, so the list goes back as it was
  // moved.
  if (moved->GetCount() < 2) return moved;
  const RealPoint a = moved->GetPoint(0);
  RealPoint b = moved->GetPoint(1);
  // Only the second end is pushed, and on one axis at most. Ends that both land on (10, 20) take
  // the x branch and become (10, 20) and (11, 20); y is tested only when the x values differ.
  if (NearlyEqual(a.x, b.x, kRealTolerance)) {
    b.x += 1.0;
  } else if (NearlyEqual(a.y, b.y, kRealTolerance)) {
    b.y += 1.0;
  }
  // The line is built anew from the two ends, so the adjusted b takes effect and further points
  // are not carried over.
  return MakeLinePoints(a, b);
}

// Each getter passes a static of its own, which outlives the call; sharing one between getters
// would mix the lists of different key sets.
IStringList* CHermiteCurveShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kAnimated, {"hermiteCurveTension", "hermiteCurveContinuity", "hermiteCurveBias"});
}
IStringList* CHermiteCurveShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment,
                     {"hermiteCurveTension", "hermiteCurveContinuity", "hermiteCurveBias"});
}
// These are the keys TransformPoints reads to shape the curve. GetEditKeys returns this list too,
// so a change here alters both sets.
IStringList* CHermiteCurveShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kGeometry, {"hermiteCurveTension", "hermiteCurveContinuity", "hermiteCurveBias"});
}
// The qualified call runs the base version directly instead of dispatching back here. Its
// temporary list lives until the whole expression ends, so the reference stays valid while the
// curve is sampled.
CPointListPtr CHermiteCurveShaper::TransformPoints(ISettingsTable* record, double t, IObjectInstance* object) {
  return SampledCurve(*CGeomShaper::TransformPoints(record, t, object), record, false, "hermiteCurveTension",
                      "hermiteCurveContinuity", "hermiteCurveBias");
}

IStringList* CPolygonShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {"polygonPaintStyle"});
}
IStringList* CPolygonShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment, {"polygonPaintStyle"});
}
// With the key missing or any value but 0 the polygon is filled; 0 strokes it.
bool CPolygonShaper::IsFilled(ISettingsTable* settings) { return PaintStyleFills(settings, "polygonPaintStyle"); }

IStringList* CHermiteClosedCurveShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kAnimated,
                     {"hermiteClosedCurveTension", "hermiteClosedCurveContinuity", "hermiteClosedCurveBias"});
}
// This replaces the polygon's list, so "polygonPaintStyle" is not named for this kind. IsFilled
// below reads only the second key.
IStringList* CHermiteClosedCurveShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {"closedPathPaintStyle", "hermiteClosedCurvePaintStyle"});
}
IStringList* CHermiteClosedCurveShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment,
                     {"closedPathPaintStyle", "hermiteClosedCurvePaintStyle", "hermiteClosedCurveTension",
                      "hermiteClosedCurveContinuity", "hermiteClosedCurveBias"});
}
IStringList* CHermiteClosedCurveShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kGeometry,
                     {"hermiteClosedCurveTension", "hermiteClosedCurveContinuity", "hermiteClosedCurveBias"});
}
// The override is needed because the inherited test would look up the polygon's key and ignore
// this kind's own style.
bool CHermiteClosedCurveShaper::IsFilled(ISettingsTable* settings) {
  return PaintStyleFills(settings, "hermiteClosedCurvePaintStyle");
}
// Passing true makes the spline run on from the last control point back to the first, where the
// open curve stops at its last.
CPointListPtr CHermiteClosedCurveShaper::TransformPoints(ISettingsTable* record, double t, IObjectInstance* object) {
  return SampledCurve(*CGeomShaper::TransformPoints(record, t, object), record, true, "hermiteClosedCurveTension",
                      "hermiteClosedCurveContinuity", "hermiteClosedCurveBias");
}

IStringList* CEllipseShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {"ellipsePaintStyle", "ellipseCenterCreate"});
}
IStringList* CEllipseShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment, {"ellipsePaintStyle", "ellipseCenterCreate"});
}
bool CEllipseShaper::IsFilled(ISettingsTable* settings) { return PaintStyleFills(settings, "ellipsePaintStyle"); }
std::int32_t CEllipseShaper::OutlineMode() const { return kOutlinePathCapped; }

// The sides and centre keys are only listed here; this class does not compute vertices from them.
IStringList* CRegularPolygonShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed,
                     {"regularPolygonPaintStyle", "regularPolygonCenterCreate", "regularPolygonSides"});
}
IStringList* CRegularPolygonShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment,
                     {"regularPolygonPaintStyle", "regularPolygonCenterCreate", "regularPolygonSides"});
}
bool CRegularPolygonShaper::IsFilled(ISettingsTable* settings) {
  return PaintStyleFills(settings, "regularPolygonPaintStyle");
}

// As with the regular polygon, point count and steepness are named as settings, while only the
// paint style is read in this class.
IStringList* CStarShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {"starPaintStyle", "starCenterCreate", "starPoints", "starSteepness"});
}
IStringList* CStarShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment,
                     {"starPaintStyle", "starCenterCreate", "starPoints", "starSteepness"});
}
bool CStarShaper::IsFilled(ISettingsTable* settings) { return PaintStyleFills(settings, "starPaintStyle"); }

}  // namespace mosaro

/*
 * TransformPoints is the root of the work here: it copies a record's points and places them for a
 * time, and the masks, the extents and the stamped outlines start from its result. Render fetches
 * the settings at the time, lets the virtual RenderShapeMask produce the mask and its bounds, and
 * paints that mask through the ink. Open shapes are stroked with the brush tip, while closed ones
 * are first closed and then either filled or stroked. Outlines that fail IsDrawableOutline are
 * turned away before they are measured or drawn.
 */
#include "shapes/geom_shaper.h"

#include "core/extent.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "shapes/shape_paint.h"

namespace mosaro {
namespace {

constexpr const char* kAnimatedKeys[] = {
    "points",         "xScale",         "yScale",         "xRotation",      "yRotation",
    "zRotation",      "color",          "inkSettings",    "brushSettings",  "center point x",
    "center point y", "origin point x", "origin point y", "gradientLeft",   "gradientRight"};
constexpr const char* kFixedKeys[] = {"ink",  "colorInterpolationHls", "colorInterpolationClockwise", "brush",
                                      "path", "action envelope",       "gradientType"};
constexpr const char* kEnvironmentKeys[] = {
    "ink",      "colorInterpolationHls", "colorInterpolationClockwise", "brush",         "inkSettings",
    "brushSettings", "color",            "backgroundColor",             "rectOutlineMode", "gradientLeft",
    "gradientRight", "gradientType",     "action envelope"};
constexpr const char* kGeometryKeys[] = {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path"};

template <std::size_t N>
void AddAll(IStringList* list, const char* const (&keys)[N]) {
  // The array is taken by reference so that its length is deduced; a table can grow without a
  // separate count to keep in step.
  for (const char* key : keys) list->Add(key);
}

// The object's start and end: its segment in time mode, else "time" twice.
void ObjectTimes(ISettingsTable* s, double* start, double* end) {
  // An object with a single time gets equal start and end, so IsOutsideTime accepts only that
  // instant, give or take the tolerance.
  if (ShortIn(s, "timeMode") != 0) {
    *start = DoubleIn(s, "startTime");
    *end = DoubleIn(s, "endTime");
  } else {
    *start = *end = DoubleIn(s, "time");
  }
}

// The outline closed by a copy of its first sample.
void Close(IPointList& outline) {
  // Vertices A, B, C become A, B, C, A, which adds the side from C back to A. An empty outline has
  // no first sample to copy and stays empty.
  if (outline.GetCount() > 0) outline.Append(outline.GetPoint(0), 0.0, 0.0);
}

// An outline that cannot be drawn has no path and empty bounds.
CPointListPtr NothingToStamp(IntRect* bounds) {
  *bounds = IntRect{};
  // An empty list rather than null lets callers ask for the count without a null test.
  return CPointListPtr(CreatePointList());
}

}  // namespace

IStringList* CGeomShaper::KindKeyList(ComPtr<IStringList>& holder, KeySet base,
                                      std::initializer_list<const char*> more) {
  // The list is built on the first call only; later calls ignore base and more. Each kind
  // therefore needs its own static holder for each key set, or it would get the keys of another.
  // The holder keeps the reference, and the returned pointer is borrowed.
  if (!holder) {
    holder.Reset(CreateStringList());
    switch (base) {
      case KeySet::kAnimated:
        AddAll(holder.get(), kAnimatedKeys);
        break;
      case KeySet::kFixed:
        AddAll(holder.get(), kFixedKeys);
        break;
      case KeySet::kEnvironment:
        AddAll(holder.get(), kEnvironmentKeys);
        break;
      case KeySet::kGeometry:
        AddAll(holder.get(), kGeometryKeys);
        break;
    }
    for (const char* key : more) holder->Add(key);
  }
  return holder;
}

IStringList* CGeomShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kAnimated, {});
}
IStringList* CGeomShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {});
}
IStringList* CGeomShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment, {});
}
IStringList* CGeomShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kGeometry, {});
}
IStringList* CGeomShaper::GetEditKeys() { return GetGeometryKeys(); }

CPointListPtr CGeomShaper::TransformPoints(ISettingsTable* record, double t, IObjectInstance* object) {
  IPointList* points = PointListIn(record, "points");
  // BuildTransform changes the points in place, so it is given a copy; otherwise each evaluation
  // would transform the record's own points again. A record without "points" gives an empty
  // outline.
  CPointListPtr outline = points ? points->CopyRange(0, -1) : CPointListPtr(CreatePointList());
  BuildTransform(*outline, object, record, t);
  return outline;
}

bool CGeomShaper::IsOutsideTime(double t, double start, double end) {
  // The tolerance is tested first so that rounding cannot hide a shape at its first or last frame.
  // With start 2.0, a time of 1.99999999999 differs by 1e-11 and still counts as inside.
  if (NearlyEqual(t, start, kRealTolerance) || NearlyEqual(t, end, kRealTolerance)) return false;
  return t < start || t > end;
}

ComPtr<IBrushTip> CGeomShaper::GetBrushTip() { return GetBrushTipPicture(); }

CPointListPtr CGeomShaper::GetOutlinePath(ISettingsTable* record, IBrushTip& tip, IntRect* bounds, double t,
                                          IObjectInstance* object) {
  CPointListPtr outline = TransformPoints(record, t, object);
  if (!IsDrawableOutline(*outline)) return NothingToStamp(bounds);
  *bounds = GetTipBounds(*outline, tip);
  return outline->Rasterize(0, -1, 1);
}

ComPtr<IPict> CGeomShaper::RenderStampedOutline(ISettingsTable* record, double t, IntRect* bounds,
                                                IObjectInstance* object) {
  ComPtr<IBrushTip> tip = GetBrushTip();
  CBrushStrokeRendererPtr renderer = CreateBrushStrokeRenderer();
  // A return here leaves *bounds unwritten, so callers must test the result before they read the
  // bounds.
  if (!tip || !renderer) return nullptr;
  CPointListPtr path = GetOutlinePath(record, *tip, bounds, t, object);
  if (path->GetCount() == 0) return nullptr;
  // The mask is only as large as the bounds, while the path is in image coordinates.
  // StampAlongPath is therefore given the bounds as well.
  ComPtr<IPict> mask = renderer->CreateMaskPicture({bounds->Width(), bounds->Height()});
  if (mask) renderer->StampAlongPath(mask.get(), *bounds, *path, tip.get());
  return mask;
}

IPointList* CGeomShaper::GetTransformedPoints(IObjectInstance* object, double t, IPointList* points) {
  if (points) return CShaper::GetTransformedPoints(object, t, points);
  CSettingsTablePtr record(GetEnvelope()->GetSettingsAt(object, t));
  if (!record) return nullptr;
  // Detach passes the reference to the caller, who must release it.
  return TransformPoints(record, t, object).Detach();
}

IStroke* CGeomShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  CSettingsTablePtr record(GetEnvelope()->GetSettingsAt(object, t));
  if (!record) return nullptr;
  // The time is stored before the mask and ink steps, since both are handed this record.
  record->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  const IntRect area = DrawingArea(*this, picture);
  IntRect bounds;
  ComPtr<IPict> mask = RenderShapeMask(record, t, object, area, &bounds);
  if (!mask) return nullptr;
  // The mask covers the bounds clipped to the drawing area, so the same intersection must be
  // passed with it. Bounds from x = -5 to 20 in an area from 0 to 100 give 0 to 20.
  return PaintThroughInk(*this, picture, record, IntersectRect(bounds, area), mask.get(), t);
}

IEditor* CGeomShaper::CreateEditor(const char* edit_mode) {
  return IsKindEditMode(edit_mode) ? CreateDefaultEditor() : CShaper::CreateEditor(edit_mode);
}

ActionStatus CGeomShaper::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  return SpreadPointsChange(*this, action, recorder, call_list);
}

IExtent* CGeomShaper::OutlineExtent(IObjectInstance* object, double t, bool with_tip) {
  double start = 0.0, end = 0.0;
  ObjectTimes(object->GetSettings(), &start, &end);
  // The object's time is tested before the cache is asked, so a time outside it gives null
  // whatever is cached.
  if (IsOutsideTime(t, start, end)) return nullptr;
  IntRect rect;
  if (GetCachedExtent(object, t, &rect)) return CreateExtent(rect);
  CSettingsTablePtr record(GetEnvelope()->GetSettingsAt(object, t));
  if (!record) return nullptr;
  CPointListPtr outline = TransformPoints(record, t, object);
  // Null means that the shape does not exist at this time or has no record; an empty extent means
  // that it exists but shows nothing. The empty result is not cached.
  if (!IsDrawableOutline(*outline)) return CreateExtent(IntRect{});
  ComPtr<IBrushTip> tip = with_tip ? GetBrushTip() : ComPtr<IBrushTip>();
  // Without a tip, whether not asked for or not available, the bounds are those of the points
  // alone.
  rect = tip ? GetTipBounds(*outline, *tip) : GetPointBounds(*outline);
  SetCachedExtent(object, t, rect);
  return CreateExtent(rect);
}

IExtent* CTimedGeomShaper::GetExtent(IObjectInstance* object, double t) { return OutlineExtent(object, t, true); }

ComPtr<IPict> CTimedGeomShaper::RenderShapeMask(ISettingsTable* record, double t, IObjectInstance* object,
                                                const IntRect& area, IntRect* bounds) {
  CPointListPtr outline = TransformPoints(record, t, object);
  ComPtr<IBrushTip> tip = GetBrushTip();
  // The outline is left open, so no stroke joins its last point to the first.
  if (!tip || !IsDrawableOutline(*outline)) return nullptr;
  *bounds = GetTipBounds(*outline, *tip);
  return RenderOutlineMask(*outline, *bounds, area, tip.get(), kOutlinePath);
}

IStringList* CClosedPathShaper::GetFixedKeys() {
  // This holder is separate from the base's, because the list carries one more key.
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kFixed, {"closedPathPaintStyle"});
}
IStringList* CClosedPathShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KindKeyList(keys, KeySet::kEnvironment, {"closedPathPaintStyle"});
}

// The stored settings decide here, as they do in GetExtent and RenderShapeMask, so brush use,
// extent and drawing agree on whether the shape is filled.
bool CClosedPathShaper::UsesBrush(IObjectInstance* object) { return !IsFilled(object->GetSettings()); }

IExtent* CClosedPathShaper::GetExtent(IObjectInstance* object, double t) {
  return OutlineExtent(object, t, !IsFilled(object->GetSettings()));
}

CPointListPtr CClosedPathShaper::GetOutlinePath(ISettingsTable* record, IBrushTip& tip, IntRect* bounds, double t,
                                                IObjectInstance* object) {
  CPointListPtr outline = TransformPoints(record, t, object);
  if (!IsDrawableOutline(*outline)) return NothingToStamp(bounds);
  *bounds = GetTipBounds(*outline, tip);
  // The closing sample repeats a point already measured, so taking the bounds before it loses
  // nothing.
  Close(*outline);
  return outline->Rasterize(0, -1, 1);
}

std::int32_t CClosedPathShaper::OutlineMode() const { return kOutlinePath; }

ComPtr<IPict> CClosedPathShaper::RenderShapeMask(ISettingsTable* record, double t, IObjectInstance* object,
                                                 const IntRect& area, IntRect* bounds) {
  CPointListPtr outline = TransformPoints(record, t, object);
  if (!IsDrawableOutline(*outline)) return nullptr;
  // Closing comes before the choice of style, so the polygon and the stroke get the same closed
  // outline.
  Close(*outline);
  if (IsFilled(object->GetSettings())) {
    *bounds = GetPointBounds(*outline);
    // A filled shape passes no tip and takes its bounds from the points alone, so it has no brush
    // margin.
    return RenderOutlineMask(*outline, *bounds, area, nullptr, 0);
  }
  // The tip is fetched only for the stroked style; a filled shape is drawn even when no tip is
  // available.
  ComPtr<IBrushTip> tip = GetBrushTip();
  if (!tip) return nullptr;
  *bounds = GetTipBounds(*outline, *tip);
  // The mode comes from a virtual method, so a derived kind can stroke its outline differently
  // without repeating the steps above.
  return RenderOutlineMask(*outline, *bounds, area, tip.get(), OutlineMode());
}

}  // namespace mosaro

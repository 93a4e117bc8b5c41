/*
 * Defines the rectangle object: its setting keys, its extent, how its corners shift, and how it is
 * painted. Render reads the settings at time t, transforms a copy of the corners, moves them into
 * the extent's coordinates, turns them into a mask and paints that through the ink. GetExtent and
 * Render apply the same drawable test to the transformed corners, so a rectangle that cannot be
 * drawn has an empty extent and yields no stroke.
 */
#include "shapes/rectangle_shaper.h"

#include "core/extent.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/string_list.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "shapes/shape_paint.h"

namespace mosaro {

// Detach gives up the smart pointer's reference, so the caller owns the one returned.
IUnknown* CreateRectangleShaper() { return CShaper::NewShaper<CRectangleShaper>().Detach(); }

IUnknown* CRectangleShaper::CreateInstance() { return CreateRectangleShaper(); }

IStringList* CRectangleShaper::GetAnimatedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "color", "inkSettings",
                        "brushSettings", "center point x", "center point y", "origin point x", "origin point y",
                        "frameDuration", "gradientLeft", "gradientRight"});
}
IStringList* CRectangleShaper::GetFixedKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "colorInterpolationHls", "colorInterpolationClockwise", "brush", "path",
                        "rectangleOutlineMode", "rectangleCenterCreate", "action envelope", "gradientType"});
}
IStringList* CRectangleShaper::GetEnvironmentKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"ink", "brush", "inkSettings", "brushSettings", "color", "backgroundColor",
                        "colorInterpolationHls", "colorInterpolationClockwise", "rectangleOutlineMode",
                        "rectangleCenterCreate", "gradientLeft", "gradientRight", "gradientType", "action envelope"});
}
// Combines the points, scales and rotations of the animated keys with "path" from the fixed ones.
// GetEditKeys returns this list too, so a change here affects both.
IStringList* CRectangleShaper::GetGeometryKeys() {
  static ComPtr<IStringList> keys;
  return KeyList(keys, {"points", "xScale", "yScale", "xRotation", "yRotation", "zRotation", "path"});
}

bool CRectangleShaper::UsesBrush(IObjectInstance* object) {
  return ShortIn(object->GetSettings(), "rectangleOutlineMode") != 0;
}

IEditor* CRectangleShaper::CreateEditor(const char* edit_mode) {
  // CreateDefaultEditor is virtual, so a derived kind can supply its own tool while keeping this
  // choice of mode.
  return IsKindEditMode(edit_mode) ? CreateDefaultEditor() : CShaper::CreateEditor(edit_mode);
}

ActionStatus CRectangleShaper::DispatchAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  return SpreadPointsChange(*this, action, recorder, call_list);
}

CPointListPtr CRectangleShaper::OffsetKindPoints(const IPointList& base, const IPointList& from,
                                                 const IPointList& to) {
  CPointListPtr moved = OffsetPoints(base, from, to);
  // The rebuild needs corners 0 and 2; a shorter list is returned as moved.
  if (moved->GetCount() < 3) return moved;
  const RealPoint p0 = moved->GetPoint(0);
  RealPoint p2 = moved->GetPoint(2);
  // A collapsed side is opened by pushing corner 2 outwards: x values of 10 and 10 become 10 and
  // 11. Corners 1 and 3 are then rebuilt from the other two, whatever their own changes were.
  if (NearlyEqual(p0.x, p2.x, kRealTolerance)) p2.x += 1.0;
  if (NearlyEqual(p0.y, p2.y, kRealTolerance)) p2.y += 1.0;
  return MakeRectanglePoints(p0.x, p0.y, p2.x, p2.y);
}

IExtent* CRectangleShaper::GetExtent(IObjectInstance* object, double t) {
  CPointListPtr corners(GetTransformedPoints(object, t, nullptr));
  // Without corners the decision is left to the base; corners that exist but cannot be drawn give
  // an empty rectangle.
  if (corners && !IsDrawableOutline(*corners)) return CreateExtent(IntRect{});
  return CShaper::GetExtent(object, t);
}

IStroke* CRectangleShaper::Render(IPict* picture, IObjectInstance* object, double t) {
  CSettingsTablePtr record(GetEnvelope()->GetSettingsAt(object, t));
  if (!record) return nullptr;
  record->SetValueAndRelease("time", CreateDoubleValue(t), nullptr);
  ComPtr<IExtent> extent(GetExtent(object, t));
  IPointList* stored = PointListIn(record, "points");
  if (!extent || !stored) return nullptr;
  const IntRect whole = extent->GetRect();

  // The stored list belongs to the record, which is used again for painting, so the transform is
  // applied to a copy.
  CPointListPtr corners = stored->CopyRange(0, -1);
  BuildTransform(*corners, object, record, t);
  if (!IsDrawableOutline(*corners)) return nullptr;
  const bool outlined = UsesBrush(object);
  ComPtr<IBrushTip> tip = outlined ? GetBrushTipPicture() : ComPtr<IBrushTip>();
  // An outline cannot be stroked without a tip, so nothing is painted.
  if (outlined && !tip) return nullptr;
  // The stroke needs the fourth side: four corners become five points. Appending before the offset
  // lets the closing point move with the rest.
  if (outlined) corners->Append(corners->GetPoint(0), 0.0, 0.0);
  // Into the extent's coordinates: the corners' bounds at the top-left, or,
  // outlined, the tip's centre.
  const IntRect bounds = corners->GetBounds();
  RealPoint shift{double(whole.left - bounds.left), double(whole.top - bounds.top)};
  if (outlined) {
    const BrushTipSize size = tip->GetSize();
    // The extent is larger than the corners by the tip, so the path is set in by half of it. With
    // bounds starting at 50, an extent at 46 and a tip 9 wide, the shift is -4 + 4 = 0.
    shift = shift + RealPoint{double(size.width / 2), double(size.height / 2)};
  }
  corners->Offset(shift, 0.0, 0.0);

  const IntRect area = DrawingArea(*this, picture);
  ComPtr<IPict> mask = RenderOutlineMask(*corners, whole, area, tip.get(), kOutlinePath);
  if (!mask) return nullptr;
  // Painting is limited to the part of the extent inside the drawing area, the same two rectangles
  // the mask was made for.
  return PaintThroughInk(*this, picture, record, IntersectRect(whole, area), mask.get(), t);
}

}  // namespace mosaro

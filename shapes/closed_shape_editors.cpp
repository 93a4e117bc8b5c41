// The curve, ellipse, regular polygon and star tools on the drawing tool
// bases of shape_editors.cpp.
#include <algorithm>
#include <cmath>
#include <utility>

#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_view_site.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapes/shape_editors.h"
#include "shapes/shape_kinds.h"

namespace mosaro {
namespace {

constexpr double kTiny = 1e-10;
constexpr double kParameterStep = 0.2;  // a curve parameter is its 16-bit setting times this
// The search uses half as many samples per segment as the drawing, which is enough to find a
// segment within a distance of 2.
constexpr std::int32_t kCurveSamples = 16, kSearchSamples = 8, kSearchDistance = 2;
constexpr std::int32_t kEllipsePoints = 240, kEllipseFeedbackPoints = 60;

// The tables are indexed by mode, with slot 0 as filler. Modes outside 1 to 6 give -1, the same
// answer as a slot that holds no prompt.
int PromptOf(const int (&prompts)[7], int mode) { return mode >= 1 && mode <= 6 ? prompts[mode] : -1; }

// The control segment of the spline through the shown control points that
// passes within reach of p, or -1; fewer points than a spline needs give -2.
std::int32_t CurveSegmentNear(const IPointList& control, bool closed, double t, double c, double b, RealPoint p) {
  // The -2 is kept apart from -1 so that callers can tell "too few points for a curve" from
  // "nothing hit" and fall back to straight segments.
  if (control.GetCount() < (closed ? 3 : 2)) return -2;
  CPointListPtr samples = SampleCurve(control, closed, t, c, b, kSearchSamples);
  for (std::int32_t i = 1; i < samples->GetCount(); ++i) {
    // Eight sample steps make up one control segment: i from 1 to 8 gives segment 0, 9 gives 1 and
    // 20 gives 19 / 8 = 2. Where several segments are in reach, the lowest index wins.
    if (IsPointNearSegment(p, samples->GetPoint(i - 1), samples->GetPoint(i), kSearchDistance))
      return (i - 1) / kSearchSamples;
  }
  return -1;
}

}  // namespace

IEditor* CHermiteCurveShaper::CreateDefaultEditor() { return NewComObject<CHermiteCurveEditor>(); }
IEditor* CHermiteClosedCurveShaper::CreateDefaultEditor() { return NewComObject<CHermiteClosedCurveEditor>(); }
IEditor* CEllipseShaper::CreateDefaultEditor() { return NewComObject<CEllipseEditor>(); }
IEditor* CRegularPolygonShaper::CreateDefaultEditor() { return NewComObject<CRegularPolygonEditor>(); }
IEditor* CStarShaper::CreateDefaultEditor() { return NewComObject<CStarEditor>(); }

// The curves.

void CHermiteCurveEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kCursors{326, 327, -1};
  // The open curve passes one cursor table and null for the second; the closed shapes below pass a
  // filled and an outlined one.
  SetCursorTables(&kCursors, nullptr, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
  // The three parameters are read once here, and both drawing and hit testing use these copies so
  // that they agree on the curve. A setting of 3 gives 0.6.
  tension_ = GetShortSetting("hermiteCurveTension") * kParameterStep;
  continuity_ = GetShortSetting("hermiteCurveContinuity") * kParameterStep;
  bias_ = GetShortSetting("hermiteCurveBias") * kParameterStep;
}

void CHermiteCurveEditor::DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) {
  // Bit 1 of the flags asks for the outline. The curve is drawn here and the bit is then taken
  // off, or the base class would add the straight lines between the control points.
  if ((flags & 1) && outline_points_) {
    CPointListPtr curve = SampleCurve(*outline_points_, false, tension_, continuity_, bias_, kCurveSamples);
    drawer_.DrawOutline(dc, view_, curve.get(), false);
  }
  CPolylineEditor::DrawFeedback(dc, closed, flags & ~1);
}

// Needs outline_points_ to be set. A result of -1 is passed on as a miss; only -2, for fewer than
// two points, goes to the polyline's own search.
std::int32_t CHermiteCurveEditor::FindSegment(RealPoint image) {
  const std::int32_t segment = CurveSegmentNear(*outline_points_, false, tension_, continuity_, bias_, image);
  return segment == -2 ? CPolylineEditor::FindSegment(image) : segment;
}

int CHermiteCurveEditor::PromptFor(int mode) {
  // Mode 2 has no prompt for the curves, unlike the ellipse, polygon and star.
  static constexpr int kPrompts[] = {-1, 58035, -1, 58036, 58001, 58004, 58005};
  return PromptOf(kPrompts, mode);
}

void CHermiteClosedCurveEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{330, 331, -1};
  static constexpr StateCursors kOutlined{328, 329, -1};
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
  // The closed curve has setting keys of its own, so its shape does not follow the open curve's
  // settings.
  tension_ = GetShortSetting("hermiteClosedCurveTension") * kParameterStep;
  continuity_ = GetShortSetting("hermiteClosedCurveContinuity") * kParameterStep;
  bias_ = GetShortSetting("hermiteClosedCurveBias") * kParameterStep;
}

void CHermiteClosedCurveEditor::DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) {
  if ((flags & 1) && outline_points_) {
    // Drawn closed, as the shape is rendered.
    CPointListPtr curve = SampleCurve(*outline_points_, true, tension_, continuity_, bias_, kCurveSamples);
    // The samples already run back to the start; closed only decides how the outline through them
    // is drawn.
    drawer_.DrawOutline(dc, view_, curve.get(), closed);
  }
  CPolygonEditor::DrawFeedback(dc, closed, flags & ~1);
}

std::int32_t CHermiteClosedCurveEditor::FindSegment(RealPoint image) {
  // A closed spline needs three points, so with one or two the polygon's straight-line search
  // answers instead.
  const std::int32_t segment = CurveSegmentNear(*outline_points_, true, tension_, continuity_, bias_, image);
  return segment == -2 ? CPolygonEditor::FindSegment(image) : segment;
}

int CHermiteClosedCurveEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58037, -1, 58038, 58001, 58004, 58005};
  return PromptOf(kPrompts, mode);
}

// The ellipse.

void CEllipseEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{311, 312, 313};
  static constexpr StateCursors kOutlined{308, 309, 310};
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CGeomEditor::BeginEdit(view);
}

CPointListPtr CEllipseEditor::ShapePoints(CPointListPtr box) {
  // Corners 0 and 2 of the box outline lie opposite each other and are enough to fix the ellipse.
  return MakeEllipsePoints(box->GetPoint(0), box->GetPoint(2), kEllipsePoints);
}

// The stored shape is a long list of points on the curve, too many to serve as handles. Its
// bounding outline brings it back to corners, the form that ShapePoints and DrawFeedback work
// from.
void CEllipseEditor::SetFeedbackPoints(const IPointList& points) {
  // The stored ellipse is reshaped by the corners of its box.
  CGeomEditor::SetFeedbackPoints(*points.GetBoundsOutline(0, points.GetCount()));
}

void CEllipseEditor::DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) {
  // Anything but four points is not a box, and no ellipse is drawn for it.
  if ((flags & 1) && outline_points_ && outline_points_->GetCount() == 4) {
    // Two corners describe an ellipse that lies along the axes. The corners are therefore
    // converted first, the ellipse is made between them, and all its points are then taken to
    // image space together, so that it follows the transform as a whole. Feedback makes do with 60
    // points where the final shape gets 240.
    CPointListPtr ellipse = MakeEllipsePoints(TransformPoint(outline_points_->GetPoint(0), false),
                                              TransformPoint(outline_points_->GetPoint(2), false),
                                              kEllipseFeedbackPoints);
    TransformToImage(*ellipse);
    drawer_.DrawOutline(dc, view_, ellipse.get(), true);
  }
  CGeomEditor::DrawFeedback(dc, closed, flags & ~1);
}

int CEllipseEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58028, 58029, 58030, 58001, 58004, 58005};
  return PromptOf(kPrompts, mode);
}

// The regular polygon and the star.

void CRadialShapeEditor::OnShapeStarted() {
  if (modifying_) {
    // The grabbed vertex's direction and distance from its anchor vertex.
    RecordDirection(handle_point_);
    return;
  }
  grabbed_ = -1;
  centre_create_ = GetShortSetting(CentreCreateKey()) != 0;
}

// Ctrl+Shift with the left button on a vertex removes that vertex. If any condition fails, the
// press goes on to the base class as an ordinary one.
void CRadialShapeEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click,
                                      double pressure) {
  const bool vertex_edit = (keys & kKeyLeftButton) && (modifiers_ & kModifierCtrl) && (modifiers_ & kModifierShift);
  if (vertex_edit && state_ == 0 && outline_points_ && saved_points_) {
    // The hit is found among the outline's points but removed from the saved ones, hence the check
    // against the saved count. More than three points are required so that at least three remain,
    // and the time mode must be 0.
    const std::int32_t hit = drawer_.HitTestHandle(point, view_, outline_points_.get());
    IEditEngine* engine = Engine();
    if (hit >= 0 && hit < saved_points_->GetCount() && saved_points_->GetCount() > 3 && engine &&
        engine->GetTimeMode() == 0) {
      // Works on a copy, so saved_points_ stays untouched while the change is carried out.
      CPointListPtr points = saved_points_->CopyRange(0, -1);
      points->RemoveAt(hit);
      ExecutePoints(std::move(points));
      return;
    }
  }
  CGeomEditor::OnButtonDown(point, keys, double_click, pressure);
}

// The comparison and the recording come before the base call, while modifiers_ still holds the
// previous keys. With the order turned round, the change could go unnoticed.
void CRadialShapeEditor::SetModifierKeys(std::uint16_t modifiers) {
  // While a new shape is drawn, the direction and length it has when a
  // modifier changes; a grabbed vertex recorded its own at the press.
  if (modifiers != modifiers_ && !modifying_ && IsBusy()) RecordDirection(constrained_);
  CGeomEditor::SetModifierKeys(modifiers);
}

void CRadialShapeEditor::DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) {
  // No vertex handles while a new shape is drawn.
  CGeomEditor::DrawFeedback(dc, closed, IsBusy() && !modifying_ ? flags & ~2 : flags);
}

// A new shape drawn as a box is left alone here, because MakeKindPoints passes the modifiers to
// BoxWithModifiers, which would otherwise act on a handle that is already constrained.
RealPoint CRadialShapeEditor::ConstrainHandle(RealPoint handle) {
  return modifying_ || centre_create_ ? ConstrainDirection(handle) : handle;
}

// Works in one of three ways: an edit moves the grabbed vertex alone, a shape grown from its
// centre takes fixed_point_ as centre and the handle as the other point, and any other new shape
// is fitted between opposite corners of a box.
CPointListPtr CRadialShapeEditor::MakeKindPoints(RealPoint handle) {
  if (modifying_) {
    CPointListPtr points = saved_points_->CopyRange(0, -1);
    // The range check also covers -1, the value for no grabbed vertex; the points then come back
    // unchanged.
    if (grabbed_ >= 0 && grabbed_ < points->GetCount()) points->SetAt(grabbed_, handle, 0.0, 0.0);
    return points;
  }
  if (centre_create_) return MakeVertices(fixed_point_, handle, true);
  CPointListPtr box = BoxWithModifiers(handle, fixed_point_, anchor_, (modifiers_ & kModifierAlt) != 0, modifiers_);
  return MakeVertices(box->GetPoint(0), box->GetPoint(2), false);
}

bool CRadialShapeEditor::IsValidShape(const IPointList& points) { return HasTwoPlaces(points); }

// Does two things: it remembers the vertex for MakeKindPoints and returns its neighbour as the
// fixed point. It must therefore run before the points of an edit are made.
RealPoint CRadialShapeEditor::FixedPointFor(std::int32_t handle) {
  grabbed_ = handle;
  return VertexBefore(handle);
}

void CRegularPolygonEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{335, 337, 336};
  static constexpr StateCursors kOutlined{332, 334, 333};
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CRadialShapeEditor::BeginEdit(view);
  // A missing setting gives 5 sides, and a smaller number than 3 is raised to 3, the fewest that
  // enclose an area.
  sides_ = std::max<std::int32_t>(3, GetShortSetting("regularPolygonSides", 5));
}

// The meaning of a and b follows from_centre: centre and handle when it is true, opposite box
// corners when it is false.
CPointListPtr CRegularPolygonEditor::MakeVertices(RealPoint a, RealPoint b, bool from_centre) {
  return MakeRegularPolygonPoints(a, b, sides_, from_centre);
}

int CRegularPolygonEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58039, 58040, 58041, 58001, 58004, 58005};
  return PromptOf(kPrompts, mode);
}

void CStarEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{317, 318, 319};
  static constexpr StateCursors kOutlined{314, 315, 316};
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CRadialShapeEditor::BeginEdit(view);
  // At least two points are kept, with 5 as the default. The steepness on the next line is passed
  // on without a limit.
  points_ = std::max<std::int32_t>(2, GetShortSetting("starPoints", 5));
  steepness_ = GetShortSetting("starSteepness", 33);
}

CPointListPtr CStarEditor::MakeVertices(RealPoint a, RealPoint b, bool from_centre) {
  return MakeStarPoints(a, b, points_, steepness_, from_centre);
}

int CStarEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58042, 58043, 58044, 58001, 58004, 58005};
  return PromptOf(kPrompts, mode);
}

}  // namespace mosaro

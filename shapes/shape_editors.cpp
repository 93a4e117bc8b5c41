#include "shapes/shape_editors.h"

#include <QApplication>
#include <algorithm>
#include <cmath>

#include "actions/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapers/object_keys.h"
#include "shapes/rectangle_shaper.h"
#include "shapes/shape_kinds.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kEscape = 27, kSpace = 32, kEnter = 13;
constexpr double kAngleStep = 0.2617993877991494;  // 15 degrees
constexpr double kTiny = 1e-10;

constexpr StateCursors kLineCursors{305, 306, 307};
constexpr StateCursors kRectangleCursors{361, 360, 359};
constexpr StateCursors kRectangleOutlineCursors{364, 363, 362};

double Sign(double v) { return v < -kTiny ? -1.0 : v > kTiny ? 1.0 : 0.0; }
std::int16_t Truncated(double v) { return static_cast<std::int16_t>(std::clamp(std::trunc(v), -32768.0, 32767.0)); }
IntPoint Rounded(RealPoint p) {
  return {static_cast<std::int32_t>(std::floor(p.x + 0.5)), static_cast<std::int32_t>(std::floor(p.y + 0.5))};
}

}  // namespace

// Feedback on the view: drawn_flags_ says what is on screen, so an erase
// always matches the last draw.

void CGeomEditor::ShowFeedback(int flags) {
  if (!outline_points_ || !view_ || drawn_flags_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawFeedback(*dc, IsOutlineClosed(), flags);
    view_->ReleaseDrawingDC();
    drawn_flags_ = flags;
  }
}

void CGeomEditor::EraseFeedback() {
  if (!outline_points_ || !view_ || !drawn_flags_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawFeedback(*dc, IsOutlineClosed(), drawn_flags_);
    view_->ReleaseDrawingDC();
  }
  drawn_flags_ = 0;
}

void CGeomEditor::Draw(ui::DeviceContext& dc) {
  // The view has just painted the frame afresh.
  drawn_flags_ = 0;
  if (!outline_points_) return;
  DrawFeedback(dc, IsOutlineClosed(), 7);
  drawn_flags_ = 7;
  feedback_shown_ = true;
}

IntPoint CGeomEditor::ToCanvas(RealPoint image) { return view_->ImageToCanvas(image.x, image.y); }

int CGeomEditor::IdleMode() {
  IEditEngine* engine = Engine();
  return engine && engine->GetActiveObject() && saved_points_ ? 4 : 1;
}

std::int16_t CGeomEditor::GetShortSetting(const char* key, std::int16_t fallback) {
  IMovieDocument* document = Document();
  IAppHost* host = document ? document->GetHost() : nullptr;
  ComPtr<ISettingValue> value(host ? host->GetSettingValue(key) : nullptr);
  return value && value->GetType() == SettingType::kShort ? value->GetShort() : fallback;
}

void CGeomEditor::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  transform_ = Transform{};
  fixed_point_ = handle_point_ = constrained_ = {0.0, 0.0};
  drawn_flags_ = 0;
  feedback_shown_ = false;
  modifying_ = cancelled_ = false;
  grab_offset_ = {0, 0};
  mode_ = 1;
  LoadActiveShape();
  if (EditorStatus* status = Status()) status->SetPrompt(PromptFor(mode_));
}

void CGeomEditor::LoadActiveShape() {
  IMovieViewSite* view = view_;
  saved_points_.Reset();
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IShaper* shaper = object ? object->GetShaper() : nullptr;
  // Only an object of this tool's kind is reshaped by it.
  if (shaper && TextIn(object->GetSettings(), "shaper") == KindName()) {
    const double time = view->GetCurrentTime();
    ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(shaper);
    ComPtr<ISettingsTable> record(envelope ? envelope->GetSettingsAt(object, time) : nullptr);
    IPointList* points = record ? PointListIn(record.get(), "points") : nullptr;
    if (points && points->GetCount() > 0) {
      transform_.scale = {DoubleIn(record.get(), "xScale", 1.0), DoubleIn(record.get(), "yScale", 1.0)};
      transform_.x_rotation = DoubleIn(record.get(), "xRotation");
      transform_.y_rotation = DoubleIn(record.get(), "yRotation");
      transform_.z_rotation = DoubleIn(record.get(), "zRotation");
      transform_.position = GetPositionOnPath(object, time);
      SetFeedbackPoints(*points);
      mode_ = 4;
      view->InvalidateCanvasRect(drawer_.GetOutlineRect(view, outline_points_.get()));
      view->InvalidateCanvasRect(drawer_.GetCenterCrossRect(view, transform_.position));
    }
  }
}

void CGeomEditor::EndEdit(std::int16_t cancel) {
  EraseFeedback();
  feedback_shown_ = false;
  CEditor::EndEdit(cancel);
}

void CGeomEditor::SetFeedbackPoints(const IPointList& points) {
  saved_points_ = points.CopyRange(0, -1);
  outline_points_ = points.CopyRange(0, -1);
  TransformToImage(*outline_points_);
}

void CGeomEditor::TransformToImage(IPointList& points) {
  IEditEngine* engine = Engine();
  const RealPoint frame = engine ? RealPoint(engine->GetFrameWidth(), engine->GetFrameHeight()) : RealPoint(0, 0);
  TransformPointList(points, transform_.scale, transform_.x_rotation, transform_.y_rotation, transform_.z_rotation,
                     transform_.position, frame);
}

CPointListPtr CGeomEditor::BuildPoints(RealPoint image, bool transform) {
  // The handle follows the pointer's move from the anchor, in the shape's
  // own plane.
  const RealPoint d = image - drag_anchor_;
  const double c = std::cos(-transform_.z_rotation), s = std::sin(-transform_.z_rotation);
  const auto unscale = [](double v, double k) { return std::abs(k) < kTiny ? 0.0 : v / k; };
  const RealPoint handle = handle_point_ + RealPoint(unscale(d.x * c - d.y * s, transform_.scale.x),
                                                     unscale(d.x * s + d.y * c, transform_.scale.y));
  constrained_ = ConstrainHandle(handle);
  CPointListPtr points = MakeKindPoints(constrained_);
  if (transform) TransformToImage(*points);
  return points;
}

bool CGeomEditor::IsValidShape(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return r.right - r.left != 0 && r.bottom - r.top != 0;
}

RealPoint CGeomEditor::FixedPointFor(std::int32_t handle) { return saved_points_->GetPoint(handle); }

void CGeomEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double pressure) {
  if (keys & kKeyRightButton) {
    CancelShape();
    return;
  }
  if (!(keys & kKeyLeftButton)) return;
  if (state_ == 3 || state_ == 2) {
    CreateShape(point);
    return;
  }
  const std::int32_t hit =
      outline_points_ && saved_points_ ? drawer_.HitTestHandle(point, view_, outline_points_.get()) : -1;
  if (hit >= 0 && hit < saved_points_->GetCount()) {
    modifying_ = true;
    handle_drag_ = true;
    StartDragThreshold(point);
    state_ = 1;
    mode_ = 5;
    drag_anchor_ = outline_points_->GetPoint(hit);
    handle_point_ = saved_points_->GetPoint(hit);
    fixed_point_ = FixedPointFor(hit);
    const IntPoint handle = ToCanvas(drag_anchor_);
    grab_offset_ = {point.x - handle.x, point.y - handle.y};
    point = handle;
    OnShapeStarted();
  } else if (outline_points_ && saved_points_) {
    const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
    const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    if (inside || (modifiers_ & kModifierAlt)) {
      DragShape(r, point);
      return;
    }
  }
  if (hit < 0) {
    EraseFeedback();
    outline_points_.Reset();
    StartDragThreshold(point);
    state_ = 1;
    mode_ = 2;
    transform_ = Transform{};
    transform_.position = drag_anchor_ = view_->ClientToImageSnapped(point);
    grab_offset_ = {0, 0};
    fixed_point_ = handle_point_ = {0.0, 0.0};
    modifying_ = false;
    handle_drag_ = false;
    OnShapeStarted();
  }
  const RealPoint image = view_->ClientToImageSnapped(point);
  input_point_ = image;
  input_time_ = pressure;
  SetCapture(true);
  if (!modifying_) {
    outline_points_ = BuildPoints(image, true);
    ShowFeedback(3);
  }
  TrackPoint(point, true, PromptFor(mode_));
}

void CGeomEditor::OnMouseMove(IntPoint point, std::uint16_t, double pressure) {
  if (state_ == 0) {
    mode_ = IdleMode();
    if (EditorStatus* status = Status()) {
      status->SetPrompt(PromptFor(mode_));
      status->ClearValue(1);
      status->ShowXY(2, point.x, point.y);
    }
  }
  last_mouse_ = point;
  if (state_ == 0) {
    TrackPoint(point, false, -1);
    return;
  }
  const IntPoint moved{point.x - grab_offset_.x, point.y - grab_offset_.y};
  const RealPoint image = view_->ClientToImageSnapped(moved);
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  if (image.x == input_point_.x && image.y == input_point_.y) return;
  PointInput(image, pressure);
}

void CGeomEditor::PointInput(RealPoint point, double time) {
  EraseFeedback();
  outline_points_.Reset();
  CEditor::PointInput(point, time);
  outline_points_ = BuildPoints(point, true);
  ShowFeedback(3);
  EditorStatus* status = Status();
  if (!status) return;
  if (mode_ == 1 || mode_ == 4) {
    status->SetPrompt(PromptFor(mode_));
    status->ClearValue(1);
    status->ShowXY(2, static_cast<int>(point.x), static_cast<int>(point.y));
  } else if (mode_ >= 2 && mode_ <= 6) {
    status->SetPrompt(PromptFor(mode_));
    const IntPoint anchor = Rounded(drag_anchor_);
    const IntPoint current = Rounded(transform_.position + constrained_);
    status->ShowXY(2, anchor.x, anchor.y);
    status->ShowXY(1, current.x - anchor.x, current.y - anchor.y);
  } else {
    status->ClearValue(1);
    status->ClearValue(2);
  }
}

void CGeomEditor::OnButtonUp(IntPoint point, std::uint16_t) {
  if (state_ == 0) return;
  // A release outside the click slop ends the shape as a drag does, even
  // when no move came between press and release.
  if (state_ == 2 || state_ == 3 || !IsWithinDragThreshold(point)) {
    CreateShape(point);
    return;
  }
  state_ = 3;
  mode_ = modifying_ ? 6 : 3;
  TrackPoint(point, false, PromptFor(mode_));
}

std::int16_t CGeomEditor::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  if (state_ == 0) return 0;
  if (key == kEscape && !shift && !ctrl) {
    CancelShape();
    return 1;
  }
  if (key == kSpace || key == kEnter) {
    const IntPoint at = ToCanvas(input_point_);
    CreateShape({at.x + grab_offset_.x, at.y + grab_offset_.y});
    return 1;
  }
  return 0;
}

void CGeomEditor::SetModifierKeys(std::uint16_t modifiers) { CEditor::SetModifierKeys(modifiers); }

void CGeomEditor::CancelShape() {
  cancelled_ = true;
  if (outline_points_ && state_ != 0) CreateShape(ToCanvas(input_point_));
  IMovieViewSite* view = view_;
  EndEdit(1);
  BeginEdit(view);
}

void CGeomEditor::CreateShape(IntPoint point) {
  // Executing the action can make the view drop this editor.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  point = {point.x - grab_offset_.x, point.y - grab_offset_.y};
  EraseFeedback();
  if (captured_) SetCapture(false);
  outline_points_.Reset();
  state_ = 0;
  mode_ = 0;
  grab_offset_ = {0, 0};
  if (cancelled_) {
    TrackPoint(point, false, -1);
    return;
  }
  const RealPoint image = view_->ClientToImageSnapped(point);
  CPointListPtr points = ShapePoints(BuildPoints(image, false));
  if (!IsValidShape(*points)) {
    modifying_ = handle_drag_ = false;
    TrackPoint(point, false, -1);
    return;
  }
  CSettingsTablePtr table(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { table->SetValueAndRelease(key, value, nullptr); };
  if (!modifying_) {
    const RealPoint centre = GetBoundsCentre(*points);
    points->Offset(RealPoint(-centre.x, -centre.y), 0.0, 0.0);
    transform_.position = transform_.position + centre;
  }
  set("points", CreatePointListValue(points.get()));
  if (!modifying_) {
    const RealPoint position = transform_.position;
    IEditEngine* engine = Engine();
    set("origin point x", CreateShortValue(Truncated(drag_anchor_.x)));
    set("origin point y", CreateShortValue(Truncated(drag_anchor_.y)));
    set("center point x", CreateShortValue(Truncated(position.x)));
    set("center point y", CreateShortValue(Truncated(position.y)));
    set("frameDuration", CreateDoubleValue(engine ? engine->GetFrameDuration() : 0.0));
    set("xScale", CreateDoubleValue(1.0));
    set("yScale", CreateDoubleValue(1.0));
    set("xRotation", CreateDoubleValue(0.0));
    set("yRotation", CreateDoubleValue(0.0));
    set("zRotation", CreateDoubleValue(0.0));
    CPointListPtr path(CreatePointList());
    path->Append(position, 0.0, 0.0);
    path->Append(position, 0.0, 0.0);
    set("path", CreatePointListValue(path.get()));
  }
  IMovieViewSite* view = view_;
  IMovieDocument* document = Document();
  const bool modified = modifying_;
  modifying_ = handle_drag_ = false;
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(modified ? 1 : 2, document, 0, table.get()));
    document->GetHost()->Execute(action.get());
  }
  // The handles of the shape as it now is.
  transform_ = Transform{};
  LoadActiveShape();
  if (IEditor* current = view->GetEditor()) current->UpdateCursor(point, false);
}

RealPoint CGeomEditor::ConstrainDirection(RealPoint handle) const {
  const RealPoint v = handle - fixed_point_;
  RealPoint p = handle;
  if (modifiers_ & kModifierCtrl) {
    const RealPoint u{std::cos(recorded_angle_), std::sin(recorded_angle_)};
    const double along = v.x * u.x + v.y * u.y;
    p = std::abs(along) < kTiny ? fixed_point_ : fixed_point_ + RealPoint(u.x * along, u.y * along);
  } else if (modifiers_ & kModifierShift) {
    const double angle = std::floor(std::atan2(v.y, v.x) / kAngleStep + 0.5) * kAngleStep;
    const double r = std::hypot(v.x, v.y);
    p = fixed_point_ + RealPoint(std::cos(angle) * r, std::sin(angle) * r);
  }
  if (modifiers_ & kModifierAlt) {
    const RealPoint w = p - fixed_point_;
    const double r = std::hypot(w.x, w.y);
    const RealPoint u = r < kTiny ? RealPoint(std::cos(recorded_angle_), std::sin(recorded_angle_))
                                  : RealPoint(w.x / r, w.y / r);
    p = fixed_point_ + RealPoint(u.x * recorded_length_, u.y * recorded_length_);
  }
  return p;
}

void CGeomEditor::RecordDirection(RealPoint handle) {
  const RealPoint v = handle - fixed_point_;
  recorded_length_ = std::hypot(v.x, v.y);
  recorded_angle_ = recorded_length_ < kTiny ? 0.0 : std::atan2(v.y, v.x);
}

// The line.

IEditor* CLineSegmentShaper::CreateDefaultEditor() { return NewComObject<CLineSegmentEditor>(); }

void CLineSegmentEditor::BeginEdit(IMovieViewSite* view) {
  SetCursorTables(&kLineCursors, nullptr, &GetHandleCursorTable(), &GetShapeCursorTable());
  CGeomEditor::BeginEdit(view);
}

void CLineSegmentEditor::SetModifierKeys(std::uint16_t modifiers) {
  // The direction and length of the line as it stands when a modifier goes
  // down, unless a handle is being dragged (recorded at its press).
  if (modifiers != modifiers_ && !modifying_ && IsBusy()) RecordDirection(constrained_);
  CGeomEditor::SetModifierKeys(modifiers);
}

CPointListPtr CLineSegmentEditor::MakeKindPoints(RealPoint handle) { return MakeLinePoints(handle, fixed_point_); }

bool CLineSegmentEditor::IsValidShape(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return r.right - r.left != 0 || r.bottom - r.top != 0;
}

RealPoint CLineSegmentEditor::FixedPointFor(std::int32_t handle) {
  return saved_points_->GetPoint(saved_points_->GetCount() > 1 ? 1 - handle : 0);
}

int CLineSegmentEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58110, 58111, 58112, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

// The rectangle.

IEditor* CRectangleShaper::CreateDefaultEditor() { return NewComObject<CRectangleEditor>(); }

void CRectangleEditor::BeginEdit(IMovieViewSite* view) {
  SetCursorTables(&kRectangleCursors, &kRectangleOutlineCursors, &GetHandleCursorTable(), &GetShapeCursorTable());
  CGeomEditor::BeginEdit(view);
}

void CRectangleEditor::OnShapeStarted() { centre_create_ = !modifying_ && GetShortSetting(CentreCreateKey()); }

CPointListPtr CRectangleEditor::MakeKindPoints(RealPoint handle) {
  const bool centre_out = !modifying_ && (centre_create_ != ((modifiers_ & kModifierAlt) != 0));
  return BoxWithModifiers(handle, fixed_point_, anchor_, centre_out, modifiers_);
}

RealPoint CRectangleEditor::FixedPointFor(std::int32_t handle) {
  const std::int32_t n = saved_points_->GetCount();
  return saved_points_->GetPoint(n == 4 ? (handle + 2) % 4 : handle);
}

int CRectangleEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58025, 58026, 58027, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

CPointListPtr BoxWithModifiers(RealPoint& corner, RealPoint anchor, RealPoint reference, bool centre_out,
                               std::uint16_t modifiers) {
  RealPoint p = corner;
  const RealPoint e = p - anchor;
  if (modifiers & kModifierShift) {
    if (centre_out) {
      const double m = std::min(std::abs(e.x), std::abs(e.y));
      p = m < kTiny ? anchor : anchor + RealPoint(m, m);
      if (m >= kTiny) {
        corner = p;
        return MakeRectanglePoints(anchor.x - m, anchor.y - m, anchor.x + m, anchor.y + m);
      }
    } else if (std::abs(e.x) < kTiny || std::abs(e.y) < kTiny) {
      p = anchor;
    } else if (std::abs(e.x) > std::abs(e.y)) {
      p.x = anchor.x + Sign(e.x) * std::abs(e.y);
    } else {
      p.y = anchor.y + Sign(e.y) * std::abs(e.x);
    }
  } else if (modifiers & kModifierCtrl) {
    const RealPoint d{std::abs(reference.x - anchor.x), std::abs(reference.y - anchor.y)};
    if (d.x < kTiny || d.y < kTiny) {
      // No proportion to keep: the flat coordinate stays on the anchor.
      if (d.x < kTiny) p.x = anchor.x;
      if (d.y < kTiny) p.y = anchor.y;
    } else if (std::abs(e.x) >= kTiny && std::abs(e.y) >= kTiny) {
      const double v = e.y * d.x / d.y;
      p = std::abs(v) > std::abs(e.x) ? anchor + RealPoint(e.x, Sign(e.y) * std::abs(e.x) * d.y / d.x)
                                      : anchor + RealPoint(Sign(e.x) * std::abs(v), e.y);
    }
  }
  corner = p;
  if (centre_out) {
    const RealPoint h = p - anchor;
    return MakeRectanglePoints(anchor.x - h.x, anchor.y - h.y, anchor.x + h.x, anchor.y + h.y);
  }
  return MakeRectanglePoints(anchor.x, anchor.y, p.x, p.y);
}

}  // namespace mosaro

namespace mosaro {

// The click-built shapes.

IEditor* CPolylineShaper::CreateDefaultEditor() { return NewComObject<CPolylineEditor>(); }
IEditor* CPolygonShaper::CreateDefaultEditor() { return NewComObject<CPolygonEditor>(); }

void CVertexEditor::Beep() {
  ++beeps_;
  if (qApp) QApplication::beep();
}

bool CVertexEditor::InTimeMode() {
  IEditEngine* engine = Engine();
  return engine && engine->GetTimeMode() != 0;
}

CPointListPtr CVertexEditor::MakeKindPoints(RealPoint handle) {
  CPointListPtr points = saved_points_ ? saved_points_->CopyRange(0, -1) : CPointListPtr(CreatePointList());
  if (edited_ >= 0 && edited_ < points->GetCount()) points->SetAt(edited_, handle, 0.0, 0.0);
  return points;
}

bool CVertexEditor::IsValidShape(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return points.GetCount() > 1 && (r.right - r.left != 0 || r.bottom - r.top != 0);
}

RealPoint CVertexEditor::FixedPointFor(std::int32_t handle) {
  edited_ = handle;
  return saved_points_->GetPoint(handle == 0 ? std::min(1, saved_points_->GetCount() - 1) : handle - 1);
}

std::int32_t CVertexEditor::FindSegment(RealPoint p) {
  const std::int32_t n = outline_points_->GetCount();
  for (std::int32_t i = 1; i < n; ++i) {
    if (IsPointNearSegment(p, outline_points_->GetPoint(i - 1), outline_points_->GetPoint(i), 4)) return i - 1;
  }
  if (n > 1 && IsPointNearSegment(p, outline_points_->GetPoint(n - 1), outline_points_->GetPoint(0), 4)) return n - 1;
  return -1;
}

void CVertexEditor::EndEdit(std::int16_t cancel) {
  phase_ = 0;
  CGeomEditor::EndEdit(cancel);
}

void CVertexEditor::ExecutePoints(CPointListPtr points) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("points", CreatePointListValue(points.get()), nullptr);
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  EraseFeedback();
  ExecuteSettingsAction(table.get());
  transform_ = Transform{};
  outline_points_.Reset();
  LoadActiveShape();
}

void CVertexEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  if (keys & kKeyRightButton) {
    phase_ = 0;
    CancelShape();
    return;
  }
  if (!(keys & kKeyLeftButton)) return;
  if (phase_ == 0 && state_ == 3) {
    CreateShape(point);
    return;
  }
  if (phase_ == 0 && outline_points_ && saved_points_) {
    const bool vertex_edit = (modifiers_ & kModifierCtrl) && (modifiers_ & kModifierShift);
    const std::int32_t hit = drawer_.HitTestHandle(point, view_, outline_points_.get());
    if (hit >= 0 && hit < saved_points_->GetCount()) {
      if (vertex_edit) {
        if (InTimeMode() || saved_points_->GetCount() <= MinimumVertices()) {
          Beep();
          return;
        }
        CPointListPtr points = saved_points_->CopyRange(0, -1);
        points->RemoveAt(hit);
        ExecutePoints(std::move(points));
        return;
      }
      CGeomEditor::OnButtonDown(point, keys, double_click, pressure);
      RecordDirection(handle_point_);
      return;
    }
    if (vertex_edit) {
      const RealPoint p = view_->ClientToImageSnapped(point);
      const std::int32_t segment = FindSegment(p);
      if (segment >= 0) {
        if (InTimeMode()) {
          Beep();
          return;
        }
        CPointListPtr points(CreatePointList());
        for (std::int32_t i = 0; i < saved_points_->GetCount(); ++i) {
          points->Append(saved_points_->GetPoint(i), 0.0, 0.0);
          if (i == segment) points->Append(TransformPoint(p, false), 0.0, 0.0);
        }
        ExecutePoints(std::move(points));
        return;
      }
    }
    const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
    const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    if (inside || (modifiers_ & kModifierAlt)) {
      DragShape(r, point);
      return;
    }
  }
  if (phase_ == 0)
    Start(point, pressure);
  else
    Extend(point, double_click != 0, pressure);
}

void CVertexEditor::Start(IntPoint point, double pressure) {
  EraseFeedback();
  outline_points_.Reset();
  StartDragThreshold(point);
  phase_ = 1;
  state_ = 1;
  mode_ = 2;
  modifying_ = handle_drag_ = false;
  transform_ = Transform{};
  grab_offset_ = {0, 0};
  transform_.position = drag_anchor_ = view_->ClientToImageSnapped(point);
  fixed_point_ = handle_point_ = {0.0, 0.0};
  saved_points_ = CPointListPtr(CreatePointList());
  saved_points_->Append({0.0, 0.0}, 0.0, 0.0);
  saved_points_->Append({0.0, 0.0}, 0.0, 0.0);
  edited_ = 1;
  input_point_ = drag_anchor_;
  input_time_ = pressure;
  SetCapture(true);
  outline_points_ = BuildPoints(input_point_, true);
  ShowFeedback(3);
  TrackPoint(point, true, PromptFor(mode_));
}

void CVertexEditor::Extend(IntPoint point, bool double_click, double pressure) {
  const std::int32_t n = outline_points_ ? outline_points_->GetCount() : 0;
  const std::int32_t hit = n ? drawer_.HitTestHandle(point, view_, outline_points_.get()) : -1;
  const bool on_first = EndsOnFirstVertex() && hit == 0 && n > 2;
  const bool on_last = hit == n - 2 && n > 2;
  if (double_click || on_first || on_last) {
    // A double-click drops the vertex its first click placed; a click on a
    // vertex drops the moving one (the polygon keeps it at the click).
    FinishBuilding(point, double_click || !EndsOnFirstVertex());
    return;
  }
  StartDragThreshold(point);
  phase_ = 1;
  saved_points_ = BuildPoints(input_point_, false);
  const RealPoint last = saved_points_->GetPoint(saved_points_->GetCount() - 1);
  fixed_point_ = last;
  saved_points_->Append(last, 0.0, 0.0);
  edited_ = saved_points_->GetCount() - 1;
  PointInput(input_point_, pressure);
}

void CVertexEditor::FinishBuilding(IntPoint point, bool drop_moving) {
  if (drop_moving && saved_points_->GetCount() > 1) {
    saved_points_->RemoveAt(saved_points_->GetCount() - 1);
    --edited_;
    fixed_point_ = saved_points_->GetPoint(std::max(edited_ - 1, 0));
  }
  phase_ = 0;
  const bool one_vertex = edited_ <= 0;
  CreateShape(point);
  if (one_vertex) {
    IMovieViewSite* view = view_;
    EndEdit(1);
    BeginEdit(view);
  }
}

void CVertexEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  if (phase_ == 0) {
    CGeomEditor::OnMouseMove(point, keys, pressure);
    return;
  }
  last_mouse_ = point;
  const RealPoint image = view_->ClientToImageSnapped(point);
  if (image.x == input_point_.x && image.y == input_point_.y) return;
  mode_ = 3;
  if (phase_ == 1 && !IsWithinDragThreshold(point)) phase_ = 2;
  PointInput(image, pressure);
}

void CVertexEditor::OnButtonUp(IntPoint point, std::uint16_t keys) {
  if (phase_ == 1 || phase_ == 2) {
    phase_ = 3;
    mode_ = 3;
    return;
  }
  if (phase_ == 0) CGeomEditor::OnButtonUp(point, keys);
}

std::int16_t CVertexEditor::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  if (key == 8) {
    const std::int32_t n = saved_points_ ? saved_points_->GetCount() : 0;
    if (shift || ctrl || (phase_ == 0 && state_ != 0) || n <= MinimumVertices()) {
      Beep();
      return 1;
    }
    CPointListPtr points = saved_points_->CopyRange(0, n - 1);
    if (phase_ == 0) {
      ExecutePoints(std::move(points));
      return 1;
    }
    saved_points_ = std::move(points);
    edited_ = n - 2;
    fixed_point_ = saved_points_->GetPoint(std::max(edited_ - 1, 0));
    PointInput(input_point_, input_time_);
    return 1;
  }
  if (key == 13 || key == 32) {
    if (phase_ == 0 && state_ == 0) return 0;
    if (phase_ == 0) return CGeomEditor::OnKey(key, shift, ctrl);
    const IntPoint at = ToCanvas(input_point_);
    FinishBuilding(at, phase_ == 1 && saved_points_->GetCount() > 2);
    return 1;
  }
  if (key == 27 && !shift && !ctrl && state_ != 0) {
    phase_ = 0;
    CancelShape();
    return 1;
  }
  return 0;
}

void CVertexEditor::SetModifierKeys(std::uint16_t modifiers) {
  // Direction and length of the segment being drawn, from the vertex before
  // the moving one.
  if (modifiers != modifiers_ && !modifying_ && phase_ != 0 && saved_points_) {
    fixed_point_ = saved_points_->GetPoint(std::max(saved_points_->GetCount() - 2, 0));
    RecordDirection(constrained_);
  }
  CGeomEditor::SetModifierKeys(modifiers);
}

void CPolylineEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kCursors{320, 321, -1};
  SetCursorTables(&kCursors, nullptr, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
}

int CPolylineEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58031, -1, 58032, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

void CPolygonEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{324, 325, -1};
  static constexpr StateCursors kOutlined{322, 323, -1};
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
}

int CPolygonEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58033, -1, 58034, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

}  // namespace mosaro

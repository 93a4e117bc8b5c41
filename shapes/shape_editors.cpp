// The drawing tool base every shape editor stands on (shape_editors.h):
// feedback, the press-drag-release path, key handling and the action
// that creates or modifies the shape. The kinds are in
// line_rectangle_editors.cpp, vertex_editors.cpp and closed_shape_editors.cpp.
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

// Halves go up for negative values too: 2.5 becomes 3 and -2.5 becomes -2.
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

// Erases by drawing the same points again with the same flags, so it has to run before
// outline_points_ is changed or reset; otherwise the old outline would stay on the view.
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

// Gives 4 while an object is active and its points are loaded, so that there are handles to grab,
// else 1.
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
  // Comes after the resets because it may replace the transform and set mode_ to 4, and before the
  // prompt, which has to show the final mode.
  LoadActiveShape();
  if (EditorStatus* status = Status()) status->SetPrompt(PromptFor(mode_));
}

// Dropping saved_points_ first means no handle can be grabbed when no suitable object is active.
// The outline is not touched in that case, so CreateShape and ExecutePoints reset it before they
// call here.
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

// Keeps two lists with the same indices: saved_points_ in the shape's own plane and
// outline_points_ on the image. A handle hit in one can so be looked up in the other. The
// transform has to be set before the call.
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
  // Undoes the z rotation and then the scale. With z_rotation at a quarter turn and scale 2, a
  // pointer move of (0, 10) has c = 0 and s = -1, so the handle moves by (10 / 2, 0) = (5, 0). A
  // scale of nearly zero gives no move instead of a division by zero.
  const double c = std::cos(-transform_.z_rotation), s = std::sin(-transform_.z_rotation);
  const auto unscale = [](double v, double k) { return std::abs(k) < kTiny ? 0.0 : v / k; };
  const RealPoint handle = handle_point_ + RealPoint(unscale(d.x * c - d.y * s, transform_.scale.x),
                                                     unscale(d.x * s + d.y * c, transform_.scale.y));
  constrained_ = ConstrainHandle(handle);
  CPointListPtr points = MakeKindPoints(constrained_);
  // CreateShape passes false, since the stored points must stay in the shape's own plane.
  if (transform) TransformToImage(*points);
  return points;
}

bool CGeomEditor::IsValidShape(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return r.right - r.left != 0 && r.bottom - r.top != 0;
}

bool CGeomEditor::HasTwoPlaces(const IPointList& points) {
  const IntRect r = points.GetBounds();
  return points.GetCount() > 1 && (r.right - r.left != 0 || r.bottom - r.top != 0);
}

// Vertex 0 has none before it and uses vertex 1, or itself in a list of one point. The saved
// points must be loaded and not empty.
RealPoint CGeomEditor::VertexBefore(std::int32_t handle) const {
  return saved_points_->GetPoint(handle == 0 ? std::min(1, saved_points_->GetCount() - 1) : handle - 1);
}

void CGeomEditor::ExecutePoints(CPointListPtr points) {
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("points", CreatePointListValue(points.get()), nullptr);
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  EraseFeedback();
  ExecuteSettingsAction(table.get());
  transform_ = Transform{};
  outline_points_.Reset();
  LoadActiveShape();
}

RealPoint CGeomEditor::FixedPointFor(std::int32_t handle) { return saved_points_->GetPoint(handle); }

// state_ is 0 when idle, 1 after a press still within the click slop, 2 in a drag beyond it and 3
// when a short click was released and the shape follows the pointer. mode_ picks the prompt: 2 and
// 3 for a new shape pressed and clicked, 5 and 6 for the same steps on an existing handle.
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
    // The anchor is on the image and handle_point_ in the shape's plane; BuildPoints turns a move
    // from the first into a move of the second.
    drag_anchor_ = outline_points_->GetPoint(hit);
    handle_point_ = saved_points_->GetPoint(hit);
    fixed_point_ = FixedPointFor(hit);
    const IntPoint handle = ToCanvas(drag_anchor_);
    // Keeps the handle from jumping to the pointer: a press at (103, 52) on a handle at (100, 50)
    // stores (3, 2), which OnMouseMove and CreateShape take off again.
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
    // A new shape has its own origin at the press, so its points are offsets from the anchor.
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
  // Tests the raw point, because the threshold was started with the raw press and not with the
  // handle's position. It comes before the test for an unchanged image point, so a long move
  // counts as a drag even when snapping holds the point.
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
    // Both ends are rounded before the subtraction, so the shown anchor plus the shown offset is
    // the rounded current point. For a new shape, anchor (40, 30) and constrained_ (25, 10) show
    // as (40, 30) and (25, 10).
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
  // A click without a drag leaves the shape open: it follows the pointer until the next press ends
  // it in OnButtonDown.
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
    // CreateShape takes the grab offset off, so it is added here first.
    CreateShape({at.x + grab_offset_.x, at.y + grab_offset_.y});
    return 1;
  }
  return 0;
}

void CGeomEditor::SetModifierKeys(std::uint16_t modifiers) { CEditor::SetModifierKeys(modifiers); }

void CGeomEditor::CancelShape() {
  // Makes CreateShape stop once it has cleaned up, without an action. BeginEdit clears the flag
  // again and loads the active shape.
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
    // Centres a new shape on its own origin and moves the position by the same amount, so it stays
    // in place. Anchor (100, 100) with points from (0, 0) to (40, 20) gives centre (20, 10),
    // points from (-20, -10) to (20, 10) and position (120, 110). A new shape's transform has no
    // scale or rotation yet, so the plain sum holds.
    const RealPoint centre = GetBoundsCentre(*points);
    points->Offset(RealPoint(-centre.x, -centre.y), 0.0, 0.0);
    transform_.position = transform_.position + centre;
  }
  set("points", CreatePointListValue(points.get()));
  if (!modifying_) {
    IEditEngine* engine = Engine();
    SetPlacementKeys(table.get(), drag_anchor_, transform_.position, engine ? engine->GetFrameDuration() : 0.0);
  }
  IMovieViewSite* view = view_;
  IMovieDocument* document = Document();
  // Copied and cleared before Execute, so the editor is already idle if the action calls back into
  // it.
  const bool modified = modifying_;
  modifying_ = handle_drag_ = false;
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(modified ? 1 : 2, document, 0, table.get()));
    document->GetHost()->Execute(action.get());
  }
  // The handles of the shape as it now is.
  transform_ = Transform{};
  LoadActiveShape();
  // Asks the view for its editor, since the action may have put another one in this one's place.
  if (IEditor* current = view->GetEditor()) current->UpdateCursor(point, false);
}

// Ctrl goes before Shift, and Alt works on the result of either. Ctrl projects on the recorded
// direction: at angle 0 a move of (30, 8) becomes (30, 0). Shift turns to the nearest 15 degrees
// and keeps the length: (10, 3), at about 16.7 degrees, goes to 15. Alt keeps the direction and
// sets the recorded length.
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
    // A handle on the fixed point has no direction of its own, so the recorded one is used.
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

}  // namespace mosaro

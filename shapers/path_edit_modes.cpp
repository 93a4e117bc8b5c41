/*
 * Two editing modes for an object's motion: one moves, inserts and deletes the points of its path,
 * the other moves its centre within the picture. Both take a snapshot in BeginEdit, change only
 * that while the mouse moves, and send the result as one settings action in CommitEdit. state_ is
 * 0 when idle, 1 after a press, 2 once the drag threshold is passed and 3 after a click without a
 * drag. Drawing the feedback a second time removes it, so feedback_shown_ must tell what is on the
 * canvas, and old feedback is drawn again before its data changes.
 */
#include "shapers/path_edit_modes.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

// Every path point has the cursors of a stretch corner.
constexpr CursorTable kPathPointCursors{{{132, 126, 128, 130}, {131, 125, 127, 129}}};
// The object cursors with Alt held: by time mode, pressed and released.
constexpr std::int16_t kAltTimeModePressed = 103, kAltTimeModeReleased = 104;
constexpr std::int16_t kAltFrameModePressed = 178, kAltFrameModeReleased = 177;

// InsertionPlace divides by this to get from a curve sample back to its path segment, so it must
// be the count the curve was made with.
constexpr std::int32_t kSamplesPerSegment = 16;
constexpr std::int32_t kNearCurve = 4;
constexpr std::int32_t kCurveRepaintMargin = 10;

CPointListPtr CurveOf(const IPointList& path) { return SampleCurve(path, false, 0.0, 0.0, 0.0, kSamplesPerSegment); }

double Distance(RealPoint a, RealPoint b) { return std::hypot(a.x - b.x, a.y - b.y); }

IntRect Grown(IntRect r, std::int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

// The left and top edges belong to the rectangle, the right and bottom edges do not.
bool Contains(const IntRect& r, IntPoint p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

IntPoint Minus(IntPoint a, IntPoint b) { return {a.x - b.x, a.y - b.y}; }

CPointListPtr OnePoint(RealPoint p) {
  CPointListPtr list(CreatePointList());
  list->Append(p, 0.0, 0.0);
  return list;
}

// Cuts towards zero, so -2.7 shows as -2; used for the status display only.
int Whole(double v) { return static_cast<int>(v); }

}  // namespace

IEditor* CreatePathEditMode(const char* edit_mode) {
  if (!edit_mode) return nullptr;
  if (std::strcmp(edit_mode, "edit path") == 0) return NewComObject<CEditPathEditMode>();
  if (std::strcmp(edit_mode, "center point") == 0) return NewComObject<CCenterPointEditMode>();
  return nullptr;
}

// Edit path.

bool CEditPathEditMode::HasPathExtent(const IPointList* path) {
  // Two equal points count as no movement. Three or more count as a path without being compared,
  // even if they all coincide.
  if (!path || path->GetCount() < 2) return false;
  if (path->GetCount() > 2) return true;
  return !(path->GetPoint(0) == path->GetPoint(1));
}

const CursorTable& CEditPathEditMode::HandleCursors(std::int32_t) const { return kPathPointCursors; }

void CEditPathEditMode::BeginEdit(IMovieViewSite* view) {
  // This mode's own state is cleared first, so each early return below leaves edit_path_ null,
  // which the other methods take as nothing to edit.
  edit_path_.Reset();
  path_curve_.Reset();
  path_index_ = -1;
  CEditMode::BeginEdit(view);
  IObjectInstance* object = ActiveObject();
  IShaper* shaper = Engine() ? Engine()->GetActiveShaper() : nullptr;
  ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(shaper);
  if (!object || !envelope) return;
  time_ = view->GetCurrentTime();
  // These settings serve only as a check that the object has any at this time; the path is taken
  // from the object itself.
  CSettingsTablePtr at(envelope->GetSettingsAt(object, time_));
  IPointList* path = at ? PointListIn(object->GetSettings(), "path") : nullptr;
  if (!path) return;
  // PointInput needs the shaper to find the object's place on the changed path, so it is held even
  // when the base has not set it.
  if (!shaper_) shaper_ = ComPtr<IShaper>::Share(shaper);
  transform_.position = GetPositionOnPath(object, time_);
  // The copy takes all the changes; the object's own path stays as it is until the action runs.
  edit_path_ = path->CopyRange(0, -1);
  // An object that does not move is edited as a path of one point.
  if (edit_path_->GetCount() == 2 && edit_path_->GetPoint(0) == edit_path_->GetPoint(1)) edit_path_->RemoveAt(1);
  path_curve_ = CurveOf(*edit_path_);
  view->InvalidateCanvasRect(Grown(drawer_.GetOutlineRect(view, path_curve_.get()), kCurveRepaintMargin));
  // Draw builds the curve again.
  path_curve_->RemoveAll();
}

void CEditPathEditMode::DrawPathFeedback(ui::DeviceContext& dc) {
  // PointInput calls this before and after a change, so what it draws may depend only on members
  // that stay the same between drawing and removing.
  if (outline_points_) drawer_.DrawOutline(dc, view_, outline_points_.get(), true);
  if (!edit_path_) return;
  drawer_.DrawDoubleSquareHandles(dc, view_, edit_path_.get());
  if (path_curve_) drawer_.DrawOutline(dc, view_, path_curve_.get(), false);
  drawer_.DrawCenterCross(dc, view_, transform_.position);
}

void CEditPathEditMode::DrawAll(ui::DeviceContext& dc) {
  // The shape's own outline is drawn here and not in DrawPathFeedback: a drag step does not change
  // transformed_points_, so this part can stay on the canvas until EndEdit.
  if (outline_points_ && shaper_) shaper_->DrawOutline(dc, nullptr, view_, time_, transformed_points_.get());
  DrawPathFeedback(dc);
}

void CEditPathEditMode::Draw(ui::DeviceContext& dc) {
  if (edit_path_) path_curve_ = CurveOf(*edit_path_);
  DrawAll(dc);
  feedback_shown_ = true;
}

void CEditPathEditMode::EndEdit(std::int16_t) {
  if (view_) view_->SetCapture(false, false);
  if (feedback_shown_ && view_) {
    // Removing the feedback reads the points and the curve, so it must come before they are reset
    // below.
    if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
      DrawAll(*dc);
      view_->ReleaseDrawingDC();
    }
  }
  feedback_shown_ = false;
  state_ = 0;
  outline_points_.Reset();
  handle_box_.Reset();
  object_points_.Reset();
  transformed_points_.Reset();
  shaper_.Reset();
  edit_path_.Reset();
  path_curve_.Reset();
}

void CEditPathEditMode::UpdateCursor(IntPoint point, bool pressed) {
  if (!edit_path_) {
    ShowCursor(-1);
    return;
  }
  const int row = pressed ? 0 : 1;
  IEditEngine* engine = Engine();
  if (modifiers_ & kModifierAlt) {
    const bool time_mode = engine && engine->GetTimeMode() != 0;
    ShowCursor(time_mode ? (pressed ? kAltTimeModePressed : kAltTimeModeReleased)
                         : (pressed ? kAltFrameModePressed : kAltFrameModeReleased));
    return;
  }
  // The scope picks one of the four cursor columns; the clamp keeps an unexpected value inside the
  // table.
  const int column = engine ? std::clamp<int>(engine->UpdateScope(), 0, 3) : 0;
  // A path point takes precedence over the object's box when the mouse is over both.
  if (drawer_.HitTestHandle(point, view_, edit_path_.get()) >= 0) {
    ShowCursor(kPathPointCursors[row][column]);
    return;
  }
  const bool inside = outline_points_ && Contains(drawer_.GetOutlineRect(view_, outline_points_.get()), point);
  ShowCursor(inside ? GetShapeCursorTable()[row][column] : -1);
}

// Answers the index of the point after which p belongs, or -1 for a place before the first. Near
// the curve the sample number decides: a hit between samples 20 and 21 gives 20 / 16 = 1, so p
// goes between points 1 and 2.
std::int32_t CEditPathEditMode::InsertionPlace(RealPoint p) const {
  const CPointListPtr curve = CurveOf(*edit_path_);
  for (std::int32_t i = 1; i < curve->GetCount(); ++i) {
    if (IsPointNearSegment(p, curve->GetPoint(i - 1), curve->GetPoint(i), kNearCurve))
      return (i - 1) / kSamplesPerSegment;
  }
  // Away from the curve the nearest point decides, and p goes after it unless that is the first
  // point.
  const std::int32_t n = edit_path_->FindNearest(p.FloorToPoint());
  if (n != 0) return n;
  if (edit_path_->GetCount() > 1) {
    const RealPoint p0 = edit_path_->GetPoint(0), p1 = edit_path_->GetPoint(1);
    // Near the first point, p goes in front when it lies farther from the second point than the
    // first does. With points at (0, 0) and (10, 0), a click at (-5, 0) is 15 from the second and
    // gives -1; one at (3, 6) is about 9.2 from it and gives 0.
    if (Distance(p, p1) > Distance(p0, p1)) return -1;
  }
  return 0;
}

void CEditPathEditMode::InsertPoint(std::int32_t after, RealPoint p) {
  IPointList& path = *edit_path_;
  const std::int32_t last = path.GetCount() - 1;
  double time = 0.0, pressure = 0.0;
  // A new first point shares the old first point's time and pressure; a new last point, in the
  // next branch, comes one time unit after the old last one.
  if (after < 0) {
    time = path.GetTime(0);
    pressure = path.GetPressure(0);
  } else if (after == last) {
    time = path.GetTime(last) + 1.0;
    pressure = path.GetPressure(last);
  } else {
    const RealPoint prev = path.GetPoint(after), next = path.GetPoint(after + 1);
    const double d1 = Distance(p, prev), d2 = Distance(p, next);
    // The share of the way from prev to next. With d1 = 3 and d2 = 1 it is 0.75, so times 4 and 8
    // give 7. When both neighbours lie on p the sum is near 0 and the middle is taken, which
    // avoids dividing by it.
    const double f = std::abs(d1 + d2) < 1e-10 ? 0.5 : d1 / (d1 + d2);
    time = path.GetTime(after) * (1.0 - f) + path.GetTime(after + 1) * f;
    pressure = path.GetPressure(after) * (1.0 - f) + path.GetPressure(after + 1) * f;
  }
  // The points after the place move up by one.
  path.Append(path.GetPoint(last), path.GetTime(last), path.GetPressure(last));
  // Goes from the back so that no point is overwritten before it has been copied. For A, B, C and
  // after = 0, the append gives A, B, C, C, the loop A, B, B, C, and the last SetAt A, p, B, C.
  for (std::int32_t i = last; i > after + 1; --i)
    path.SetAt(i, path.GetPoint(i - 1), path.GetTime(i - 1), path.GetPressure(i - 1));
  path.SetAt(after + 1, p, time, pressure);
}

void CEditPathEditMode::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double) {
  if (TakeCommonPress(point, keys) || state_ != 0) return;
  if (modifiers_ & kModifierAlt) {
    IEditEngine* engine = Engine();
    IObjectInstance* object = ActiveObject();
    IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr;
    // With Alt the object's box is dragged instead of the path; without an extent at this time the
    // press does nothing.
    ComPtr<IExtent> extent(object && shaper ? shaper->GetExtent(object, view_->GetCurrentTime()) : nullptr);
    if (extent) DragShape(extent->GetRect(), point);
    return;
  }
  if (!edit_path_) return;
  path_index_ = drawer_.HitTestHandle(point, view_, edit_path_.get());
  const bool shift = modifiers_ & kModifierShift;
  // From here on each way out must give the drawing context back, if there is one.
  ui::DeviceContext* dc = view_->GetDrawingDC();
  const bool inserting = path_index_ < 0;
  if (inserting) {
    if (shift) {
      if (dc) view_->ReleaseDrawingDC();
      return;
    }
    // The old feedback has to go before InsertPoint changes the path it was drawn from; the new
    // one is drawn at the end of this method.
    if (feedback_shown_ && dc) DrawPathFeedback(*dc);
    feedback_shown_ = false;
    const RealPoint p = view_->ClientToImage(point);
    const std::int32_t after = InsertionPlace(p);
    InsertPoint(after, p);
    path_index_ = after + 1;
    StartDragThreshold(point);
    // A new point counts as being dragged from the start, so a plain click commits it on release.
    state_ = 2;
  } else if (shift && edit_path_->GetCount() > 1) {
    // Shift-click deletes the point and commits at once.
    if (feedback_shown_ && dc) {
      CPointListPtr handle(CreatePointList());
      handle->Append(edit_path_->GetPoint(path_index_), 0.0, 0.0);
      // Takes the point's handle off by itself. EndEdit later redraws only the handles of the
      // points that are left and would leave this one on the canvas.
      drawer_.DrawDoubleSquareHandles(*dc, view_, handle.get());
    }
    edit_path_->RemoveAt(path_index_);
    if (dc) view_->ReleaseDrawingDC();
    CommitEdit(keys, point);
    return;
  } else {
    StartDragThreshold(point);
    // Shift on the only point also lands here, so the path never loses its last point. A press on
    // an existing point commits on release only after a real drag.
    state_ = 1;
  }
  UpdateCursor(point, true);
  const RealPoint handle = edit_path_->GetPoint(path_index_);
  grab_offset_ = Minus(point, view_->ImageToCanvas(handle.x, handle.y));
  drag_canvas_ = Minus(point, grab_offset_);
  input_point_ = work_point_ = view_->ClientToImage(drag_canvas_);
  view_->SetCapture(true, false);
  if (inserting) {
    path_curve_ = CurveOf(*edit_path_);
    if (dc) DrawPathFeedback(*dc);
    feedback_shown_ = true;
  }
  if (dc) view_->ReleaseDrawingDC();
}

void CEditPathEditMode::OnMouseMove(IntPoint point, std::uint16_t, double pressure) {
  last_mouse_ = point;
  const RealPoint p = view_->ClientToImageSnapped(point);
  EditorStatus* status = Status();
  if (state_ == 0) {
    if (status) {
      status->SetPrompt(HasPathExtent(edit_path_.get()) ? kPromptExtent : kPromptNoExtent);
      status->ClearValue(1);
      status->ShowXY(2, Whole(p.x), Whole(p.y));
    }
    UpdateCursor(point, false);
    return;
  }
  if (status) {
    status->SetPrompt(state_ == 3 ? kPromptClickAgain : kPromptMoving);
    status->ShowXY(1, Whole(p.x), Whole(p.y));
    status->ShowXY(2, Whole(work_point_.x), Whole(work_point_.y));
  }
  // In state 3 the code below runs as well, so a point picked up with a click follows the mouse
  // while the button is up.
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  drag_canvas_ = Minus(point, grab_offset_);
  // Snapping can turn many mouse positions into the same image point; such moves need no redraw.
  if (p == input_point_) return;
  PointInput(p, pressure);
}

void CEditPathEditMode::OnButtonUp(IntPoint point, std::uint16_t keys) {
  if (state_ == 1) {
    // A click without a drag keeps the edit open with the point still picked up.
    state_ = 3;
  } else if (state_ == 2) {
    CommitEdit(keys, point);
  }
}

void CEditPathEditMode::SetModifierKeys(std::uint16_t modifiers) {
  // The base repeats the last drag step with its own input time in the place
  // of the pressure: the moved point keeps the pressure it has.
  keep_pressure_ = true;
  CEditMode::SetModifierKeys(modifiers);
  keep_pressure_ = false;
}

void CEditPathEditMode::PointInput(RealPoint drag, double pressure) {
  input_point_ = drag;
  // Input can arrive without a path or without a chosen point; then nothing is drawn or changed.
  if (!edit_path_ || path_index_ < 0 || path_index_ >= edit_path_->GetCount()) return;
  ui::DeviceContext* dc = view_->GetDrawingDC();
  if (feedback_shown_ && dc) DrawPathFeedback(*dc);
  feedback_shown_ = false;
  if (keep_pressure_) pressure = edit_path_->GetPressure(path_index_);
  // The point keeps its time: only its place and pressure change.
  edit_path_->SetAt(path_index_, drag, edit_path_->GetTime(path_index_), pressure);
  path_curve_ = CurveOf(*edit_path_);
  // The box and the cross go where the object stands on the edited path.
  if (IObjectInstance* object = ActiveObject(); object && shaper_) {
    const RealPoint c = shaper_->ProgressAlongPath(object, time_, edit_path_.get());
    // The box moves by the difference from the last place, so transform_.position may be updated
    // only after this step.
    if (outline_points_) outline_points_->Offset(c - transform_.position, 0.0, 0.0);
    transform_.position = c;
  }
  if (dc) {
    DrawPathFeedback(*dc);
    view_->ReleaseDrawingDC();
  }
  feedback_shown_ = true;
}

void CEditPathEditMode::FillCommitTable(ISettingsTable& table) {
  CPointListPtr path = edit_path_->CopyRange(0, -1);
  // A stored path always has at least two points.
  if (path->GetCount() == 1) path->Append(path->GetPoint(0), path->GetTime(0) + 1.0, path->GetPressure(0));
  table.SetValueAndRelease("fullPath", CreatePointListValue(path), nullptr);
}

void CEditPathEditMode::CommitEdit(std::uint16_t, IntPoint point) {
  UpdateCursor(Minus(point, grab_offset_), false);
  view_->SetCapture(false, false);
  state_ = 0;
  if (!edit_path_) return;
  CSettingsTablePtr table(CreateSettingsTable());
  FillCommitTable(*table);
  // The table must be filled first, because EndEdit drops edit_path_. EndEdit in turn runs before
  // the action, so the feedback is off the canvas by then.
  EndEdit(1);
  ExecuteSettingsAction(table.get());
}

// Center point.

void CCenterPointEditMode::BeginEdit(IMovieViewSite* view) {
  // Reset before the base runs, so an offset from an earlier edit cannot leak into this one
  // through the early return.
  point_offset_ = {0.0, 0.0};
  settings_at_.Reset();
  object_path_.Reset();
  CEditMode::BeginEdit(view);
  IObjectInstance* object = ActiveObject();
  // Having outline_points_ means that the base made a snapshot; the other methods of this mode
  // test it for the same reason.
  if (!outline_points_ || !object) return;
  ISettingsTable* own = object->GetSettings();
  object_path_ = ComPtr<IPointList>::Share(PointListIn(own, "path"));
  ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(shaper_.get());
  settings_at_.Reset(envelope ? envelope->GetSettingsAt(object, time_) : nullptr);
  // An empty table takes the place of missing settings, so the stroke can still be noted in it.
  if (!settings_at_) {
    settings_at_.Reset(CreateSettingsTable());
  }
  // FillCommitTable looks for "stroke" in this table, so the object's own stroke is copied in.
  if (ISettingValue* stroke = own->Lookup("stroke")) settings_at_->SetValueAndRelease("stroke", stroke->Clone(), nullptr);
  // FillCommitTable measures the centre's total move from here.
  start_center_ = transform_.position;
}

void CCenterPointEditMode::EndEdit(std::int16_t) {
  // As in the path mode, removal needs the points and the shaper and comes before the resets.
  if (feedback_shown_ && outline_points_ && view_) {
    if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
      DrawBoxAndCross(*dc);
      if (shaper_) shaper_->DrawOutline(*dc, nullptr, view_, time_, transformed_points_.get());
      view_->ReleaseDrawingDC();
    }
  }
  feedback_shown_ = false;
  if (view_) view_->SetCapture(false, false);
  state_ = 0;
  outline_points_.Reset();
  handle_box_.Reset();
  object_points_.Reset();
  transformed_points_.Reset();
  shaper_.Reset();
  settings_at_.Reset();
  object_path_.Reset();
}

void CCenterPointEditMode::UpdateCursor(IntPoint, bool pressed) {
  // This mode has a shape cursor only while Alt is held.
  if (!outline_points_ || !(modifiers_ & kModifierAlt)) {
    ShowCursor(-1);
    return;
  }
  IEditEngine* engine = Engine();
  const int column = engine ? std::clamp<int>(engine->UpdateScope(), 0, 3) : 0;
  ShowCursor(GetShapeCursorTable()[pressed ? 0 : 1][column]);
}

void CCenterPointEditMode::DrawBoxAndCross(ui::DeviceContext& dc) {
  drawer_.DrawOutline(dc, view_, outline_points_.get(), true);
  drawer_.DrawCenterCross(dc, view_, transform_.position);
}

void CCenterPointEditMode::Draw(ui::DeviceContext& dc) {
  // Without a snapshot there is no centre to show.
  if (!outline_points_) return;
  if (shaper_) shaper_->DrawOutline(dc, nullptr, view_, time_, transformed_points_.get());
  DrawBoxAndCross(dc);
  feedback_shown_ = true;
}

void CCenterPointEditMode::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double) {
  if (TakeCommonPress(point, keys) || state_ != 0 || !outline_points_) return;
  UpdateCursor(point, true);
  StartDragThreshold(point);
  state_ = 1;
  // No distance from the centre is kept: the centre jumps to the mouse on the first move.
  grab_offset_ = {0, 0};
  drag_canvas_ = point;
  // Only noted, not applied, so a press without a move leaves the centre where it is.
  input_point_ = view_->ClientToImage(point);
  view_->SetCapture(true, false);
}

void CCenterPointEditMode::OnMouseMove(IntPoint point, std::uint16_t, double pressure) {
  if (EditorStatus* status = Status()) {
    status->SetPrompt(state_ == 0 ? kPromptIdle : state_ == 3 ? kPromptClickAgain : kPromptBusy);
    const RealPoint p = view_->ClientToImage(point);
    status->ShowXY(1, Whole(p.x), Whole(p.y));
  }
  last_mouse_ = point;
  if (state_ == 0) {
    UpdateCursor(point, false);
    return;
  }
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  drag_canvas_ = point;
  const RealPoint d = view_->ClientToImage(point);
  if (d == input_point_) return;
  PointInput(d, pressure);
}

// Moves the centre to d and answers the box to show for it. A step too long for kStepLimit is cut
// to a fifth, repeatedly, until it fits.
CPointListPtr CCenterPointEditMode::ComputeEdit(RealPoint d) {
  // The step in the object's own coordinates about the current centre.
  RealPoint v = TransformPoint(d, false);
  while (std::abs(v.x) + std::abs(v.y) > kStepLimit) v = v * RealPoint(0.2, 0.2);
  // Set only now, because the step above had to be worked out about the previous centre.
  transform_.position = d;
  // The shape shifts against the centre's step, which keeps it in place on the canvas: a step of
  // (5, 0) turns an offset of (0, 0) into (-5, 0). With Shift the offset stays and the shape
  // travels with the centre.
  if (!(modifiers_ & kModifierShift)) point_offset_ -= v;
  // Each step starts again from the untouched box and applies the total offset, so transforms do
  // not pile up on one another.
  CPointListPtr box = handle_box_->CopyRange(0, -1);
  box->Offset(point_offset_, 0.0, 0.0);
  TransformPointList(*box, transform_.scale, transform_.x_rotation, transform_.y_rotation, transform_.z_rotation, d,
                     frame_size_);
  return box;
}

void CCenterPointEditMode::PointInput(RealPoint drag, double) {
  input_point_ = drag;
  if (!outline_points_) return;
  ui::DeviceContext* dc = view_->GetDrawingDC();
  if (feedback_shown_ && dc) DrawBoxAndCross(*dc);
  feedback_shown_ = false;
  outline_points_ = ComputeEdit(drag);
  if (dc) {
    DrawBoxAndCross(*dc);
    view_->ReleaseDrawingDC();
  }
  feedback_shown_ = true;
}

void CCenterPointEditMode::FillCommitTable(ISettingsTable& table) {
  const RealPoint moved = transform_.position - start_center_;
  // Without a real move of the centre no path is sent. The limit absorbs rounding in the
  // coordinates.
  if ((std::abs(moved.x) > 1e-10 || std::abs(moved.y) > 1e-10) && object_path_) {
    CPointListPtr path = object_path_->CopyRange(0, -1);
    // The whole path shifts by the same amount, so its shape is kept.
    path->Offset(moved, 0.0, 0.0);
    table.SetValueAndRelease("path", CreatePointListValue(path), nullptr);
  }
  // Points and stroke are tested one by one, since an object may have either, both or neither; the
  // offset goes only to what it has.
  if (settings_at_ && settings_at_->Lookup("points"))
    table.SetValueAndRelease("offsetPoints", CreatePointListValue(OnePoint(point_offset_)), nullptr);
  if (settings_at_ && settings_at_->Lookup("stroke"))
    table.SetValueAndRelease("offsetStroke", CreatePointListValue(OnePoint(point_offset_)), nullptr);
  // A floating selection keeps its picture in place by its reference point.
  IObjectInstance* object = ActiveObject();
  ISettingsTable* own = object ? object->GetSettings() : nullptr;
  const struct {
    const char* key;
    double shift;
  } offsets[] = {{"floaterXRefOffset", point_offset_.x}, {"floaterYRefOffset", point_offset_.y}};
  for (const auto& o : offsets) {
    // An object without these keys must not gain them.
    if (!own || !own->Lookup(o.key)) continue;
    // The offset is subtracted, since the reference point is measured within the picture and moves
    // against the picture's shift. A stored 40 with a shift of -5.6 gives 40 - (-5) = 45.
    const auto value = static_cast<std::int16_t>(ShortIn(own, o.key) - static_cast<std::int32_t>(std::trunc(o.shift)));
    table.SetValueAndRelease(o.key, CreateShortValue(value), nullptr);
  }
}

void CCenterPointEditMode::CommitEdit(std::uint16_t, IntPoint point) {
  UpdateCursor(point, false);
  view_->SetCapture(false, false);
  state_ = 0;
  // Without a snapshot there is nothing to send, but the capture and the state have already been
  // put back.
  if (!outline_points_) return;
  CSettingsTablePtr table(CreateSettingsTable());
  FillCommitTable(*table);
  // Dropped only after FillCommitTable, which reads it to see what the object has.
  settings_at_.Reset();
  ExecuteSettingsAction(table.get());
}

}  // namespace mosaro

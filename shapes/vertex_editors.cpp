// The polyline and polygon tools, built click by click, on the drawing tool
// base of shape_editors.cpp.
#include <QApplication>
#include <algorithm>

#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_view_site.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "shapes/shape_editors.h"
#include "shapes/shape_kinds.h"

namespace mosaro {

// The click-built shapes.

IEditor* CPolylineShaper::CreateDefaultEditor() { return NewComObject<CPolylineEditor>(); }
IEditor* CPolygonShaper::CreateDefaultEditor() { return NewComObject<CPolygonEditor>(); }

// The count goes up even when there is no application object, in which case no sound is made.
void CVertexEditor::Beep() {
  ++beeps_;
  if (qApp) QApplication::beep();
}

// Without an engine the answer is false, so vertices can then be added and removed.
bool CVertexEditor::InTimeMode() {
  IEditEngine* engine = Engine();
  return engine && engine->GetTimeMode() != 0;
}

// Puts the handle in the place of vertex edited_ in a copy, so the saved points stay as they were
// while the mouse moves. An edited_ outside the list gives the copy unchanged.
CPointListPtr CVertexEditor::MakeKindPoints(RealPoint handle) {
  CPointListPtr points = saved_points_ ? saved_points_->CopyRange(0, -1) : CPointListPtr(CreatePointList());
  if (edited_ >= 0 && edited_ < points->GetCount()) points->SetAt(edited_, handle, 0.0, 0.0);
  return points;
}

bool CVertexEditor::IsValidShape(const IPointList& points) { return HasTwoPlaces(points); }

// Besides returning the vertex before the handle, this stores the handle in edited_, which tells
// MakeKindPoints which vertex to replace.
RealPoint CVertexEditor::FixedPointFor(std::int32_t handle) {
  edited_ = handle;
  return VertexBefore(handle);
}

// Returns the index of the vertex at which the segment starts, or -1. The side from the last point
// back to the first is tried after the others. With four points the sides 0 to 2 join neighbours
// and 3 closes the outline.
std::int32_t CVertexEditor::FindSegment(RealPoint p) {
  const std::int32_t n = outline_points_->GetCount();
  for (std::int32_t i = 1; i < n; ++i) {
    if (IsPointNearSegment(p, outline_points_->GetPoint(i - 1), outline_points_->GetPoint(i), 4)) return i - 1;
  }
  if (n > 1 && IsPointNearSegment(p, outline_points_->GetPoint(n - 1), outline_points_->GetPoint(0), 4)) return n - 1;
  return -1;
}

// The phase is cleared first, so a shape that was being built leaves no phase behind for the next
// edit.
void CVertexEditor::EndEdit(std::int16_t cancel) {
  phase_ = 0;
  CGeomEditor::EndEdit(cancel);
}

// phase_ is 0 when no outline is being built, 1 after a press that has not left the drag
// threshold, 2 once it has, and 3 after the release, while the last vertex follows the free mouse.
// A finished shape is edited in phase 0 only; in the other phases a left press adds a vertex or
// ends the outline.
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
    // The hit is found on the outline but used as an index into the saved points, hence the check
    // against their count.
    if (hit >= 0 && hit < saved_points_->GetCount()) {
      if (vertex_edit) {
        // Removing a vertex is refused in time mode and when it would leave fewer than the kind's
        // minimum.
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
        // The new vertex goes in right after the one that starts the segment, converted from image
        // coordinates to those of the saved points. A click on segment 1 of A, B, C, D gives A, B,
        // P, C, D, and one on the closing side puts P at the end.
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
    // With Alt held the shape is dragged even when the press lies outside its rectangle.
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
  // The first click becomes the position of the transform, so the points themselves are stored
  // relative to it and start at (0, 0).
  transform_.position = drag_anchor_ = view_->ClientToImageSnapped(point);
  fixed_point_ = handle_point_ = {0.0, 0.0};
  // Two equal points: the first is fixed and the second, number edited_, is the one that follows
  // the mouse.
  saved_points_ = CPointListPtr(CreatePointList());
  saved_points_->Append({0.0, 0.0}, 0.0, 0.0);
  saved_points_->Append({0.0, 0.0}, 0.0, 0.0);
  edited_ = 1;
  input_point_ = drag_anchor_;
  // Keeps the pressure, despite the name; OnKey passes it back to PointInput when it has to redraw
  // without a mouse event.
  input_time_ = pressure;
  SetCapture(true);
  outline_points_ = BuildPoints(input_point_, true);
  ShowFeedback(3);
  TrackPoint(point, true, PromptFor(mode_));
}

void CVertexEditor::Extend(IntPoint point, bool double_click, double pressure) {
  const std::int32_t n = outline_points_ ? outline_points_->GetCount() : 0;
  const std::int32_t hit = n ? drawer_.HitTestHandle(point, view_, outline_points_.get()) : -1;
  // The last outline point is the moving one, so n - 2 is the vertex placed last. In an outline of
  // two points that is also the first vertex, and the n > 2 tests stop a second click there from
  // ending the shape.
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
  // The moving vertex is fixed at the last input point, and a copy of it becomes the new moving
  // one. From A, B the list becomes A, B, B with edited_ at 2 and B as the fixed point.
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
  // Noted before CreateShape runs. A double-click at the very start drops the second of two
  // points, which leaves edited_ at 0; the edit is then cancelled and begun again on the same
  // view.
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
  // A move that snaps to the same image point changes nothing, so the phase stays 1 for a hand
  // that barely trembles.
  if (image.x == input_point_.x && image.y == input_point_.y) return;
  mode_ = 3;
  if (phase_ == 1 && !IsWithinDragThreshold(point)) phase_ = 2;
  PointInput(image, pressure);
}

// The release does not end the outline, so it can be built by clicks or by drags. In phase 3 a
// release is ignored.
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
    // While building, this drops the moving vertex and makes the one placed last move in its
    // stead. With n at 4 three points remain, edited_ is 2 and vertex 1 is the fixed point.
    // Outside building, the shortened list is applied at once.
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
    // In phase 1 the moving vertex still sits on the one just placed, so it is dropped, but only
    // when at least two points remain.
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
    // The last saved point is the moving one, so the vertex before it is at count - 2, held at 0
    // for a shorter list.
    fixed_point_ = saved_points_->GetPoint(std::max(saved_points_->GetCount() - 2, 0));
    RecordDirection(constrained_);
  }
  CGeomEditor::SetModifierKeys(modifiers);
}

void CPolylineEditor::BeginEdit(IMovieViewSite* view) {
  // The table is static so that its address stays valid after this call.
  static constexpr StateCursors kCursors{320, 321, -1};
  SetCursorTables(&kCursors, nullptr, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
}

// Mode 2, which Start sets, has no prompt, and neither has a mode outside 1 to 6; both give -1.
// The range check comes before the table is indexed.
int CPolylineEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58031, -1, 58032, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

void CPolygonEditor::BeginEdit(IMovieViewSite* view) {
  static constexpr StateCursors kFilled{324, 325, -1};
  static constexpr StateCursors kOutlined{322, 323, -1};
  // The polygon passes a second cursor table for its outlined form, where the polyline passes
  // null.
  SetCursorTables(&kFilled, &kOutlined, &GetHandleCursorTable(), &GetShapeCursorTable());
  CVertexEditor::BeginEdit(view);
}

// Differs from the polyline's table in modes 1 and 3 only.
int CPolygonEditor::PromptFor(int mode) {
  static constexpr int kPrompts[] = {-1, 58033, -1, 58034, 58001, 58004, 58005};
  return mode >= 1 && mode <= 6 ? kPrompts[mode] : -1;
}

}  // namespace mosaro


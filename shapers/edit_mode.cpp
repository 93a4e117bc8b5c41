/*
 * Runs the mouse and key states of a handle drag and leaves the arithmetic to the derived mode.
 * BeginEdit fills the snapshot, a press on a handle fixes the start points and calls
 * OnHandlePress, and each new drag point goes through PointInput to ComputeEdit, which updates
 * transform_ and the outline. CommitEdit computes once more for its own point, then sends what
 * FillCommitTable writes. Drawing the feedback twice removes it, so each erase must use the same
 * points as the draw before it; feedback_shown_ records whether it is on the screen.
 */
#include "shapers/edit_mode.h"

#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/settings_table.h"
#include "shapers/object_keys.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kSpaceKey = 0x20, kEnterKey = 0x0D, kEscapeKey = 0x1B;

IntPoint Minus(IntPoint a, IntPoint b) { return {a.x - b.x, a.y - b.y}; }
IntPoint Plus(IntPoint a, IntPoint b) { return {a.x + b.x, a.y + b.y}; }

}  // namespace

// Each middle is the edge's start plus half its length, going round from the top-left. Bounds of
// 100 x 40 at the origin give middles (50,0), (100,20), (50,40) and (0,20) at indexes 1, 3, 5 and
// 7.
CPointListPtr CEditMode::MakeHandleBox(const IPointList& points) {
  const CPointListPtr b = points.GetBoundsOutline(0, -1);
  const RealPoint b0 = b->GetPoint(0), b1 = b->GetPoint(1), b2 = b->GetPoint(2), b3 = b->GetPoint(3);
  CPointListPtr box(CreatePointList());
  for (RealPoint p : {b0, RealPoint(b0.x + (b1.x - b0.x) / 2, b0.y), b1, RealPoint(b1.x, b1.y + (b2.y - b1.y) / 2), b2,
                      RealPoint(b3.x + (b2.x - b3.x) / 2, b3.y), b3, RealPoint(b0.x, b0.y + (b3.y - b0.y) / 2)}) {
    box->Append(p, 0.0, 0.0);
  }
  return box;
}

IObjectInstance* CEditMode::ActiveObject() const {
  IEditEngine* engine = Engine();
  return engine ? engine->GetActiveObject() : nullptr;
}

CPointListPtr CEditMode::TransformedBox(const Transform& t) const {
  // The copy keeps handle_box_ untransformed, so each preview starts from the snapshot and
  // rounding does not build up over a drag.
  CPointListPtr box = handle_box_->CopyRange(0, -1);
  TransformPointList(*box, t.scale, t.x_rotation, t.y_rotation, t.z_rotation, t.position, frame_size_);
  return box;
}

void CEditMode::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  object_points_.Reset();
  transformed_points_.Reset();
  handle_box_.Reset();
  shaper_.Reset();
  shown_preview_.Reset();
  feedback_shown_ = false;
  grab_offset_ = {};
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr;
  if (!object || !shaper) return;
  time_ = view->GetCurrentTime();
  ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(shaper);
  if (!envelope) return;
  ComPtr<ISettingsTable> at(envelope->GetSettingsAt(object, time_));
  if (!at) return;
  object_points_.Reset(shaper->GetPointsAt(object, time_));
  if (!object_points_ || object_points_->GetCount() == 0) {
    object_points_.Reset();
    return;
  }
  // Set only once the object is known to have points; while shaper_ is null, no object outline is
  // drawn or mapped.
  shaper_ = ComPtr<IShaper>::Share(shaper);
  transformed_points_.Reset(shaper->GetTransformedPoints(object, time_, nullptr));
  transform_.position = GetPositionOnPath(object, time_);
  transform_.scale = {DoubleIn(at.get(), "xScale", 1.0), DoubleIn(at.get(), "yScale", 1.0)};
  transform_.x_rotation = DoubleIn(at.get(), "xRotation");
  transform_.y_rotation = DoubleIn(at.get(), "yRotation");
  transform_.z_rotation = DoubleIn(at.get(), "zRotation");
  frame_size_ = {static_cast<double>(engine->GetFrameWidth()), static_cast<double>(engine->GetFrameHeight())};
  handle_box_ = MakeHandleBox(*object_points_);
  outline_points_ = TransformedBox(transform_);
  // Runs last of the snapshot steps, so the derived mode finds the transform, handle box and
  // outline ready.
  OnSnapshot();
  view->InvalidateCanvasRect(drawer_.GetOutlineRect(view, outline_points_.get()));
  view->InvalidateCanvasRect(drawer_.GetCenterCrossRect(view, transform_.position));
}

void CEditMode::EndEdit(std::int16_t) {
  // Must come before the resets: erasing draws the same outline and preview again and needs
  // shaper_ for it.
  EraseAll();
  if (view_) view_->SetCapture(false, false);
  state_ = 0;
  outline_points_.Reset();
  handle_box_.Reset();
  object_points_.Reset();
  transformed_points_.Reset();
  shown_preview_.Reset();
  shaper_.Reset();
}

void CEditMode::UpdateCursor(IntPoint point, bool pressed) {
  if (!outline_points_) {
    ShowCursor(-1);
    return;
  }
  IEditEngine* engine = Engine();
  const int column = engine ? std::clamp<int>(engine->UpdateScope(), 0, 3) : 0;
  const int row = pressed ? 0 : 1;
  // Handles are tested before the box, so one lying inside the box rectangle still shows its own
  // cursor.
  const std::int32_t hit = drawer_.HitTestHandle(point, view_, outline_points_.get());
  if (hit >= 0) {
    ShowCursor(HandleCursors(hit)[row][column]);
    return;
  }
  const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
  const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
  ShowCursor(inside || (modifiers_ & kModifierAlt) ? GetShapeCursorTable()[row][column] : -1);
}

bool CEditMode::TakeCommonPress(IntPoint point, std::uint16_t keys) {
  // Tested before the left button, so a press with both held cancels rather than commits. An idle
  // right press is also taken, with no effect.
  if (keys & kKeyRightButton) {
    if (state_ != 0) Cancel();
    return true;
  }
  if (!(keys & kKeyLeftButton)) return true;
  if (state_ == 3) {
    CommitEdit(keys, point);
    return true;
  }
  return false;
}

void CEditMode::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double) {
  if (TakeCommonPress(point, keys) || state_ != 0 || !outline_points_) return;
  const IntRect box = drawer_.GetOutlineRect(view_, outline_points_.get());
  if (modifiers_ & kModifierAlt) {
    DragShape(box, point);
    return;
  }
  const std::int32_t hit = drawer_.HitTestHandle(point, view_, outline_points_.get());
  if (hit < 0) {
    if (point.x >= box.left && point.x < box.right && point.y >= box.top && point.y < box.bottom)
      DragShape(box, point);
    return;
  }
  UpdateCursor(point, true);
  StartDragThreshold(point);
  state_ = 1;
  const RealPoint handle = outline_points_->GetPoint(hit);
  // The grab offset keeps the handle from jumping to the mouse. With the handle at (100,50) and a
  // press at (103,52) the offset is (3,2), and the drag point starts at (100,50) exactly.
  grab_offset_ = Minus(point, view_->ImageToCanvas(handle.x, handle.y));
  drag_canvas_ = Minus(point, grab_offset_);
  input_point_ = work_point_ = view_->ClientToImage(drag_canvas_);
  reference_point_ = handle_box_->GetPoint(hit);
  // Needs work_point_ and reference_point_ from the lines above; the rotate mode takes its start
  // angle from work_point_.
  OnHandlePress(hit);
  if (EditorStatus* status = Status()) status->SetPrompt(GetPrompts().busy);
  view_->SetCapture(true, false);
}

void CEditMode::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  CEditor::OnMouseMove(point, keys, pressure);
  if (state_ == 0) {
    UpdateCursor(point, false);
    if (EditorStatus* status = Status()) {
      status->SetPrompt(GetPrompts().idle);
      status->ClearValue(1);
    }
    if (outline_points_) ShowHoverReadout();
    return;
  }
  // Once past the threshold the state stays 2, even if the mouse comes back. The preview follows
  // the mouse in state 1 too; the threshold only decides what the release does.
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  const IntPoint q = Minus(point, grab_offset_);
  const RealPoint d = view_->ClientToImage(q);
  drag_canvas_ = q;
  // A message that leaves the drag point where it was causes no erase and redraw.
  if (d == input_point_) return;
  PointInput(d, pressure);
}

void CEditMode::OnButtonUp(IntPoint point, std::uint16_t keys) {
  // A release in state 1 was a click, so the handle stays attached and the next left press
  // commits. That press sets state 0, so its own release does nothing here.
  if (state_ == 1) {
    state_ = 3;
    if (EditorStatus* status = Status()) status->SetPrompt(GetPrompts().click_again);
  } else if (state_ == 2) {
    CommitEdit(keys, point);
  }
}

std::int16_t CEditMode::OnKey(std::uint16_t key, bool, bool) {
  if (state_ == 0) return 0;
  // CommitEdit takes the grab offset off its point, so it is added back here first.
  if (key == kSpaceKey || key == kEnterKey) {
    // Where a button-up would have given the same result.
    CommitEdit(0, Plus(drag_canvas_, grab_offset_));
    return 1;
  }
  if (key == kEscapeKey) Cancel();
  return 0;
}

void CEditMode::Draw(ui::DeviceContext& dc) {
  if (!outline_points_) return;
  if (!shown_preview_) shown_preview_ = transformed_points_.Clone();
  DrawAll(dc);
  feedback_shown_ = true;
}

void CEditMode::PointInput(RealPoint drag, double) {
  input_point_ = drag;
  // With no feedback on the screen there is nothing to erase; the new outline and preview are only
  // stored, and the next Draw shows them.
  ui::DeviceContext* dc = feedback_shown_ ? view_->GetDrawingDC() : nullptr;
  if (dc) {
    DrawBox(*dc);
    DrawPreview(*dc, shown_preview_.get());
  }
  // Comes after the erase, which needs the old outline, and before MapPoints, which reads the
  // transform set here.
  outline_points_ = ComputeEdit(drag);
  if (IObjectInstance* object = ActiveObject(); object && shaper_) {
    shown_preview_.Reset(shaper_->MapPoints(object, time_, object_points_.get(), transform_.scale,
                                            transform_.x_rotation, transform_.y_rotation, transform_.z_rotation));
  }
  if (dc) {
    DrawBox(*dc);
    DrawPreview(*dc, shown_preview_.get());
    view_->ReleaseDrawingDC();
  }
}

void CEditMode::CommitEdit(std::uint16_t, IntPoint point) {
  const IntPoint p = Minus(point, grab_offset_);
  UpdateCursor(p, false);
  // Erases with the last preview's outline, so it must run before ComputeEdit replaces it.
  EraseAll();
  view_->SetCapture(false, false);
  state_ = 0;
  outline_points_ = ComputeEdit(view_->ClientToImage(p));
  CSettingsTablePtr table(CreateSettingsTable());
  FillCommitTable(*table);
  ExecuteSettingsAction(table.get());
}

void CEditMode::Cancel() {
  IMovieViewSite* view = view_;
  // The rectangle of the previewed box has to be taken before EndEdit drops the outline. BeginEdit
  // then reads the transform afresh from the object, which discards the dragged values.
  view->InvalidateCanvasRect(drawer_.GetOutlineRect(view, outline_points_.get()));
  view->InvalidateCanvasRect(drawer_.GetCenterCrossRect(view, transform_.position));
  EndEdit(1);
  BeginEdit(view);
}

void CEditMode::DrawBox(ui::DeviceContext& dc) {
  drawer_.DrawOutline(dc, view_, outline_points_.get(), true);
  drawer_.DrawRoundHandles(dc, view_, outline_points_.get());
}

void CEditMode::DrawPreview(ui::DeviceContext& dc, IPointList* preview) {
  if (shaper_ && preview) shaper_->DrawOutline(dc, ActiveObject(), view_, time_, preview);
}

void CEditMode::DrawAll(ui::DeviceContext& dc) {
  DrawPreview(dc, shown_preview_.get());
  DrawBox(dc);
  drawer_.DrawCenterCross(dc, view_, transform_.position);
}

void CEditMode::EraseAll() {
  if (!feedback_shown_ || !outline_points_ || !view_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawAll(*dc);
    view_->ReleaseDrawingDC();
  }
  // Stops a second call, such as EndEdit after a commit, from drawing the feedback back onto the
  // screen.
  feedback_shown_ = false;
}

}  // namespace mosaro

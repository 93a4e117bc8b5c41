/*
 * Shows a floating object's outline blinking over the view and turns a press on it into a drag of
 * the shape. BeginEdit takes the outline from the active shaper and only invalidates; the first
 * Draw starts the timer, and OnTimer then flips the phase. outline_points_ gates drawing, blinking
 * and dragging, so without an outline those handlers return early. EndEdit stops the timer and
 * drops the outline.
 */
#include "shapers/floater_editor.h"

#include "core/extent.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/path_geometry.h"
#include "shapers/floater_shaper.h"

namespace mosaro {
namespace {

IntRect Grown(IntRect r, std::int32_t by) { return {r.left - by, r.top - by, r.right + by, r.bottom + by}; }

void InvalidateImageRect(IMovieViewSite* view, const IntRect& rect) {
  ComPtr<IExtent> extent(CreateExtent(rect));
  view->InvalidateExtent(extent.get());
}

}  // namespace

IEditor* CreateFloaterEditor() { return NewComObject<CFloaterEditor>(); }

void CFloaterEditor::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  if (EditorStatus* status = Status()) status->SetPrompt(kPrompt);
  SetCursorTables(nullptr, nullptr, nullptr, &GetShapeCursorTable());
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IShaper* shaper = engine ? engine->GetActiveShaper() : nullptr;
  if (object && shaper) {
    const double t = view->GetCurrentTime();
    ComPtr<IExtent> extent(shaper->GetExtent(object, t));
    transform_.position = GetPositionOnPath(object, t);
    // Without an extent, for example when CFloaterShaper is asked outside the object's time, no
    // outline is taken here and the tool has nothing to draw or drag.
    if (extent) {
      outline_points_.Reset(shaper->GetTransformedPoints(object, t, nullptr));
      InvalidateImageRect(view, Grown(extent->GetRect(), 2));
      view->InvalidateCanvasRect(drawer_.GetCenterCrossRect(view, transform_.position));
    }
  }
  blink_started_ = false;
}

void CFloaterEditor::EndEdit(std::int16_t repaint) {
  if (outline_points_) {
    if (view_) {
      view_->StopEditorTimer();
      // Only what a Draw put on the screen is taken off again.
      if (blink_started_) {
        if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
          // Passes the value Draw would pass for the current phase, and must run while
          // outline_points_ is still held.
          DrawFeedback(*dc, true, feedback_shown_ ? 5 : 4);
          view_->ReleaseDrawingDC();
        }
      }
      if (repaint) InvalidateImageRect(view_, Grown(outline_points_->GetBounds(), 2));
    }
    outline_points_.Reset();
  }
  blink_started_ = false;
  feedback_shown_ = false;
  if (captured_) SetCapture(false);
}

void CFloaterEditor::Draw(ui::DeviceContext& dc) {
  IEditEngine* engine = Engine();
  if (!engine || !engine->GetActiveObject() || !outline_points_) return;
  // A repaint during blinking skips this block, so it keeps the phase and does not restart the
  // timer.
  if (!blink_started_) {
    view_->StartEditorTimer(kBlinkMilliseconds);
    blink_started_ = true;
    feedback_shown_ = true;
  }
  DrawFeedback(dc, true, feedback_shown_ ? 5 : 4);
}

void CFloaterEditor::OnTimer() {
  if (!blink_started_ || !outline_points_) return;
  // Flipped before drawing, so a later Draw repaints the new phase: shown at first, hidden after
  // one second, shown again after two.
  feedback_shown_ = !feedback_shown_;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawFeedback(*dc, true, 1);
    view_->ReleaseDrawingDC();
  }
}

void CFloaterEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double) {
  if (!(keys & kKeyLeftButton) || !outline_points_) return;
  const IntRect rect = drawer_.GetOutlineRect(view_, outline_points_.get());
  // The right and bottom edges are outside: with left 10 and right 20, x = 19 hits and x = 20
  // misses.
  const bool inside = point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
  if (!inside && !(modifiers_ & kModifierAlt)) return;
  UpdateCursor(point, true);
  DragShape(rect, point);
}

void CFloaterEditor::OnMouseMove(IntPoint point, std::uint16_t, double) {
  last_mouse_ = point;
  UpdateCursor(point, false);
  TrackPoint(point, false, kPrompt);
}

}  // namespace mosaro

/*
 * A press outside the floating object starts a gesture: OnButtonDown captures the mouse and sets
 * state_ to 2, OnMouseMove adds image points to path_ and inverts each new segment on the view,
 * and OnButtonUp takes the line off and executes the create action with the points. Because the
 * line is drawn by inversion, it vanishes only when the same segments are inverted again, so path_
 * must stay intact until EndPath has run. Presses on the floating object go to DragShape instead
 * and collect nothing.
 */
#include "shapes/fill_editor.h"

#include "actions/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapes/fill_shapers.h"
#include "shapes/lasso_editor.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kActionCreateObject = 2;

}  // namespace

IEditor* CreateFillEditor(bool edge) { return NewComObject<CFillEditor>(edge); }

std::int16_t CFillEditor::CursorFor(const std::string& shaper, bool button_down) {
  if (shaper == "Flood Fill") return button_down ? 226 : 225;
  if (shaper == "Edge Fill") return button_down ? 228 : 227;
  return -1;
}

void CFillEditor::EndEdit(std::int16_t repaint) {
  // EndPath needs path_ to invert the line off the view, so it has to run before the reset.
  if (state_ == 2) EndPath();
  path_.Reset();
  CFloaterEditor::EndEdit(repaint);
}

bool CFillEditor::InsideObject(IntPoint point) const {
  if (!outline_points_ || !view_ || point == kNoPoint) return false;
  const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
  // The right and bottom edges are exclusive: a rectangle from 10 to 20 is hit by x = 10 to 19.
  return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

void CFillEditor::UpdateCursor(IntPoint point, bool captured) {
  if (!view_) return;
  if (state_ == 0 && InsideObject(point)) {
    cursor_ = kMoveCursor;
  } else {
    IMovieDocument* document = Document();
    IAppHost* host = document ? document->GetHost() : nullptr;
    ComPtr<ISettingValue> shaper(host ? host->GetSettingValue("shaper") : nullptr);
    // Building a std::string from a null pointer is undefined, so both the setting's type and its
    // pointer are checked first.
    const std::string name =
        shaper && shaper->GetType() == SettingType::kString && shaper->GetString() ? shaper->GetString() : "";
    cursor_ = CursorFor(name, captured || state_ != 0);
  }
  ShowCursor(cursor_);
}

void CFillEditor::DrawPath() {
  if (!view_ || !path_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    InvertPathSegments(*dc, view_, *path_, path_->GetCount());
    view_->ReleaseDrawingDC();
  }
}

void CFillEditor::EndPath() {
  DrawPath();
  if (captured_) SetCapture(false);
  state_ = 0;
}

void CFillEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double pressure) {
  if (!view_) return;
  if (keys & kKeyRightButton) {
    if (state_ == 2) {
      // The view is kept in a local so that restarting the edit does not depend on view_ after
      // EndEdit. The collected points are dropped without executing the action.
      IMovieViewSite* view = view_;
      EndEdit(1);
      BeginEdit(view);
    }
    return;
  }
  if (!(keys & kKeyLeftButton) || state_ != 0) return;
  last_mouse_ = point;
  if (outline_points_ && (InsideObject(point) || (modifiers_ & kModifierAlt))) {
    UpdateCursor(point, true);
    DragShape(drawer_.GetOutlineRect(view_, outline_points_.get()), point);
    return;
  }
  view_->StopEditorTimer();
  SetCapture(true);
  path_.Reset(CreatePointList());
  state_ = 2;
  // The press itself becomes the first sample, so a click without any movement still leaves one
  // point to fill from.
  OnMouseMove(point, keys, pressure);
}

void CFillEditor::OnMouseMove(IntPoint point, std::uint16_t, double pressure) {
  if (!view_) return;
  const RealPoint image = TrackPoint(point, state_ == 0, edge_ ? kPromptEdge : kPromptFlood);
  if (state_ != 2 || !path_) return;
  const std::int32_t n = path_->GetCount();
  if (n > 0) {
    const RealPoint last = path_->GetPoint(n - 1);
    if (last.x == image.x && last.y == image.y) return;
  }
  // A full list takes no more points; the fill still finishes.
  if (n >= kPointListMaxSamples) return;
  path_->Append(image, 0.0, pressure);
  if (n == 0) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    // Only the newest segment is inverted, since inverting the whole path again would erase the
    // older ones. With n = 4 before the append, the range holds points 3 and 4.
    InvertPathSegments(*dc, view_, *path_->CopyRange(n - 1, 2), 2);
    view_->ReleaseDrawingDC();
  }
}

void CFillEditor::OnButtonUp(IntPoint, std::uint16_t) {
  if (state_ != 2) return;
  // Executing the action can make the view drop this editor.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  // The line comes off while path_ still holds it. The path is then moved out, so a call that
  // re-enters the editor during Execute finds state_ 0 and no path.
  EndPath();
  CPointListPtr path = std::move(path_);
  if (!path || path->GetCount() == 0) return;
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("points", CreatePointListValue(path.get()), nullptr);
  for (const char* key : {"xScale", "yScale"}) table->SetValueAndRelease(key, CreateDoubleValue(1.0), nullptr);
  for (const char* key : {"xRotation", "yRotation", "zRotation"})
    table->SetValueAndRelease(key, CreateDoubleValue(0.0), nullptr);
  table->SetValueAndRelease("finalRender", CreateDoubleValue(1.0), nullptr);
  IMovieDocument* document = Document();
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(kActionCreateObject, document, 0, table.get()));
    document->GetHost()->Execute(action.get());
  }
}

void CFillEditor::Draw(ui::DeviceContext& dc) {
  CFloaterEditor::Draw(dc);
  // The view painted the frame afresh: the collected path is drawn anew.
  if (state_ == 2 && path_) InvertPathSegments(dc, view_, *path_, path_->GetCount());
}

}  // namespace mosaro

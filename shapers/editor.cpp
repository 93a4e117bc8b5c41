/*
 * Gives editors their shared behaviour: feedback in a view, cursor choice, pointer tracking and
 * the conversion of image points into the edited object's plane. BeginEdit stores the view, and
 * the document and edit engine are looked up through it on demand. Draw marks the feedback as
 * shown, and EndEdit relies on that mark to erase it. PointInput keeps the latest input so that
 * SetModifierKeys can replay it when a key changes in mid-drag. MoveBy changes the object through
 * an action run by the document's host, while DragShape ends the edit around a drag and begins it
 * again if nothing was dropped.
 */
#include "shapers/editor.h"

#include <QWidget>
#include <cmath>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/brush_tip.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "shapers/brush_tip_picture.h"

namespace mosaro {
namespace {

// Serves both the click test and the rectangle handed to the dragger. A new value leaves a
// click_slop_ already computed as it is and counts from the next StartDragThreshold.
int drag_threshold = 4;
// This pointer and the next are borrowed: nothing here deletes them, and they are null until the
// program installs an object. TrackPoint and DragShape test for that.
EditorStatus* editor_status = nullptr;
ShapeDragger* shape_dragger = nullptr;

// UpdateCursor takes the row from the capture and the column from the scope: an idle pointer over
// a handle in scope 2 shows 181.
constexpr CursorTable kHandleCursors{{{115, 182, 111, 113}, {116, 110, 181, 114}}};
constexpr CursorTable kShapeCursors{{{178, 180, 107, 103}, {177, 179, 108, 104}}};

constexpr double kViewingDistance = 320.0;
// Bounds how far TransformPoint follows a ray when the object is seen almost edge-on and the ray
// hardly meets its plane.
constexpr double kRayLimit = 100000.0;
constexpr double kCoordinateLimit = 2000.0;

// A scale component at 0 maps its coordinate to 0 rather than to infinity.
double Unscale(double value, double scale) { return std::abs(scale) < 1e-10 ? 0.0 : value / scale; }

}  // namespace

void SetEditorStatus(EditorStatus* status) { editor_status = status; }
EditorStatus* GetEditorStatus() { return editor_status; }
void SetShapeDragger(ShapeDragger* dragger) { shape_dragger = dragger; }

void SetDragThreshold(int pixels) { drag_threshold = pixels; }
int GetDragThreshold() { return drag_threshold; }

const CursorTable& GetHandleCursorTable() { return kHandleCursors; }
const CursorTable& GetShapeCursorTable() { return kShapeCursors; }

void SetViewCursor(IMovieViewSite* view, std::int16_t id) {
  QWidget* window = view ? view->GetWindowHandle() : nullptr;
  if (!window) return;
  if (id >= 0) {
    // A throw lands in the empty catch and falls through to the arrow below, where a negative id
    // arrives directly.
    try {
      window->setCursor(ProgramCursor(ui::ResourceName(id), window->devicePixelRatioF()));
      return;
    } catch (const CResourceException&) {
      // A missing cursor picture shows the arrow.
    }
  }
  window->setCursor(Qt::ArrowCursor);
}

CEditor::~CEditor() = default;

IMovieDocument* CEditor::Document() const { return view_ ? view_->GetDocumentInterface() : nullptr; }

IEditEngine* CEditor::Engine() const {
  IMovieDocument* document = Document();
  return document ? document->GetEditEngine() : nullptr;
}

void CEditor::ExecuteSettingsAction(ISettingsTable* table) {
  IMovieDocument* document = Document();
  if (!document || !document->GetHost()) return;
  ComPtr<IAction> action(CreateAction(1, document, 0, table));
  document->GetHost()->Execute(action.get());
}

void CEditor::BeginEdit(IMovieViewSite* view) {
  view_ = view;
  state_ = 0;
  // Without an outline Draw does nothing, so no feedback appears until an editor builds new
  // points.
  outline_points_.Reset();
  saved_points_.Reset();
  modifiers_ = 0;
  captured_ = false;
}

void CEditor::EndEdit(std::int16_t) {
  if (outline_points_) {
    if (feedback_shown_ && view_) {
      if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
        // Feedback is drawn by inversion, so repeating Draw's call with the same flags removes it.
        // This must come before the outline is reset, since DrawFeedback reads those points, and
        // only while feedback is shown, or it would paint the outline instead.
        DrawFeedback(*dc, CanDrawFeedback(), 7);
        view_->ReleaseDrawingDC();
      }
    }
    feedback_shown_ = false;
    outline_points_.Reset();
  }
  // view_ stays set, so Document and Engine still work after the edit has ended.
  if (captured_) SetCapture(false);
}

std::int16_t CEditor::OnSetCursor(void*, std::int32_t, std::int32_t, IntPoint, double) { return 1; }

void CEditor::UpdateCursor(IntPoint point, bool captured) {
  // An editor without these tables keeps whatever cursor the window has.
  if (!handle_cursors_ && !shape_cursors_ && !state_cursors_) return;
  IEditEngine* engine = Engine();
  // The clamp keeps the scope inside the four columns; without an engine column 0 is used.
  const int column = engine ? std::clamp<int>(engine->UpdateScope(), 0, 3) : 0;
  const int row = captured ? 0 : 1;
  std::int16_t cursor = -1;
  bool chosen = false;
  const bool has_outline = outline_points_ && outline_points_->GetCount() > 0;
  // SetModifierKeys passes kNoPoint while Alt is held, which asks for the shape cursor wherever
  // the pointer is.
  if (point == kNoPoint && has_outline && shape_cursors_) {
    cursor = (*shape_cursors_)[row][column];
    chosen = true;
  }
  // During a handle drag no hit test is made, so the cursor stays when the pointer runs off the
  // handle. When idle, the pointer has to be on one.
  if (!chosen && handle_cursors_ && (handle_drag_ || state_ == 0)) {
    if (state_ != 0 || (has_outline && drawer_.HitTestHandle(point, view_, outline_points_.get()) >= 0)) {
      cursor = (*handle_cursors_)[row][column];
      chosen = true;
    }
  }
  if (!chosen && shape_cursors_ && state_ == 0) {
    bool inside = (modifiers_ & kModifierAlt) && has_outline;
    if (!inside && has_outline) {
      const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
      inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    }
    if (inside) {
      cursor = (*shape_cursors_)[row][column];
      chosen = true;
    }
  }
  if (!chosen && state_cursors_ && state_ >= 0 && state_ <= 3) {
    // Folds four states into three entries: 0 gives 0, 1 and 2 give 1, and 3 gives 2.
    int s = state_ == 0 ? 0 : state_ == 3 ? 2 : 1;
    if (s == 2 && (*state_cursors_)[2] == -1) s = 1;
    const StateCursors* table = (!IsFilledShape() && alternate_state_cursors_) ? alternate_state_cursors_ : state_cursors_;
    cursor = (*table)[static_cast<std::size_t>(s)];
  }
  // If no table matched, the id is still -1 and the arrow is shown.
  ShowCursor(cursor);
}

void CEditor::OnButtonDown(IntPoint, std::uint16_t, std::int16_t, double) {}

void CEditor::OnMouseMove(IntPoint point, std::uint16_t, double) { last_mouse_ = point; }

void CEditor::OnButtonUp(IntPoint, std::uint16_t) {}

std::int16_t CEditor::OnKey(std::uint16_t, bool, bool) { return 0; }

void CEditor::Draw(ui::DeviceContext& dc) {
  if (!outline_points_) return;
  DrawFeedback(dc, CanDrawFeedback(), 7);
  feedback_shown_ = true;
}

void CEditor::SetModifierKeys(std::uint16_t modifiers) {
  // The anchor is taken only when the first modifier goes down; adding Shift to a held Ctrl keeps
  // the old one.
  if (modifiers != 0 && modifiers_ == 0) anchor_ = TransformPoint(input_point_, false);
  const bool changed = modifiers != modifiers_;
  modifiers_ = modifiers;
  if (!(last_mouse_ == kNoPoint)) UpdateCursor((modifiers & kModifierAlt) ? kNoPoint : last_mouse_, captured_);
  // Replaying the last input lets a drag react to the key at once, without waiting for the mouse
  // to move.
  if (IsBusy() && changed) PointInput(input_point_, input_time_);
}

void CEditor::MoveBy(const RealPoint& delta) {
  if (std::abs(delta.x) < 1e-10 && std::abs(delta.y) < 1e-10) return;
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (!object) return;
  // view_ needs no test here, because a non-null engine can only have come through it.
  const RealPoint position = GetPositionOnPath(object, view_->GetCurrentTime());
  CPointListPtr path(CreatePointList());
  // The path holds one point, the new absolute position: from (100, 50) a delta of (1, 0) stores
  // (101, 50).
  path->Append(position + delta, 0.0, 0.0);
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("path", CreatePointListValue(path.get()), nullptr);
  ExecuteSettingsAction(table.get());
}

void CEditor::PointInput(RealPoint point, double time) {
  input_point_ = point;
  input_time_ = time;
}

RealPoint CEditor::TrackPoint(IntPoint point, bool first_readout, int prompt_id) {
  if (state_ == 0) UpdateCursor(point, false);
  last_mouse_ = point;
  const RealPoint image = view_->IsSnapToGrid() ? view_->ClientToImageSnapped(point) : view_->ClientToImage(point);
  if (EditorStatus* status = Status()) {
    // The casts cut toward zero for the readout only; the caller gets the unrounded point.
    const int x = static_cast<int>(image.x), y = static_cast<int>(image.y);
    if (first_readout) {
      status->ShowXY(1, x, y);
    } else {
      status->ClearValue(1);
      status->ShowXY(2, x, y);
    }
    if (prompt_id != -1) status->SetPrompt(prompt_id);
  }
  return image;
}

void CEditor::DrawFeedback(ui::DeviceContext& dc, bool closed, int flags) {
  if (flags & 1) drawer_.DrawOutline(dc, view_, outline_points_.get(), closed);
  if (flags & 2) drawer_.DrawHandles(dc, view_, outline_points_.get());
  if (flags & 4) drawer_.DrawCenterCross(dc, view_, transform_.position);
}

void CEditor::SetCapture(bool on) {
  if (view_) view_->SetCapture(on, false);
  // Recorded even without a view, because EndEdit decides by this flag whether to release the
  // capture.
  captured_ = on;
}

void CEditor::DragShape(const IntRect&, IntPoint press) {
  IMovieViewSite* view = view_;
  if (!view) return;
  IntRect rect = GetCurrentObjectRect();
  if (!IsFilledShape()) {
    if (ComPtr<IBrushTip> tip = GetBrushTipPicture()) {
      const BrushTipSize size = tip->GetSize();
      // Grows the extent by half the brush on each side, in whole pixels: a brush 5 wide adds 2
      // left and 2 right.
      rect = {rect.left - size.width / 2, rect.top - size.height / 2, rect.right + size.width / 2,
              rect.bottom + size.height / 2};
    }
    const IntPoint a = view->ImageToCanvas(rect.left, rect.top);
    const IntPoint b = view->ImageToCanvas(rect.right, rect.bottom);
    view->InvalidateCanvasRect({a.x, a.y, b.x, b.y});
  }
  const IntPoint corner = view->ImageToCanvas(rect.left, rect.top);
  const int t = drag_threshold;
  ShapeDrag drag;
  drag.view = view;
  drag.image_rect = rect;
  drag.grab_offset = {press.x - corner.x, press.y - corner.y};
  // The extra 1 makes the press point the middle of the rectangle: with a threshold of 4 and a
  // press at x 100 it runs from 96 to 105, the right edge excluded.
  drag.drag_rect = {press.x - t, press.y - t, press.x + t + 1, press.y + t + 1};
  drag.default_effect = (modifiers_ & kModifierCtrl) ? 1 : 2;
  // The edit ends before the drag, so the feedback is gone while it runs. After a drop the editor
  // stays ended; otherwise it starts afresh on the same view.
  EndEdit(0);
  const bool dropped = shape_dragger && shape_dragger->DragActiveObject(drag);
  if (!dropped) BeginEdit(view);
}

void CEditor::SetCursorTables(const StateCursors* state, const StateCursors* alternate, const CursorTable* handles,
                              const CursorTable* shapes) {
  // Only the pointers are kept, so the tables must live as long as the editor uses them. Null
  // switches off that kind of cursor.
  state_cursors_ = state;
  alternate_state_cursors_ = alternate;
  handle_cursors_ = handles;
  shape_cursors_ = shapes;
}

RealPoint CEditor::TransformPoint(RealPoint point, bool correct) {
  const Transform& t = transform_;
  RealPoint p = point - t.position;
  const double a = t.x_rotation, b = t.y_rotation, c = t.z_rotation;
  // Unrotated, only the offset and scale are undone: with position (100, 50) and scale (2, 1), the
  // point (140, 80) gives (20, 30).
  if (a == 0.0 && b == 0.0 && c == 0.0) return {Unscale(p.x, t.scale.x), Unscale(p.y, t.scale.y)};
  const double sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  const double sc = std::sin(c), cc = std::cos(c);
  if (sa == 0.0 && sb == 0.0) {
    // Turned in the picture plane only, the point is turned back by the z angle, without
    // perspective: at 90 degrees and scale 1 the offset (0, 10) becomes (10, 0).
    p = {Unscale(p.x * cc + p.y * sc, t.scale.x), Unscale(p.y * cc - p.x * sc, t.scale.y)};
  } else {
    // The eye looks from the frame centre at the viewing distance: the ray
    // through the image point is followed back into the object's plane.
    IEditEngine* engine = Engine();
    const RealPoint frame = engine ? RealPoint(engine->GetFrameWidth(), engine->GetFrameHeight()) : RealPoint(0.0, 0.0);
    const RealPoint centre = RealPoint(frame.x / 2.0, frame.y / 2.0) - t.position;
    const double k = (kViewingDistance + 1.0) / kViewingDistance;
    // A second point on the same ray, one unit behind the picture plane: 320 from the centre
    // becomes 321.
    const double q[3] = {centre.x + (p.x - centre.x) * k, centre.y + (p.y - centre.y) * k, -1.0};
    const double p0[3] = {p.x, p.y, 0.0};
    // The inverse of the forward rotation (z, then x, then y).
    const double m[9] = {sa * sb * sc + cb * cc, sc * ca, sc * sa * cb - sb * cc,
                         cc * sa * sb - sc * cb, cc * ca, cc * sa * cb + sb * sc,
                         sb * ca,                -sa,     cb * ca};
    const auto times = [&m](const double v[3], double out[3]) {
      for (int r = 0; r < 3; ++r) out[r] = m[3 * r] * v[0] + m[3 * r + 1] * v[1] + m[3 * r + 2] * v[2];
    };
    double p1[3], q1[3];
    times(p0, p1);
    times(q, q1);
    // In the object's space its plane is z = 0, and v is where the line from p1 through q1 crosses
    // it. With the object at the frame centre, scale 1 and an x tilt of 60 degrees, the offset (0,
    // 10) gives v of about -16.4 and a y of about 19.
    const double d = p1[2] - q1[2];
    double v = std::abs(d) >= 1e-5 ? p1[2] / d : (p1[2] * d > 0.0 ? kRayLimit : -kRayLimit);
    v = std::clamp(v, -kRayLimit, kRayLimit);
    p = {Unscale(p1[0] + (q1[0] - p1[0]) * v, t.scale.x), Unscale(p1[1] + (q1[1] - p1[1]) * v, t.scale.y)};
    if (correct) {
      const double k2 = (ca * cb) * (ca * cb);
      // Pulls the point toward the reference point by the squared cosines: at a 60 degree x tilt a
      // quarter of the distance remains.
      p = reference_point_ + (p - reference_point_) * RealPoint(k2, k2);
    }
  }
  return {std::clamp(p.x, -kCoordinateLimit, kCoordinateLimit), std::clamp(p.y, -kCoordinateLimit, kCoordinateLimit)};
}

IntRect CEditor::GetCurrentObjectRect() {
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IShaper* shaper = object ? object->GetShaper() : nullptr;
  if (!shaper) return {};
  ComPtr<IExtent> extent(shaper->GetExtent(object, view_->GetCurrentTime()));
  return extent ? extent->GetRect() : IntRect{};
}

void CEditor::StartDragThreshold(IntPoint point) {
  const int t = drag_threshold;
  // With a threshold of 4 and a press at x 100, 96 to 103 still count as a click and 104 starts a
  // drag.
  click_slop_ = {point.x - t, point.y - t, point.x + t, point.y + t};
}

bool CEditor::IsWithinDragThreshold(IntPoint point) const {
  return point.x >= click_slop_.left && point.x < click_slop_.right && point.y >= click_slop_.top &&
         point.y < click_slop_.bottom;
}

ComPtr<IPict> CEditor::GetMaskFrame() {
  IEditEngine* engine = Engine();
  if (!engine || engine->GetMaskOn() == 0) return nullptr;
  IAviLayer* mask = engine->GetMaskLayer();
  ITimeEdit* reader = mask ? mask->GetFrameReader() : nullptr;
  // The reader is asked for the view's current time, so the result changes as the view moves
  // through the movie.
  return reader ? ComPtr<IPict>(reader->GetFrameAt(view_->GetCurrentTime())) : nullptr;
}

}  // namespace mosaro

/*
 * Turns mouse and key input on the movie view into a text rectangle, and that rectangle into an
 * action the host executes. state_ carries the gesture: 0 idle, 1 pressed, 2 dragged past the
 * threshold, 3 waiting for a second click. LoadActiveObject fills transform_, saved_points_ and
 * outline_points_ from the active text object; a handle drag works against them, while a press
 * elsewhere drops them and starts a new rectangle. Both end in FinishTextRectangle, which reloads
 * the active object afterwards. Feedback has to be hidden before the outline or the idle state
 * changes, because it is removed with the same drawing call that showed it.
 */
#include "sprite_text/text_editor.h"

#include <algorithm>
#include <cmath>
#include <utility>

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
#include "sprite_text/text_shaper.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kEscape = 27, kSpace = 32, kEnter = 13;
// A side shorter than this counts as no side at all when Shift asks for a square.
constexpr double kTiny = 1e-10;
constexpr StateCursors kTextCursors{369, 368, 367};
constexpr StateCursors kTextAlternateCursors{372, 371, 370};
constexpr int kPromptModify = 58001, kPromptDefine = 58047, kPromptDefining = 58048, kPromptClickAgain = 58049;

// The runner is a local static so that it exists at the first call, even one made while other
// globals are still being constructed.
EditTextDialogRunner& Runner() {
  static EditTextDialogRunner runner;
  return runner;
}

// Integer bounds: floor of the minima, floor of the maxima + 0.9999999999.
IntRect CornerBounds(const IPointList& corners) {
  // The extremes start inverted, so an empty list leaves x0 above x1 and gives the zero rectangle.
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (std::int32_t i = 0; i < corners.GetCount(); ++i) {
    const RealPoint p = corners.GetPoint(i);
    x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
  }
  if (x0 > x1) return {0, 0, 0, 0};
  // The clamp comes before the cast because converting a double outside the 32-bit range is
  // undefined.
  auto f = [](double v) { return static_cast<std::int32_t>(std::floor(std::clamp(v, -1e9, 1e9))); };
  // Minima of 2.0 and maxima of 5.2 give 2 and 6, while a maximum of exactly 5.0 stays 5. Equal
  // whole coordinates therefore give a width or height of 0, which FinishTextRectangle tests for.
  return {f(x0), f(y0), f(x1 + 0.9999999999), f(y1 + 0.9999999999)};
}

// A key the source lacks is skipped and leaves the target's value alone; a null source copies
// nothing. Values are cloned, and the target takes over the clone's reference.
void CopyKeys(ISettingsTable* from, ISettingsTable* to, std::initializer_list<const char*> keys) {
  for (const char* key : keys)
    if (ISettingValue* value = from ? from->Lookup(key) : nullptr) to->SetValueAndRelease(key, value->Clone(), nullptr);
}

}  // namespace

// Hands back the runner that was installed before, so a caller can put it back later.
EditTextDialogRunner SetEditTextDialogRunner(EditTextDialogRunner runner) {
  return std::exchange(Runner(), std::move(runner));
}

IEditor* CreateTextEditor() { return NewComObject<CTextEditor>(); }

// Loading comes last: it fills in transform_ only when a text object is active, and otherwise the
// identity set here has to stand.
void CTextEditor::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  SetCursorTables(&kTextCursors, &kTextAlternateCursors, &GetHandleCursorTable(), &GetShapeCursorTable());
  transform_ = Transform{};
  modify_ = drawn_ = false;
  LoadActiveObject();
}

void CTextEditor::EndEdit(std::int16_t cancel) {
  ShowFeedback(false);
  feedback_shown_ = false;
  CEditor::EndEdit(cancel);
}

// saved_points_ is dropped first, so each early return leaves it null. Prompt and OnButtonDown
// read that as "nothing to modify".
void CTextEditor::LoadActiveObject() {
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IShaper* shaper = object ? object->GetShaper() : nullptr;
  saved_points_.Reset();
  if (!shaper || TextIn(object->GetSettings(), "shaper") != "Text") return;
  const double time = view_->GetCurrentTime();
  // The envelope evaluates the settings at the view's current time, so the handles of an animated
  // object appear where it stands at that moment.
  ComPtr<IActionEnvelope> envelope = QueryAs<IActionEnvelope>(shaper);
  ComPtr<ISettingsTable> record(envelope ? envelope->GetSettingsAt(object, time) : nullptr);
  IPointList* points = record ? PointListIn(record.get(), "points") : nullptr;
  if (!points || points->GetCount() < 4) return;
  transform_.scale = {DoubleIn(record.get(), "xScale", 1.0), DoubleIn(record.get(), "yScale", 1.0)};
  transform_.x_rotation = DoubleIn(record.get(), "xRotation");
  transform_.y_rotation = DoubleIn(record.get(), "yRotation");
  transform_.z_rotation = DoubleIn(record.get(), "zRotation");
  transform_.position = GetPositionOnPath(object, time);
  // saved_points_ stays in the object's plane, where a handle drag takes its fixed corner; the
  // second copy is transformed in place and serves for drawing and hit tests in the image.
  saved_points_ = points->CopyRange(0, 4);
  outline_points_ = saved_points_->CopyRange(0, -1);
  IEditEngine* edit = Engine();
  TransformPointList(*outline_points_, transform_.scale, transform_.x_rotation, transform_.y_rotation,
                     transform_.z_rotation, transform_.position,
                     edit ? RealPoint(edit->GetFrameWidth(), edit->GetFrameHeight()) : RealPoint(0, 0));
  view_->InvalidateCanvasRect(drawer_.GetOutlineRect(view_, outline_points_.get()));
}

// Showing and hiding make the same DrawFeedback call, so drawn_ has to tell what is on the screen;
// the early return keeps the calls paired. The flag changes only when a drawing context was
// obtained. The last argument depends on state_ being idle, so callers hide before they leave or
// enter state 0.
void CTextEditor::ShowFeedback(bool show) {
  if (!outline_points_ || !view_ || drawn_ == show) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawFeedback(*dc, true, state_ == 0 ? 7 : 3);
    view_->ReleaseDrawingDC();
    drawn_ = show;
  }
}

// A repaint starts without the old feedback, so drawn_ is cleared first and the outline is drawn
// afresh, not toggled.
void CTextEditor::Draw(ui::DeviceContext& dc) {
  drawn_ = false;
  if (!outline_points_) return;
  DrawFeedback(dc, true, state_ == 0 ? 7 : 3);
  drawn_ = true;
  feedback_shown_ = true;
}

// State 3 is tested first because it would also pass the test for a busy state.
int CTextEditor::Prompt() const {
  if (state_ == 3) return kPromptClickAgain;
  if (state_ != 0) return kPromptDefining;
  return saved_points_ ? kPromptModify : kPromptDefine;
}

// Works in the object's plane, where press_ lies. PointInput asks for the view form to draw the
// outline; FinishTextRectangle takes the plain form, since the object's transform is applied again
// at render time.
CPointListPtr CTextEditor::BuildTextRectangle(RealPoint current, bool view) {
  const RealPoint p = TransformPoint(current, false);
  RealPoint v = p - press_;
  // The square takes the shorter side and keeps the drag's direction: (30, -12) becomes (12, -12).
  // If either side is nearly zero, both are set to zero.
  if (modifiers_ & kModifierShift) {
    if (std::fabs(v.x) >= kTiny && std::fabs(v.y) >= kTiny) {
      const double side = std::min(std::fabs(v.x), std::fabs(v.y));
      v = {std::copysign(side, v.x), std::copysign(side, v.y)};
    } else {
      v = {0.0, 0.0};
    }
  }
  // With centre creation the press point is the centre: the anchor mirrors
  // the current point through it.
  const RealPoint anchor = centre_create_ && !modify_ ? press_ - v : press_;
  // With the press at (100, 80) and v = (30, 20), centre creation spans (70, 60) to (130, 100);
  // without it the rectangle runs from (100, 80) to (130, 100).
  const RealPoint end = press_ + v;
  // Sorting the coordinates gives the same corner order whichever way the drag went.
  CPointListPtr corners = MakeRectanglePoints(std::min(anchor.x, end.x), std::min(anchor.y, end.y),
                                              std::max(anchor.x, end.x), std::max(anchor.y, end.y));
  if (view) {
    IEditEngine* edit = Engine();
    TransformPointList(*corners, transform_.scale, transform_.x_rotation, transform_.y_rotation,
                       transform_.z_rotation, transform_.position,
                       edit ? RealPoint(edit->GetFrameWidth(), edit->GetFrameHeight()) : RealPoint(0, 0));
  }
  return corners;
}

// The old outline is hidden while its points still exist, since replacing them first would draw
// the new shape over the old one.
void CTextEditor::PointInput(RealPoint point, double time) {
  ShowFeedback(false);
  CEditor::PointInput(point, time);
  outline_points_ = BuildTextRectangle(point, true);
  ShowFeedback(true);
}

// While idle, a double-click or right press opens the dialog; while busy, a right press cancels. A
// left press finishes a two-click rectangle in state 3, is ignored in states 1 and 2, and
// otherwise begins a move, a resize or a new rectangle.
void CTextEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  const bool right = (keys & kKeyRightButton) != 0;
  if (state_ == 0 && (double_click || right)) {
    EditTextOfActiveObject();
    return;
  }
  if (right) {
    Cancel();
    return;
  }
  if (!(keys & kKeyLeftButton)) return;
  if (state_ == 3) {
    FinishTextRectangle(point);
    return;
  }
  if (state_ != 0) return;
  if (saved_points_ && outline_points_) {
    const std::int32_t hit = drawer_.HitTestHandle(point, view_, outline_points_.get());
    const IntRect r = drawer_.GetOutlineRect(view_, outline_points_.get());
    const bool inside = point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
    // Alt moves the object even when the press lands on a handle or outside the outline.
    if ((modifiers_ & kModifierAlt) || (hit < 0 && inside)) {
      DragShape(r, point);
      return;
    }
    if (hit >= 0 && hit < 4) {
      ShowFeedback(false);
      modify_ = true;
      handle_drag_ = true;
      // The corner opposite the grabbed one stays put: handle 1 anchors on corner 3, handle 3 on
      // corner 1.
      press_ = saved_points_->GetPoint((hit + 2) % 4);
      StartDragThreshold(point);
      state_ = 1;
      SetCapture(true);
      // Recorded directly, so that a key pressed before the first move has a point to finish at,
      // and OnMouseMove does nothing until the snapped point changes.
      input_point_ = view_->ClientToImageSnapped(point);
      TrackPoint(point, true, Prompt());
      return;
    }
  }
  // Hiding has to come before the reset, because ShowFeedback returns at once without outline
  // points.
  ShowFeedback(false);
  outline_points_.Reset();
  saved_points_.Reset();
  modify_ = false;
  handle_drag_ = false;
  transform_ = Transform{};
  StartDragThreshold(point);
  state_ = 1;
  // transform_ was just reset, so the image point can serve as a point of the object's plane.
  press_ = anchor_ = view_->ClientToImageSnapped(point);
  ComPtr<ISettingValue> centre;
  if (IMovieDocument* document = Document(); document && document->GetHost())
    centre = ComPtr<ISettingValue>(document->GetHost()->GetSettingValue("rectangleCenterCreate"));
  // A setting that is absent or not a short means the press point is a corner.
  centre_create_ = centre && centre->GetType() == SettingType::kShort && centre->GetShort() != 0;
  SetCapture(true);
  PointInput(press_, pressure);
  TrackPoint(point, true, Prompt());
}

void CTextEditor::OnMouseMove(IntPoint point, std::uint16_t, double pressure) {
  if (EditorStatus* status = Status()) status->SetPrompt(Prompt());
  last_mouse_ = point;
  if (state_ == 0) {
    TrackPoint(point, false, -1);
    return;
  }
  const RealPoint image = view_->ClientToImageSnapped(point);
  // State 2 is not left by moving back, so a drag that returns to its start still finishes on
  // release and does not wait for a second click.
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  if (image.x != input_point_.x || image.y != input_point_.y) PointInput(image, pressure);
  if (state_ != 3) UpdateCursor(point, true);
}

// A release close to the press turns the gesture into two clicks and keeps the capture. The
// release after the second click finds state 0 and does nothing.
void CTextEditor::OnButtonUp(IntPoint point, std::uint16_t) {
  if (state_ == 1 && IsWithinDragThreshold(point)) {
    state_ = 3;
    if (EditorStatus* status = Status()) status->SetPrompt(Prompt());
    return;
  }
  if (state_ == 1 || state_ == 2) FinishTextRectangle(point);
}

std::int16_t CTextEditor::OnKey(std::uint16_t key, bool, bool) {
  if (state_ == 0) return 0;
  if (key == kSpace || key == kEnter) {
    // FinishTextRectangle takes client coordinates and converts them itself, so the last image
    // point is converted back first.
    const IntPoint at = view_->ImageToCanvas(input_point_.x, input_point_.y);
    FinishTextRectangle(view_->CanvasToClient(at));
    return 1;
  }
  if (key == kEscape) {
    Cancel();
    return 1;
  }
  return 0;
}

// The outline's area is invalidated while the points are there to measure it. Ending and
// restarting the edit on the same view then brings back the active object's handles.
void CTextEditor::Cancel() {
  IMovieViewSite* view = view_;
  if (outline_points_) view->InvalidateCanvasRect(drawer_.GetOutlineRect(view, outline_points_.get()));
  EndEdit(1);
  BeginEdit(view);
}

void CTextEditor::FinishTextRectangle(IntPoint point) {
  // Executing the action can make the view drop this editor.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  ShowFeedback(false);
  outline_points_.Reset();
  if (captured_) SetCapture(false);
  state_ = 0;
  // The flag is taken into a local and cleared before any of the returns below, so the next
  // gesture starts clean.
  const bool modified = std::exchange(modify_, false);
  handle_drag_ = false;
  IMovieViewSite* view = view_;
  IMovieDocument* document = Document();
  IAppHost* host = document ? document->GetHost() : nullptr;

  // transform_ must still be the one the gesture used; it is reset only after the corners are
  // built.
  CPointListPtr corners = BuildTextRectangle(view->ClientToImageSnapped(point), false);
  const IntRect bounds = CornerBounds(*corners);
  if (bounds.Width() == 0 || bounds.Height() == 0 || !host) {
    transform_ = Transform{};
    LoadActiveObject();
    return;
  }
  CSettingsTablePtr parameters(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { parameters->SetValueAndRelease(key, value, nullptr); };
  RealPoint centre{0.0, 0.0};
  // A new object's points are stored around (0, 0) and its centre goes to the placement keys.
  // Corners (100, 50) to (300, 150) become (-100, -50) to (100, 50) with the centre (200, 100). A
  // resize sends "points" alone.
  if (!modified) {
    centre = GetBoundsCentre(*corners);
    corners->Offset({-centre.x, -centre.y}, 0.0, 0.0);
  }
  set("points", CreatePointListValue(corners.get()));
  if (!modified) {
    CSettingsTablePtr dialog(host->BuildInkBrushSettings(nullptr));
    if (!dialog) dialog = CSettingsTablePtr(CreateSettingsTable());
    dialog->SetValueAndRelease("textWidth", CreateShortValue(TruncatedToShort(bounds.Width())), nullptr);
    dialog->SetValueAndRelease("textHeight", CreateShortValue(TruncatedToShort(bounds.Height())), nullptr);
    // The runner is copied, so replacing the installed one while the dialog is open does not
    // destroy the function being run.
    const EditTextDialogRunner runner = Runner();
    if (!runner || !runner(dialog.get())) {
      transform_ = Transform{};
      LoadActiveObject();
      return;
    }
    CopyKeys(dialog.get(), parameters.get(), {"text", "textFace", "textSize", "textWidth", "textHeight"});
    IEditEngine* engine = Engine();
    SetPlacementKeys(parameters.get(), press_, centre, engine ? engine->GetFrameDuration() : 0.0);
  }
  ComPtr<IAction> action(CreateAction(modified ? 1 : 2, document, 0, parameters.get()));
  host->Execute(action.get());
  transform_ = Transform{};
  LoadActiveObject();
  // The view is asked for its editor again, since executing the action may have put another one in
  // place.
  if (IEditor* current = view->GetEditor()) current->UpdateCursor(point, false);
}

void CTextEditor::EditTextOfActiveObject() {
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IMovieDocument* document = Document();
  IAppHost* host = document ? document->GetHost() : nullptr;
  if (!object || !host) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  CSettingsTablePtr dialog(host->BuildInkBrushSettings(nullptr));
  if (!dialog) dialog = CSettingsTablePtr(CreateSettingsTable());
  CopyKeys(object->GetSettings(), dialog.get(), {"text", "textFace", "textSize", "textWidth", "textHeight"});
  const EditTextDialogRunner runner = Runner();
  if (!runner || !runner(dialog.get())) return;
  CSettingsTablePtr parameters(CreateSettingsTable());
  // The size is shown to the dialog but not sent back, so editing the story leaves the object's
  // frame as it was.
  CopyKeys(dialog.get(), parameters.get(), {"text", "textFace", "textSize"});
  ComPtr<IAction> action(CreateAction(1, document, 0, parameters.get()));
  host->Execute(action.get());
}

}  // namespace mosaro

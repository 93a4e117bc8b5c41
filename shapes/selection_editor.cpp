/*
 * Follows the mouse and keys and turns them into a rectangle selection action, or into a drag of
 * the pixels already selected. OnButtonDown chooses between the two by cursor_code_, which
 * UpdateCursor works out from the pointer, the keys and the selection frame. A rectangle then
 * moves through state_ until FinishSelection passes its points and combine mode to the document's
 * host as an action. The band is XORed onto the view, so an erase must use the same corners and
 * phase as the draw before it. Ants are started by Draw, and only in state 0 with no drag running.
 */
#include "shapes/selection_editor.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "actions/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/device_context.h"
#include "shapes/selection_shapers.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kEscape = 27, kSpace = 32, kEnter = 13;
constexpr std::uint16_t kActionCreateObject = 2;

// Comes back empty without a document or host. The callers treat that like a value of the wrong
// type and use their default.
ComPtr<ISettingValue> HostSetting(IMovieDocument* document, const char* key) {
  IAppHost* host = document ? document->GetHost() : nullptr;
  return ComPtr<ISettingValue>(host ? host->GetSettingValue(key) : nullptr);
}

IntPoint Truncated(RealPoint p) {
  return {static_cast<std::int32_t>(std::trunc(p.x)), static_cast<std::int32_t>(std::trunc(p.y))};
}

}  // namespace

IEditor* CMarqueeShaper::CreateDefaultEditor() { return NewComObject<CSelectionEditor>(); }

// The whole shaper name must match, and the mode then picks the column: "Lasso Selection" with
// mode 1 gives 353 with the button down and 1023 with it up.
std::int16_t CSelectionEditor::CursorFor(const std::string& shaper, int mode, bool button_down) {
  struct Row {
    const char* shaper;
    std::int16_t down[3];
    std::int16_t up[3];
  };
  static constexpr Row kRows[] = {
      {"Marquee Selection", {1054, 355, 356}, {1046, 1044, 1042}},
      {"Lasso Selection", {1022, 353, 354}, {1045, 1023, 1020}},
      {"Wand Selection", {1025, 357, 358}, {1003, 1033, 1031}},
      {"Separator Selection", {1062, 365, 366}, {1060, 190, 1061}},
  };
  // The mode indexes arrays of three, so it is checked before the lookup.
  if (mode < 0 || mode > 2) return 0;
  for (const Row& row : kRows)
    if (shaper == row.shaper) return button_down ? row.down[mode] : row.up[mode];
  return 0;
}

// Ctrl is tested last and wins when both keys are down: a stored 2 becomes 1 with Shift, but is 2
// with Shift and Ctrl. A setting that is absent, of another type or outside 0 to 2 counts as 0.
int CSelectionEditor::CombineMode(bool shift, bool ctrl) {
  ComPtr<ISettingValue> value = HostSetting(Document(), "selectionAddSubRep");
  int mode = value && value->GetType() == SettingType::kShort ? value->GetShort() : 0;
  if (mode < 0 || mode > 2) mode = 0;
  if (shift) mode = 1;
  if (ctrl) mode = 2;
  return mode;
}

// The frame is asked for on each call, so it follows the view's current time. A gap anywhere
// between engine and reader gives an empty pointer, which callers must allow for.
ComPtr<IPict> CSelectionEditor::SelectionFrame() {
  IEditEngine* engine = Engine();
  IAviLayer* layer = engine ? engine->GetSelectionLayer() : nullptr;
  ITimeEdit* reader = layer ? layer->GetFrameReader() : nullptr;
  if (!reader || !view_) return {};
  return ComPtr<IPict>(reader->GetFrameAt(view_->GetCurrentTime()));
}

bool CSelectionEditor::IsSelectedPixel(IntPoint pixel) {
  ComPtr<IPict> frame = SelectionFrame();
  if (!frame || pixel.x < 0 || pixel.y < 0 || pixel.x >= frame->GetWidth() || pixel.y >= frame->GetHeight())
    return false;
  ComPtr<IPictAccess> access;
  if (frame->OpenAccess(kPictKindMatte, kPictAccessRead, access.Out()) != S_OK || !access) return false;
  const std::uint8_t* p = access->GetPixelPointer(pixel.x, pixel.y);
  // Any nonzero byte counts, so a partly selected pixel on a soft edge can be grabbed too.
  return p && *p != 0;
}

void CSelectionEditor::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  busy_ = false;
  band_drawn_ = false;
  cursor_code_ = 0;
  if (!outline_) outline_ = CreateSelectionOutline();
  // Without a frame Build receives null and leaves the outline empty; Draw then starts no ants and
  // DragSelection returns at once.
  ComPtr<IPict> frame = SelectionFrame();
  outline_->Build(frame.get());
  outline_->Invalidate(view);
  // Build has replaced the edges, so the next Draw must prepare them again even at the same zoom
  // and position.
  prepared_ = false;
}

void CSelectionEditor::EndEdit(std::int16_t cancel) {
  if (state_ != 0) {
    // The band is erased while view_ can still supply a drawing context, before the base class
    // ends the edit.
    if (band_drawn_) DrawBand();
    state_ = 0;
  }
  if (outline_ && view_) {
    view_->StopEditorTimer();
    ants_running_ = false;
    outline_->Invalidate(view_);
  }
  CEditor::EndEdit(cancel);
}

// Besides showing the cursor, this decides what a press will do, because OnButtonDown reads
// cursor_code_ right after calling it.
void CSelectionEditor::UpdateCursor(IntPoint point, bool captured) {
  cursor_code_ = 0;
  if (!view_) return;
  const int mode = CombineMode(shift_down_, ctrl_down_);
  const bool alt = (modifiers_ & kModifierAlt) != 0;
  if (state_ == 0 && !busy_ && !(point == kNoPoint)) {
    const IntPoint pixel = Truncated(view_->ClientToImage(point));
    // Without Alt, only replace mode offers the move. With Shift or Ctrl a press on a selected
    // pixel starts a rectangle instead, so that it can add to or subtract from the selection
    // there.
    if ((mode == 0 && IsSelectedPixel(pixel)) || (alt && outline_ && !outline_->GetBounds().IsEmpty()))
      cursor_code_ = kMoveCursorCode;
  } else if (state_ == 0 && alt && outline_ && !outline_->GetBounds().IsEmpty()) {
    // Reached with no known pointer position or during a drag, where no pixel can be tested and
    // Alt alone decides.
    cursor_code_ = kMoveCursorCode;
  }
  if (cursor_code_ == 0) {
    ComPtr<ISettingValue> shaper = HostSetting(Document(), "shaper");
    const std::string name = shaper && shaper->GetType() == SettingType::kString ? shaper->GetString() : "";
    cursor_code_ = CursorFor(name, mode, captured || state_ != 0);
  }
  ShowCursor(cursor_code_ == 0 ? -1 : cursor_code_);
}

void CSelectionEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (keys & kKeyRightButton) {
    // The right button cancels a rectangle in progress and is otherwise ignored.
    if (state_ != 0) FinishSelection(true);
    return;
  }
  if (!(keys & kKeyLeftButton) || !view_) return;
  last_mouse_ = point;
  // The ants stand still during a gesture; the next Draw in state 0 starts the timer again.
  view_->StopEditorTimer();
  ants_running_ = false;
  if (state_ == 3) {
    // In state 3 this press is the second click, which ends the rectangle and must not begin
    // another.
    FinishSelection(false);
    return;
  }
  UpdateCursor(point, false);
  if (cursor_code_ == kMoveCursorCode) {
    DragSelection(point);
    return;
  }
  StartDragThreshold(point);
  state_ = 1;
  first_corner_ = second_corner_ = view_->ClientToImageSnapped(point);
  SetCapture(true);
  DrawBand();
}

void CSelectionEditor::ShowPrompt(IntPoint point) {
  const int prompt = state_ == 0 ? kPromptIdle : state_ == 1 ? kPromptClickAgain : kPromptDefining;
  TrackPoint(point, state_ == 0, prompt);
}

void CSelectionEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  // The prompt is chosen before state_ changes, so the move that crosses the threshold still shows
  // the click-again text.
  ShowPrompt(point);
  if (state_ == 0 || !view_) return;
  const RealPoint image = view_->ClientToImageSnapped(point);
  if (state_ == 1 && !IsWithinDragThreshold(point)) state_ = 2;
  // Moves that snap to the same corner leave the band alone, which saves a needless erase and
  // redraw.
  if (image.x == second_corner_.x && image.y == second_corner_.y) return;
  // Erase first, then change phase and corner, then draw. Changing either before the erase would
  // XOR a different pattern and leave traces on the view.
  DrawBand();
  band_phase_ = (band_phase_ + 1) % 8;
  second_corner_ = image;
  DrawBand();
}

void CSelectionEditor::OnButtonUp(IntPoint point, std::uint16_t keys) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (state_ == 1 && IsWithinDragThreshold(point)) {
    // A click without a drag keeps the rectangle open. The release after the second click finds
    // state 0 and does nothing.
    state_ = 3;
    return;
  }
  // A release beyond the threshold ends the rectangle even when no move came
  // between press and release.
  if (state_ == 1 || state_ == 2) {
    if (view_) {
      const RealPoint image = view_->ClientToImageSnapped(point);
      if (image.x != second_corner_.x || image.y != second_corner_.y) {
        DrawBand();
        second_corner_ = image;
        DrawBand();
      }
    }
    FinishSelection(false);
  }
}

std::int16_t CSelectionEditor::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  if (state_ == 0) return 0;
  if (key != kEnter && key != kSpace && key != kEscape) return 0;
  // FinishSelection reads these two for the combine mode, so the keys held at this moment count.
  shift_down_ = shift;
  ctrl_down_ = ctrl;
  FinishSelection(key == kEscape);
  return 1;
}

void CSelectionEditor::DrawBand() {
  if (!view_) return;
  ui::DeviceContext* dc = view_->GetDrawingDC();
  if (!dc) return;
  DrawBand(*dc);
  view_->ReleaseDrawingDC();
}

// Needs view_ set, which both callers test. Every call flips band_drawn_, so draws and erases must
// come in pairs.
void CSelectionEditor::DrawBand(ui::DeviceContext& context) {
  ui::DeviceContext* dc = &context;
  const IntPoint a = view_->ImageToCanvas(first_corner_.x, first_corner_.y);
  const IntPoint b = view_->ImageToCanvas(second_corner_.x, second_corner_.y);
  const int left = std::min(a.x, b.x), right = std::max(a.x, b.x) + 1;
  const int top = std::min(a.y, b.y), bottom = std::max(a.y, b.y) + 1;
  // The ants' stripes moved down by the band's phase plus the viewport's
  // offset, XORed over the four one-pixel sides: a second draw restores them.
  const int shift = band_phase_ + dc->GetViewportOrg().y();
  std::array<std::uint8_t, 8> rows{};
  // The double remainder keeps the index within 0 and 7 for a negative difference: with shift 3,
  // row 0 takes pattern row (-3 + 8) % 8 = 5.
  for (int i = 0; i < 8; ++i) rows[i] = kAntsPattern[((i - shift) % 8 + 8) % 8];
  const int saved = dc->SaveDC();
  dc->SelectBrush(ui::Brush{false, 0xFFFFFF, rows});
  dc->SetBkColor(0);
  // The vertical sides leave out the corner rows, since a pixel inverted twice would return to its
  // old colour. With rows 20 to 25 they run from 21 to 24; a band two rows high has none, and
  // isValid skips them.
  const QRect sides[] = {QRect(QPoint(left, top), QPoint(right - 1, top)),
                         QRect(QPoint(left, bottom - 1), QPoint(right - 1, bottom - 1)),
                         QRect(QPoint(left, top + 1), QPoint(left, bottom - 2)),
                         QRect(QPoint(right - 1, top + 1), QPoint(right - 1, bottom - 2))};
  for (const QRect& side : sides)
    if (side.isValid()) dc->PatBlt(side, ui::kPatInvert);
  dc->RestoreDC(saved);
  band_drawn_ = !band_drawn_;
}

void CSelectionEditor::FinishSelection(bool cancel) {
  // Executing the action can make the view drop this editor.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  if (band_drawn_) DrawBand();
  if (captured_) SetCapture(false);
  state_ = 0;
  // Copied because the restart below must not depend on what EndEdit leaves in view_.
  IMovieViewSite* view = view_;
  if (cancel) {
    EndEdit(1);
    BeginEdit(view);
    return;
  }
  // Corners may come in any order: (10.6, 4.2) and (3.9, 8.0) give left 3, top 4, right 10, bottom
  // 8.
  const IntPoint a = Truncated(first_corner_), b = Truncated(second_corner_);
  const double left = std::min(a.x, b.x), right = std::max(a.x, b.x);
  const double top = std::min(a.y, b.y), bottom = std::max(a.y, b.y);
  CPointListPtr points(CreatePointList());
  for (RealPoint p : {RealPoint{left, top}, RealPoint{right, top}, RealPoint{right, bottom}, RealPoint{left, bottom},
                      RealPoint{left, top}})
    points->Append(p, 0.0, 0.0);
  const IntRect bounds = points->GetBounds();
  // A rectangle without width or height makes no action, so the selection stays as it was.
  if (bounds.right - bounds.left < 1 || bounds.bottom - bounds.top < 1) return;
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("points", CreatePointListValue(points.get()), nullptr);
  table->SetValueAndRelease(
      "addSubRep",
      CreateShortValue(static_cast<std::int16_t>(
          CombineMode(shift_down_, ctrl_down_))),
      nullptr);
  IMovieDocument* document = Document();
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(kActionCreateObject, document, 0, table.get()));
    document->GetHost()->Execute(action.get());
  }
}

void CSelectionEditor::Draw(ui::DeviceContext& dc) {
  if (!view_) return;
  band_drawn_ = false;
  if (state_ == 0 && !busy_ && outline_) {
    const std::int16_t zoom = view_->GetZoom();
    const IntRect client = view_->GetClientRect();
    const IntPoint origin = view_->ImageToCanvas(0, 0);
    // Prepare is repeated only when zoom, client area or scroll origin differ from the last time,
    // or after BeginEdit.
    if (!prepared_ || zoom != prepared_zoom_ || !(client == prepared_client_) || !(origin == prepared_origin_)) {
      ComPtr<IPict> frame = SelectionFrame();
      outline_->Prepare(view_, dc, frame.get());
      prepared_zoom_ = zoom;
      prepared_client_ = client;
      prepared_origin_ = origin;
      prepared_ = true;
    }
    if (!outline_->GetBounds().IsEmpty()) {
      outline_->Draw(view_, dc);
      view_->StartEditorTimer(kAntsMilliseconds);
      ants_running_ = true;
    }
  }
  if (state_ == 2 || state_ == 3) {
    // The view painted the frame afresh: the band is drawn anew.
    DrawBand(dc);
  }
}

void CSelectionEditor::OnTimer() {
  if (busy_ || !outline_ || !view_ || !ants_running_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    outline_->Step(view_, *dc);
    view_->ReleaseDrawingDC();
  }
}

void CSelectionEditor::SetModifierKeys(std::uint16_t modifiers) {
  modifiers_ = modifiers;
  shift_down_ = (modifiers & kModifierShift) != 0;
  ctrl_down_ = (modifiers & kModifierCtrl) != 0;
  // A key press brings no mouse move, so the cursor is worked out again at the last known
  // position.
  if (!(last_mouse_ == kNoPoint)) UpdateCursor(last_mouse_, captured_);
}

IntRect CSelectionEditor::GetCurrentObjectRect() {
  return busy_ && outline_ ? outline_->GetBounds() : IntRect{};
}

void CSelectionEditor::DragSelection(IntPoint press) {
  if (!outline_ || outline_->GetBounds().IsEmpty()) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  // Must be set before DragShape, because GetCurrentObjectRect answers an empty rectangle while
  // busy_ is false.
  busy_ = true;
  // CEditor::DragShape hands the outline's bounds (GetCurrentObjectRect) to
  // the view's drag; Ctrl makes it a copy.
  if (ctrl_down_) modifiers_ |= kModifierCtrl;
  DragShape(outline_->GetBounds(), press);
  busy_ = false;
}

}  // namespace mosaro

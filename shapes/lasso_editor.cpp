/*
 * Collects mouse and key input into a point path, shows it as inverted lines, and executes it as a
 * create action on the document's host. A press sets state_ to 2 with an empty list, moves and
 * releases change the list, and FinishPath hands it over or drops it. Inverting twice restores the
 * screen, so old lines must be erased before the points they were drawn from change; path_drawn_
 * and closing_drawn_ record what is showing. The wand shares the path, drawing and finish, but
 * leaves the path open.
 */
#include "shapes/lasso_editor.h"

#include <QCursor>
#include <QWidget>
#include <cstdlib>
#include <string>

#include "actions/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/ui_services.h"
#include "platform/ui/device_context.h"
#include "shapes/selection_shapers.h"

namespace mosaro {
namespace {

constexpr std::uint16_t kEscape = 27, kSpace = 32, kEnter = 13;
constexpr std::uint16_t kActionCreateObject = 2;

QPoint CanvasOf(IMovieViewSite* view, RealPoint p) {
  const IntPoint c = view->ImageToCanvas(p.x, p.y);
  return {c.x, c.y};
}

}  // namespace

void InvertSegment(ui::DeviceContext& dc, QPoint from, QPoint to, bool dotted) {
  // Bresenham from the first pixel up to, not including, the last; runs on
  // one row are inverted as one rectangle.
  int x = from.x(), y = from.y();
  const int dx = std::abs(to.x() - x), dy = -std::abs(to.y() - y);
  const int sx = x < to.x() ? 1 : -1, sy = y < to.y() ? 1 : -1;
  int error = dx + dy;
  int run_start = x, run_y = y, run_length = 0, index = 0;
  // Walking left, run_start is the right end of the run, so the rectangle begins at the smaller x:
  // start 5, length 3 and sx -1 cover x 3 to 5.
  const auto flush = [&] {
    if (run_length > 0) dc.PatBlt(QRect(std::min(run_start, run_start + (run_length - 1) * sx), run_y, run_length, 1),
                                  ui::kDstInvert);
    run_length = 0;
  };
  // From (0,0) to (3,1) solid, the walk visits (0,0), (1,0) and (2,1): one rectangle two pixels
  // wide, then one of a single pixel. Equal end points invert nothing.
  while (x != to.x() || y != to.y()) {
    // The parity counts steps from the from end, so a dotted line comes off only when it is
    // redrawn from that same end. Callers therefore pass the path's first point as from.
    const bool shown = !dotted || index % 2 == 0;
    if (shown) {
      if (run_length > 0 && (y != run_y || x != run_start + run_length * sx)) flush();
      if (run_length == 0) {
        run_start = x;
        run_y = y;
      }
      ++run_length;
    } else {
      flush();
    }
    ++index;
    const int e2 = 2 * error;
    if (e2 >= dy) {
      error += dy;
      x += sx;
    }
    if (e2 <= dx) {
      error += dx;
      y += sy;
    }
  }
  flush();
}

void InvertPathSegments(ui::DeviceContext& dc, IMovieViewSite* view, const IPointList& path, std::int32_t count) {
  count = std::min(count, path.GetCount());
  if (count < 2) return;
  QPoint previous = CanvasOf(view, path.GetPoint(0));
  for (std::int32_t i = 1; i < count; ++i) {
    const QPoint next = CanvasOf(view, path.GetPoint(i));
    InvertSegment(dc, previous, next, false);
    // The converted canvas point is reused as the next start, so neighbouring segments meet on
    // exactly the same pixel.
    previous = next;
  }
}

IEditor* CLassoShaper::CreateDefaultEditor() { return NewComObject<CLassoEditor>(); }
IEditor* CWandShaper::CreateDefaultEditor() { return NewComObject<CWandEditor>(); }

RealPoint CLassoEditor::ImagePoint(IntPoint point) {
  return view_->IsSnapToGrid() ? view_->ClientToImageSnapped(point) : view_->ClientToImage(point);
}

bool CLassoEditor::AppendPoint(RealPoint point) {
  // Stopping one short of the limit leaves the place FinishPath needs to append the first point
  // again.
  if (!path_ || path_->GetCount() >= kPointListMaxSamples - 1) return false;
  path_->Append(point, 0.0, 0.0);
  return true;
}

bool CLassoEditor::PressDragsSelection(IntPoint point) {
  // The cursor choice serves as the hit test, so the cursor is updated for this point before
  // cursor_code_ is read.
  UpdateCursor(point, false);
  return cursor_code_ == kMoveCursorCode && outline_ && !outline_->GetBounds().IsEmpty();
}

void CLassoEditor::DrawPath(bool closing) {
  if (!view_) return;
  ui::DeviceContext* dc = view_->GetDrawingDC();
  // Without a context nothing is inverted and path_drawn_ is not flipped, so the flag still
  // matches the screen.
  if (!dc) return;
  DrawPath(*dc, closing);
  view_->ReleaseDrawingDC();
}

// Draws or erases, depending on what is already there, and flips path_drawn_ accordingly. To
// erase, pass closing_drawn_ and leave the path unchanged since it was drawn. With two points the
// dotted line runs over the solid one and inverts every other pixel back, leaving a dotted line.
void CLassoEditor::DrawPath(ui::DeviceContext& dc, bool closing) {
  if (path_ && view_) {
    const std::int32_t n = path_->GetCount();
    InvertPathSegments(dc, view_, *path_, n);
    if (closing && n >= 2)
      InvertSegment(dc, CanvasOf(view_, path_->GetPoint(0)), CanvasOf(view_, path_->GetPoint(n - 1)), true);
  }
  path_drawn_ = !path_drawn_;
  closing_drawn_ = closing;
}

void CLassoEditor::EndEdit(std::int16_t cancel) {
  // The erase needs path_ and view_, so it precedes the reset and the base call. When FinishPath
  // cancels, state_ is already 0 and this block is skipped, so the path is not inverted a second
  // time.
  if (state_ == 2) {
    if (path_drawn_) DrawPath(closing_drawn_);
    if (captured_) SetCapture(false);
    state_ = 0;
  }
  path_.Reset();
  path_drawn_ = false;
  CSelectionEditor::EndEdit(cancel);
}

void CLassoEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (keys & kKeyRightButton) {
    if (state_ == 2) FinishPath(true, true);
    return;
  }
  if (!(keys & kKeyLeftButton) || !view_) return;
  last_mouse_ = point;
  view_->StopEditorTimer();
  ants_running_ = false;
  // Selected pixels can be dragged only while no path is in progress; during a polygon a press
  // inside the selection still belongs to the path.
  if (state_ == 0 && PressDragsSelection(point)) {
    DragSelection(point);
    return;
  }
  if (state_ == 2) {
    if (double_click && path_ && path_->GetCount() > 2) FinishPath(true, false);
    // Otherwise the point is added on release.
    return;
  }
  SetCapture(true);
  path_.Reset(CreatePointList());
  state_ = 2;
  // Freehand is assumed until the first release finds only two points, which means a click and
  // turns the path into a polygon.
  auto_finish_ = true;
  path_drawn_ = true;  // nothing of a one-point path shows yet
  closing_drawn_ = true;
  // The move handler appends the first point, since the left button is down and the list is empty.
  OnMouseMove(point, keys, pressure);
}

void CLassoEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (!view_) return;
  const bool left = (keys & kKeyLeftButton) != 0;
  const int prompt = state_ == 0 ? kPromptIdle : left ? kPromptDrawing : kPromptExtend;
  TrackPoint(point, state_ == 0, prompt);
  if (state_ != 2 || !path_) return;
  const RealPoint image = ImagePoint(point);
  const std::int32_t n = path_->GetCount();
  if (!left && n >= 1) {
    // Polygon: the end follows the pointer.
    const RealPoint last = path_->GetPoint(n - 1);
    // An unmoved end, which snapping makes common, needs no redraw.
    if (last.x == image.x && last.y == image.y) return;
    ui::DeviceContext* dc = view_->GetDrawingDC();
    if (!dc) {
      // The path still follows the pointer when there is no context to draw on.
      path_->SetAt(n - 1, image, 0.0, 0.0);
      return;
    }
    const QPoint first = CanvasOf(view_, path_->GetPoint(0));
    // The last solid segment and the dotted closing line both end at the moving point. They are
    // inverted off at its old position, the point is replaced, and they are inverted on at the new
    // one; the rest of the path stays untouched.
    if (n >= 2) InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(n - 2)), CanvasOf(view_, last), false);
    InvertSegment(*dc, first, CanvasOf(view_, last), true);
    path_->SetAt(n - 1, image, 0.0, 0.0);
    if (n >= 2) InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(n - 2)), CanvasOf(view_, image), false);
    InvertSegment(*dc, first, CanvasOf(view_, image), true);
    view_->ReleaseDrawingDC();
    return;
  }
  // Freehand: the point is added.
  if (n >= 1) {
    const RealPoint last = path_->GetPoint(n - 1);
    if (last.x == image.x && last.y == image.y) return;
  }
  ui::DeviceContext* dc = view_->GetDrawingDC();
  // The closing line ends at the old last point, so it comes off before the append. If the list is
  // full, added is false and the same closing line is put back below.
  if (dc && n >= 1) InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(0)), CanvasOf(view_, path_->GetPoint(n - 1)), true);
  const bool added = AppendPoint(image);
  if (dc) {
    const std::int32_t m = path_->GetCount();
    if (added && m >= 2)
      InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(m - 2)), CanvasOf(view_, path_->GetPoint(m - 1)), false);
    if (m >= 1)
      InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(0)), CanvasOf(view_, path_->GetPoint(m - 1)), true);
    view_->ReleaseDrawingDC();
  }
}

void CLassoEditor::OnButtonUp(IntPoint point, std::uint16_t keys) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (state_ != 2 || !path_ || !view_) return;
  const RealPoint image = ImagePoint(point);
  // The append moves the end of the closing line, so the whole path is erased first and drawn
  // again afterwards.
  if (path_drawn_) DrawPath(closing_drawn_);
  AppendPoint(image);
  DrawPath(true);
  // A click gives two points, one from the press and one from this release, and goes on as a
  // polygon whose second point follows the pointer. A drag with one recorded move gives three and
  // finishes here. Later polygon releases find auto_finish_ false and just leave a new vertex.
  if (path_->GetCount() == 2) {
    auto_finish_ = false;
  } else if (auto_finish_) {
    FinishPath(true, false);
  }
}

// Returns 1 for a key it consumed and 0 otherwise. The modifiers are stored first because
// FinishPath derives the combine mode from them.
std::int16_t CLassoEditor::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  if (state_ != 2 || !path_) return 0;
  shift_down_ = shift;
  ctrl_down_ = ctrl;
  switch (key) {
    case kBackspace:
      // The first vertex and the moving end must remain: P0, P1, P2 becomes P0, P1, with P1 now
      // moving. With two points the key is consumed without effect.
      if (path_->GetCount() > 2 && view_) {
        if (path_drawn_) DrawPath(closing_drawn_);
        path_->RemoveAt(path_->GetCount() - 1);
        DrawPath(true);
        // The pointer goes onto the vertex that now follows it.
        const RealPoint last = path_->GetPoint(path_->GetCount() - 1);
        // Without moving the pointer, the next mouse move would drag this vertex to wherever the
        // pointer was left.
        const IntPoint canvas = view_->ImageToCanvas(last.x, last.y);
        const IntPoint client = view_->CanvasToClient(canvas);
        if (QWidget* window = view_->GetWindowHandle()) QCursor::setPos(window->mapToGlobal(QPoint(client.x, client.y)));
      }
      return 1;
    case kEnter:
    case kSpace:
      FinishPath(true, false);
      return 1;
    case kEscape:
      FinishPath(true, true);
      return 1;
    default:
      return 0;
  }
}

void CLassoEditor::Draw(ui::DeviceContext& dc) {
  if (state_ == 0) {
    CSelectionEditor::Draw(dc);
    return;
  }
  // The view painted the frame afresh: the path is drawn anew.
  path_drawn_ = false;
  DrawPath(dc, true);
}

void CLassoEditor::FinishPath(bool close, bool cancel) {
  // Executing the action can make the view drop this editor.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  if (path_drawn_) DrawPath(closing_drawn_);
  if (captured_) SetCapture(false);
  // State and path are cleared before anything else is called, so an EndEdit reached from the
  // action finds no path to erase.
  state_ = 0;
  CPointListPtr path = std::move(path_);
  // Taken before EndEdit, so that restarting the edit does not depend on view_ outlasting that
  // call.
  IMovieViewSite* view = view_;
  if (cancel || !path) {
    EndEdit(1);
    BeginEdit(view);
    return;
  }
  // Closing repeats the first point: a triangle of three points is executed with four.
  if (close && path->GetCount() > 0 && path->GetCount() < kPointListMaxSamples)
    path->Append(path->GetPoint(0), 0.0, 0.0);
  CSettingsTablePtr table(CreateSettingsTable());
  table->SetValueAndRelease("points", CreatePointListValue(path.get()), nullptr);
  table->SetValueAndRelease("addSubRep", CreateShortValue(static_cast<std::int16_t>(CombineMode(shift_down_, ctrl_down_))),
                            nullptr);
  IMovieDocument* document = Document();
  if (document && document->GetHost()) {
    Ui().BeginWaitCursor();
    ComPtr<IAction> action(CreateAction(kActionCreateObject, document, 0, table.get()));
    // The wait cursor must be ended on a throw as well, to balance the Begin above; the exception
    // then goes on to the caller.
    try {
      document->GetHost()->Execute(action.get());
    } catch (...) {
      Ui().EndWaitCursor();
      throw;
    }
    Ui().EndWaitCursor();
  }
}

// Looks up the host's current "shaper" setting on each call. A missing document, host or setting,
// or a value that is not a string, gives the separator prompt.
int CWandEditor::Prompt() {
  IMovieDocument* document = Document();
  IAppHost* host = document ? document->GetHost() : nullptr;
  ComPtr<ISettingValue> shaper(host ? host->GetSettingValue("shaper") : nullptr);
  const bool wand = shaper && shaper->GetType() == SettingType::kString && shaper->GetString() &&
                    std::string(shaper->GetString()) == "Wand Selection";
  return wand ? kPromptWand : kPromptSeparator;
}

void CWandEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (keys & kKeyRightButton) {
    if (state_ == 2) FinishPath(false, true);
    return;
  }
  if (double_click || !(keys & kKeyLeftButton) || !view_) return;
  last_mouse_ = point;
  view_->StopEditorTimer();
  ants_running_ = false;
  if (state_ != 0) return;
  if (PressDragsSelection(point)) {
    DragSelection(point);
    return;
  }
  SetCapture(true);
  path_.Reset(CreatePointList());
  state_ = 2;
  path_drawn_ = true;
  // The wand's path stays open, so erasing it must not invert a closing line.
  closing_drawn_ = false;
  OnMouseMove(point, keys, pressure);
}

// The button is not tested here: state_ becomes 2 at the press and is left at the release or a
// finishing key.
void CWandEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (!view_) return;
  TrackPoint(point, state_ == 0, Prompt());
  if (state_ != 2 || !path_) return;
  const RealPoint image = ImagePoint(point);
  const std::int32_t n = path_->GetCount();
  if (n >= 1) {
    const RealPoint last = path_->GetPoint(n - 1);
    if (last.x == image.x && last.y == image.y) return;
  }
  // The first point has no segment to show, and a full list adds neither a point nor a line.
  if (!AppendPoint(image) || n < 1) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    InvertSegment(*dc, CanvasOf(view_, path_->GetPoint(n - 1)), CanvasOf(view_, image), false);
    view_->ReleaseDrawingDC();
  }
}

// The release position itself is not appended. After a key has finished the path, state_ is 0 and
// the release does nothing more.
void CWandEditor::OnButtonUp(IntPoint, std::uint16_t keys) {
  shift_down_ = (keys & kKeyShift) != 0;
  ctrl_down_ = (keys & kKeyControl) != 0;
  if (state_ == 2) FinishPath(false, false);
}

std::int16_t CWandEditor::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  if (state_ != 2) return 0;
  if (key != kEnter && key != kSpace && key != kEscape) return 0;
  shift_down_ = shift;
  ctrl_down_ = ctrl;
  FinishPath(false, key == kEscape);
  return 1;
}

void CWandEditor::Draw(ui::DeviceContext& dc) {
  if (state_ == 0) {
    CSelectionEditor::Draw(dc);
    return;
  }
  // DrawPath flips the flag, so it has to be false here to end up true for the path just painted.
  path_drawn_ = false;
  DrawPath(dc, false);
}

}  // namespace mosaro

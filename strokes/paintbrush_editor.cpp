/*
 * Paints a freehand stroke live under the mouse and, at its end, passes the samples on as an
 * action; with an active object whose stroke can be stamped it instead blinks that stroke's
 * outline and lets a drag bend it. Input runs through PointInput to SampleStroke, which has
 * RenderStrokePart stamp dabs into a working mask and PaintLive ink the pixels that changed.
 * EndStroke and CommitMagnet call EndEdit before they execute their action. The mask is kept in a
 * static cache between strokes and must go back with the rectangle that was written.
 */
#include "strokes/paintbrush_editor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/extent.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/message_table.h"
#include "core/path_geometry.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/ui_services.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "shapers/brush_tip_picture.h"
#include "shapers/object_keys.h"
#include "strokes/brush_stroke_renderer.h"
#include "strokes/dab_line.h"
#include "strokes/paintbrush_shaper.h"
#include "strokes/stamp_cache.h"

namespace mosaro {
namespace {

constexpr int kPromptMagnetUp = 58059, kPromptMagnetDown = 58060;
constexpr unsigned kOutsideSegment = 61358;
constexpr std::int32_t kBlinkMs = 400;
// A sample with this pressure marks a gap: it is recorded in the stroke, but no part is rendered
// for it.
constexpr double kPenUp = -1.0;
constexpr std::int32_t kMagnetMinSamples = 5;

// The object cursors: a stroke highlighted or bent, by row (pressed, not)
// and edit scope.
constexpr CursorTable kObjectCursors{{{183, 187, 120, 185}, {184, 117, 119, 186}}};
constexpr std::int16_t kCursorPaint = 301, kCursorPainting = 302;
constexpr std::int16_t kCursorStrokeSet = 350, kCursorStrokeSetPressed = 351;

// Empty until SetPaintbrushClock fills it; while it is empty, Now reads the steady clock.
std::function<std::uint32_t()>& Clock() {
  static std::function<std::uint32_t()> clock;
  return clock;
}

// Milliseconds cut to 32 bits, which wrap after about 49.7 days. Callers use unsigned differences,
// which survive the wrap: from 4294967290 to 10 is 16.
std::uint32_t Now() {
  if (Clock()) return Clock()();
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The limit lies halfway between kPenUp and a pressure of 0, so no exact comparison of doubles is
// needed.
bool IsPenUp(double pressure) { return pressure < -0.5; }

// A plain cast would round towards zero and make the pixels on both sides of 0 one: -0.5 has to
// give -1, not 0.
IntPoint FloorOf(RealPoint p) { return {static_cast<std::int32_t>(std::floor(p.x)), static_cast<std::int32_t>(std::floor(p.y))}; }

// Clamped before the cast, which is undefined for a double out of range: 40000.0 gives 32767, and
// -3.7 gives -3.
std::int16_t Truncated(double v) {
  return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0));
}

IntRect CanvasRect(IMovieViewSite* view, const IntRect& image) {
  const IntPoint a = view->ImageToCanvas(image.left, image.top);
  const IntPoint b = view->ImageToCanvas(image.right, image.bottom);
  return {a.x, a.y, b.x, b.y};
}

// The frame-sized mask the dabs of a stroke gather in, kept between strokes
// with the rectangle the last stroke wrote, which is cleared for the next.
struct WorkingMaskCache {
  ComPtr<IPict> mask;
  IntRect dirty;
};
WorkingMaskCache& MaskCache() {
  static WorkingMaskCache cache;
  return cache;
}

// Hands out the cached mask with what the last stroke wrote set back to 0, or a new one when the
// frame size has changed.
ComPtr<IPict> TakeWorkingMask(std::int32_t width, std::int32_t height) {
  WorkingMaskCache& cache = MaskCache();
  // The mask leaves the cache first. If something below throws, the next stroke finds none there
  // and starts with a new one.
  ComPtr<IPict> mask = std::move(cache.mask);
  IntRect clear = cache.dirty;
  if (!mask || mask->GetWidth() != width || mask->GetHeight() != height) {
    mask.Reset();
    ThrowIfFailed(CreatePicture(kPictKindMatte, width, height, mask.Out()));
    clear = {0, 0, width, height};
  }
  // The kept rectangle was grown by two pixels and may reach outside the mask: one written from
  // column 0 starts at -2.
  clear = IntersectRect(clear, {0, 0, width, height});
  if (!clear.IsEmpty()) {
    ComPtr<IPictAccess> access;
    ThrowIfFailed(mask->OpenAccess(kPictKindMatte, kPictAccessWrite, access.Out()));
    ThrowIfFailed(access->FillRect(clear.left, clear.top, clear.Width(), clear.Height(), 0, 0, 0, 0));
  }
  cache.dirty = {};
  return mask;
}

// The written rectangle must cover all dabs in the mask, because pixels outside it are not cleared
// and would show up in the next stroke.
void GiveBackWorkingMask(ComPtr<IPict> mask, const IntRect& written) {
  WorkingMaskCache& cache = MaskCache();
  cache.mask = std::move(mask);
  // A dab placed at a fraction of a pixel may reach a pixel further.
  cache.dirty = written.IsEmpty() ? IntRect{} : IntRect{written.left - 2, written.top - 2, written.right + 2, written.bottom + 2};
}

}  // namespace

void SetPaintbrushClock(std::function<std::uint32_t()> clock) { Clock() = std::move(clock); }

void ReleasePaintbrushCaches() {
  MaskCache() = {};
  ReleasePreparedStrokePath();
}

// The caller receives the one reference; Detach gives it up without releasing it.
IEditor* CreatePaintbrushEditor() {
  ComPtr<CPaintbrushEditor> editor(NewComObject<CPaintbrushEditor>());
  return static_cast<IEditor*>(editor.Detach());
}

IEditor* MakePaintbrushEditor() { return CreatePaintbrushEditor(); }

IUnknown* CPaintbrushEditor::MakeShaper() const { return CreatePaintbrushShaper(); }

const StrokeKeys& CPaintbrushEditor::Keys() const { return PaintbrushKeys(); }

// Resets the state before the early return, so without an active object the editor is ready to
// paint. The highlight is not built here but in the first Draw that finds the object's stroke.
void CPaintbrushEditor::BeginEdit(IMovieViewSite* view) {
  CEditor::BeginEdit(view);
  disabled_ = drawing_ = button_down_ = started_ = magnet_dragging_ = false;
  ReleaseStroke();
  highlight_points_.Reset();
  highlight_samples_.Reset();
  has_highlight_ = highlight_shown_ = false;
  tip_ = GetBrushTipPicture();
  variance_ = 0;
  sensitivity_ = 1.0;
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (!object || !object->GetShaper()) return;
  const double t = view->GetCurrentTime();
  ComPtr<IExtent> extent(object->GetShaper()->GetExtent(object, t));
  if (extent && !extent->GetRect().IsEmpty()) {
    highlight_rect_ = extent->GetRect();
    view->InvalidateExtent(extent.get());
  }
  // The magnet works in the stroke's own plane: the object's place and
  // transform at the view's time.
  transform_ = Transform{};
  // Draw and EndEdit place the centre cross by this position, and the magnet converts its points
  // with the whole transform, so all of them use the object as it stood when the edit began.
  transform_.position = GetPositionOnPath(object, t);
  if (auto envelope = QueryAs<IActionEnvelope>(object->GetShaper())) {
    CSettingsTablePtr at(envelope->GetSettingsAt(object, t));
    transform_.scale = {DoubleIn(at.get(), "xScale", 1.0), DoubleIn(at.get(), "yScale", 1.0)};
    transform_.x_rotation = DoubleIn(at.get(), "xRotation");
    transform_.y_rotation = DoubleIn(at.get(), "yRotation");
    transform_.z_rotation = DoubleIn(at.get(), "zRotation");
  }
  view->InvalidateCanvasRect(drawer_.GetCenterCrossRect(view, transform_.position));
}

void CPaintbrushEditor::EndEdit(std::int16_t invalidate) {
  // Set before anything else, so that Draw and the mouse handlers return at once and a repaint
  // during the teardown cannot build the highlight again.
  disabled_ = true;
  if (has_highlight_ && view_) {
    // Draw starts this timer at the moment it sets has_highlight_, so the flag tells whether there
    // is one to stop.
    view_->StopEditorTimer();
    if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
      drawer_.DrawCenterCross(*dc, view_, transform_.position);
      // Drawing the outline a second time takes it off, as in OnTimer. It is drawn here just when
      // it is showing, or it would appear instead.
      if (highlight_shown_) DrawStrokeOutline(*dc, highlight_points_.get());
      view_->ReleaseDrawingDC();
    }
    if (invalidate) {
      ComPtr<IExtent> extent(CreateExtent(highlight_rect_));
      view_->InvalidateExtent(extent.get());
    }
  }
  has_highlight_ = highlight_shown_ = false;
  highlight_points_.Reset();
  highlight_samples_.Reset();
  // Dropped in the middle of a stroke: the live painting goes away.
  if (drawing_ && !magnet_dragging_ && view_ && !painted_.IsEmpty()) {
    ComPtr<IExtent> extent(CreateExtent(painted_));
    view_->InvalidateExtent(extent.get());
  }
  ReleaseStroke();
  drawing_ = button_down_ = started_ = magnet_dragging_ = false;
  settings_.Reset();
  tip_.Reset();
  CEditor::EndEdit(invalidate);
}

// Drops what a stroke or a bend holds. It may be called when nothing is held, and EndStroke's
// cancel path calls it twice.
void CPaintbrushEditor::ReleaseStroke() {
  OnStrokeReleased();
  frame_.Reset();
  part_.Reset();
  mask_frame_.Reset();
  renderer_.Reset();
  before_.clear();
  // painted_ tells the cache what to clear, so it must keep its value until after this step.
  // EndStroke has already given the mask back on its own path, which leaves working_mask_ empty.
  if (working_mask_) GiveBackWorkingMask(std::move(working_mask_), painted_);
  ink_.Reset();
  samples_.Reset();
  magnet_stroke_.Reset();
  magnet_feedback_.Reset();
  magnet_weights_.clear();
  painted_ = {};
}

// Drops the stroke but not the edit: unlike EndEdit it leaves disabled_ and the highlight alone,
// so another press can start at once.
void CPaintbrushEditor::AbortStroke() {
  if (captured_ && view_) {
    view_->SetCapture(false, false);
    captured_ = false;
  }
  if (view_ && !painted_.IsEmpty()) {
    // Invalidated before ReleaseStroke empties painted_, so the view repaints over the live
    // painting.
    ComPtr<IExtent> extent(CreateExtent(painted_));
    view_->InvalidateExtent(extent.get());
  }
  ReleaseStroke();
  drawing_ = button_down_ = started_ = magnet_dragging_ = false;
}

void CPaintbrushEditor::UpdateCursor(IntPoint, bool pressed) {
  // OnMouseMove sets this while it tracks the point during a stroke, which keeps the cursor chosen
  // at the press.
  if (suppress_cursor_) return;
  IEditEngine* engine = Engine();
  // The scope picks one of the table's four columns; without an engine it is column 0.
  const int scope = engine ? std::clamp<int>(engine->UpdateScope(), 0, 3) : 0;
  const int row = pressed ? 0 : 1;
  const bool has_object = engine && engine->GetActiveObject();
  std::int16_t cursor = 0;
  // The order decides: Alt with an active object comes before bending, and bending before Shift.
  // During a stroke Alt has no effect on the cursor.
  if (!drawing_ && has_object && (modifiers_ & kModifierAlt)) {
    cursor = GetShapeCursorTable()[row][scope];
  } else if (magnet_dragging_ || (!drawing_ && has_highlight_)) {
    cursor = kObjectCursors[row][scope];
  } else if (modifiers_ & kModifierShift) {
    cursor = pressed ? kCursorStrokeSetPressed : kCursorStrokeSet;
  } else {
    cursor = pressed ? kCursorPainting : kCursorPaint;
  }
  ShowCursor(cursor);
}

// A press has four outcomes, tested in this order: it continues an open stroke set, drags the
// highlighted shape with Alt, bends the highlighted stroke, or starts a new stroke.
void CPaintbrushEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t, double pressure) {
  if (disabled_ || !(keys & kKeyLeftButton)) return;
  // Holds the editor alive until the handler returns, even if work done inside drops the last
  // other reference.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  Guarded([&] {
    button_down_ = true;
    const RealPoint p = view_->ClientToImageSnapped(point);
    // The press is the input a change of the modifier keys applies again.
    CEditor::PointInput(p, pressure);
    if (drawing_) {
      // The next part of a stroke set: the gap before it was pen-up.
      last_value_ = kPenUp;
      // With the last value at pen-up, sample type 1 takes this press however close it is to the
      // last sample.
      SampleStroke(FloorOf(p), pressure);
      return;
    }
    if (has_highlight_ && (modifiers_ & kModifierAlt)) {
      const IntRect bounds = highlight_samples_ ? GetSampleBounds(*highlight_samples_, 0, -1) : highlight_rect_;
      DragShape(CanvasRect(view_, bounds), point);
      return;
    }
    if (EditorStatus* status = Status()) {
      status->ShowXY(1, static_cast<int>(p.x), static_cast<int>(p.y));
      status->ShowXY(2, static_cast<int>(p.x), static_cast<int>(p.y));
    }
    if (has_highlight_) {
      // This may start nothing, as when the stroke has fewer than kMagnetMinSamples samples;
      // drawing_ then stays false and the release is ignored.
      BeginMagnet(FloorOf(p));
      UpdateCursor(point, true);
      return;
    }
    IEditEngine* engine = Engine();
    IMovieDocument* document = Document();
    IAppHost* host = document ? document->GetHost() : nullptr;
    if (!engine || !host) return;

    // The stroke's settings: the environment as it is now.
    ComPtr<IUnknown> shaper(MakeShaper());
    settings_.Reset(host->BuildInkBrushSettings(QueryAs<IShaperInfo>(shaper.get())->GetEnvironmentKeys()));
    if (!settings_) settings_.Reset(CreateSettingsTable());
    const StrokeKeys& keys = Keys();
    // A set of keys without a continuous entry gives 0, single dabs. Where the entry exists but
    // has no value, 1 joins the samples.
    continuous_ = keys.continuous ? ShortIn(settings_.get(), keys.continuous, 1) : 0;
    sample_type_ = ShortIn(settings_.get(), keys.sample_type);
    sample_distance_ = ShortIn(settings_.get(), keys.sample_distance, 4);
    // Negative settings are held at 0, since as an unsigned number -1 would become a wait of about
    // 49.7 days.
    sample_time_ = static_cast<std::uint32_t>(std::max<std::int32_t>(0, ShortIn(settings_.get(), keys.sample_time, 20)));
    variance_ = ShortIn(settings_.get(), keys.pressure_variance);
    // A setting of 25 gives 1.0, and the default of 100 gives 4.0.
    sensitivity_ = ShortIn(settings_.get(), keys.pressure_sensitivity, 100) * 0.04;

    samples_.Reset(CreatePointList());
    view_->SetCapture(true, sample_type_ != 0);
    captured_ = true;
    drawing_ = true;
    view_->CollectPendingMoves();

    const double t = view_->GetCurrentTime();
    frame_.Reset(engine->GetTimeEdit()->GetFrameAt(t));
    if (!frame_) ThrowIfFailed(E_FAIL);
    view_->CollectPendingMoves();
    // The mask has the frame's size, so the same image coordinates address the frame, the mask and
    // the mask frame in PaintLive.
    working_mask_ = TakeWorkingMask(frame_->GetWidth(), frame_->GetHeight());
    tip_ = GetBrushTipPicture();
    renderer_ = CreateBrushStrokeRenderer();
    mask_frame_ = GetMaskFrame();
    ComPtr<IInkInstance> current(host->GetCurrentInk());
    if (!current) ThrowIfFailed(E_NOINTERFACE);
    ink_ = QueryAs<IUnknown>(current.get());
    // What the ink is told of the stroke stays the same over all its parts.
    auto set = [&](const char* key, ISettingValue* value) { settings_->SetValueAndRelease(key, value, nullptr); };
    set("origin point x", CreateShortValue(Truncated(p.x)));
    set("origin point y", CreateShortValue(Truncated(p.y)));
    set("frameDuration", CreateDoubleValue(engine->GetFrameDuration()));
    set("time", CreateDoubleValue(t));
    set("is partial stroke", CreateShortValue(1));
    view_->CollectPendingMoves();
    BeginStroke();

    // Makes SampleStroke take the press as the first sample whatever the sample type, and start
    // the stroke's time there.
    started_ = false;
    // The first part then runs from the press to itself, which for a circle tip on the fast path
    // stamps one whole disc.
    start_point_ = last_point_ = p;
    last_value_ = pressure;
    SampleStroke(FloorOf(p), pressure);
    UpdateCursor(point, true);
  });
}

// Tracks the point for the prompt and status, then passes it to PointInput while a stroke or a
// bend is under way.
void CPaintbrushEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  if (disabled_) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  Guarded([&] {
    const bool left = (keys & kKeyLeftButton) != 0;
    const int prompt = has_highlight_ || magnet_dragging_ ? (left ? kPromptMagnetDown : kPromptMagnetUp)
                                                          : (left ? BusyPrompt() : IdlePrompt());
    // state_ and suppress_cursor_ are changed just for the TrackPoint call and must be put back on
    // both ways out, the exception included.
    const std::int16_t saved_state = state_;
    if (left) state_ = 2;
    suppress_cursor_ = drawing_;
    RealPoint p;
    try {
      p = TrackPoint(point, true, prompt);
    } catch (...) {
      state_ = saved_state;
      suppress_cursor_ = false;
      throw;
    }
    state_ = saved_state;
    suppress_cursor_ = false;
    // A move that ends on the last point is dropped, so resting the mouse there adds no samples.
    if (drawing_ && !(p == last_point_)) {
      // Shift with the button up is the gap inside a stroke set: the move is passed on as pen-up
      // and paints nothing.
      const bool pen_up = (modifiers_ & kModifierShift) && !button_down_;
      PointInput(p, pen_up ? kPenUp : pressure);
    }
  });
}

// Decides what an input means: it bends the stroke, ends an open stroke set, or becomes a sample.
// The bend is tested first because drawing_ is set during a bend too.
void CPaintbrushEditor::PointInput(RealPoint p, double pressure) {
  CEditor::PointInput(p, pressure);
  if (magnet_dragging_) {
    DragMagnet(FloorOf(p));
    last_point_ = p;
  } else if (!(modifiers_ & kModifierShift) && drawing_ && !button_down_) {
    // The button went up without Shift while a stroke set was open.
    EndStroke(p, view_->ImageToCanvas(p.x, p.y));
  } else if (drawing_) {
    SampleStroke(FloorOf(p), pressure);
  }
}

void CPaintbrushEditor::SetModifierKeys(std::uint16_t modifiers) {
  // Compared before the base call, which takes over the new modifiers.
  const bool changed = modifiers != modifiers_;
  CEditor::SetModifierKeys(modifiers);
  if (drawing_ && changed && !disabled_) {
    ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
    // Applies the last input again under the new keys. Letting go of Shift with the button up thus
    // ends an open stroke set through PointInput, without waiting for a mouse move.
    Guarded([&] { PointInput(input_point_, input_time_); });
  }
}

// Decides by the sample type whether the point counts. A part is rendered before its sample is
// taken, because RenderStrokePart joins last_point_ to pt and take moves last_point_ on to pt.
void CPaintbrushEditor::SampleStroke(IntPoint pt, double pressure) {
  if (!samples_) return;
  // Pen-up is kept out of the scaling, so that its mark reaches the samples unchanged.
  if (variance_ != 0 && !IsPenUp(pressure)) pressure = PressureScale(pressure, sensitivity_);
  const RealPoint at(pt.x, pt.y);
  auto take = [&](std::uint32_t now) {
    // Times are milliseconds since the first sample, which itself gets 0.
    samples_->Append(at, static_cast<double>(now - start_tick_), pressure);
    last_point_ = at;
    last_value_ = pressure;
  };
  if (!started_) {
    if (!IsPenUp(pressure)) RenderStrokePart(pressure, pt);
    // Read after the first part is painted, so the time that painting takes is not counted into
    // the stroke.
    const std::uint32_t now = Now();
    start_tick_ = last_sample_tick_ = now;
    started_ = true;
    take(now);
    return;
  }
  switch (sample_type_) {
    case 0:
      if (!IsPenUp(pressure)) RenderStrokePart(pressure, pt);
      take(Now());
      break;
    case 1: {
      const double dx = pt.x - last_point_.x, dy = pt.y - last_point_.y;
      // Whole pixels, rounded down. With a distance of 4, a move by (3, 2) is 3.6 and gives 3, not
      // enough; (4, 1) is 4.1 and gives 4. A skipped move leaves last_point_ alone, so small moves
      // add up.
      const auto d = static_cast<std::int32_t>(std::floor(std::sqrt(dx * dx + dy * dy)));
      // The first input after a gap is taken at any distance, so the new piece starts where the
      // pen came down.
      const bool resumes = IsPenUp(last_value_) && !IsPenUp(pressure);
      if (d < sample_distance_ && !resumes) break;
      if (!IsPenUp(pressure)) RenderStrokePart(pressure, pt);
      take(Now());
      break;
    }
    case 2: {
      // With a time of 20, an input 19 ms after the last sample is dropped and one at 20 ms is
      // taken.
      if (Now() - last_sample_tick_ < sample_time_) break;
      if (!IsPenUp(pressure)) RenderStrokePart(pressure, pt);
      // Read again after painting, so the wait for the next sample begins when the part is done,
      // however long it took.
      const std::uint32_t now = Now();
      take(now);
      last_sample_tick_ = now;
      break;
    }
    default:
      break;
  }
}

// Adds the dabs from the last point to pt to the working mask, then compares the mask with a copy
// made before and has just the changed rectangle inked.
void CPaintbrushEditor::RenderStrokePart(double pressure, IntPoint pt) {
  if (!frame_ || !working_mask_ || !tip_) return;
  const bool continuous = continuous_ == 1;
  CPointListPtr seg(CreatePointList());
  // After a gap the last value is negative and no pressure to draw with, so the segment starts
  // with the new one.
  if (continuous) seg->Append(last_point_, 0.0, last_value_ < 0.0 ? pressure : last_value_);
  seg->Append(RealPoint(pt.x, pt.y), 0.0, pressure);
  const IntRect frame_rect{0, 0, frame_->GetWidth(), frame_->GetHeight()};
  // Wholly outside the frame nothing is stamped, yet SampleStroke still records the sample, so a
  // stroke may leave the frame and come back.
  const IntRect rect = IntersectRect(GetStrokeBounds(*seg, *tip_, 0, -1), frame_rect);
  if (rect.IsEmpty() || !renderer_) return;

  // The mask under the part before the new dabs, to find what they changed.
  MaskPlane mask = OpenMaskPlane(*working_mask_, kPictAccessRead);
  const auto width = static_cast<std::size_t>(rect.Width());
  // Holds the rectangle's rows packed together: with top 10 and width 30, frame row 12 starts at
  // byte 60. The buffer is kept from part to part.
  before_.resize(width * static_cast<std::size_t>(rect.Height()));
  {
    const ConstMaskRows rows = ReadableRows(mask);
    for (std::int32_t y = rect.top; y < rect.bottom; ++y)
      std::memcpy(&before_[(y - rect.top) * width], rows.Row(y) + rect.left, width);
  }

  // Grown before the dabs go in, so if stamping throws, the mask still goes back with a rectangle
  // that covers them.
  painted_ = UnionRect(painted_, rect);
  // The quick way paints the whole band at once. It needs one dab size along the segment, hence no
  // pressure variance, and a circle tip. The start gets a round end just after a gap; elsewhere
  // the part before has already left its own end there.
  if (continuous && variance_ == 0 && tip_->GetKind() == kBrushTipCircle) {
    DrawDabLine(*working_mask_, FloorOf(last_point_), pt, *tip_, IsPenUp(last_value_), true,
                renderer_->GetAntialiasLevel());
  } else {
    // Other tips and varying pressure need single dabs, so the segment is first cut into steps of
    // the tip's spacing. When not continuous, seg holds pt alone and gives one dab.
    if (continuous) seg = seg->Rasterize(0, -1, GetStampSpacing(*tip_));
    renderer_->StampSegment(working_mask_.get(), frame_rect, *seg, (variance_ & 2) != 0, (variance_ & 1) != 0,
                            tip_.get(), 0, -1, TrailBody, -1.0, -1.0);
  }

  // Only the pixels whose coverage grew are painted again: the others show
  // what an earlier part painted.
  IntRect changed{};
  // Asked again: the dabs may have given the mask pixels of its own.
  const ConstMaskRows rows = ReadableRows(mask);
  for (std::int32_t y = rect.top; y < rect.bottom; ++y) {
    const std::uint8_t* now = rows.Row(y) + rect.left;
    const std::uint8_t* was = &before_[(y - rect.top) * width];
    // Rows that differ pass this test, so the two scans below are sure to meet a changed byte and
    // stop inside the row. Changes at offsets 3 to 7 in a rectangle starting at 100 give columns
    // 103 up to, but not including, 108.
    if (std::memcmp(now, was, width) == 0) continue;
    std::int32_t first = 0, last = rect.Width() - 1;
    while (now[first] == was[first]) ++first;
    while (now[last] == was[last]) --last;
    changed = UnionRect(changed, {rect.left + first, y, rect.left + last + 1, y + 1});
  }
  // The access is closed before PaintLive hands the same mask to the ink.
  mask.access.Reset();
  PaintLive(changed);
}

// Inks the changed rectangle and shows it in the view. Starting from the unpainted frame with the
// stroke's full coverage keeps a translucent ink from building up where parts overlap.
void CPaintbrushEditor::PaintLive(const IntRect& changed) {
  if (changed.IsEmpty()) return;
  auto ink = QueryAs<IInkInstance>(ink_.get());
  auto stroke = QueryAs<IStroke>(ink_.get());
  if (!ink || !stroke) ThrowIfFailed(E_NOINTERFACE);
  // The part is painted into a picture of its own from the unpainted frame
  // and the whole stroke's mask, so the frame is never copied. The picture
  // only grows: each part uses its top-left w x h.
  const std::int32_t w = changed.Width(), h = changed.Height();
  if (!part_) {
    ThrowIfFailed(CreatePicture(kPictKindColor, w, h, part_.Out()));
  } else if (part_->GetWidth() < w || part_->GetHeight() < h) {
    // Each side keeps its larger value: 40 x 10 followed by a part of 20 x 30 gives 40 x 30.
    ThrowIfFailed(part_->SetSize(std::max(w, part_->GetWidth()), std::max(h, part_->GetHeight())));
  }
  // The picture still holds the part painted before, so the frame's own pixels are put in first.
  ThrowIfFailed(part_->CopyFrom(0, 0, w, h, frame_.get(), changed.left, changed.top));
  ThrowIfFailed(ink->SetSettings(settings_.get()));
  // The result is kept and raised after the settings are taken off again, so a failed Apply does
  // not leave the ink holding this stroke's table.
  const HRESULT painted = ink->Apply(part_.get(), 0, 0, w, h, frame_.get(), changed.left, changed.top,
                                     working_mask_.get(), changed.left, changed.top, mask_frame_.get(),
                                     changed.left, changed.top, 1);
  ink->SetSettings(nullptr);
  ThrowIfFailed(painted);
  stroke->Finish(nullptr);

  if (auto tool_host = QueryAs<IToolHost>(view_)) {
    if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
      tool_host->DrawPictureAsDisplayed(*dc, part_.get(), changed.left, changed.top, w, h, 0, 0);
      view_->ReleaseDrawingDC();
    }
  }
}

// A release ends a bend, leaves a stroke set open when Shift is down, or ends the stroke. The bend
// is tested first, so Shift does not keep it open.
void CPaintbrushEditor::OnButtonUp(IntPoint point, std::uint16_t) {
  if (disabled_ || !drawing_) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  Guarded([&] {
    button_down_ = false;
    if (magnet_dragging_) {
      CommitMagnet();
      if (IEditor* editor = view_->GetEditor()) editor->UpdateCursor(point, false);
      return;
    }
    if (modifiers_ & kModifierShift) {
      // The stroke set stays open: the release is a pen-up move.
      OnMouseMove(point, 0, kPenUp);
      return;
    }
    EndStroke(view_->ClientToImageSnapped(point), point);
  });
}

// Turns the finished samples into the settings of a new object and executes the action. The canvas
// point serves the cursor alone.
void CPaintbrushEditor::EndStroke(RealPoint image, IntPoint canvas) {
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  button_down_ = false;
  if (EndsWithPenUp()) {
    SampleStroke(FloorOf(image), kPenUp);
  } else {
    last_point_ = image;
    last_value_ = 0.0;
  }
  // Given back here, which leaves working_mask_ empty, so a later ReleaseStroke has no mask to
  // return. painted_ keeps its value for the repaint further down.
  GiveBackWorkingMask(std::move(working_mask_), painted_);
  CPointListPtr samples = std::move(samples_);
  // A click leaves one sample at time 0; a second one at the same place and time 20 gives the
  // stroke a duration.
  if (samples->GetCount() == 1)
    samples->Append(samples->GetPoint(0), samples->GetTime(0) + 20.0, samples->GetPressure(0));
  if (captured_) {
    view_->SetCapture(false, false);
    captured_ = false;
  }
  drawing_ = started_ = false;
  if (sample_type_ == 1) {
    // Samples taken by distance get evenly spaced times: 4 samples over 120 ms become 0, 30, 60
    // and 90. The total is read before the loop, which overwrites the last time.
    const std::int32_t n = samples->GetCount();
    const double total = samples->GetTime(n - 1);
    for (std::int32_t i = 0; i < n; ++i)
      samples->SetAt(i, samples->GetPoint(i), i * total / n, samples->GetPressure(i));
  }
  const IntRect bounds = GetSampleBounds(*samples, 0, -1);
  // Moves the middle of the bounds to 0: from 10 to 30 the offset is 20 / 2 - 30 = -20. The stored
  // centre is the negated offset, 20, which puts the stroke back in place.
  const IntPoint offset{bounds.Width() / 2 - bounds.right, bounds.Height() / 2 - bounds.bottom};
  samples->Offset(RealPoint(offset.x, offset.y), 0.0, 0.0);

  IEditEngine* engine = Engine();
  CSettingsTablePtr parameters(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { parameters->SetValueAndRelease(key, value, nullptr); };
  set("stroke", CreatePointListValue(samples.get()));
  set("center point x", CreateShortValue(Truncated(-offset.x)));
  set("center point y", CreateShortValue(Truncated(-offset.y)));
  set("origin point x", CreateShortValue(Truncated(start_point_.x)));
  set("origin point y", CreateShortValue(Truncated(start_point_.y)));
  SetUntransformedKeys(parameters.get(), RealPoint(-offset.x, -offset.y), engine ? engine->GetFrameDuration() : 0.0);

  const bool time_mode = engine && engine->GetTimeMode() != 0;
  const double t = view_->GetCurrentTime();
  if (time_mode) {
    const double start = engine->GetSegmentStart(), end = engine->GetSegmentEnd();
    // The question comes up in time mode alone, and a time that misses the segment by no more than
    // the tolerance counts as inside.
    if (AsksOutsideSegment() && (t < start - kRealTolerance || t > end + kRealTolerance)) {
      IntRect grown = bounds;
      if (tip_) {
        const BrushTipSize size = tip_->GetSize();
        // The bounds hold the sample points, not the dabs: a tip 9 wide adds 4 + 1 = 5 pixels on
        // each side.
        grown = {bounds.left - size.width / 2 - 1, bounds.top - size.height / 2 - 1,
                 bounds.right + size.width / 2 + 1, bounds.bottom + size.height / 2 + 1};
      }
      // The live painting was only shown: the view repaints the frame.
      ComPtr<IExtent> extent(CreateExtent(UnionRect(grown, painted_)));
      view_->InvalidateExtent(extent.get());
      // Also empties painted_, so after OK the repaint below is skipped; the extent just
      // invalidated covers it. The samples are held in a local and are not lost.
      ReleaseStroke();
      // Cancel drops the stroke without an action and leaves the edit open for the next one.
      if (Ui().MessageBox(std::string(LoadMessageText(kOutsideSegment)), {}, kMbOkCancel) != kIdOk) {
        ReleaseStroke();
        if (IEditor* editor = view_->GetEditor()) editor->UpdateCursor(canvas, false);
        return;
      }
    }
  }
  // The live result is not stored as the frame's picture: the companion
  // would keep it through every later change (the render, Undo). The
  // object's render shows the same pixels, or in time mode its trail: the
  // painted part is shown again from the document.
  if (!painted_.IsEmpty()) {
    ComPtr<IExtent> extent(CreateExtent(painted_));
    view_->InvalidateExtent(extent.get());
  }
  // Kept in a local because EndEdit closes the edit on view_, and the steps after it still need
  // the view.
  IMovieViewSite* view = view_;
  EndEdit(1);

  IMovieDocument* document = view->GetDocumentInterface();
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(2, document, 0, parameters.get()));
    document->GetHost()->Execute(action.get());
  }
  // The view is asked for its editor again, since executing the action may have put another one in
  // place of this.
  if (IEditor* editor = view->GetEditor()) editor->UpdateCursor(canvas, false);
}

// The highlight and the magnet.

CPointListPtr CPaintbrushEditor::VisibleSamples(IPointList* stroke, std::int32_t* first, std::int32_t* count) {
  // Builds the stroke as it is shown at the view's time: prepared, placed by a temporary shaper,
  // then narrowed to the trail window. The whole placed list is returned, with the visible part
  // given by first and count. Callers check beforehand that there is an active object.
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  ComPtr<IUnknown> made(MakeShaper());
  // The cast is unchecked, so a MakeShaper override has to return a CPaintbrushShaper or a class
  // derived from it.
  auto* shaper = static_cast<CPaintbrushShaper*>(QueryAs<IShaper>(made.get()).get());
  QueryAs<IShaperEdit>(made.get())->SetHost(Document(), engine->GetActiveObjectNumber());
  const double t = view_->GetCurrentTime();
  double head = 1.0, tail = 0.0;
  ComputeTrailWindow(*shaper, Keys(), TrailWhole, &head, &tail, t, object);
  ISettingsTable* s = object->GetSettings();
  CPointListPtr prepared = PrepareStrokePath(1, ShortIn(s, Keys().sample_type), StrokeContinuous(Keys(), s), stroke);
  CPointListPtr placed = shaper->PlaceAt(*prepared, object, t);
  const SampleRange range = FindSampleRange(*placed, head, tail);
  // Undoes SetHost before the temporary shaper is released.
  QueryAs<IShaperEdit>(made.get())->ClearHost();
  *first = range.first;
  *count = range.count;
  return placed;
}

void CPaintbrushEditor::DrawStrokeOutline(ui::DeviceContext& dc, const IPointList* points) {
  drawer_.DrawOutline(dc, view_, points, false);
}

void CPaintbrushEditor::DrawHighlightOutline(const IPointList* points) {
  if (!points || !view_) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    DrawStrokeOutline(*dc, points);
    view_->ReleaseDrawingDC();
  }
}

// Builds the highlight on the first paint that finds a visible object with a usable stroke, and
// starts its blinking. Later paints return at once because has_highlight_ is set.
void CPaintbrushEditor::Draw(ui::DeviceContext& dc) {
  // A stroke being painted keeps its samples; the highlight is built once.
  if (disabled_ || drawing_ || has_highlight_) return;
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  if (!object || !object->GetShaper()) return;
  samples_.Reset();
  ComPtr<IExtent> extent(object->GetShaper()->GetExtent(object, view_->GetCurrentTime()));
  if (!extent || extent->GetRect().IsEmpty()) return;
  highlight_rect_ = extent->GetRect();
  // Starts as not showing, so the timer's first tick draws the outline and the second takes it
  // off.
  highlight_shown_ = false;
  IPointList* stroke = PointListIn(object->GetSettings(), "stroke");
  // Without a highlight the next press starts a new stroke instead of bending this one.
  if (!stroke || !IsStampableStroke(*stroke)) return;
  std::int32_t first = 0, count = 0;
  // The full list is kept for the bounds of an Alt drag; the outline uses the visible range copied
  // from it.
  highlight_samples_ = VisibleSamples(stroke, &first, &count);
  highlight_points_ = highlight_samples_->CopyRange(first, count);
  has_highlight_ = true;
  view_->StartEditorTimer(kBlinkMs);
  drawer_.DrawCenterCross(dc, view_, transform_.position);
}

void CPaintbrushEditor::OnTimer() {
  // During a bend the blinking rests, as DragMagnet shows its own outline.
  if (magnet_dragging_ || !has_highlight_) return;
  highlight_shown_ = !highlight_shown_;
  DrawHighlightOutline(highlight_points_.get());
}

// Prepares a bend: finds the sample nearest to the press and gives each sample a weight for how
// far it follows the mouse.
void CPaintbrushEditor::BeginMagnet(IntPoint pt) {
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IPointList* stroke = object ? PointListIn(object->GetSettings(), "stroke") : nullptr;
  if (!stroke || stroke->GetCount() < kMagnetMinSamples) return;
  const std::int32_t n = stroke->GetCount();
  // A copy from the start, so a release before the first move commits the stroke unchanged.
  magnet_stroke_ = stroke->CopyRange(0, -1);
  magnet_weights_.assign(static_cast<std::size_t>(n), 0.0);
  // The press is brought into the stroke's own plane, where the stored samples lie, so that the
  // distances compare like with like.
  magnet_anchor_ = TransformPoint(RealPoint(pt.x, pt.y), false);
  const std::int32_t k = stroke->FindNearest(magnet_anchor_.FloorToPoint());
  auto distance2 = [&](std::int32_t i) {
    const RealPoint d = stroke->GetPoint(i) - magnet_anchor_;
    return d.x * d.x + d.y * d.y;
  };
  const double d0 = distance2(k);
  for (std::int32_t i = 0; i < n; ++i) {
    const double di = distance2(i);
    double w = 0.0;
    // On a direct hit d0 is about 0 and the quotient would leave the other samples at 0 and the
    // hit one undefined. The hit sample therefore gets 1, and the rest follow just when
    // MagnetHitMovesWhole says so.
    if (std::abs(d0) <= kRealTolerance) {
      w = i == k || MagnetHitMovesWhole() ? 1.0 : 0.0;
    } else {
      // The weight falls with the square of the distance: with the nearest sample at 5 and another
      // at 10, 25 / 100 moves that one a quarter of the way.
      w = std::abs(di) <= kRealTolerance ? 1.0 : d0 / di;
    }
    magnet_weights_[static_cast<std::size_t>(i)] = w;
  }
  view_->SetCapture(true, false);
  captured_ = true;
  // drawing_ is set as well because OnMouseMove and OnButtonUp act just while it is.
  drawing_ = magnet_dragging_ = true;
  // The blinking outline is taken off before the bend's own outline takes its place.
  if (highlight_shown_) {
    DrawHighlightOutline(highlight_points_.get());
    highlight_shown_ = false;
  }
}

void CPaintbrushEditor::DragMagnet(IntPoint pt) {
  IEditEngine* engine = Engine();
  IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr;
  IPointList* stroke = object ? PointListIn(object->GetSettings(), "stroke") : nullptr;
  // The weights go by sample index, so they fit no stroke with another number of samples.
  if (!stroke || stroke->GetCount() != static_cast<std::int32_t>(magnet_weights_.size())) return;
  // Measured from the press, not from the last move, and applied to the object's unchanged stroke,
  // so steps do not add up errors. A delta of 8 moves a sample of weight 0.25 by 2.
  const RealPoint delta = TransformPoint(RealPoint(pt.x, pt.y), false) - magnet_anchor_;
  // A new list each step: prepared paths are cached by list.
  CPointListPtr bent(CreatePointList());
  for (std::int32_t i = 0; i < stroke->GetCount(); ++i) {
    const double w = magnet_weights_[static_cast<std::size_t>(i)];
    bent->Append(stroke->GetPoint(i) + RealPoint(w * delta.x, w * delta.y), stroke->GetTime(i),
                 stroke->GetPressure(i));
  }
  magnet_stroke_ = bent.Clone();
  // Takes off the outline of the step before; on the first step there is none and nothing is
  // drawn.
  DrawHighlightOutline(magnet_feedback_.get());
  std::int32_t first = 0, count = 0;
  CPointListPtr placed = VisibleSamples(bent.get(), &first, &count);
  magnet_feedback_ = placed->CopyRange(first, count);
  DrawHighlightOutline(magnet_feedback_.get());
}

void CPaintbrushEditor::CommitMagnet() {
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  if (captured_) {
    view_->SetCapture(false, false);
    captured_ = false;
  }
  // Takes off the last outline; after a press without a move there is none.
  DrawHighlightOutline(magnet_feedback_.get());
  magnet_feedback_.Reset();
  magnet_dragging_ = false;
  magnet_weights_.clear();
  drawing_ = false;
  // Moved into a local before EndEdit, whose ReleaseStroke would drop it.
  CPointListPtr bent = std::move(magnet_stroke_);
  CSettingsTablePtr parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("stroke", CreatePointListValue(bent.get()), nullptr);
  // Closes the edit and removes the highlight of the old shape before the new stroke is stored.
  EndEdit(1);
  ExecuteSettingsAction(parameters.get());
}

}  // namespace mosaro

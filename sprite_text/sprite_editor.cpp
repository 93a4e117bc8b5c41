/*
 * Turns pointer input into a path of sprite stamps and hands the finished path to the document as
 * an action. A press loads the settings and the sprite; dragging then samples a stroke, while a
 * release inside the drag threshold switches to placing single stamps, one per click. Input from
 * both ways meets in PointInput, which decides whether a point is kept, steps the sprite's frame
 * and stamps a private copy of the view's frame. Commit packs the path into parameters, ends the
 * edit and only then executes the action. Hover preview and blue silhouette are drawn over the
 * view and never written into the document's frame. The proxy at the end picks between this editor
 * and the path editor each time the tool is begun.
 */
#include "sprite_text/sprite_editor.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "actions/action.h"
#include "core/exceptions.h"
#include "core/extent.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_view_site.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/point_list.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "platform/imaging/filters.h"
#include "platform/picture/picture.h"
#include "platform/ui/device_context.h"
#include "shapers/edit_modes.h"
#include "shapers/object_keys.h"
#include "shapers/shaper_paint.h"
#include "sprite_text/sprite_frames.h"
#include "sprite_text/sprite_shaper.h"

namespace mosaro {
namespace {

constexpr int kPromptIdle = 58022, kPromptDragging = 58023, kPromptPlacing = 58024;
constexpr std::int16_t kCursorIdle = 301, kCursorIdlePressed = 302;
constexpr std::int16_t kCursorPlacing = 303, kCursorPlacingPressed = 304;
constexpr std::int16_t kCursorShiftIdle = 350, kCursorShiftIdlePressed = 351;
constexpr std::int16_t kCursorShiftPlacing = 348, kCursorShiftPlacingPressed = 349;
// The view's key codes: the low byte of the toolkit's key.
constexpr std::uint16_t kEscape = 27, kSpace = 32, kEnter = 13, kLeft = 0x12, kRight = 0x14;
// Pressure recorded for the lift between two strokes of one path; PointInput takes anything below
// -0.5 as a lift.
constexpr double kPenUp = -1.0;

// Held in a function-local static, so it is constructed on first use whatever the order of static
// initialisation. An empty function means the steady clock is read.
std::function<std::uint32_t()>& Clock() {
  static std::function<std::uint32_t()> clock;
  return clock;
}

// Milliseconds cut to 32 bits, so the value wraps after about 49.7 days. Callers use only unsigned
// differences, which stay right across one wrap.
std::uint32_t Now() {
  if (Clock()) return Clock()();
  using namespace std::chrono;
  return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// Gives a picture or throws, so callers need no null test.
ComPtr<IPict> NewColorPicture(std::int32_t width, std::int32_t height) {
  ComPtr<IPict> picture;
  ThrowIfFailed(CreatePicture(kPictKindColor, width, height, picture.Out()));
  return picture;
}

// The program-wide watch over the pointer: a move over any other window
// than the one of the pending hover preview takes the preview away.
class PreviewWatch final : public QObject {
 public:
  // One for the application's life, made with its first sprite tool (an
  // application made again, as tests do, gets a new one).
  static PreviewWatch& Get() {
    // The watch is a child of the application and dies with it; the QPointer then reads null and
    // the next call makes and installs a new one. With no application the fallback is returned,
    // which is never installed as a filter and so only stores what it is told.
    static QPointer<PreviewWatch> watch;
    static PreviewWatch fallback;
    if (!watch) {
      QCoreApplication* app = QCoreApplication::instance();
      if (!app) return fallback;
      watch = new PreviewWatch;
      watch->setParent(app);
      app->installEventFilter(watch);
    }
    return *watch;
  }
  // At most one preview is pending in the program; a later call replaces the earlier one.
  void SetPending(CSpriteEditor* editor, QWidget* window) {
    editor_ = editor;
    window_ = window;
  }
  // Must be called before an editor goes away, as editor_ is a plain pointer. An editor that is
  // not the pending one changes nothing, so it cannot cancel another's preview.
  void Forget(CSpriteEditor* editor) {
    if (editor_ == editor) SetPending(nullptr, nullptr);
  }

 protected:
  // Sees the events of every object in the application and returns false throughout, so that none
  // is swallowed. Moves reported to objects that are not widgets, such as a QWindow, do not count
  // as leaving the view.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!editor_) return false;
    const bool move = event->type() == QEvent::MouseMove;
    const bool left = event->type() == QEvent::Leave && watched == window_;
    if (!move && !left) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (left || (widget && widget != window_.data())) {
      CSpriteEditor* editor = editor_;
      // Cleared before the editor is called, so an event delivered while the view is being redrawn
      // finds nothing pending. The exception is stopped here because it must not pass through Qt's
      // event delivery.
      SetPending(nullptr, nullptr);
      try {
        editor->DropPreview();
      } catch (...) {
        // The preview only shows; a failure leaves the view to repaint.
      }
    }
    return false;
  }

 private:
  CSpriteEditor* editor_ = nullptr;
  // Becomes null by itself if the window is destroyed, so a new widget at the same address is not
  // mistaken for it.
  QPointer<QWidget> window_;
};

}  // namespace

// An empty function puts the steady clock back. The replacement must count in milliseconds, since
// its differences become path times.
void SetSpriteClock(std::function<std::uint32_t()> clock) { Clock() = std::move(clock); }

// Keeps only the frame's alpha and paints it in one colour; a null frame gives null.
ComPtr<IPict> BlueSilhouette(IPict* frame) {
  if (!frame) return nullptr;
  const std::int32_t w = frame->GetWidth(), h = frame->GetHeight();
  ComPtr<IPict> blue = NewColorPicture(w, h);
  ComPtr<IPictAccess> from, to;
  ThrowIfFailed(frame->OpenAccess(kPictKindColor, kPictAccessRead, from.Out()));
  ThrowIfFailed(blue->OpenAccess(kPictKindColor, kPictAccessWrite, to.Out()));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* in = from->GetRunPointer(0, y, w);
    std::uint8_t* out = to->GetRunPointerForWrite(0, y, w);
    for (std::int32_t x = 0; x < w; ++x) {
      const std::uint8_t a = in[4 * x + 3];
      out[4 * x] = out[4 * x + 1] = 0;
      // The colour byte equals the alpha because pixels are premultiplied: alpha 128 becomes 0, 0,
      // 128, 128, and a clear pixel becomes all zero.
      out[4 * x + 2] = out[4 * x + 3] = a;
    }
    ThrowIfFailed(to->EndRun());
  }
  return blue;
}

// The reference held by the local pointer is detached, so the caller owns the one returned.
IEditor* MakeSpriteTool(IShaper*) {
  ComPtr<CSpriteToolProxy> proxy(NewComObject<CSpriteToolProxy>());
  return static_cast<IEditor*>(proxy.Detach());
}

// The editor.

void CSpriteEditor::BeginEdit(IMovieViewSite* view) {
  // The steps below depend on their order: LoadSprite takes the name from the settings just read,
  // and MakeBlueLast needs the loaded sprite, its name and its frame count.
  CEditor::BeginEdit(view);
  mode_ = kIdle;
  button_down_ = false;
  preview_shown_ = false;
  path_.Reset();
  live_.Reset();
  ReadSettings();
  // Quietly here: the tool is being set up; a sprite that does not load is
  // asked for at the first press.
  LoadSprite(false);
  MakeBlueLast();
  if (EditorStatus* status = Status()) status->SetPrompt(kPromptIdle);
  // Drawn by the next paint (Draw). Last: what repaints while the tool is
  // being set up paints without it.
  if (!BlueLastRect().IsEmpty()) {
    ComPtr<IExtent> extent(CreateExtent(BlueLastRect()));
    view_->InvalidateExtent(extent.get());
  }
}

// Prepares a silhouette of the sprite placed last, from the record kept in the document's
// settings. There is none when the setting is off, no sprite is loaded, or the record belongs to a
// different sprite.
void CSpriteEditor::MakeBlueLast() {
  blue_.Reset();
  IMovieDocument* document = Document();
  ISettingsTable* records = document ? document->GetDocumentSettings() : nullptr;
  ISettingValue* last = records ? records->Lookup("spriteTool") : nullptr;
  if (!movie_ || ShortIn(settings_.get(), "spriteBlueLast", 1) == 0 || !last || last->GetType() != SettingType::kTable)
    return;
  ISettingsTable* record = last->GetTable();
  if (!IsSameSpriteName(TextIn(record, "spriteName"), sprite_name_)) return;
  // The record counts frames from 1: 3 gives index 2, while 0 or a number past the end is held to
  // the first or last frame.
  const std::int32_t frame = std::clamp<std::int32_t>(ShortIn(record, "spriteFirstFrame") - 1, 0, frame_count_ - 1);
  blue_ = BlueSilhouette(SpriteFramePicture(movie_.get(), frame).get());
  blue_at_ = {ShortIn(record, "spriteLastPosX"), ShortIn(record, "spriteLastPosY")};
}

// In image coordinates and not clipped to the frame; empty without a silhouette, which callers use
// as their test.
IntRect CSpriteEditor::BlueLastRect() const {
  if (!blue_) return {};
  return {blue_at_.x, blue_at_.y, blue_at_.x + blue_->GetWidth(), blue_at_.y + blue_->GetHeight()};
}

// Blends the silhouette into a target whose pixel (0, 0) lies at origin in the image, touching
// only the overlap.
void CSpriteEditor::LayBlueLast(IPict* target, IntPoint origin) {
  if (!blue_ || !target) return;
  const IntRect on = IntersectRect(BlueLastRect(), {origin.x, origin.y, origin.x + target->GetWidth(),
                                                    origin.y + target->GetHeight()});
  if (on.IsEmpty()) return;
  ComPtr<IPictAccess> from, to;
  ThrowIfFailed(blue_->OpenAccess(kPictKindColor, kPictAccessRead, from.Out()));
  ThrowIfFailed(target->OpenAccess(kPictKindColor, kPictAccessWrite, to.Out()));
  for (std::int32_t y = on.top; y < on.bottom; ++y) {
    // Each side is addressed in its own coordinates. With the silhouette at x 10 and the target's
    // origin at x 15, the overlap starts at 15, read from column 5 and written to column 0.
    const std::uint8_t* s = from->GetRunPointer(on.left - blue_at_.x, y - blue_at_.y, on.Width());
    std::uint8_t* d = to->GetRunPointerForWrite(on.left - origin.x, y - origin.y, on.Width());
    VxOverRow(s, d, d, 4 * on.Width());
    ThrowIfFailed(to->EndRun());
  }
}

// Gives a copy of the frame's part with the silhouette over it, or null when the silhouette does
// not touch it and the frame itself will do. The rect is narrowed to the frame in both cases, and
// Restore relies on that.
ComPtr<IPict> CSpriteEditor::Backdrop(IPict* frame, IntRect* rect) {
  *rect = IntersectRect(*rect, {0, 0, frame->GetWidth(), frame->GetHeight()});
  if (rect->IsEmpty() || IntersectRect(*rect, BlueLastRect()).IsEmpty()) return nullptr;
  ComPtr<IPict> copy = NewColorPicture(rect->Width(), rect->Height());
  ThrowIfFailed(copy->CopyFrom(0, 0, rect->Width(), rect->Height(), frame, rect->left, rect->top));
  LayBlueLast(copy.get(), {rect->left, rect->top});
  return copy;
}

// Puts back what the view shows without a preview. A backdrop is only as large as the rect and is
// read from its corner, while the whole frame is read at the rect's own position.
void CSpriteEditor::Restore(IPict* frame, const IntRect& rect) {
  IntRect shown = rect;
  if (ComPtr<IPict> backdrop = Backdrop(frame, &shown)) {
    Show(backdrop.get(), shown, {0, 0});
  } else {
    Show(frame, shown, {shown.left, shown.top});
  }
}

// Rebuilds the settings table, the sampling rules and the ink. It does not load the sprite, so
// LoadSprite has to follow when the name may have changed. Without a host, settings and ink stay
// null.
void CSpriteEditor::ReadSettings() {
  IMovieDocument* document = Document();
  IAppHost* host = document ? document->GetHost() : nullptr;
  settings_.Reset();
  ink_.Reset();
  if (!host) return;
  // Made only to ask which keys the host should gather.
  ComPtr<IUnknown> shaper(CreateSpriteShaper());
  settings_.Reset(host->BuildInkBrushSettings(QueryAs<IShaperInfo>(shaper.get())->GetEnvironmentKeys()));
  if (!settings_) settings_.Reset(CreateSettingsTable());
  ISettingsTable* s = settings_.get();
  sample_type_ = ShortIn(s, "spriteSampleType");
  sample_distance_ = ShortIn(s, "spriteSampleDistance", 4);
  // Held at 0 or more because PointInput casts it to unsigned, where a negative time would become
  // a huge one and stop the sampling.
  sample_time_ = std::max<std::int32_t>(0, ShortIn(s, "spriteSampleTime", 2000));
  advance_ = ShortIn(s, "spriteAdvance", 1) != 0;
  advance_frames_ = ShortIn(s, "spriteAdvanceFrames", 1) != 0;
  IEditEngine* engine = Engine();
  frame_duration_ = engine ? engine->GetFrameDuration() : 0.1;
  // If neither branch gives an ink, Composite returns null: nothing is previewed or stamped live,
  // but the path is still recorded.
  if (ShortIn(s, "spriteUseCurrentInk") != 0) {
    ink_.Reset(host->GetCurrentInk());
  } else if (host->GetInkRegistry()) {
    ink_.Reset(host->GetInkRegistry()->CreateInk("Color Ink"));
  }
}

bool CSpriteEditor::LoadSprite(bool ask) {
  const std::string name = TextIn(settings_.get(), "spriteName");
  // The name alone is not enough, since a failed load leaves the old name behind with no movie.
  if (movie_ && sprite_name_ == name) return true;
  movie_.Reset();
  frame_count_ = 0;
  preview_picture_.Reset();
  ComPtr<IMovieLayer> loaded;
  // On failure the former sprite is already gone, so the tool has no sprite rather than one that
  // disagrees with the settings.
  if (!(ask ? LoadSpriteMovie(name, &loaded) : OpenSpriteFile(name, &loaded))) return false;
  movie_ = std::move(loaded);
  sprite_name_ = name;
  frame_count_ = SpriteFrameCount(movie_.get());
  width_ = movie_->GetWidth();
  height_ = movie_->GetHeight();
  preview_frame_ = std::clamp<std::int32_t>(ShortIn(settings_.get(), "spriteFirstFrame") - 1, 0, frame_count_ - 1);
  preview_picture_ = SpriteFramePicture(movie_.get(), preview_frame_);
  return preview_picture_ != nullptr;
}

// Takes the tool's drawings off the view, then drops its state. Work on the view comes first, and
// the base class ends last.
void CSpriteEditor::EndEdit(std::int16_t cancel) {
  PreviewWatch::Get().Forget(this);
  if (view_) {
    if (preview_shown_) DropPreview();
    const IntRect blue = BlueLastRect();
    // Cleared before restoring: Restore lays the silhouette over whatever it puts back, so
    // otherwise it would only be drawn again.
    blue_.Reset();
    if (!blue.IsEmpty()) {
      if (ComPtr<IPict> frame = ViewFrame()) Restore(frame.get(), blue);
    }
    // The live stamps exist only on the screen and in live_, so a repaint of their area removes
    // them.
    if (!live_rect_.IsEmpty()) {
      ComPtr<IExtent> extent(CreateExtent(live_rect_));
      view_->InvalidateExtent(extent.get());
    }
    if (captured_) view_->SetCapture(false, false);
  }
  captured_ = false;
  live_.Reset();
  live_rect_ = {};
  blue_.Reset();
  path_.Reset();
  mode_ = kIdle;
  button_down_ = false;
  ink_.Reset();
  settings_.Reset();
  movie_.Reset();
  preview_picture_.Reset();
  CEditor::EndEdit(cancel);
}

void CSpriteEditor::UpdateCursor(IntPoint, bool pressed) {
  const bool shift = (modifiers_ & kModifierShift) != 0;
  const bool placing = mode_ == kPlacing;
  std::int16_t cursor = 0;
  if (shift) {
    cursor = placing ? (pressed ? kCursorShiftPlacingPressed : kCursorShiftPlacing)
                     : (pressed ? kCursorShiftIdlePressed : kCursorShiftIdle);
  } else {
    cursor = placing ? (pressed ? kCursorPlacingPressed : kCursorPlacing) : (pressed ? kCursorIdlePressed : kCursorIdle);
  }
  ShowCursor(cursor);
}

// The document's picture at the view's current time, without anything the tool has drawn; null
// when there is no edit engine or time edit.
ComPtr<IPict> CSpriteEditor::ViewFrame() {
  IEditEngine* engine = Engine();
  ITimeEdit* edit = engine ? engine->GetTimeEdit() : nullptr;
  return edit ? ComPtr<IPict>(edit->GetFrameAt(view_->GetCurrentTime())) : ComPtr<IPict>();
}

// Centres the sprite on the pixel holding the point. A sprite 5 wide at x 10.7 starts at 10 - 2 =
// 8 and covers 8 to 12; one 4 wide also starts at 8 and covers 8 to 11. Commit splits the size the
// same way, and the two must agree for the live stamps to match the action's geometry.
IntPoint CSpriteEditor::CornerAt(RealPoint image) const {
  const std::int32_t ow = (width_ + 1) / 2, oh = (height_ + 1) / 2;
  return {FloorTo<std::int32_t>(image.x) - (width_ - ow), FloorTo<std::int32_t>(image.y) - (height_ - oh)};
}

// Paints the current sprite frame with the ink, either straight into base or into a copy the size
// of the visible part, which also gets the silhouette. The rect is meaningful only when a picture
// is returned; null means there is nothing to paint with or the sprite lies wholly outside base.
ComPtr<IPict> CSpriteEditor::Composite(IPict* base, IntPoint corner, IntRect* rect, bool in_place) {
  if (!base || !preview_picture_ || !ink_) return nullptr;
  const IntRect placed{corner.x, corner.y, corner.x + preview_picture_->GetWidth(),
                       corner.y + preview_picture_->GetHeight()};
  *rect = IntersectRect(placed, {0, 0, base->GetWidth(), base->GetHeight()});
  if (rect->IsEmpty()) return nullptr;
  ComPtr<IPict> target = ComPtr<IPict>::Share(base);
  IntPoint at{rect->left, rect->top};
  if (!in_place) {
    target = NewColorPicture(rect->Width(), rect->Height());
    ThrowIfFailed(target->CopyFrom(0, 0, rect->Width(), rect->Height(), base, rect->left, rect->top));
    LayBlueLast(target.get(), {rect->left, rect->top});
    at = {0, 0};
  }
  ThrowIfFailed(ink_->SetSettings(settings_.get()));
  // The result is held back until the ink has let go of the settings, so a failed paint does not
  // leave them attached. A corner at x -3 gives a rect starting at 0 and a source starting at
  // column 3.
  const HRESULT painted =
      ink_->Apply(target.get(), at.x, at.y, rect->Width(), rect->Height(), nullptr, 0, 0, preview_picture_.get(),
                  rect->left - placed.left, rect->top - placed.top, nullptr, 0, 0, kInkApplyOwnColours);
  ink_->SetSettings(nullptr);
  ThrowIfFailed(painted);
  if (auto stroke = QueryAs<IStroke>(ink_.get())) stroke->Finish(nullptr);
  return target;
}

void CSpriteEditor::Show(IPict* picture, const IntRect& rect, IntPoint from) {
  auto tool_host = QueryAs<IToolHost>(view_);
  if (!tool_host || !picture || rect.IsEmpty()) return;
  if (ui::DeviceContext* dc = view_->GetDrawingDC()) {
    tool_host->DrawPictureAsDisplayed(*dc, picture, rect.left, rect.top, rect.Width(), rect.Height(), from.x, from.y);
    view_->ReleaseDrawingDC();
  }
}

// The flag is cleared and the watch told first, so a call made again during the redraw does
// nothing.
void CSpriteEditor::DropPreview() {
  if (!preview_shown_ || !view_) return;
  preview_shown_ = false;
  PreviewWatch::Get().Forget(this);
  ComPtr<IPict> frame = ViewFrame();
  if (frame) Restore(frame.get(), preview_rect_);
  preview_rect_ = {};
}

void CSpriteEditor::ShowPreview(RealPoint image) {
  ComPtr<IPict> frame = ViewFrame();
  if (!frame) return;
  const IntRect old = preview_shown_ ? preview_rect_ : IntRect{};
  IntRect rect;
  preview_corner_ = CornerAt(image);
  // Composed from the document's frame and not from the screen, so the old preview cannot show
  // through. The old place is restored before the new picture is shown, because where they overlap
  // the restore would wipe it out.
  ComPtr<IPict> composed = Composite(frame.get(), preview_corner_, &rect, false);
  // What the old place showed that the new one does not cover comes back.
  if (!old.IsEmpty()) Restore(frame.get(), old);
  preview_shown_ = composed != nullptr;
  preview_rect_ = preview_shown_ ? rect : IntRect{};
  if (!composed) return;
  Show(composed.get(), rect, {0, 0});
  PreviewWatch::Get().SetPending(this, view_->GetWindowHandle());
}

void CSpriteEditor::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  if (!view_) return;
  // Handling the input may commit or end the tool and release its owner's reference; this one
  // keeps the object alive until the method returns.
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  const bool left = (keys & kKeyLeftButton) != 0;
  const int prompt = mode_ == kPlacing ? kPromptPlacing : (mode_ == kIdle ? kPromptIdle : kPromptDragging);
  const RealPoint p = TrackPoint(point, true, prompt);
  switch (mode_) {
    case kIdle:
      // The button can be down while idle, as after a press whose sprite did not load; no preview
      // follows the pointer then.
      if (!left) ShowPreview(p);
      break;
    case kPressed:
      if (left && !IsWithinDragThreshold(point)) {
        mode_ = kDragging;
        // The press itself was not recorded while it could still be a click, so it goes in first,
        // with the pressure it had.
        PointInput(start_point_, press_pressure_);
        PointInput(p, pressure);
      }
      break;
    case kDragging:
      if (left) PointInput(p, pressure);
      break;
    default:
      break;
  }
}

void CSpriteEditor::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  if (!view_) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  if (keys & kKeyRightButton) {
    // The right button throws the unfinished path away and starts the tool afresh.
    if (mode_ != kIdle) Restart();
    return;
  }
  if (!(keys & kKeyLeftButton)) return;
  const RealPoint p = view_->IsSnapToGrid() ? view_->ClientToImageSnapped(point) : view_->ClientToImage(point);
  // Whole pixels, so stamps land on the pixel that was pressed.
  const RealPoint at{std::floor(p.x), std::floor(p.y)};
  button_down_ = true;
  if (mode_ == kPlacing) {
    IEditEngine* engine = Engine();
    if (double_click) {
      Commit();
      return;
    }
    const double start = engine ? engine->GetSegmentStart() : 0.0;
    const double end = engine ? engine->GetSegmentEnd() : 0.0;
    // Counted before this point is added. With a segment from 0 to 0.5 and 0.1 per frame, the
    // press that finds five points adds the sixth and commits. The tolerance absorbs rounding in
    // the product. Without an engine both ends are 0, so the second press commits.
    const bool last = start + path_->GetCount() * frame_duration_ >= end - kRealTolerance;
    PointInput(at, pressure);
    if (last) Commit();
    return;
  }
  if (mode_ == kDragging) {
    // The next stroke of a path kept open with Shift.
    PointInput(at, pressure);
    return;
  }
  if (mode_ != kIdle) return;
  DropPreview();
  ReadSettings();
  if (!LoadSprite(true)) {
    // Makes the coming release count for nothing.
    button_down_ = false;
    return;
  }
  path_.Reset(CreatePointList());
  live_.Reset();
  live_rect_ = {};
  if (ComPtr<IPict> frame = ViewFrame()) {
    // A clone, because StampLive paints into it and the document's frame must stay as it is.
    ThrowIfFailed(frame->Clone(live_.Out()));
    // The live stamps go over the silhouette, as the view shows it.
    LayBlueLast(live_.get(), {0, 0});
  }
  start_point_ = last_point_ = at;
  press_pressure_ = pressure;
  stamps_ = 0;
  // The sequence starts from the frame the preview showed, given here counted from 1.
  frames_.emplace(frame_count_, static_cast<std::int16_t>(preview_frame_ + 1), ShortIn(settings_.get(), "spriteLoopType"),
                  advance_, 0, frame_count_);
  start_tick_ = last_tick_ = Now();
  StartDragThreshold(point);
  view_->SetCapture(true, false);
  captured_ = true;
  mode_ = kPressed;
  if (EditorStatus* status = Status()) status->SetPrompt(kPromptDragging);
  UpdateCursor(point, true);
}

void CSpriteEditor::OnButtonUp(IntPoint point, std::uint16_t) {
  if (!view_ || !button_down_) return;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  button_down_ = false;
  const RealPoint p = view_->IsSnapToGrid() ? view_->ClientToImageSnapped(point) : view_->ClientToImage(point);
  const RealPoint at{std::floor(p.x), std::floor(p.y)};
  switch (mode_) {
    case kPressed:
      // Set before the point goes in, so that PointInput gives it time 0 and not the time since
      // the press.
      mode_ = kPlacing;
      PointInput(start_point_, press_pressure_);
      if (!advance_frames_) {
        Commit();
      } else if (EditorStatus* status = Status()) {
        status->SetPrompt(kPromptPlacing);
      }
      break;
    case kDragging:
      if (modifiers_ & kModifierShift) {
        // With Shift the path stays open: the lift is recorded and the mode remains dragging, so
        // the next press continues the same path.
        PointInput(at, kPenUp);
      } else {
        // A release brings no pressure of its own. Repeating the last one lets PointInput drop the
        // point as a duplicate when the pointer has not moved.
        PointInput(at, last_pressure_ >= 0.0 ? last_pressure_ : press_pressure_);
        Commit();
      }
      break;
    default:
      break;
  }
}

// Returns 1 for a key the tool has used, even when an arrow key finds no sprite to step through.
std::int16_t CSpriteEditor::OnKey(std::uint16_t key, bool, bool) {
  if (!view_) return 0;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  if (mode_ == kPlacing && (key == kSpace || key == kEnter)) {
    Commit();
    return 1;
  }
  if (mode_ != kIdle && key == kEscape) {
    Restart();
    return 1;
  }
  if (mode_ == kIdle && (key == kLeft || key == kRight)) {
    if (!LoadSprite(true) || frame_count_ < 1) return 1;
    // 1-based, wrapping round the sprite's frames.
    const std::int32_t current = std::clamp<std::int32_t>(ShortIn(settings_.get(), "spriteFirstFrame"), 1, frame_count_);
    // In a sprite of 5 frames, right from 5 gives 1 and left from 1 gives 5.
    std::int32_t next = current + (key == kRight ? 1 : -1);
    if (next < 1) next = frame_count_;
    if (next > frame_count_) next = 1;
    CSettingsTablePtr table(CreateSettingsTable());
    table->SetValueAndRelease("spriteFirstFrame", CreateShortValue(static_cast<std::int16_t>(next)), nullptr);
    DropPreview();
    ExecuteSettingsAction(table.get());
    // Tested again because executing the action may end the tool.
    if (view_) {
      ReadSettings();
      preview_frame_ = next - 1;
      // Set by hand, since LoadSprite leaves the preview alone when the name is unchanged.
      preview_picture_ = SpriteFramePicture(movie_.get(), preview_frame_);
    }
    return 1;
  }
  return 0;
}

void CSpriteEditor::Draw(ui::DeviceContext& dc) {
  // The view repainted the frame: the silhouette and the hover preview are
  // drawn again over it, the preview where the pointer left it.
  auto tool_host = QueryAs<IToolHost>(view_);
  ComPtr<IPict> frame = (blue_ || preview_shown_) && tool_host ? ViewFrame() : ComPtr<IPict>();
  IntRect rect = BlueLastRect();
  ComPtr<IPict> backdrop = frame && blue_ ? Backdrop(frame.get(), &rect) : ComPtr<IPict>();
  if (backdrop)
    tool_host->DrawPictureAsDisplayed(dc, backdrop.get(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0);
  ComPtr<IPict> composed =
      frame && preview_shown_ ? Composite(frame.get(), preview_corner_, &rect, false) : ComPtr<IPict>();
  // The state follows what was really drawn, so a later DropPreview restores only a preview that
  // is there.
  preview_shown_ = composed != nullptr;
  preview_rect_ = preview_shown_ ? rect : IntRect{};
  if (composed)
    tool_host->DrawPictureAsDisplayed(dc, composed.get(), rect.left, rect.top, rect.Width(), rect.Height(), 0, 0);
}

// Decides whether an input point joins the path. The first point is taken, repeats are dropped,
// placed points are taken as they come, and dragged ones pass the sampling rule. A lift without
// Shift commits instead.
void CSpriteEditor::PointInput(RealPoint point, double pressure) {
  CEditor::PointInput(point, pressure);
  if (!path_) return;
  const bool pen_up = pressure < -0.5;
  if (pen_up && !(modifiers_ & kModifierShift)) {
    Commit();
    return;
  }
  const std::uint32_t now = Now();
  const std::int32_t n = path_->GetCount();
  // The last point, pressure and tick change only here, so they describe the last point kept and
  // not the last input. Slow moves of one pixel therefore add up until the sampling distance is
  // reached. A lift is recorded but stamps nothing.
  auto take = [&](double time) {
    path_->Append(point, time, pressure);
    last_point_ = point;
    last_pressure_ = pressure;
    last_tick_ = now;
    if (!pen_up) {
      AdvancePreviewFrame();
      StampLive(point);
    }
  };
  if (n == 0) {
    take(mode_ == kPlacing ? 0.0 : static_cast<double>(now - start_tick_));
    return;
  }
  const bool same = NearlyEqual(point.x, last_point_.x, kRealTolerance) &&
                    NearlyEqual(point.y, last_point_.y, kRealTolerance) &&
                    NearlyEqual(pressure, last_pressure_, kRealTolerance);
  if (same) return;
  if (mode_ == kPlacing) {
    // Placed points are spaced by frames and not by when the user clicked: at 0.1 seconds a frame,
    // the point that finds three before it gets 300 milliseconds.
    take(std::floor(n * frame_duration_ * 1000.0 + 0.5));
    return;
  }
  // Going from touching to lifted or back is kept under every sampling rule, as otherwise two
  // strokes could run together.
  const bool pen_changed = (last_pressure_ < 0.0) != (pressure < 0.0);
  bool sample = sample_type_ == 0 || pen_changed;
  if (!sample && sample_type_ == 1) {
    const double dx = point.x - last_point_.x, dy = point.y - last_point_.y;
    // The length is cut to whole pixels first: with a distance of 4, a move of (3, 2) is 3.6,
    // counts as 3 and is skipped, while (3, 3) is 4.2 and is taken.
    sample = std::floor(std::sqrt(dx * dx + dy * dy)) >= sample_distance_;
  } else if (!sample && sample_type_ == 2) {
    sample = now - last_tick_ >= static_cast<std::uint32_t>(sample_time_);
  }
  if (sample) take(static_cast<double>(now - start_tick_));
}

void CSpriteEditor::AdvancePreviewFrame() {
  // The first stamp shows the first frame; each later one the next by the
  // loop type.
  if (stamps_++ == 0 || !frames_ || !movie_) return;
  frames_->Next(stamps_ - 1);
  preview_frame_ = frames_->ReadFrame();
  preview_picture_ = SpriteFramePicture(movie_.get(), preview_frame_);
}

void CSpriteEditor::StampLive(RealPoint point) {
  if (!live_) return;
  IntRect rect;
  if (!Composite(live_.get(), CornerAt(point), &rect, true)) return;
  // Gathers the area of all live stamps, which is what has to be repainted when the edit ends.
  live_rect_ = live_rect_.IsEmpty() ? rect : UnionRect(live_rect_, rect);
  Show(live_.get(), rect, {rect.left, rect.top});
}

// Drops the unfinished path and begins again on the same view, whose pointer is saved before the
// edit ends.
void CSpriteEditor::Restart() {
  IMovieViewSite* view = view_;
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  EndEdit(0);
  if (view) BeginEdit(view);
}

void CSpriteEditor::Commit() {
  ComPtr<IEditor> keep = ComPtr<IEditor>::Share(this);
  IMovieViewSite* view = view_;
  // The path is moved out and the mode reset before the view is called, so input arriving
  // meanwhile has no path to add to. The old mode is kept, as it decides the timing parameters
  // below.
  CPointListPtr path = std::move(path_);
  const Mode mode = mode_;
  mode_ = kIdle;
  button_down_ = false;
  if (captured_) {
    view->SetCapture(false, false);
    captured_ = false;
  }
  // With no points the tool just goes idle: no action is made and the edit is not ended.
  if (!path || path->GetCount() == 0 || !view) return;
  IEditEngine* engine = Engine();
  const std::int32_t w = width_, h = height_;
  const std::int32_t ow = (w + 1) / 2, oh = (h + 1) / 2;
  CSettingsTablePtr parameters(CreateSettingsTable());
  auto set = [&](const char* key, ISettingValue* value) { parameters->SetValueAndRelease(key, value, nullptr); };
  CPointListPtr points(CreatePointList());
  // The distances from the sprite's centre to its two corners: a 5 x 4 sprite gives (2, 2) and (3,
  // 2).
  points->Append(RealPoint(w - ow, h - oh), 0.0, 0.0);
  points->Append(RealPoint(ow, oh), 0.0, 0.0);
  set("path", CreatePointListValue(path.get()));
  set("points", CreatePointListValue(points.get()));
  set("origin point x", CreateShortValue(static_cast<std::int16_t>(w - ow)));
  set("origin point y", CreateShortValue(static_cast<std::int16_t>(h - oh)));
  set("center point x", CreateShortValue(0));
  set("center point y", CreateShortValue(0));
  set("frameDuration", CreateDoubleValue(frame_duration_));
  set("xScale", CreateDoubleValue(1.0));
  set("yScale", CreateDoubleValue(1.0));
  set("xRotation", CreateDoubleValue(0.0));
  set("yRotation", CreateDoubleValue(0.0));
  set("zRotation", CreateDoubleValue(0.0));
  if (mode == kPlacing && advance_frames_ && engine) {
    // The moment of the last placed stamp: from 2.0, four points at 0.1 give 2.3. A single point
    // counts as one step and gives 2.1.
    const double last = engine->GetSegmentStart() + frame_duration_ * std::max(path->GetCount() - 1, 1);
    set("time", CreateDoubleValue(last));
    set("endTime", CreateDoubleValue(last));
  } else if (mode == kPlacing) {
    set("spriteSpecialRender", CreateShortValue(1));
  }
  if (!live_rect_.IsEmpty()) {
    ComPtr<IExtent> extent(CreateExtent(live_rect_));
    view->InvalidateExtent(extent.get());
  }
  // The tool lets go of its pictures and settings before the document changes. What the action
  // needs is already in parameters, and the view comes from the local copy.
  EndEdit(1);
  IMovieDocument* document = view->GetDocumentInterface();
  if (document && document->GetHost()) {
    ComPtr<IAction> action(CreateAction(2, document, 0, parameters.get()));
    document->GetHost()->Execute(action.get());
  }
}

// The proxy.

void CSpriteToolProxy::BeginEdit(IMovieViewSite* view) {
  // An active object means its path is to be edited; otherwise a new sprite is drawn. Both editors
  // are made on first need and kept for later, and the choice holds until EndEdit.
  IMovieDocument* document = view ? view->GetDocumentInterface() : nullptr;
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  if (engine && engine->GetActiveObject()) {
    if (!path_editor_) path_editor_.Reset(CreateEditMode("edit path"));
    chosen_ = path_editor_.Clone();
  } else {
    if (!sprite_) sprite_.Reset(static_cast<IEditor*>(NewComObject<CSpriteEditor>()));
    chosen_ = sprite_.Clone();
  }
  if (chosen_) chosen_->BeginEdit(view);
}

void CSpriteToolProxy::EndEdit(std::int16_t cancel) {
  // Moved out first, so calls that arrive while the editor is ending find none chosen, and a
  // second EndEdit does nothing.
  ComPtr<IEditor> chosen = std::move(chosen_);
  if (chosen) chosen->EndEdit(cancel);
}

std::int16_t CSpriteToolProxy::OnSetCursor(void* window, std::int32_t hit_test, std::int32_t message, IntPoint point,
                                           double pressure) {
  return chosen_ ? chosen_->OnSetCursor(window, hit_test, message, point, pressure) : 0;
}

void CSpriteToolProxy::OnButtonDown(IntPoint point, std::uint16_t keys, std::int16_t double_click, double pressure) {
  // The copy holds a reference during the call, since a press can commit and so lead to EndEdit,
  // which empties chosen_.
  if (ComPtr<IEditor> chosen = chosen_.Clone()) chosen->OnButtonDown(point, keys, double_click, pressure);
}

void CSpriteToolProxy::OnMouseMove(IntPoint point, std::uint16_t keys, double pressure) {
  if (ComPtr<IEditor> chosen = chosen_.Clone()) chosen->OnMouseMove(point, keys, pressure);
}

void CSpriteToolProxy::OnButtonUp(IntPoint point, std::uint16_t keys) {
  if (ComPtr<IEditor> chosen = chosen_.Clone()) chosen->OnButtonUp(point, keys);
}

std::int16_t CSpriteToolProxy::OnKey(std::uint16_t key, bool shift, bool ctrl) {
  ComPtr<IEditor> chosen = chosen_.Clone();
  return chosen ? chosen->OnKey(key, shift, ctrl) : 0;
}

void CSpriteToolProxy::Draw(ui::DeviceContext& dc) {
  if (chosen_) chosen_->Draw(dc);
}

void CSpriteToolProxy::OnTimer() {
  if (chosen_) chosen_->OnTimer();
}

void CSpriteToolProxy::SetModifierKeys(std::uint16_t modifiers) {
  if (chosen_) chosen_->SetModifierKeys(modifiers);
}

void CSpriteToolProxy::MoveBy(const RealPoint& delta) {
  if (chosen_) chosen_->MoveBy(delta);
}

}  // namespace mosaro

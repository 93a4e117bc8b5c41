// The movie view (frame_view.h): its component site, its life, the time it
// shows and its time commands, the display flags, playback and the paint
// entry. Zoom, layout and invalidation are in frame_view_layout.cpp; capture,
// the editor and the mouse and keys in frame_view_input.cpp.

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QResizeEvent>
#include <algorithm>
#include <cmath>

#include "actions/setting_commands.h"
#include "core/exception_reporter.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/pict.h"
#include "core/interfaces/settings.h"
#include "core/interfaces/shaper.h"
#include "core/interfaces/time_edit.h"
#include "core/real_math.h"
#include "platform/ui/device_context.h"
#include "platform/ui/window_timers.h"
#include "views/frame_view.h"
#include "views/frame_view_site.h"
#include "views/main_frame.h"
#include "views/system_metrics.h"

namespace mosaro::views {
namespace {

using frame_view_parts::FrameOf;

// Shared by every view: set while the views' time updates are suspended,
// and while a resume passes on to the other views of the document.
bool time_updates_suspended = false;
bool resume_guard = false;

}  // namespace

// Without a movie document App() answers null, the profile is not read, and the grid and onion
// fields keep the defaults given in the class.
CFrameView::CFrameView(ui::Document* document, QWidget* parent)
    : CWispScrollView(document, parent), site_(std::make_unique<Site>(*this)), timers_(&ui::WindowControlTimers()) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  AddTimeCommands();
  AddZoomCommands();
  AddPrintCommands();
  AddViewCommands();
  ui::RegisterDropTarget(this, this);
  // Counts in milliseconds. The timer is only prepared here; StartPlaybackTimer starts it.
  playback_timer_.setInterval(10);
  connect(&playback_timer_, &QTimer::timeout, this, [this] { OnPlaybackTick(); });
  if (FrameViewApp* app = App()) {
    // Clamps before narrowing to 16 bits, so an odd profile entry can neither wrap around nor give
    // an empty grid cell: a GridWidth of 0 becomes 1, one of 500 becomes 100.
    const auto value = [app](const char* key, int fallback, int lowest, int highest) {
      return static_cast<std::int16_t>(std::clamp(app->GetDialogVariable(key, fallback), lowest, highest));
    };
    grid_width_ = value("GridWidth", 8, 1, 100);
    grid_height_ = value("GridHeight", 8, 1, 100);
    grid_x_ = value("GridX", 0, 0, 99);
    grid_y_ = value("GridY", 0, 0, 99);
    // Read before onion_settings_, whose last member copies it; SetOnionSkinSettings keeps the two
    // equal in the same way later.
    onion_before_frames_ = value("OnionSkinBeforeFrames", 2, 1, 4);
    show_onion_ = value("OnionSkinDisplayed", 0, 0, 1) != 0;
    // The values stand in the order of the members of OnionSkinSettings. The two frame numbers are
    // 32 bits wide and are taken as they come, without a range.
    onion_settings_ = {value("OnionSkinSpecific", 0, 0, 1),        value("OnionSkinBeforeEnabled", 1, 0, 1),
                       value("OnionSkinAfterEnabled", 1, 0, 1),    app->GetDialogVariable("OnionSkinBeforeFrame", 0),
                       app->GetDialogVariable("OnionSkinAfterFrame", 0), value("OnionSkinPreviousFrame", 0, 0, 1),
                       value("OnionSkinNextFrame", 0, 0, 1),       onion_before_frames_};
  }
  onion_first_time_ = onion_last_time_ = time_;
}

// Gives up what the view holds while its members still exist: the drawing context, the capture,
// the editor timer, the editor, and last its place as the active movie view.
CFrameView::~CFrameView() {
  draw_dc_.reset();
  draw_dc_count_ = 0;
  if (captured_) SetCapture(false, false);
  StopEditorTimer();
  if (editor_) {
    // Moved out first, so that a call coming back into the view during EndEdit finds no editor;
    // the local reference keeps the editor alive until the block ends.
    ComPtr<IEditor> editor = std::move(editor_);
    try {
      // An exception must not leave a destructor, as that would end the program, so a failing
      // editor is dropped silently.
      editor->EndEdit(1);
    } catch (...) {
    }
  }
  if (FrameViewApp* app = App()) {
    // The application holds a plain pointer to the site, which dies with this view. Another view
    // that is active by now keeps its place.
    if (app->GetActiveMovieView() == site_.get()) app->SetActiveMovieView(nullptr);
  }
}

// The cast also answers null for a null site, so callers may pass GetActiveMovieView() unchecked.
CFrameView* CFrameView::FromSite(IMovieViewSite* site) {
  auto* own = dynamic_cast<Site*>(site);
  return own ? &own->View() : nullptr;
}

IMovieViewSite* CFrameView::GetSite() { return site_.get(); }

// A cast across to a second interface of the document object; it is null for a document that does
// not implement it, and the accessors below pass that null on.
FrameViewDocument* CFrameView::MovieDocument() const { return dynamic_cast<FrameViewDocument*>(GetDocument()); }

FrameViewApp* CFrameView::App() const {
  FrameViewDocument* document = MovieDocument();
  return document ? &document->GetViewApp() : nullptr;
}

IMovieDocument* CFrameView::GetMovieDocument() const {
  FrameViewDocument* document = MovieDocument();
  return document ? document->GetMovieInterface() : nullptr;
}

IEditEngine* CFrameView::GetEngine() const {
  IMovieDocument* document = GetMovieDocument();
  return document ? document->GetEditEngine() : nullptr;
}

std::int32_t CFrameView::TimeToFrame(double time) const {
  IEditEngine* engine = GetEngine();
  return engine ? engine->TimeToFrame(time) : 0;
}

double CFrameView::MovieLength() const {
  IEditEngine* engine = GetEngine();
  return engine ? engine->GetMovieLength() : 0.0;
}

bool CFrameView::MovieLongerThanOneFrame() const {
  IEditEngine* engine = GetEngine();
  return engine && !NearlyEqual(engine->GetMovieLength(), engine->GetFrameDuration(), kRealTolerance);
}

// Time.

void CFrameView::SetTime(double t) {
  // Only the latest time is kept while updates are suspended; ResumeTimeUpdates applies it. A
  // pending time of -1.0 means that none waits.
  if (time_updates_suspended) {
    pending_time_ = t;
    return;
  }
  IEditEngine* engine = GetEngine();
  IAviLayer* layer = engine ? engine->GetImageLayer() : nullptr;
  IMovieLayer* movie = layer ? layer->GetMovieLayer() : nullptr;
  if (movie) {
    const double length = movie->GetLength();
    const double duration = movie->GetFrameDuration();
    // fmod keeps the sign of t, hence the step for negative times below. With length 2.0 and frame
    // duration 0.1, 2.05 becomes 0.05, -0.1 becomes 1.9, and 1.95, past the last frame's start at
    // 1.9, becomes 0. A zero length is left out because fmod by zero gives NaN.
    if (!NearlyEqual(length, 0.0, kRealTolerance)) t = std::fmod(t, length);
    if (t < -kRealTolerance) {
      t += length;
    } else if (t < 0.0) {
      t = 0.0;
    } else if (t > length - duration + kRealTolerance) {
      t = 0.0;
    }
  }
  // Compared after wrapping, so a time that wraps onto the one shown neither repaints nor tells
  // the document.
  if (NearlyEqual(t, time_, kRealTolerance)) return;
  time_ = t;
  if (FrameViewDocument* document = MovieDocument()) document->SetViewedTimes();
  // The onion composite belongs to one time, so the whole frame of it becomes stale.
  if (engine) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
  Invalidate(QRect(), false);
}

// The flag is shared, so this holds back SetTime in the other views too.
void CFrameView::SuspendTimeUpdates() { time_updates_suspended = true; }

void CFrameView::ResumeTimeUpdates() {
  // Cleared before SetTime below, which would otherwise just store the time again.
  time_updates_suspended = false;
  if (pending_time_ != -1.0) {
    const double t = pending_time_;
    pending_time_ = -1.0;
    SetTime(t);
  }
  // The view called first walks the document's views; each of them comes back into this method and
  // stops here. Without the guard two views would resume each other endlessly.
  if (resume_guard) return;
  resume_guard = true;
  try {
    if (IMovieDocument* document = GetMovieDocument()) {
      for (IMovieViewSite* site : document->GetViewSites()) {
        if (site != site_.get()) site->ResumeTimeUpdates();
      }
    }
  } catch (...) {
    // Left set, it would keep later resumes from reaching the other views.
    resume_guard = false;
    throw;
  }
  resume_guard = false;
}

// Leaves time_ alone: the view's own time changes through SetTime or SetViewTime.
void CFrameView::ChangeTime(double time, std::int16_t change_type) {
  if (IMovieDocument* document = GetMovieDocument()) mosaro::ChangeTime(document, time, change_type);
}

// Commands of time.

void CFrameView::AddTimeCommands() {
  // Captures only the view and is copied into the handlers, so it outlives this method and asks
  // for the duration when a command runs.
  const auto duration = [this] {
    IEditEngine* engine = GetEngine();
    return engine ? engine->GetFrameDuration() : 0.0;
  };
  Commands().On(kGoToMovieStart, [this](CommandId) { ChangeTime(0.0, kTimeToMovieStart); });
  Commands().On(kGoToMovieEnd, [this, duration](CommandId) {
    // The start of the last frame, not the end of the movie: 1.9 for length 2.0 and frame duration
    // 0.1.
    ChangeTime(MovieLength() - duration(), kTimeToMovieEnd);
  });
  Commands().On(kGoToPreviousFrame, [this, duration](CommandId) {
    // No limit is applied here: at time 0 this asks for a negative time, which the rule in SetTime
    // would turn into the last frame.
    ChangeTime(time_ - duration(), kTimeToPreviousFrame);
  });
  Commands().On(kGoToNextFrame, [this, duration](CommandId) { ChangeTime(time_ + duration(), kTimeToNextFrame); });
  Commands().On(kTimeBarPreviousFrame, [this](CommandId) {
    // The time bar's commands let the engine step by whole frames instead of adding a duration.
    if (IEditEngine* engine = GetEngine()) ChangeTime(engine->OffsetTimeByFrames(time_, -1), kTimeToPreviousFrame);
  });
  Commands().On(kTimeBarNextFrame, [this](CommandId) {
    if (IEditEngine* engine = GetEngine()) ChangeTime(engine->OffsetTimeByFrames(time_, 1), kTimeToNextFrame);
  });
  const auto longer = [this](CommandUpdate& update) { update.Enable(MovieLongerThanOneFrame()); };
  for (CommandId id : {kGoToMovieStart, kGoToMovieEnd, kGoToPreviousFrame, kGoToNextFrame}) {
    Commands().OnUpdate(id, longer);
  }
  Commands().OnUpdate(kTimeBarPreviousFrame, [this](CommandUpdate& update) {
    update.Enable(GetEngine() && RealGreater(time_, 0.0, kRealTolerance));
  });
  Commands().OnUpdate(kTimeBarNextFrame, [this, duration](CommandUpdate& update) {
    update.Enable(GetEngine() && ExceedsBy(time_, MovieLength() - duration(), kRealTolerance));
  });
}

// Display flags.

void CFrameView::ShowOnionSkin(bool show) {
  // Unlike the alpha and mask flags, this one leaves the onion cache as it is and only repaints.
  if (show == show_onion_) return;
  show_onion_ = show;
  Invalidate(QRect(), false);
}

void CFrameView::ShowAlpha(bool show) {
  if (show == show_alpha_) return;
  show_alpha_ = show;
  MarkOnionStale();
  Invalidate(QRect(), false);
}

void CFrameView::ShowMask(bool show) {
  if (show == show_mask_) return;
  show_mask_ = show;
  MarkOnionStale();
  Invalidate(QRect(), false);
}

void CFrameView::MarkOnionStale() {
  if (IEditEngine* engine = GetEngine()) onion_dirty_ = {0, 0, engine->GetFrameWidth(), engine->GetFrameHeight()};
}

// Life.

void CFrameView::OnInitialUpdate() {
  // Stored directly, without SetTime's notice and repaint; the document is told further down, once
  // the window has its size.
  if (IEditEngine* engine = GetEngine()) time_ = engine->GetCurrentTime();
  FrameViewDocument* document = MovieDocument();
  if (document) {
    if (CFrameView* active = FromSite(document->GetViewApp().GetActiveMovieView())) {
      // A further view of the same document starts with the time bar of the active one; a view of
      // another document has nothing to pass on.
      if (active->GetDocument() == GetDocument()) {
        time_bar_start_ = active->time_bar_start_;
        thumbnail_step_ = active->thumbnail_step_;
      }
    }
  }
  CWispScrollView::OnInitialUpdate();
  const FrameSize size = document ? document->GetFrameSize() : FrameSize{1, 1};
  // Set before the window is resized, because resizeEvent skips the layout while this size is
  // empty.
  zoomed_size_ = QSize(ZoomLength(size.width), ZoomLength(size.height));
  SetScrollSizes(kMmText, zoomed_size_);
  // The new window is not laid out yet: its margins in the MDI area give
  // what it adds around the view, which fills the frame.
  QMdiSubWindow* window = FrameOf(this) ? FrameOf(this)->SubWindow() : nullptr;
  if (window && !window->isVisible()) {
    window->ensurePolished();
    const QMargins m = window->contentsMargins();
    // A 320 x 240 image with margins of 4 at the left, right and bottom and 24 at the top gives a
    // window of 328 x 268.
    window->resize(zoomed_size_ + QSize(m.left() + m.right(), m.top() + m.bottom()));
  } else {
    ResizeParentToFit();
  }
  if (document) document->SetViewedTimes();
  RecalcLayout(true);
  PlaceChildFrame();
  // The window fitted into the MDI area.
  CMainFrame* main = CMainFrame::Get();
  ui::MdiChild* frame = FrameOf(this);
  if (QMdiSubWindow* placed = frame ? frame->SubWindow() : nullptr; placed && main) {
    QRect fitted;
    if (FitWindowRect(main->Client()->viewport()->rect(), placed->geometry(), fitted) &&
        fitted.size() != placed->size()) {
      // Only the fitted size is taken; the window's position is left to KeepChildInside, which is
      // called whether or not the size changed.
      placed->resize(fitted.size());
    }
    main->KeepChildInside(placed);
  }
}

void CFrameView::resizeEvent(QResizeEvent* event) {
  CWispScrollView::resizeEvent(event);
  // Resize events can come before OnInitialUpdate has set the zoomed size. The layout keeps that
  // size, as only the room around the image changed.
  if (!zoomed_size_.isEmpty()) RecalcLayout(true);
}

void CFrameView::OnUpdate(ui::View* sender, long hint, void* object) {
  switch (hint) {
    case 1:
      if (ui::MdiChild* frame = FrameOf(this)) frame->OnUpdateFrameTitle();
      return;
    case 2:
      paint_suspended_ = true;
      // Forgets earlier skips, so that hint 3 repaints only if a paint was turned away during this
      // suspension.
      paint_skipped_ = false;
      break;
    case 3:
      paint_suspended_ = false;
      if (paint_skipped_) Invalidate();
      break;
    default:
      break;
  }
  CWispScrollView::OnUpdate(sender, hint, object);
}

// Playback.

void CFrameView::StartPlaybackTimer() { playback_timer_.start(); }

void CFrameView::StopPlaybackTimer() { playback_timer_.stop(); }

void CFrameView::OnPlaybackTick() {
  IEditEngine* engine = GetEngine();
  IMovieLayer* movie = engine ? engine->GetImageLayer()->GetMovieLayer() : nullptr;
  ComPtr<IMovieFile> file;
  if (movie) movie->QueryInterface(IMovieFile::kIid, file.OutVoid());
  try {
    // A movie layer that offers no IMovieFile, or a missing engine, counts as the end of the
    // range, so playback does not hang on.
    if (!file || file->QueryPlayback() == 0) {
      if (FrameViewDocument* document = MovieDocument()) document->StopPlayback();
    }
  } catch (...) {
    // Stopped before reporting, or the same failure could return with the next tick.
    StopPlaybackTimer();
    ReportException(std::current_exception());
  }
}

void CFrameView::ShowPlaybackFrame(IPict* frame, const MovieRect& image, const MovieRect& window) {
  if (!frame) return;
  std::unique_ptr<ui::DeviceContext> dc = GetDC();
  // Draws straight to the window, outside OnDraw, so the onion skin, mask and grid are not
  // composed. Rectangles hold edges while Draw takes sizes: left 10 and right 330 give a width of
  // 320.
  frame->Draw(*dc, window.left, window.top, window.right - window.left, window.bottom - window.top, image.left,
              image.top, image.right - image.left, image.bottom - image.top);
}

// The window around the image is grey (the display itself is in
// frame_display.cpp).

ui::ColorRef CFrameView::BackgroundColor() const { return ui::Rgb(128, 128, 128); }

void CFrameView::OnDraw(ui::DeviceContext& dc) {
  if (paint_suspended_) {
    // Remembered so that the end of the suspension asks for the repaint lost here.
    paint_skipped_ = true;
    return;
  }
  paint_skipped_ = false;
  if (ui::MdiChild* frame = FrameOf(this)) frame->OnUpdateFrameTitle();
  DrawDisplay(dc);
  // A drag over the view shows its feedback over the frame.
  if (drop_feedback_) drop_feedback_->DrawFeedback(dc);
}

}  // namespace mosaro::views

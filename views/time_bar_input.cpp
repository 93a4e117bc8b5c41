// The time bar's input: mouse, keys, the scroll bar and ruler buttons, the
// drag's auto-scroll and the commands of menu 103.

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "actions/action.h"
#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/action.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/ui/command_items.h"
#include "platform/ui/menu_builder.h"
#include "platform/ui/window_timers.h"
#include "resources/pictures.h"
#include "resources/program_resources.h"
#include "views/frame_view.h"
#include "views/main_frame.h"
#include "views/status_bar.h"
#include "views/stretch_scroll.h"
#include "views/time_bar.h"

namespace mosaro::views {
namespace {

// Distance in pixels past either end of the ruler before a drag scrolls. Within it the dragged end
// still follows the mouse, so the outermost frame can be picked without moving the strip.
constexpr int kAutoScrollMargin = 5;
constexpr std::int64_t kAutoScrollFirstPause = 200;
constexpr std::int64_t kAutoScrollPeriod = 100;
constexpr int kAutoScrollTick = 10;
constexpr int kButtonPeriod = 55;
constexpr int kDragThreshold = 3;

// Turns Qt's modifier flags into the bar's own bits, so that OnLeftDown, OnMouseMoveAt and
// OnLeftUp can be called without a Qt event.
unsigned ModifiersOf(Qt::KeyboardModifiers m) {
  return (m & Qt::ControlModifier ? kModCtrl : 0u) | (m & Qt::ShiftModifier ? kModShift : 0u) |
         (m & Qt::AltModifier ? kModAlt : 0u);
}

std::string Number(long n) {
  // A 64-bit long takes at most 20 characters with its sign, so 24 bytes also hold the terminator.
  char text[24];
  std::snprintf(text, sizeof text, "%ld", n);
  return text;
}

// Null while there is no main frame, so callers test the result before use.
WispStatBar* StatusBar() {
  CMainFrame* frame = CMainFrame::Get();
  return frame ? frame->GetStatusBarMember() : nullptr;
}

}  // namespace

// The view moves first and the action carries the time read back from it, not t, so what is
// executed matches what the view took. Without a document or host the view still moves, but no
// action runs.
void SetViewCurrentTime(CFrameView* view, double t) {
  if (!view) return;
  view->SetTime(t);
  IMovieDocument* document = view->GetMovieDocument();
  if (!document || !document->GetHost()) return;
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("time", CreateDoubleValue(view->GetTime()), nullptr);
  ComPtr<IAction> action(CreateAction(5, document, 0, parameters.get()));
  document->GetHost()->Execute(action.get());
}

// Sends the action only and leaves segment_start_ and segment_end_ alone; OnLeftUp stores its new
// frames before calling. When NormalizeSegment gives no result, or there is no application host,
// the call does nothing.
void CTimeBar::SetSegment(double start, double end) {
  const auto segment = NormalizeSegment(scale_, start, end, movie_length_, frame_count_);
  IAppHost* host = host_.GetAppHost();
  if (!segment || !host) return;
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  parameters->SetValueAndRelease("startTime", CreateDoubleValue(segment->first), nullptr);
  parameters->SetValueAndRelease("endTime", CreateDoubleValue(segment->second), nullptr);
  ComPtr<IAction> action(CreateAction(6, host->GetActiveMovieContext(), 0, parameters.get()));
  host->Execute(action.get());
}

// The cursor.

void CTimeBar::UpdateCursor(QPoint at, unsigned modifiers) {
  hit_code_ = 0;
  if (view_ && (Inside(layout_.ruler, at) || Inside(layout_.strips, at))) {
    // The segment's end frame is inclusive, so its handle lies at the left edge of the frame after
    // it: for frames 2 to 4 that is the x of frame 5.
    hit_code_ = SegmentHitCode(at.x(), scale_.FrameToX(segment_start_), scale_.FrameToX(segment_end_ + 1), drag_,
                               modifiers);
  }
  if (hit_code_ == 0) {
    unsetCursor();
    return;
  }
  // A cursor that cannot be loaded costs only the picture. hit_code_ keeps its value, so the
  // handle can still be dragged.
  try {
    setCursor(ProgramCursor(std::to_string(hit_code_), devicePixelRatioF()));
  } catch (const CResourceException&) {
    unsetCursor();
  }
}

void CTimeBar::ShowPrompt(int id, bool value_panes) {
  // The status bar's flag is the reverse of value_panes: OnMouseMoveAt too passes false where it
  // goes on to fill the two value texts.
  if (WispStatBar* bar = StatusBar()) bar->SetStatusPrompt(id, !value_panes);
}

// The mouse.

void CTimeBar::OnLeftDown(QPoint at, unsigned modifiers) {
  captured_ = true;
  press_ = at;
  cursor_ = at;
  // Zero means that this drag has not yet gone past the ruler's ends, so the first pause applies
  // again to each press.
  auto_scroll_time_ = 0;
  // The area is chosen once, at the press, and holds until release. A drag that leaves the strips
  // therefore goes on as a segment drag.
  if (Inside(layout_.ruler, at) || Inside(layout_.strips, at)) {
    press_on_ = Press::kStrips;
  } else if (Inside(layout_.left_panel, at)) {
    press_on_ = Press::kPanel;
  } else if (Inside(layout_.left_button, at) || Inside(layout_.right_button, at)) {
    press_on_ = Press::kButton;
    // The press itself does not scroll; the timer's calls to OnButtonTimer do, until OnLeftUp
    // kills the timer. The return skips the first move that the other areas get.
    timers_->Set(this, kButtonTimer, kButtonPeriod, [this](int) { OnButtonTimer(); });
    Invalidate(PaintRect(layout_.left_button), false);
    Invalidate(PaintRect(layout_.right_button), false);
    return;
  } else {
    press_on_ = Press::kNone;
  }
  // A press acts as a first move.
  if (press_on_ != Press::kNone || Inside(layout_.right_panel, at)) OnMouseMoveAt(at, modifiers);
}

// Serves real mouse moves, the first move made by OnLeftDown and the repeats of the auto-scroll.
// What it does depends on captured_ and press_on_: extend or begin a segment drag, choose a time
// step, or with no button down show the hover prompt. cursor_ is stored before any return because
// both timers read it.
void CTimeBar::OnMouseMoveAt(QPoint at, unsigned modifiers) {
  cursor_ = at;
  UpdateCursor(at, modifiers);
  WispStatBar* status = StatusBar();
  if (!HasMovie()) return;
  if (captured_ && press_on_ == Press::kStrips) {
    // The inner max keeps the upper bound from falling below the lower one when there are no
    // frames; the result is then 0.
    const auto clamp_frame = [this](std::int32_t f) { return std::clamp(f, 0, std::max(frame_count_ - 1, 0)); };
    const std::int32_t f = clamp_frame(scale_.XToFrame(at.x(), false));
    if (drag_.running) {
      drag_.end = f;
      // The vertical position overrides the frame found from x.
      if (at.y() > layout_.strips.bottom()) drag_.end = frame_count_ - 1;
      if (at.y() < layout_.ruler.top()) drag_.end = 0;
      RepaintRuler();
      const bool before = at.x() < layout_.ruler.left() - kAutoScrollMargin;
      const bool after = at.x() > layout_.ruler.right() + kAutoScrollMargin;
      if (before || after) {
        const auto now = static_cast<std::int64_t>(clock_());
        // The stored time is set ahead so that the one period test below also covers the first
        // pause. Leaving the ruler at 1000 stores 1100, and the first cell moves once the clock is
        // past 1200; from then on the time of each scroll is stored, giving steps a little over
        // 100 ms apart.
        if (auto_scroll_time_ == 0) {
          // The first cell moves once the first pause is over.
          auto_scroll_time_ = static_cast<std::uint64_t>(now + kAutoScrollFirstPause - kAutoScrollPeriod);
        } else if (now - static_cast<std::int64_t>(auto_scroll_time_) > kAutoScrollPeriod) {
          // The min stops at the last full view and the max then lifts a negative result to 0.
          // With 10 cells in all and 15 visible, the min gives -5 and the strip stays at 0.
          const std::int32_t first = std::max(std::min(strip_.first + (before ? -1 : 1), strip_.total - strip_.visible), 0);
          ScrollTo(first);
          Invalidate(QRect(), false);
          auto_scroll_time_ = static_cast<std::uint64_t>(now);
        }
        // Scrolling goes on while the mouse rests.
        if (!auto_scroll_pending_) {
          // Lets one shot wait at a time, however many moves arrive. The shot repeats the move at
          // the latest cursor_, but with the modifiers of the move that armed it, and that call
          // arms the next one. Release clears captured_, which ends the chain.
          auto_scroll_pending_ = true;
          QTimer::singleShot(kAutoScrollTick, this, [this, modifiers] {
            auto_scroll_pending_ = false;
            if (captured_ && drag_.running) OnMouseMoveAt(cursor_, modifiers);
          });
        }
      }
    } else if (hit_code_ == 105) {
      // The start handle moves, so the segment's end is the fixed side and goes into drag_.start.
      // The pair may thus run backwards until OnLeftUp swaps it. A handle drag needs no threshold
      // and begins with the press itself.
      drag_ = {true, segment_end_, f};
      RepaintRuler();
    } else if (hit_code_ == 109) {
      // The end handle moves and the segment's start stays fixed.
      drag_ = {true, segment_start_, f};
      RepaintRuler();
    } else if (std::abs(at.x() - press_.x()) >= kDragThreshold) {
      drag_ = {true, clamp_frame(scale_.XToFrame(press_.x(), false)), f};
      RepaintRuler();
    }
    if (status) {
      status->SetStatusPrompt(kExtendedSelectionPrompt, false);
      // The drag may run either way, hence min and max; frames count from 0 inside and from 1 on
      // screen.
      status->SetFirstValueText(Number(std::min(drag_.start, drag_.end) + 1));
      status->SetSecondValueText(Number(std::max(drag_.start, drag_.end) + 1));
    }
    return;
  }
  if (captured_ && press_on_ == Press::kPanel) {
    // Outside the panel the last step chosen stays in force.
    if (Inside(layout_.left_panel, at) && Inside(layout_.left_panel, press_) && view_) {
      const TimeScaleGeometry g = ScaleGeometry();
      // Each tick's row is one step: with the top at 20 and a spacing of 12, y = 47 gives 27 / 12
      // = 2. Positions above or below the ticks clamp to 0 or 11. Only the panel is redrawn while
      // dragging; OnLeftUp brings the strips up to date.
      view_->SetThumbnailStep(static_cast<std::int16_t>(std::clamp((at.y() - g.top) / g.spacing, 0, 11)));
      scale_.step = view_->GetThumbnailStep();
      Invalidate(PaintRect(layout_.left_panel), false);
    }
    if (status) status->SetStatusPrompt(kTimeScalePrompt, true);
    return;
  }
  // A press on a button or on no active area leaves the status bar as it is.
  if (captured_) return;
  if (Inside(layout_.left_panel, at)) {
    if (status) status->SetStatusPrompt(kTimeScalePrompt, true);
    return;
  }
  if (status) {
    status->SetStatusPrompt(kFilmStripPrompt, false);
    status->SetSecondValueText(Number(scale_.TimeToFrame(view_->GetTime()) + 1));
    // Past the movie's end the pane stays at the last frame's number.
    status->SetFirstValueText(Number(std::min(scale_.XToFrame(at.x(), false) + 1, frame_count_)));
  }
}

void CTimeBar::OnLeftUp(QPoint at, unsigned) {
  if (!captured_) return;
  captured_ = false;
  // Kept in a local because the member is cleared before the branches below run.
  const Press press = press_on_;
  press_on_ = Press::kNone;
  if (press == Press::kStrips && HasMovie()) {
    if (drag_.running) {
      drag_.running = false;
      if (drag_.start > drag_.end) std::swap(drag_.start, drag_.end);
      // A drag that ends on its anchor frame makes no segment. It falls through, and drag_ goes
      // back to the present segment so that the repaint shows the old band.
      if (drag_.start < drag_.end) {
        segment_start_ = drag_.start;
        segment_end_ = drag_.end;
        follow_ = false;
        // The end passed on is the time at which the last frame begins, not the time at which it
        // is over.
        SetSegment(scale_.FrameToTime(drag_.start), scale_.FrameToTime(drag_.end));
        RepaintRuler();
        return;
      }
      drag_.start = segment_start_;
      drag_.end = segment_end_;
    } else {
      // Unlike a drag, a click is not clamped: beyond the last frame it changes nothing.
      const std::int32_t n = scale_.XToFrame(at.x(), false);
      if (n >= 0 && n < frame_count_) SetViewCurrentTime(view_, scale_.FrameToTime(n));
    }
    RepaintRuler();
  } else if (press == Press::kPanel) {
    Update();
    // The cells drawn for the old step show other times, so none can be reused.
    film_cache_first_.reset();
    Invalidate(QRect(), false);
  } else if (press == Press::kButton) {
    timers_->Kill(this, kButtonTimer);
    Invalidate(PaintRect(layout_.left_button), false);
    Invalidate(PaintRect(layout_.right_button), false);
  }
}

void CTimeBar::OnButtonTimer() {
  // Press and cursor must lie in the same button. Sliding off pauses the scrolling, coming back
  // resumes it, and sliding onto the other button does nothing.
  if (Inside(layout_.left_button, press_) && Inside(layout_.left_button, cursor_)) {
    OnScroll(CStretchScroll::kSbLineUp);
  } else if (Inside(layout_.right_button, press_) && Inside(layout_.right_button, cursor_)) {
    OnScroll(CStretchScroll::kSbLineDown);
  }
}

void CTimeBar::OnScroll(int code) {
  if (!HasMovie()) return;
  // Without a scroll bar the present position stands in for the thumb's.
  double tracking = strip_.first;
  if (scroll_) scroll_->GetScrollInfo(nullptr, nullptr, nullptr, nullptr, &tracking);
  const std::int32_t first = ScrolledFirst(code, strip_, tracking);
  // The two final codes must go on even when nothing moves. Tracking the thumb from 10 to 25 has
  // already set the first cell to 25 but redrawn only the ruler; without this exception the strips
  // would still show 10.
  if (first == strip_.first && code != CStretchScroll::kSbThumbPosition && code != CStretchScroll::kSbEndScroll) return;
  ScrollTo(first);
  RepaintRuler();
  // While the thumb is dragged only the ruler follows.
  if (code != CStretchScroll::kSbThumbTrack) Invalidate(QRect(), false);
}

void CTimeBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLeftDown(event->position().toPoint(), ModifiersOf(event->modifiers()));
}

void CTimeBar::mouseMoveEvent(QMouseEvent* event) {
  OnMouseMoveAt(event->position().toPoint(), ModifiersOf(event->modifiers()));
}

void CTimeBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) OnLeftUp(event->position().toPoint(), ModifiersOf(event->modifiers()));
}

// Keys only change the cursor (Ctrl, Alt and Shift choose the handle).
void CTimeBar::keyPressEvent(QKeyEvent* event) { UpdateCursor(mapFromGlobal(QCursor::pos()), ModifiersOf(event->modifiers())); }

void CTimeBar::keyReleaseEvent(QKeyEvent* event) {
  // Key events carry no mouse position, so it is asked for here.
  UpdateCursor(mapFromGlobal(QCursor::pos()), ModifiersOf(event->modifiers()));
}

void CTimeBar::contextMenuEvent(QContextMenuEvent* event) {
  const ui::MenuTemplate* menu = ProgramResources().FindMenu(ui::ResourceName(kTimeBarMenu));
  if (!menu) throw CResourceException("menu 103 is missing");
  CMainFrame* frame = CMainFrame::Get();
  QMenu* popup = ui::BuildPopupMenu(*menu, 0, frame ? static_cast<QWidget*>(frame) : this);
  // popup() returns while the menu is still open, so the menu lives on the heap and deletes itself
  // when closed.
  popup->setAttribute(Qt::WA_DeleteOnClose);
  if (frame) ui::ConnectCommands(popup, *frame);
  unsetCursor();
  popup->popup(event->globalPos());
}

// Commands.

void CTimeBar::SetStep(int step) {
  // Choosing the step already in use returns before the film strip's cache is dropped, which saves
  // fetching every thumbnail again.
  if (!view_ || step == view_->GetThumbnailStep()) return;
  film_cache_first_.reset();
  view_->SetThumbnailStep(static_cast<std::int16_t>(step));
  follow_ = false;
  Update();
  Invalidate(QRect(), false);
}

// The handlers test HasMovie() themselves and do not rely on the update handlers having disabled
// the command.
void CTimeBar::AddCommands() {
  ui::CommandMap& map = Commands();
  const auto has_engine = [this] { return HasMovie(); };
  const auto longer_than_a_frame = [this] {
    // The tolerance makes a movie of a single frame count as such despite rounding in its length.
    return HasMovie() && !NearlyEqual(movie_length_, scale_.frame_duration, kRealTolerance);
  };
  for (CommandId id : {kPutVisibleInSegment, kPutAllInSegment, kGoToFrame, kDefineSegment}) {
    map.OnUpdate(id, [longer_than_a_frame](CommandUpdate& u) { u.Enable(longer_than_a_frame()); });
  }
  map.On(kPutVisibleInSegment, [this](CommandId) {
    if (!HasMovie()) return;
    follow_ = false;
    const double visible = scale_.VisibleTime();
    // Counts the whole frames that fit, taking one off if rounding made their product exceed the
    // visible time. With 0.04 s frames and 1 s visible, m is 25 and the last frame begins 24 *
    // 0.04 = 0.96 s after the bar's start.
    auto m = TruncateTo<std::int32_t>(visible / scale_.frame_duration);
    if (m * scale_.frame_duration > visible) --m;
    SetSegment(scale_.start + kRulerSlack, scale_.start + (m - 1) * scale_.frame_duration + kRulerSlack);
  });
  map.On(kPutAllInSegment, [this](CommandId) {
    // Ends at the start of the last frame: 100 frames of 0.04 s give 3.96, not 4.
    if (HasMovie()) SetSegment(0, (frame_count_ - 1) * scale_.frame_duration);
  });
  map.On(kGoToFrame, [this](CommandId) {
    if (!HasMovie()) return;
    // The dialog counts from 1. Its answer is clamped to the movie before it is turned back into a
    // time.
    std::int32_t value = scale_.TimeToFrame(view_->GetTime()) + 1;
    if (host_.PickFrameNumber(frame_count_, value))
      SetViewCurrentTime(view_, (std::clamp(value, 1, frame_count_) - 1) * scale_.frame_duration);
  });
  map.On(kDefineSegment, [this](CommandId) {
    if (!HasMovie()) return;
    // Converted to 1-based numbers for the dialog and back afterwards; the answer is checked only
    // by NormalizeSegment, inside SetSegment.
    std::int32_t first = segment_start_ + 1, last = segment_end_ + 1;
    if (host_.DefineSegment(frame_count_, first, last))
      SetSegment((first - 1) * scale_.frame_duration, (last - 1) * scale_.frame_duration);
  });
  const auto shift = [this](bool forward) {
    if (!HasMovie()) return;
    follow_ = false;
    if (forward ? !engine_->CanMoveSegmentForward() : !engine_->CanMoveSegmentBack()) return;
    // Moves by the segment's own length, so the new one adjoins the old: frames 10 to 14 are 5
    // frames, or 0.2 s at 0.04 s each, and forward gives 15 to 19.
    const double length = (segment_end_ - segment_start_ + 1) * scale_.frame_duration * (forward ? 1 : -1);
    SetSegment(engine_->GetSegmentStart() + length, engine_->GetSegmentEnd() + length);
  };
  map.On(kShiftSegmentBack, [shift](CommandId) { shift(false); });
  map.On(kShiftSegmentForward, [shift](CommandId) { shift(true); });
  map.OnUpdate(kShiftSegmentBack, [this](CommandUpdate& u) { u.Enable(HasMovie() && engine_->CanMoveSegmentBack()); });
  map.OnUpdate(kShiftSegmentForward,
               [this](CommandUpdate& u) { u.Enable(HasMovie() && engine_->CanMoveSegmentForward()); });
  map.On(kScaleToFitSegment, [this](CommandId) {
    if (!HasMovie()) return;
    // One frame more than the segment holds: frames 10 to 14 ask for 6 frames of room.
    const double needed = (segment_end_ - segment_start_ + 2) * scale_.frame_duration;
    int step = -1;
    // Takes the first step from 0 to 10 that shows more than the needed time. If none does, the
    // view keeps its scale and place.
    for (int i = 0; i <= 10 && step < 0; ++i)
      if (scale_.VisibleTime(i) > needed) step = i;
    if (step < 0) return;
    const double per_cell = scale_.Step(step);
    // Rounds down to a whole cell: a segment at 7.3 s with 2 s cells starts the bar at 3 * 2 = 6
    // s. The slack keeps a start that rounding left just under a boundary from dropping to the
    // cell before.
    const double start = TruncateTo<std::int64_t>((engine_->GetSegmentStart() + kRulerSlack) / per_cell) * per_cell;
    if (step == view_->GetThumbnailStep() && NearlyEqual(start, view_->GetTimeBarStart(), kRealTolerance)) return;
    film_cache_first_.reset();
    // The view holds both step and start, so they are set there before Update runs.
    view_->SetThumbnailStep(static_cast<std::int16_t>(step));
    view_->SetTimeBarStart(start);
    follow_ = false;
    Update();
  });
  map.OnUpdate(kScaleToFitSegment, [this](CommandUpdate& u) { u.Enable(view_ != nullptr); });
  // The ids are consecutive, so the distance from the first is the step's index: 32806 is step 3.
  map.OnRange(kFirstStepCommand, kFirstStepCommand + kTimeStepCount - 1,
              [this](CommandId id) { SetStep(static_cast<int>(id - kFirstStepCommand)); });
  map.OnUpdateRange(kFirstStepCommand, kFirstStepCommand + kTimeStepCount - 1, [this](CommandUpdate& u) {
    const int step = static_cast<int>(u.Id() - kFirstStepCommand);
    // A step shorter than one frame is disabled, since neighbouring cells would show the same
    // frame; the tolerance still admits a step equal to the frame's duration.
    u.Enable(HasMovie() && scale_.Step(step) >= scale_.frame_duration - kRealTolerance);
    u.SetCheck(view_ && view_->GetThumbnailStep() == step ? 1 : 0);
  });
  map.On(kScaleToFitMovie, [this](CommandId) {
    if (HasMovie()) SetStep(StepToFitMovie(scale_, movie_length_));
  });
  map.OnUpdate(kScaleToFitMovie, [has_engine](CommandUpdate& u) { u.Enable(has_engine()); });
  map.On(kFilmStripPreferences, [this](CommandId) {
    // The dialog edits a copy, so cancelling leaves settings_ untouched.
    TimeBarSettings settings = settings_;
    if (host_.EditFilmStripPreferences(settings)) ApplyPreferences(settings);
  });
  map.OnUpdate(kFilmStripPreferences, [this](CommandUpdate& u) { u.Enable(view_ != nullptr); });
}

void CTimeBar::ApplyPreferences(const TimeBarSettings& chosen) {
  settings_.show_film = chosen.show_film;
  settings_.show_sprockets = chosen.show_sprockets;
  settings_.show_scroll = chosen.show_scroll;
  settings_.show_sound = chosen.show_sound;
  // Heights are clamped before they are stored and written, so the profile gets the same values
  // that the layout uses.
  settings_.film_height = std::clamp(chosen.film_height, kMinBarHeight, kMaxBarHeight);
  settings_.sound_height = std::clamp(chosen.sound_height, kMinBarHeight, kMaxBarHeight);
  WriteTimeBarPreferences(host_.GetProfile(), settings_);
  RecalcLayout();
  UpdateThumbnailSize();
  Update();
}

}  // namespace mosaro::views

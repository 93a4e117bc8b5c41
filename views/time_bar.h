#pragma once
// CTimeBar: the bar under the movie tool bar that shows the time of the
// active movie view: a ruler with frame numbers or time codes, the current
// frame's mark and the segment's band; the film strip of thumbnails between
// two rows of sprocket holes; the waveform of the movie's sound; the
// time-scale slider at the left and a stretch scroll bar below. It follows
// the active view, which keeps the bar's start time and time step, so every
// view comes back to its own place.
//
// A click on the ruler or strips makes that frame current and a drag sets
// the segment (Ctrl or the start handle moves the start, Alt or the end
// handle the end, Shift the nearer end); both go through the host as
// actions 5 and 6, so they are logged, recorded and undoable. Dragging past
// the ends scrolls one cell every 100 ms after a first 200 ms; below the
// strips the segment runs to the last frame, above the bar to the first.
// The right button opens menu 103, whose commands the main frame routes to
// the bar (time_bar_scale.h has the arithmetic).
//
// All drawing goes to the bar's backing image. The film strip keeps what it
// drew: after a scroll the cached picture moves and only the cells that came
// in are fetched.

#include <QFont>
#include <QImage>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "core/interfaces/time_bar.h"
#include "platform/ui/backing_window.h"
#include "platform/ui/command_map.h"
#include "views/time_bar_scale.h"

namespace mosaro {
class IAppHost;
class IEditEngine;
class IMovieDocument;
class Profile;
namespace ui {
class ControlTimers;
}
}  // namespace mosaro

namespace mosaro::views {

class CFrameView;
class CStretchScroll;

// What the bar needs of the program.
class TimeBarHost {
 public:
  virtual Profile& GetProfile() = 0;
  // The application host: Execute and the active movie context.
  virtual IAppHost* GetAppHost() = 0;
  // "Go To Frame": a number in 1..count from `value`; true on OK.
  virtual bool PickFrameNumber(std::int32_t count, std::int32_t& value) = 0;
  // The Define Segment dialog (1-based frames); true on OK.
  virtual bool DefineSegment(std::int32_t count, std::int32_t& first, std::int32_t& last) = 0;
  // The Film Strip Preferences dialog; true on OK with the new values.
  virtual bool EditFilmStripPreferences(TimeBarSettings& settings) = 0;
  // True while the user holds Escape (the film strip stops drawing).
  virtual bool EscapePending() { return false; }

 protected:
  ~TimeBarHost() = default;
};

// Command ids of the bar.
inline constexpr CommandId kFirstStepCommand = 32803;
inline constexpr CommandId kScaleToFitMovie = 32815;
inline constexpr CommandId kScaleToFitSegment = 32828;
inline constexpr CommandId kPutAllInSegment = 32829;
inline constexpr CommandId kPutVisibleInSegment = 32830;
inline constexpr CommandId kShiftSegmentBack = 32831;
inline constexpr CommandId kShiftSegmentForward = 32832;
inline constexpr CommandId kDefineSegment = 32833;
inline constexpr CommandId kGoToFrame = 32835;
inline constexpr CommandId kFilmStripPreferences = 33038;
inline constexpr int kTimeBarMenu = 103;
inline constexpr int kScrollBarId = 109;
inline constexpr int kButtonTimer = 110;
inline constexpr int kFilmStripPrompt = 58094;
inline constexpr int kTimeScalePrompt = 58095;
inline constexpr int kExtendedSelectionPrompt = 58098;

// Action 5 {"time": the view's time after it moved to t}, through the host.
void SetViewCurrentTime(CFrameView* view, double t);

class CTimeBar : public ui::BackingWindow, public ITimeBar, public ui::CommandTarget {
 public:
  CTimeBar(TimeBarHost& host, QWidget* parent);
  ~CTimeBar() override;

  // Makes the bar a child of the main frame's client area; null when its
  // pictures cannot be loaded.
  static CTimeBar* CreateTimeBar(TimeBarHost& host, QWidget* main_frame);

  // ITimeBar
  HRESULT QueryInterface(const Guid& iid, void** out) override;
  RefCount AddRef() override { return 1; }
  RefCount Release() override { return 1; }
  void Update() override;
  // The range's ends come in either order.
  void OnFramesChanged(double end, double start, IEditEngine* engine) override;

  // The bar shows and hides with the tool-bar row that holds it.
  void setVisible(bool visible) override;

  void SetView(CFrameView* view);
  CFrameView* GetView() const { return view_; }

  // State for the program and its tests.
  const TimeBarSettings& Settings() const { return settings_; }
  const TimeBarLayout& Layout() const { return layout_; }
  const TimeScale& Scale() const { return scale_; }
  const StripPosition& Strip() const { return strip_; }
  bool HasSound() const { return has_sound_; }
  int HitCode() const { return hit_code_; }
  const DragState& Drag() const { return drag_; }
  std::int32_t SegmentStartFrame() const { return segment_start_; }
  std::int32_t SegmentEndFrame() const { return segment_end_; }
  // How many thumbnails the film strip fetched since the count was reset.
  int ThumbnailsFetched() const { return fetched_; }
  void ResetFetchCount() { fetched_ = 0; }
  // The strip's picture as last drawn (strip size).
  QImage FilmStripImage() const;
  // Draws the film strip now (as a paint does).
  void RedrawFilmStrip();
  // Forgets the drawn strip: the next paint draws every cell.
  void DropFilmStripCache();

  // The clock of the drag's auto-scroll (milliseconds); tests give their own.
  void SetClock(std::function<std::uint64_t()> clock) { clock_ = std::move(clock); }
  void SetTimers(ui::ControlTimers& timers) { timers_ = &timers; }

  // SetSegment of the bar: normalised (time_bar_scale.h), then action 6
  // {"startTime", "endTime"} for the active movie through the host.
  void SetSegment(double start, double end);

  // The input path (also reached from the event handlers); `modifiers` are
  // kModCtrl | kModShift | kModAlt.
  void OnLeftDown(QPoint at, unsigned modifiers);
  void OnMouseMoveAt(QPoint at, unsigned modifiers);
  void OnLeftUp(QPoint at, unsigned modifiers);
  void OnScroll(int code);
  void OnButtonTimer();

  // Applies new preference values: stores, writes and lays out again.
  void ApplyPreferences(const TimeBarSettings& settings);

 protected:
  void OnDraw(ui::DeviceContext& dc) override;
  ui::ColorRef BackgroundColor() const override;
  bool ShowsBackgroundOnly() const override { return !HasMovie(); }
  void OnBackingDropped() override { film_cache_first_.reset(); }
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  bool LoadPictures();
  void RecalcLayout();
  void UpdateThumbnailSize();
  void SetScrollInfo();
  void ScrollTo(std::int32_t first);
  void UpdateCursor(QPoint at, unsigned modifiers);
  void ShowPrompt(int id, bool value_panes);
  void AddCommands();
  bool HasMovie() const;
  void SetStep(int step);

  void DrawRuler(QImage& target);
  void DrawFilmStrip(QImage& target);
  void DrawSprockets(QImage& target, const QRect& row);
  void DrawSoundStrip(QImage& target);
  struct TimeScaleGeometry {
    bool picture = false;
    int label_top = -1;
    int top = 0;      // the first tick
    int spacing = 1;  // between ticks
  };
  TimeScaleGeometry ScaleGeometry() const;
  void DrawTimeScale(QImage& target);
  void RepaintRuler();
  // The stamp of the document's thumbnails, kept while its name and
  // modified state stay.
  std::uint32_t ThumbnailStampOf(IMovieDocument* document);

  TimeBarHost& host_;
  QPointer<CFrameView> view_;
  IMovieDocument* document_ = nullptr;
  IEditEngine* engine_ = nullptr;
  TimeBarSettings settings_;
  TimeBarLayout layout_;
  TimeScale scale_;
  StripPosition strip_;
  bool has_sound_ = false;
  std::int32_t frame_width_ = 0, frame_height_ = 0;
  std::int32_t frame_count_ = 0;
  double movie_length_ = 0.0;
  bool follow_ = true;
  bool film_dirty_ = false;
  int hit_code_ = 0;
  DragState drag_;
  std::int32_t segment_start_ = 0, segment_end_ = 0;
  QPoint press_;
  QPoint cursor_;
  bool captured_ = false;
  enum class Press { kNone, kStrips, kPanel, kButton } press_on_ = Press::kNone;
  std::uint64_t auto_scroll_time_ = 0;
  std::function<std::uint64_t()> clock_;
  ui::ControlTimers* timers_;
  QFont label_font_, panel_font_;
  QImage sprocket_, scale_picture_;
  QImage arrows_[4];
  QImage time_gradient_, frame_gradient_, ruler_background_;
  std::optional<std::int32_t> film_cache_first_;
  std::optional<std::uint32_t> stamp_;
  IMovieDocument* stamp_document_ = nullptr;
  std::pair<std::string, bool> stamp_key_;
  int fetched_ = 0;
  CStretchScroll* scroll_ = nullptr;
  bool auto_scroll_pending_ = false;
  struct Shown {
    std::int32_t first, visible, total, segment_start, segment_end, current;
    int step, thumbnail_width;
    std::int16_t time_mode;
    double frame_duration;
    bool sound;
    bool operator==(const Shown&) const = default;
  };
  std::optional<Shown> shown_;
};

}  // namespace mosaro::views

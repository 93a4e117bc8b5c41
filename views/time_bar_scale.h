#pragma once
// The arithmetic of the time bar (time_bar.h), free of windows: its settings,
// the twelve time steps, the mapping between times and ruler pixels, the
// layout of its rows, the scroll state of the film strip, the hit code of the
// cursor and the normalisation of a new segment.
//
// Settings live in profile section "TimeBar". A value that does not parse
// as an integer, or lies outside 10..100 (the preferences dialog's range,
// used for every height), falls back to its default; a flag other than 0
// counts as 1.

#include <QRect>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mosaro {
class Profile;
}

namespace mosaro::views {

inline constexpr std::string_view kTimeBarSection = "TimeBar";
inline constexpr int kTimeStepCount = 12;
inline constexpr int kCellGap = 4;
inline constexpr int kSideWidth = 19;
inline constexpr int kMinThumbnailWidth = 10;
inline constexpr int kMaxThumbnailWidth = 150;
inline constexpr int kMinBarHeight = 10;
inline constexpr int kMaxBarHeight = 100;
// Times closer than this count as one on the ruler.
inline constexpr double kRulerSlack = 0.0005;

struct TimeBarSettings {
  int ruler_height = 15;
  int film_height = 40;
  int sound_height = 25;
  int scroll_height = 15;
  bool show_film = true;
  bool show_sound = true;
  bool show_scroll = true;
  bool show_sprockets = true;
};

// Reads the eight keys in order ("RulerBar Height", "FilmStrip Height",
// "SoundStrip Height", "ScrollBar Height", "Show FilmStrip",
// "Show SoundStrip", "Show ScrollBar", "Show Sprockets"), each written back
// as read so that every key exists afterwards.
TimeBarSettings ReadTimeBarSettings(Profile& profile);
// The value as "%lg".
void WriteTimeBarSetting(Profile& profile, std::string_view key, double value);
// The six keys the preferences offer, in their order.
void WriteTimeBarPreferences(Profile& profile, const TimeBarSettings& settings);

// Seconds per cell of the steps: frame duration x 1, 2, 4, 8, then 0.5, 1,
// 2, 4, 10, 20, 60 and 120 seconds.
std::array<double, kTimeStepCount> BuildStepTable(double frame_duration);
// "%02d:%02d:%02d" of minutes within the hour, seconds and hundredths.
std::string FormatRulerTime(double t);
// The frame's aspect at the strip's height, limited to 10..150.
int ThumbnailWidth(int frame_width, int frame_height, int film_height);

// The rows of the bar for a client width (platform rectangles kept as
// QRect::adjusted forms: left, top, right, bottom inclusive of the far edge
// as the bar draws them).
struct TimeBarLayout {
  int total_height = 0;
  int sprocket_height = 0;
  QRect left_button, right_button;  // empty while the scroll bar shows
  QRect ruler;
  QRect upper_sprockets, film, lower_sprockets, sound;
  QRect left_panel, right_panel;
  QRect scroll_bar;
  QRect strips;  // film, sound and both sprocket rows
  bool film_shown = false, sprockets_shown = false, sound_shown = false, scroll_shown = false;
};
// Rectangles here are (left, top, right, bottom) as QRect(QPoint(l, t),
// QPoint(r, b)), so width() is r - l + 1; Width/Height below give r - l.
inline int Width(const QRect& r) { return r.right() - r.left(); }
inline int Height(const QRect& r) { return r.bottom() - r.top(); }
inline QRect Edges(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r, b)); }
// The rectangle as Qt draws it.
inline QRect PaintRect(const QRect& e) { return QRect(e.left(), e.top(), Width(e), Height(e)); }
inline bool Inside(const QRect& r, QPoint p) {
  return p.x() >= r.left() && p.x() < r.right() && p.y() >= r.top() && p.y() < r.bottom();
}
TimeBarLayout LayOutTimeBar(const TimeBarSettings& settings, bool has_sound, int client_width, int sprocket_bitmap_height);

// The mapping between times and pixels of one step.
struct TimeScale {
  double frame_duration = 0.0;
  std::array<double, kTimeStepCount> steps{};
  int step = 0;
  int thumbnail_width = kMinThumbnailWidth;
  int ruler_left = 0;
  int ruler_width = 0;
  double start = 0.0;

  int Cell() const { return thumbnail_width + kCellGap; }
  double Step(int s = -1) const { return steps[static_cast<std::size_t>(s < 0 ? step : s)]; }
  std::int32_t TimeToFrame(double t) const;
  double FrameToTime(std::int32_t n) const { return n * frame_duration; }
  double SnapToFrame(double t) const { return FrameToTime(TimeToFrame(t)); }
  double PixelsToTime(double dx, int s = -1) const { return Step(s) / Cell() * dx; }
  double TimeToPixels(double dt, int s = -1) const { return (kRulerSlack + dt) / (Step(s) / Cell()); }
  std::int32_t XToFrame(int x, bool middle) const;
  int FrameToX(std::int32_t n) const;
  double VisibleTime(int s = -1) const { return PixelsToTime(ruler_width, s); }
};

// The film strip's position in cells.
struct StripPosition {
  std::int32_t first = 0;
  std::int32_t visible = 0;
  std::int32_t total = 0;
};
// From the view's start time and current time: with `follow` the current
// cell is brought into view; first is then limited to total - visible and 0.
StripPosition PlaceStrip(const TimeScale& scale, double current_time, double movie_length, bool follow);
// The first cell after a scroll code (0 line back, 1 line on, 2 page back,
// 3 page on, 4/5/8 to the tracking position), limited as PlaceStrip limits.
std::int32_t ScrolledFirst(int code, const StripPosition& at, double tracking);

// The cells to draw after the strip moved from `cached_first` (none: no
// cache, or a dirty one) to `first`: [from, to], or nothing; `shift` is how
// far the cached picture moves (pixels, positive to the right).
struct CellRun {
  int from = 0;
  int to = -1;
  int shift = 0;
  bool reuse = false;
};
CellRun CellsToDraw(std::optional<std::int32_t> cached_first, std::int32_t first, int visible, int cell, int strip_width);

// The cursor part over the ruler and strips (105 start handle, 109 end
// handle, 112 elsewhere), by the first rule that holds.
enum Modifier : unsigned { kModCtrl = 1, kModShift = 2, kModAlt = 4 };
struct DragState {
  bool running = false;
  std::int32_t start = 0;
  std::int32_t end = 0;
};
int SegmentHitCode(int x, int x0, int x1, const DragState& drag, unsigned modifiers);

// The segment the bar asks for: negatives become 0, the ends are ordered and
// snapped to frame starts, an end beyond the movie becomes the last frame's
// start. Nothing when both ends are one (within 1e-10).
std::optional<std::pair<double, double>> NormalizeSegment(const TimeScale& scale, double start, double end,
                                                          double movie_length, std::int32_t frame_count);

// The step that shows the whole movie: the first of 0..10 whose visible
// time is at least the length, else 11.
int StepToFitMovie(const TimeScale& scale, double movie_length);

}  // namespace mosaro::views

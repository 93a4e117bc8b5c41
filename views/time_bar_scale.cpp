/*
 * Turns stored settings, times and pixel widths into the numbers the time bar is laid out, drawn
 * and scrolled by. The profile functions read and write the stored keys; the others compute plain
 * results from their arguments, so the caller keeps all state. A TimeScale carries a step table of
 * the shape BuildStepTable makes, the chosen step and the view's start time, and PlaceStrip,
 * NormalizeSegment and StepToFitMovie do their sums through it. ScrolledFirst moves on from a
 * StripPosition, and CellsToDraw compares an old first cell with a new one to find what must be
 * redrawn.
 */
#include "views/time_bar_scale.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/real_math.h"
#include "platform/profile/profile.h"

namespace mosaro::views {
namespace {

constexpr std::size_t kMaxSettingText = 120;

// The integer value of a setting text, or nullopt when it does not parse.
std::optional<int> ParseSetting(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // from_chars accepts neither leading blanks nor a plus sign, so both are taken off by hand.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Text after the digits is ignored, so "40px" gives 40, while a number too large for int counts
  // as unparsable.
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// Reads a key (the default when absent), writes it back as read, answers
// its value held to the bar's range.
int ReadTimeBarSetting(Profile& profile, std::string_view key, int fallback, bool flag) {
  std::string text = profile.GetString(kTimeBarSection, key, std::to_string(fallback));
  if (text.size() > kMaxSettingText) text.resize(kMaxSettingText);
  // Written before it is parsed: a bad text stays in the profile as it was, and only the returned
  // value falls back.
  profile.WriteString(kTimeBarSection, key, text);
  const std::optional<int> value = ParseSetting(text);
  if (!value) return fallback;
  if (flag) return *value != 0 ? 1 : 0;
  // Out of range means the default, not the nearest limit: a film height of 101 gives 40, not 100.
  return *value < kMinBarHeight || *value > kMaxBarHeight ? fallback : *value;
}

}  // namespace

TimeBarSettings ReadTimeBarSettings(Profile& profile) {
  TimeBarSettings s;
  s.ruler_height = ReadTimeBarSetting(profile, "RulerBar Height", 15, false);
  s.film_height = ReadTimeBarSetting(profile, "FilmStrip Height", 40, false);
  s.sound_height = ReadTimeBarSetting(profile, "SoundStrip Height", 25, false);
  s.scroll_height = ReadTimeBarSetting(profile, "ScrollBar Height", 15, false);
  s.show_film = ReadTimeBarSetting(profile, "Show FilmStrip", 1, true) != 0;
  s.show_sound = ReadTimeBarSetting(profile, "Show SoundStrip", 1, true) != 0;
  s.show_scroll = ReadTimeBarSetting(profile, "Show ScrollBar", 1, true) != 0;
  s.show_sprockets = ReadTimeBarSetting(profile, "Show Sprockets", 1, true) != 0;
  return s;
}

void WriteTimeBarSetting(Profile& profile, std::string_view key, double value) {
  char text[64];
  // Whole numbers in the range of the heights and flags print without a point or exponent (40.0
  // gives "40"), so ParseSetting reads them back unchanged.
  std::snprintf(text, sizeof text, "%g", value);
  profile.WriteString(kTimeBarSection, key, text);
}

void WriteTimeBarPreferences(Profile& profile, const TimeBarSettings& s) {
  WriteTimeBarSetting(profile, "Show FilmStrip", s.show_film ? 1 : 0);
  WriteTimeBarSetting(profile, "Show Sprockets", s.show_sprockets ? 1 : 0);
  WriteTimeBarSetting(profile, "Show ScrollBar", s.show_scroll ? 1 : 0);
  WriteTimeBarSetting(profile, "Show SoundStrip", s.show_sound ? 1 : 0);
  WriteTimeBarSetting(profile, "FilmStrip Height", s.film_height);
  WriteTimeBarSetting(profile, "SoundStrip Height", s.sound_height);
}

std::array<double, kTimeStepCount> BuildStepTable(double d) {
  // The table need not ascend: with frames of 0.1 s, entry 3 is 0.8 and entry 4 is 0.5.
  return {d, 2 * d, 4 * d, 8 * d, 0.5, 1.0, 2.0, 4.0, 10.0, 20.0, 60.0, 120.0};
}

std::string FormatRulerTime(double t) {
  // The hours are taken off but not printed: 3725.5 leaves 125.5 s, then 2 minutes, 5 seconds and
  // 50 hundredths, "02:05:50".
  const int h = TruncateTo<int>(t / 3600);
  t -= h * 3600.0;
  const int m = TruncateTo<int>(t / 60);
  t -= m * 60.0;
  const int s = TruncateTo<int>(t);
  t -= s;
  const int c = TruncateTo<int>(t * 100);
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", m, s, c);
  return text;
}

int ThumbnailWidth(int frame_width, int frame_height, int film_height) {
  if (frame_height <= 0 || frame_width <= 0) return kMinThumbnailWidth;
  // The cast keeps the aspect from being an integer division: 320 x 240 at height 40 gives 53,
  // where 320 / 240 in ints would give 40.
  const int width = TruncateTo<int>(static_cast<double>(frame_width) / frame_height * film_height);
  return std::clamp(width, kMinThumbnailWidth, kMaxThumbnailWidth);
}

TimeBarLayout LayOutTimeBar(const TimeBarSettings& s, bool has_sound, int w, int sprocket_bitmap_height) {
  TimeBarLayout l;
  l.sprocket_height = sprocket_bitmap_height + 8;
  l.film_shown = s.show_film;
  l.sprockets_shown = s.show_film && s.show_sprockets;
  l.sound_shown = s.show_sound && has_sound;
  l.scroll_shown = s.show_scroll;
  // With the default settings, sound and a sprocket bitmap 4 high, this is 15 + 40 + 2 * 12 + 15 +
  // 25 = 119.
  l.total_height = s.ruler_height + (l.film_shown ? s.film_height : 0) + (l.sprockets_shown ? 2 * l.sprocket_height : 0) +
                   (l.scroll_shown ? s.scroll_height : 0) + (l.sound_shown ? s.sound_height : 0);
  if (!l.scroll_shown) {
    l.left_button = Edges(0, 0, kSideWidth, s.ruler_height);
    l.right_button = Edges(w - kSideWidth, 0, w, s.ruler_height);
  }
  l.ruler = Edges(kSideWidth, 0, w - kSideWidth, s.ruler_height - 1);
  // Without the scroll bar the two buttons fill the corners beside the ruler, so the side panels
  // start below them.
  const int panel_top = l.scroll_shown ? 0 : s.ruler_height;
  const int panel_bottom = l.total_height - (l.scroll_shown ? s.scroll_height : 0);
  l.left_panel = Edges(0, panel_top, kSideWidth, panel_bottom);
  l.right_panel = Edges(w - kSideWidth, panel_top, w, panel_bottom);
  int y = s.ruler_height;
  // Places a row at y and moves y past it; a hidden row takes no room and stays null. The far edge
  // is y + height - 1 and PaintRect leaves that edge out, so one pixel line stays free between
  // rows.
  const auto row = [&](bool shown, int height) {
    if (!shown) return QRect();
    const QRect r = Edges(kSideWidth, y, w - kSideWidth, y + height - 1);
    y += height;
    return r;
  };
  // The calls share y, so their order is the order of the rows from top to bottom.
  l.upper_sprockets = row(l.sprockets_shown, l.sprocket_height);
  l.film = row(l.film_shown, s.film_height);
  l.lower_sprockets = row(l.sprockets_shown, l.sprocket_height);
  l.sound = row(l.sound_shown, s.sound_height);
  if (l.scroll_shown) l.scroll_bar = Edges(0, y, w, y + s.scroll_height - 1);
  // The union of the shown strip rows.
  for (const QRect& r : {l.upper_sprockets, l.film, l.lower_sprockets, l.sound}) {
    // A null rectangle has its corner at 0,0 and would pull the union up to the top left.
    if (r.isNull()) continue;
    l.strips = l.strips.isNull() ? r : Edges(std::min(l.strips.left(), r.left()), std::min(l.strips.top(), r.top()),
                                             std::max(l.strips.right(), r.right()), std::max(l.strips.bottom(), r.bottom()));
  }
  return l;
}

std::int32_t TimeScale::TimeToFrame(double t) const {
  if (frame_duration <= 0) return 0;
  // The slack lifts a time that rounding left just under a frame start: at 0.04 s per frame,
  // 0.1199 gives frame 3 instead of 2.
  return TruncateTo<std::int32_t>((t + kRulerSlack) / frame_duration);
}

std::int32_t TimeScale::XToFrame(int x, bool middle) const {
  double t = start + PixelsToTime(x - (ruler_left + kCellGap));
  // Half a frame more makes the truncation pick the nearest frame start: at 0.04 s per frame, 0.07
  // gives frame 2 rather than 1.
  if (middle) t += frame_duration / 2;
  return TimeToFrame(t);
}

int TimeScale::FrameToX(std::int32_t n) const {
  return TruncateTo<int>(TimeToPixels(FrameToTime(n) - start) + ruler_left + kCellGap);
}

StripPosition PlaceStrip(const TimeScale& scale, double current_time, double movie_length, bool follow) {
  StripPosition p;
  const double per_cell = scale.Step();
  // A scale whose step table is still zero gives an empty position instead of a division by zero.
  if (per_cell <= 0) return p;
  p.first = TruncateTo<std::int32_t>((scale.start + kRulerSlack) / per_cell);
  p.visible = TruncateTo<std::int32_t>(scale.VisibleTime() / per_cell);
  // A part cell at the end counts as a cell. The small amount taken off keeps rounding noise from
  // adding one: 4.000001 still gives 4.
  p.total = TruncateTo<std::int32_t>(std::ceil(movie_length / per_cell - 0.000005));
  if (follow) {
    const auto current = TruncateTo<std::int32_t>((current_time + kRulerSlack) / per_cell);
    if (p.first > current) p.first = current;
    // The current cell becomes the last whole one in view: current 12 with 5 visible gives first
    // 8.
    if (current >= p.first + p.visible) p.first = current - p.visible + 1;
  }
  // The limit of 0 comes last, so a movie shorter than the strip (total 3, visible 5) starts at 0
  // and not at -2.
  p.first = std::max(std::min(p.first, p.total - p.visible), 0);
  return p;
}

std::int32_t ScrolledFirst(int code, const StripPosition& at, double tracking) {
  std::int32_t first = at.first;
  switch (code) {
    case 0: first = at.first - 1; break;
    case 1: first = at.first + 1; break;
    // A page is one cell less than the visible count, so one cell stays in sight: from 10 with 5
    // visible, back gives 6 and on gives 14.
    case 2: first = at.first - at.visible + 1; break;
    case 3: first = at.first + at.visible - 1; break;
    case 4:
    case 5:
    case 8: first = TruncateTo<std::int32_t>(tracking); break;
    default: break;
  }
  return std::max(std::min(first, at.total - at.visible), 0);
}

CellRun CellsToDraw(std::optional<std::int32_t> cached_first, std::int32_t first, int visible, int cell, int strip_width) {
  // The run includes cell `visible` itself, the one that may show only in part at the right edge.
  CellRun run{0, visible, 0, false};
  if (!cached_first) return run;
  const std::int64_t moved = static_cast<std::int64_t>(*cached_first) - first;
  const std::int64_t shift = moved * cell;
  // Nothing of the cached picture would remain in view. Past this test the shift is smaller than
  // the strip, so it fits an int.
  if (std::llabs(shift) >= strip_width) return run;
  run.reuse = true;
  run.shift = static_cast<int>(shift);
  if (moved < 0) {  // forward by d cells
    // From cell 10 to 12 with 5 visible, cells 3 to 5 are drawn; the old part cell 5 now lies at 3
    // and has to be completed.
    run.from = std::max(visible - static_cast<int>(-moved), 0);
    run.to = visible;
  } else if (moved > 0) {  // back by d cells
    run.from = 0;
    run.to = std::min(static_cast<int>(moved) - 1, visible);
  } else {
    run.from = 0;
    // An end before the start is an empty run: the cached picture serves as it is.
    run.to = -1;
  }
  return run;
}

int SegmentHitCode(int x, int x0, int x1, const DragState& drag, unsigned modifiers) {
  if (modifiers & kModCtrl) return 105;
  if (std::abs(x - x0) < 8) return 105;
  // While a drag runs, its direction decides the handle, but only after Ctrl and closeness to the
  // start handle, which also wins where both handles are near.
  if (drag.running && drag.start >= drag.end) return 105;
  if (modifiers & kModAlt) return 109;
  if (std::abs(x - x1) < 8) return 109;
  if (drag.running && drag.start < drag.end) return 109;
  if (modifiers & kModShift) return x < (x0 + x1) / 2 ? 105 : 109;
  return 112;
}

std::optional<std::pair<double, double>> NormalizeSegment(const TimeScale& scale, double start, double end,
                                                          double movie_length, std::int32_t frame_count) {
  start = std::max(start, 0.0);
  end = std::max(end, 0.0);
  if (end < start) std::swap(start, end);
  start = scale.SnapToFrame(start);
  end = scale.SnapToFrame(end);
  // With 10 frames of 0.5 s and a length of 5, a segment of 1.2 to 5.0 snaps to 1.0 and 5.0, and
  // its end then becomes 4.5.
  const double last = (frame_count - 1) * scale.frame_duration;
  // A frame start at or past the length is past the last frame.
  if (start > movie_length - kRealTolerance) start = last;
  if (end > movie_length - kRealTolerance) end = last;
  // Tested after snapping, so two ends within one frame, or both past the movie's end, give no
  // segment.
  if (NearlyEqual(start, end, kRealTolerance)) return std::nullopt;
  return std::make_pair(start, end);
}

int StepToFitMovie(const TimeScale& scale, double movie_length) {
  for (int n = 0; n <= 10; ++n)
    if (scale.VisibleTime(n) >= movie_length) return n;
  return 11;
}

}  // namespace mosaro::views

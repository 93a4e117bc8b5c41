/*
 * Checks the arithmetic behind the time bar: its settings in the profile, the mapping between
 * times, frames and pixels, the placing of the strips, and the choice of cells to draw or scroll
 * to. No widget is involved; the functions take plain values and return plain values, apart from
 * the settings, which go through a Profile. Most scale tests share TenFramesOfATenth, where one
 * cell is one frame of 0.1 seconds and 57 pixels wide: a thumbnail of 53 and a gap of 4.
 */
#include "views/time_bar_scale.h"

#include <gtest/gtest.h>

#include "platform/profile/profile.h"

namespace mosaro::views {
namespace {

TimeScale TenFramesOfATenth(int thumbnail_width = 53) {
  TimeScale s;
  s.frame_duration = 0.1;
  s.steps = BuildStepTable(0.1);
  s.thumbnail_width = thumbnail_width;
  s.ruler_left = kSideWidth;
  s.ruler_width = 600;
  return s;
}

TEST(TimeBarSettingsTest, AbsentKeysAreWrittenBackInOrderWithTheirDefaults) {
  Profile profile = Profile::Parse("");
  const TimeBarSettings s = ReadTimeBarSettings(profile);
  EXPECT_EQ(s.ruler_height, 15);
  EXPECT_EQ(s.film_height, 40);
  EXPECT_EQ(s.sound_height, 25);
  EXPECT_EQ(s.scroll_height, 15);
  EXPECT_TRUE(s.show_film && s.show_sound && s.show_scroll && s.show_sprockets);
  // Reading has a side effect: keys that are absent are added to the profile. The whole text is
  // compared, so the order of the reads counts too.
  EXPECT_EQ(profile.Text(),
            "[TimeBar]\nRulerBar Height=15\nFilmStrip Height=40\nSoundStrip Height=25\nScrollBar Height=15\n"
            "Show FilmStrip=1\nShow SoundStrip=1\nShow ScrollBar=1\nShow Sprockets=1\n");
}

TEST(TimeBarSettingsTest, BadValuesFallBackAndAreKeptAsWritten) {
  struct Case {
    const char* text;
    int film_height;
    bool show_film;
  };
  // Heights from 10 to 100 are accepted, both ends included; anything else gives the default of
  // 40. A flag is off only when it reads as 0, so 7, -1 and an unreadable x leave the strip shown.
  const Case cases[] = {
      {"FilmStrip Height=60\nShow FilmStrip=0", 60, false},
      {"FilmStrip Height=abc\nShow FilmStrip=7", 40, true},   // not a number; a flag other than 0
      {"FilmStrip Height=9\nShow FilmStrip=-1", 40, true},    // below the range
      {"FilmStrip Height=101\nShow FilmStrip=x", 40, true},   // above it; an unreadable flag
      {"FilmStrip Height=100\nShow FilmStrip=0", 100, false},
      {"FilmStrip Height=10", 10, true},
  };
  for (const Case& c : cases) {
    Profile profile = Profile::Parse(std::string("[TimeBar]\n") + c.text + "\n");
    const std::string before = profile.GetString("TimeBar", "FilmStrip Height");
    const TimeBarSettings s = ReadTimeBarSettings(profile);
    EXPECT_EQ(s.film_height, c.film_height) << c.text;
    EXPECT_EQ(s.show_film, c.show_film) << c.text;
    // The fallback holds for the returned settings only; "abc" stays in the profile and is not
    // replaced by 40.
    EXPECT_EQ(profile.GetString("TimeBar", "FilmStrip Height"), before) << "written back unchanged";
  }
}

TEST(TimeBarSettingsTest, PreferencesWriteSixKeysInOrderWithG) {
  Profile profile = Profile::Parse("");
  TimeBarSettings s;
  s.show_film = false;
  s.show_sprockets = true;
  s.show_scroll = false;
  s.show_sound = true;
  s.film_height = 55;
  s.sound_height = 30;
  // The order differs from the one used in reading, and the ruler and scroll bar heights are left
  // out.
  WriteTimeBarPreferences(profile, s);
  EXPECT_EQ(profile.Text(),
            "[TimeBar]\nShow FilmStrip=0\nShow Sprockets=1\nShow ScrollBar=0\nShow SoundStrip=1\n"
            "FilmStrip Height=55\nSoundStrip Height=30\n");
  WriteTimeBarSetting(profile, "X", 2.5);
  EXPECT_EQ(profile.GetString("TimeBar", "X"), "2.5");
}

TEST(TimeBarScaleTest, StepsFollowTheFrameDuration) {
  const auto steps = BuildStepTable(0.25);
  // The first four steps are 1, 2, 4 and 8 frames, the rest fixed seconds. The table is therefore
  // not sorted: here 2.0 is followed by 0.5.
  const double expected[] = {0.25, 0.5, 1.0, 2.0, 0.5, 1, 2, 4, 10, 20, 60, 120};
  for (int i = 0; i < kTimeStepCount; ++i) EXPECT_DOUBLE_EQ(steps[static_cast<std::size_t>(i)], expected[i]) << i;
}

TEST(TimeBarScaleTest, RulerTimesShowMinutesSecondsAndHundredths) {
  EXPECT_EQ(FormatRulerTime(62.5), "01:02:50");
  // 3725.5 seconds are 62 minutes and 5.5 seconds; full hours are dropped, so 62 shows as 02.
  EXPECT_EQ(FormatRulerTime(3725.5), "02:05:50");
  EXPECT_EQ(FormatRulerTime(0.0005), "00:00:00");
}

TEST(TimeBarScaleTest, ThumbnailsKeepTheAspectWithinTenToOneHundredFifty) {
  // 320 / 240 * 40 = 53.3 is cut to 53. The next two would be 2 and 800 and are limited to 10 and
  // 150.
  EXPECT_EQ(ThumbnailWidth(320, 240, 40), 53);
  EXPECT_EQ(ThumbnailWidth(10, 200, 40), 10);
  EXPECT_EQ(ThumbnailWidth(2000, 100, 40), 150);
  EXPECT_EQ(ThumbnailWidth(0, 0, 40), 10) << "no frame";
}

TEST(TimeBarScaleTest, FrameThreeLiesTwoCellsIn) {
  const TimeScale s = TenFramesOfATenth();
  EXPECT_EQ(s.Cell(), 57);
  EXPECT_EQ(s.FrameToX(2), kSideWidth + 4 + 2 * 57);
  // 20 pixels into a cell of 57 is still frame 2. With rounding on, 30 pixels is past the middle
  // at 28.5 and gives frame 3.
  EXPECT_EQ(s.XToFrame(kSideWidth + 4 + 2 * 57 + 20, false), 2);
  EXPECT_EQ(s.XToFrame(kSideWidth + 4 + 2 * 57 + 30, true), 3) << "the half frame rounds on";
  // Plain truncation would give 2; a time just short of a frame's start has to count as that
  // frame.
  EXPECT_EQ(s.TimeToFrame(0.2999999), 3);
  TimeScale scrolled = s;
  scrolled.start = 0.3;
  EXPECT_EQ(scrolled.FrameToX(3), kSideWidth + 4);
}

TEST(TimeBarScaleTest, LayoutPerFlag) {
  TimeBarSettings s;
  TimeBarLayout l = LayOutTimeBar(s, true, 400, 6);
  EXPECT_EQ(l.sprocket_height, 14);
  // The 28 is two sprocket rows of 14, one above and one below the film.
  EXPECT_EQ(l.total_height, 15 + 40 + 28 + 15 + 25);
  EXPECT_TRUE(l.left_button.isNull() || Width(l.left_button) == 0);
  EXPECT_EQ(l.ruler, Edges(19, 0, 381, 14));
  EXPECT_EQ(l.upper_sprockets, Edges(19, 15, 381, 28));
  // The bottom edges of the strips are their last rows, so 29 to 68 is a height of 40. The left
  // panel's 108 is instead the first row below it, where the scroll bar begins.
  EXPECT_EQ(l.film, Edges(19, 29, 381, 68));
  EXPECT_EQ(l.lower_sprockets, Edges(19, 69, 381, 82));
  EXPECT_EQ(l.sound, Edges(19, 83, 381, 107));
  EXPECT_EQ(l.scroll_bar, Edges(0, 108, 400, 122));
  EXPECT_EQ(l.left_panel, Edges(0, 0, 19, 108));
  EXPECT_EQ(l.strips, Edges(19, 15, 381, 107));

  l = LayOutTimeBar(s, false, 400, 6);
  EXPECT_EQ(l.total_height, 15 + 40 + 28 + 15) << "no sound strip without sound";
  s.show_film = false;
  s.show_scroll = false;
  l = LayOutTimeBar(s, true, 400, 6);
  EXPECT_EQ(l.total_height, 15 + 25) << "sprockets go with the film strip";
  // Without a scroll bar, buttons appear at both ends of the ruler row, and the left panel starts
  // below its button at 15 instead of 0.
  EXPECT_EQ(l.left_button, Edges(0, 0, 19, 15));
  EXPECT_EQ(l.right_button, Edges(381, 0, 400, 15));
  EXPECT_EQ(l.left_panel, Edges(0, 15, 19, 40));
  EXPECT_EQ(l.sound, Edges(19, 15, 381, 39));
}

TEST(TimeBarScaleTest, TheStripFollowsTheCurrentTimeAndStaysInTheMovie) {
  TimeScale s = TenFramesOfATenth();
  s.ruler_width = 5 * 57;  // five cells
  struct Case {
    double start, current;
    bool follow;
    std::int32_t first;
  };
  // Five of ten frames are visible. Following frame 7 from 0 moves just far enough to make it the
  // last visible cell, 7 - 4 = 3; going back to frame 1 makes it the first. A start at frame 9 is
  // limited to 10 - 5 = 5.
  const Case cases[] = {
      {0.0, 0.0, true, 0}, {0.0, 0.7, true, 3}, {0.4, 0.1, true, 1}, {0.4, 0.1, false, 4},
      {0.9, 0.9, false, 5},  // limited to total - visible
      {0.0, 0.4, true, 0},   // already visible
  };
  for (const Case& c : cases) {
    s.start = c.start;
    const StripPosition p = PlaceStrip(s, c.current, 1.0, c.follow);
    EXPECT_EQ(p.visible, 5);
    EXPECT_EQ(p.total, 10);
    EXPECT_EQ(p.first, c.first) << c.start << " " << c.current;
  }
}

TEST(TimeBarScaleTest, ScrollCodes) {
  // First cell 4, five visible, 20 in total. Code 3 moves by four cells, one less than is visible,
  // so one cell stays in view. A tracked position of 12.9 is cut to 12, and 99 is limited to 20 -
  // 5 = 15.
  const StripPosition at{4, 5, 20};
  EXPECT_EQ(ScrolledFirst(0, at, 0), 3);
  EXPECT_EQ(ScrolledFirst(1, at, 0), 5);
  EXPECT_EQ(ScrolledFirst(2, at, 0), 0);
  EXPECT_EQ(ScrolledFirst(3, at, 0), 8);
  EXPECT_EQ(ScrolledFirst(5, at, 12.9), 12);
  EXPECT_EQ(ScrolledFirst(4, at, 99), 15);
}

TEST(TimeBarScaleTest, OnlyTheCellsThatScrolledInAreDrawn) {
  struct Case {
    std::optional<std::int32_t> cached;
    std::int32_t first;
    int from, to;
    bool reuse;
  };
  // Both ends of a run are drawn, so 0 to -1 means nothing to draw. Moving from 3 to 4 shifts the
  // kept picture by -57 pixels and draws cells 9 and 10. Moving from 0 to 50 would shift it by
  // 2850 pixels, far beyond the 570 kept.
  const Case cases[] = {
      {std::nullopt, 3, 0, 10, false}, {3, 4, 9, 10, true}, {4, 3, 0, 0, true},
      {3, 6, 7, 10, true},             {3, 3, 0, -1, true}, {0, 50, 0, 10, false},  // too far: everything
  };
  for (const Case& c : cases) {
    const CellRun run = CellsToDraw(c.cached, c.first, 10, 57, 570);
    EXPECT_EQ(run.reuse, c.reuse);
    EXPECT_EQ(run.from, c.from);
    EXPECT_EQ(run.to, c.to);
    if (c.reuse && c.cached) {
      EXPECT_EQ(run.shift, (*c.cached - c.first) * 57);
    }
  }
}

TEST(TimeBarScaleTest, HitCodePriority) {
  struct Case {
    int x;
    DragState drag;
    unsigned modifiers;
    int code;
  };
  // x0 = 100, x1 = 200.
  const Case cases[] = {
      {150, {}, kModCtrl | kModAlt, 105},   {105, {}, kModAlt, 105},          {150, {true, 5, 5}, 0, 105},
      {150, {true, 7, 3}, kModAlt, 105},    {150, {}, kModAlt | kModShift, 109}, {195, {}, kModShift, 109},
      {150, {true, 3, 7}, kModShift, 109},  {120, {}, kModShift, 105},        {160, {}, kModShift, 109},
      {150, {}, 0, 112},                    {93, {}, 0, 105},                 {92, {}, 0, 112}, {208, {}, 0, 112},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SegmentHitCode(c.x, 100, 200, c.drag, c.modifiers), c.code) << c.x << " " << c.modifiers;
}

TEST(TimeBarScaleTest, NewSegments) {
  const TimeScale s = TenFramesOfATenth();
  struct Case {
    double start, end;
    std::optional<std::pair<double, double>> segment;
  };
  // The ends are put in order, limited to the movie and moved back to the start of their frame:
  // 0.33 and 0.78 become 0.3 and 0.7, and 5.0 becomes 0.9, the last frame. Ends that fall on the
  // same frame, such as 0.42 and 0.44, or 3.0 and 4.0 after limiting, make no segment.
  const Case cases[] = {
      {0.3, 0.7, std::make_pair(0.3, 0.7)},  {0.7, 0.3, std::make_pair(0.3, 0.7)},
      {-1.0, 0.2, std::make_pair(0.0, 0.2)}, {0.33, 0.78, std::make_pair(0.3, 0.7)},
      {0.2, 5.0, std::make_pair(0.2, 0.9)},  {0.4, 0.4, std::nullopt},
      {0.42, 0.44, std::nullopt},            {3.0, 4.0, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto got = NormalizeSegment(s, c.start, c.end, 1.0, 10);
    ASSERT_EQ(got.has_value(), c.segment.has_value()) << c.start << " " << c.end;
    if (!got) continue;
    EXPECT_NEAR(got->first, c.segment->first, 1e-9);
    EXPECT_NEAR(got->second, c.segment->second, 1e-9);
  }
}

TEST(TimeBarScaleTest, ScaleToFitMovie) {
  const TimeScale s = TenFramesOfATenth();  // ten cells of 57 in 600 pixels
  EXPECT_EQ(StepToFitMovie(s, 1.0), 0);
  // Three seconds take 30 cells at 0.1 and 15 at 0.2, too many for the ten that fit; 0.4 at index
  // 2 needs 7.5.
  EXPECT_EQ(StepToFitMovie(s, 3.0), 2);
  // No step is long enough for this movie, so the last one is used.
  EXPECT_EQ(StepToFitMovie(s, 1e6), 11) << "2 minutes per thumbnail";
}

}  // namespace
}  // namespace mosaro::views

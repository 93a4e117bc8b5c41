/*
 * Pins the about box's timetable, the prize search and the rolling credits as plain calculations,
 * without a window. AboutTick depends on the tick number alone, so its steps can be asked for in
 * any order. SearchTick and RollTick carry state from one call to the next in an argument they
 * change, so their results depend on the calls before. The tests therefore either set that state
 * for each case or run the ticks in sequence.
 */
#include "app/credits.h"

#include <gtest/gtest.h>

namespace mosaro::credits {
namespace {

// The rows sit on both sides of the changes: the panel begins to move between ticks 50 and 51 and
// stops between 70 and 71. Ticks 2 and 5 show the logo alternating between frames 1 and 0 before
// tick 20.
TEST(AboutTick, TheSchedule) {
  struct Case {
    int tick;
    AboutStep::Where where;
    int frame;
    Sound sound;
    int timer;
    int move;
  };
  const Case cases[] = {
      {0, AboutStep::kLogo, 0, Sound::kNone, 0, 0},     {2, AboutStep::kLogo, 1, Sound::kNone, 0, 0},
      {5, AboutStep::kLogo, 0, Sound::kNone, 0, 0},     {19, AboutStep::kLogo, 1, Sound::kNone, 0, 0},
      {20, AboutStep::kLogo, 2, Sound::kBurnLooped, 0, 0}, {23, AboutStep::kLogo, 5, Sound::kNone, 0, 0},
      {24, AboutStep::kNowhere, 0, Sound::kStop, 0, 0}, {49, AboutStep::kNowhere, 0, Sound::kNone, 0, 0},
      {50, AboutStep::kNowhere, 0, Sound::kNone, 50, 0}, {51, AboutStep::kHome, 0, Sound::kNone, 0, -1},
      {70, AboutStep::kHome, 0, Sound::kNone, 0, -1},   {71, AboutStep::kHome, 1, Sound::kRepair, 600, 0},
      {72, AboutStep::kHome, 2, Sound::kNone, 0, 0},    {80, AboutStep::kHome, 2, Sound::kNone, 0, 0},
      {81, AboutStep::kHome, 1, Sound::kNone, 0, 0},    {82, AboutStep::kHome, 0, Sound::kNone, 0, 0},
      {83, AboutStep::kNowhere, 0, Sound::kNone, 0, 0}, {84, AboutStep::kNowhere, 0, Sound::kNone, 50, 0},
      {85, AboutStep::kNowhere, 0, Sound::kNone, 0, 1}, {104, AboutStep::kNowhere, 0, Sound::kNone, 0, 1},
  };
  for (const Case& c : cases) {
    const AboutStep step = AboutTick(c.tick);
    EXPECT_EQ(step.where, c.where) << c.tick;
    EXPECT_EQ(step.frame, c.frame) << c.tick;
    EXPECT_EQ(step.sound, c.sound) << c.tick;
    EXPECT_EQ(step.timer_ms, c.timer) << c.tick;
    EXPECT_EQ(step.panel_move, c.move) << c.tick;
    EXPECT_FALSE(step.end) << c.tick;
  }
  EXPECT_TRUE(AboutTick(50).open_second_clip);
  EXPECT_TRUE(AboutTick(83).black_home);
  EXPECT_TRUE(AboutTick(84).close_clip);
  EXPECT_TRUE(AboutTick(90).draw_side && AboutTick(90).draw_panel);
  EXPECT_FALSE(AboutTick(60).draw_side);
  // The table's last row, 104, is still running, so 105 is the first tick that ends; 400 shows
  // that later ticks stay ended.
  EXPECT_TRUE(AboutTick(105).end);
  EXPECT_TRUE(AboutTick(400).end);
}

TEST(AboutTick, ThePanelSlidesAsideByWholeTwentiethsAndBackToHome) {
  const IntRect window{100, 50, 500, 350};
  const int clip_width = 130;  // not a multiple of 20
  IntRect panel = AboutPanel(window, clip_width, 48);
  EXPECT_EQ(panel, (IntRect{250, 200, 380, 248}));
  const IntRect home = panel;
  // Replays the moves as a caller would, adding each step to the panel's current place.
  for (int tick = 51; tick <= 104; ++tick) {
    const AboutStep step = AboutTick(tick);
    // The width never changes while the panel slides, so the step is 130 / 20 = 6 pixels on every
    // tick.
    const int e = panel.Width() / 20;
    panel.left += step.panel_move * e;
    panel.right += step.panel_move * e;
    if (tick == 70) {
      // Twenty steps of 6 take the panel 120 pixels to the left, 10 short of its width. Those 10
      // still cover the home place, and HomeCut returns them: 130 % 20 = 10.
      EXPECT_EQ(home.right - panel.right, 20 * (clip_width / 20));
      EXPECT_EQ(HomeCut(panel, home), clip_width % 20);
    }
  }
  // The way back uses the same truncated step as often as the way out, so the lost remainder
  // leaves no drift.
  EXPECT_EQ(panel, home);
}

// The target lies at 7/8 of the width and 3/4 of the height: 4000 * 7 / 8 = 3500 and 3000 * 3 / 4
// = 2250. The squared distance starts from 40000, which no signed 16-bit number holds.
TEST(PrizeHunt, TheTargetHoldsPastSixteenBits) {
  EXPECT_EQ(PrizeTarget(240, 200), (IntPoint{210, 150}));
  EXPECT_EQ(PrizeTarget(1600, 1200), (IntPoint{1400, 900}));
  EXPECT_EQ(PrizeTarget(4000, 3000), (IntPoint{3500, 2250}));
  EXPECT_EQ(SquaredDistance({0, 0}, {40000, 0}), 1'600'000'000);
}

// A last value of -1 stands for no earlier distance. Below 4 the prize is found; from 4 to 399 the
// sound compares with the last distance, so 10 then 4 is warm, 2 then 4 is cold and 4 then 4 is
// silent. At 400 the search forgets: last goes back to -1, and the next near distance counts as a
// first one.
TEST(PrizeHunt, SearchDistances) {
  struct Case {
    std::int64_t last;
    std::int64_t d;
    Sound sound;
    bool found;
    std::int64_t new_last;
  };
  const Case cases[] = {
      {-1, 3, Sound::kBingo, true, 3},   {50, 0, Sound::kBingo, true, 0},    {-1, 4, Sound::kClose, false, 4},
      {10, 4, Sound::kWarm, false, 4},   {2, 4, Sound::kCold, false, 4},     {4, 4, Sound::kNone, false, 4},
      {-1, 399, Sound::kClose, false, 399}, {100, 400, Sound::kNone, false, -1}, {0, 50, Sound::kCold, false, 50},
  };
  for (const Case& c : cases) {
    // SearchTick writes the new distance back into its argument, so each case works on a copy.
    std::int64_t last = c.last;
    const SearchResult result = SearchTick(c.d, last);
    EXPECT_EQ(result.sound, c.sound) << c.last << " " << c.d;
    EXPECT_EQ(result.found, c.found) << c.d;
    EXPECT_EQ(last, c.new_last) << c.d;
  }
}

TEST(PrizeHunt, OpeningAndTakingThePrize) {
  const IntRect home{100, 200, 180, 226};  // height 26: r = (104 + 5) / 10 = 10
  IntRect panel = home;
  int ticks = 0;
  // The panel rises one pixel a tick and is done once it has moved by its own height, 26.
  while (!OpeningDone(panel, home)) {
    --panel.top;
    --panel.bottom;
    ++ticks;
  }
  EXPECT_EQ(ticks, 26);
  // The prize's centre is (140, 213), the middle of home. The hit area is a square with its edges
  // included: (150, 223) is 10 away on both axes and counts, though it lies outside a circle of
  // radius 10. One pixel more on either axis misses.
  EXPECT_TRUE(OnPrize({140, 213}, home));
  EXPECT_TRUE(OnPrize({150, 223}, home));
  EXPECT_FALSE(OnPrize({151, 213}, home));
  EXPECT_FALSE(OnPrize({140, 202}, home));
}

TEST(CreditsRoll, AWorkAreaTallerThanTheCredits) {
  RollState state;
  const IntPoint origin{10, 20};
  const int h = 400;
  EXPECT_TRUE(RollTick(state, h, origin).empty());  // offset 0: nothing yet
  // A tick draws at the offset it finds and then moves it on by 2, so the second call is the first
  // to draw: the top two rows, at y = 20 + 400 - 2 = 418.
  auto blits = RollTick(state, h, origin);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].source_top, 0);
  EXPECT_EQ(blits[0].rows, 2);
  EXPECT_EQ(blits[0].y, origin.y + h - 2);
  while (!state.wrapped) {
    for (const RollBlit& b : RollTick(state, h, origin)) EXPECT_LE(b.source_top + b.rows, kCreditsHeight);
  }
  EXPECT_EQ(state.offset, 2);
  // At offset 2 after the wrap, two copies show: the upper one has lost its first two rows at the
  // top, and the next one enters with two rows at the bottom.
  blits = RollTick(state, h, origin);
  ASSERT_EQ(blits.size(), 2u);
  EXPECT_EQ(blits[0].source_top, 2);
  EXPECT_EQ(blits[0].rows, kCreditsHeight - 2);
  EXPECT_EQ(blits[0].y, origin.y);
  EXPECT_EQ(blits[1].rows, 2);
  EXPECT_EQ(blits[1].y, origin.y + h - 2);
  // By offset 350 the upper copy has left and the lower one is in view whole, so a single blit
  // remains.
  state.offset = 350;
  blits = RollTick(state, h, origin);
  ASSERT_EQ(blits.size(), 1u);
  EXPECT_EQ(blits[0].rows, kCreditsHeight);
  EXPECT_EQ(state.offset, 352);
  // 399 + 2 = 401 passes the height of 400 and the excess is kept, giving 1 rather than 0.
  state.offset = 399;
  RollTick(state, h, origin);
  EXPECT_EQ(state.offset, 1);
}

TEST(CreditsRoll, AWorkAreaNoTallerThanTheCreditsShowsOnlyTheUpperCopy) {
  RollState state;
  const int h = 311;
  while (!state.wrapped) RollTick(state, h, {0, 0});
  // 400 ticks of 2 rows make 800, more than two full rounds of 311, so the wrap is crossed
  // repeatedly.
  for (int i = 0; i < 400; ++i) {
    const auto blits = RollTick(state, h, {0, 0});
    ASSERT_LE(blits.size(), 1u);
    for (const RollBlit& b : blits) {
      EXPECT_EQ(b.y, 0);
      EXPECT_GE(b.source_top, 0);
      EXPECT_EQ(b.source_top + b.rows, kCreditsHeight);
    }
    EXPECT_LT(state.offset, h);
  }
}

TEST(CreditsRoll, WaitsWithoutAHeight) {
  // Starting from an offset other than 0 shows that a tick without a height leaves the roll where
  // it was, not reset.
  RollState state{6, true};
  EXPECT_TRUE(RollTick(state, 0, {0, 0}).empty());
  EXPECT_TRUE(RollTick(state, -5, {0, 0}).empty());
  EXPECT_EQ(state.offset, 6);
}

TEST(CreditsText, TwentyOneLinesInSixGroups) {
  std::vector<std::size_t> sizes;
  for (const auto& group : CreditsGroups()) sizes.push_back(group.size());
  // The sizes add up to 21 lines.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, 13, 1, 2, 3, 1}));
  // A line of 11 moves on by 13 but one of 12 by exactly 12; from there the height is simply
  // added, as in 7 + 16 = 23.
  EXPECT_EQ(NextLinePosition(0, 11), 13);
  EXPECT_EQ(NextLinePosition(0, 12), 12);
  EXPECT_EQ(NextLinePosition(7, 16), 23);
}

}  // namespace
}  // namespace mosaro::credits

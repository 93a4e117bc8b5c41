// The sprite's time rules: the trail of stamps at a time and the sprite
// frame of each stamp.

#include <gtest/gtest.h>

#include <vector>

#include "core/point_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "sprite_text/sprite_frames.h"

namespace mosaro {
namespace {

// A sprite object over the segment 0..1 s with a path of n samples 10 px and
// 100 ms apart along y = 5.
class TrailTest : public ::testing::Test {
 protected:
  void SetUp() override { MakePath(11); }
  // Replaces the object's path. The sample with index gap_after gets pressure -1, which marks it
  // as pen-up; the default -1 matches no index, so the path has no gap. Eleven samples run from x
  // = 0 at 0 ms to x = 100 at 1000 ms, filling the segment exactly.
  void MakePath(int n, int gap_after = -1) {
    CPointListPtr path(CreatePointList());
    for (int i = 0; i < n; ++i) {
      path->Append({10.0 * i, 5.0}, 100.0 * i, i == gap_after ? -1.0 : 1.0);
    }
    Set("path", CreatePointListValue(path.get()));
  }
  void Set(const char* key, ISettingValue* value) { s->SetValueAndRelease(key, value, nullptr); }
  void Short(const char* key, std::int16_t v) { Set(key, CreateShortValue(v)); }
  void Double(const char* key, double v) { Set(key, CreateDoubleValue(v)); }
  // The x of each stamp is enough to identify its sample, since x is ten times the index and y is
  // the same throughout.
  std::vector<double> Xs(double t) {
    std::vector<double> xs;
    for (const SpriteStamp& stamp : SampleSpriteTrail(s.get(), t).stamps) xs.push_back(stamp.point.x);
    return xs;
  }

  // The table is built before SetUp adds the path. Both timeMode and spriteOverTime must be 1 for
  // the trail to follow the time; with either at 0 the whole path is stamped.
  CSettingsTablePtr s{[] {
    CSettingsTablePtr table(CreateSettingsTable());
    table->SetValueAndRelease("timeMode", CreateShortValue(1), nullptr);
    table->SetValueAndRelease("spriteOverTime", CreateShortValue(1), nullptr);
    table->SetValueAndRelease("startTime", CreateDoubleValue(0.0), nullptr);
    table->SetValueAndRelease("endTime", CreateDoubleValue(1.0), nullptr);
    return table;
  }()};
};

TEST_F(TrailTest, TrailZeroGivesTheGridStampAtOrBehindTheHeadAndContinuousOneMore) {
  // The grid step is 0.1 s: sample i lies at i / 10.
  EXPECT_EQ(Xs(0.0), (std::vector<double>{0.0}));
  // No trail length is set, so one stamp shows: 0.35 s lies between samples 3 and 4, and the one
  // behind it, at x = 30, is taken.
  EXPECT_EQ(Xs(0.35), (std::vector<double>{30.0}));
  EXPECT_EQ(Xs(0.4), (std::vector<double>{40.0}));
  EXPECT_EQ(Xs(1.0), (std::vector<double>{100.0}));
  Short("spriteContinuousStroke", 1);
  EXPECT_EQ(Xs(0.35), (std::vector<double>{30.0, 40.0}));
  // At the end of the path there is no further sample to add, so the continuous stroke still gives
  // one stamp.
  EXPECT_EQ(Xs(1.0), (std::vector<double>{100.0}));
}

TEST_F(TrailTest, ATrailShowsTheGridStampsFromItsTailToItsHeadWhichKeepTheirPlaces) {
  Double("spriteFullTrailLength", 0.3);
  // The trail reaches from t - 0.3 to t, both ends included: 0.2 to 0.5 here. At 0.55 it starts at
  // 0.25, so sample 2 drops out, and at 0.1 it would start before the path and is cut at sample 0.
  EXPECT_EQ(Xs(0.5), (std::vector<double>{20.0, 30.0, 40.0, 50.0}));
  EXPECT_EQ(Xs(0.55), (std::vector<double>{30.0, 40.0, 50.0}));
  EXPECT_EQ(Xs(0.1), (std::vector<double>{0.0, 10.0}));
}

TEST_F(TrailTest, FadesOverTheTrailAreScaledToFillItAndShadeTheStamps) {
  Double("spriteFullTrailLength", 0.4);
  Short("spriteTrailFadeIn", 1);
  Short("spriteTrailFadeOut", 1);
  // The fractions add up to 1.2, more than the trail holds, so each is scaled by 1 / 1.2 to 0.5;
  // half of 0.4 s is 0.2 s.
  Double("spriteFadeInTrailFrac", 0.6);
  Double("spriteFadeOutTrailFrac", 0.6);
  const SpriteTrail trail = SampleSpriteTrail(s.get(), 0.6);
  // Each fade is half of the trail: 0.2 s.
  EXPECT_NEAR(trail.front - trail.head, 0.2, 1e-12);
  EXPECT_NEAR(trail.fade_out_end - trail.tail, 0.2, 1e-12);
  EXPECT_NEAR(trail.head, 0.6, 1e-12);
  // Halfway through the fade-out zone: half the intensity, rounded.
  EXPECT_NEAR(FadedIntensity(trail, trail.tail + 0.1, 255), 128, 1);
  EXPECT_EQ(FadedIntensity(trail, trail.head, 255), 255);
  // The fade-in zone lies ahead of the head, from 0.6 to 0.8 s. Intensity falls from full at the
  // head to 0 at the front, so its middle gives half of 200.
  EXPECT_NEAR(FadedIntensity(trail, trail.head + 0.1, 200), 100, 1);
  EXPECT_EQ(FadedIntensity(trail, trail.front, 200), 0);
}

TEST_F(TrailTest, TimesOutsideTheSegmentGiveNothing) {
  // Both ends of the segment have a small tolerance for rounding: 5e-11 s outside still counts as
  // inside, 2e-10 s does not.
  EXPECT_TRUE(Xs(-2e-10).empty());
  EXPECT_TRUE(Xs(1.0 + 2e-10).empty());
  EXPECT_FALSE(Xs(-5e-11).empty());
  EXPECT_FALSE(Xs(1.0 + 5e-11).empty());
}

TEST_F(TrailTest, NoStampFallsInsideAPenUpGap) {
  MakePath(11, 5);
  // A trail as long as the segment covers every sample at t = 1, so a sample missing from the
  // result is missing because of the gap.
  Double("spriteFullTrailLength", 1.0);
  Short("spriteContinuousStroke", 1);
  // Samples 0-4 and 6-10 stamp; the pen-up sample 5 and the way to it do not.
  EXPECT_EQ(Xs(1.0), (std::vector<double>{0, 10, 20, 30, 40, 60, 70, 80, 90, 100}));
}

TEST_F(TrailTest, InFrameModeTheWholePathIsStamped) {
  Short("timeMode", 0);
  // Samples at 0, 10, 20 and 30 with the pen up at index 2: the time 0.7 has no influence, but the
  // gap still removes x = 20.
  MakePath(4, 2);
  EXPECT_EQ(Xs(0.7), (std::vector<double>{0, 10, 30}));
  Short("timeMode", 1);
  Short("spriteOverTime", 0);
  EXPECT_EQ(Xs(0.7).size(), 3u);
}

TEST_F(TrailTest, AOneSamplePathOrASegmentOfNoLengthGivesTheLastSample) {
  MakePath(1);
  EXPECT_EQ(Xs(0.5), (std::vector<double>{0.0}));
  MakePath(3);
  // Start and end now coincide, so there is no length to divide the path over; the last sample, x
  // = 20, stands for the whole path.
  Double("endTime", 0.0);
  EXPECT_EQ(Xs(0.0), (std::vector<double>{20.0}));
}

TEST(PressureIntensity, VarianceFiftyGivesFullFromHalfPressureAndHalfAtAQuarter) {
  EXPECT_EQ(PressureIntensity(0.5, 50, 255), 255);
  EXPECT_EQ(PressureIntensity(1.0, 50, 255), 255);
  // The results fit pressure divided by the variance in percent, capped at full: 0.25 / 0.5 * 255
  // is 127.5, rounded to 128. With variance 1 the quotient is 25 and the cap gives 255.
  EXPECT_EQ(PressureIntensity(0.25, 50, 255), 128);
  EXPECT_EQ(PressureIntensity(0.25, 1, 255), 255);
}

// Reads the frames of count stamps in a row. The first is read before any Next, so the cursor
// steps count - 1 times, with stamp indices starting at 1.
std::vector<std::int32_t> Frames(std::int32_t n, std::int16_t first, std::int16_t loop, std::int32_t k,
                                 std::int32_t m, int count) {
  SpriteFrameCursor cursor(n, first, loop, true, k, m);
  std::vector<std::int32_t> frames{cursor.ReadFrame()};
  for (int i = 1; i < count; ++i) {
    cursor.Next(i);
    frames.push_back(cursor.ReadFrame());
  }
  return frames;
}

TEST(SpriteFrames, LoopTypesStepTheSpriteFrameFromStampToStamp) {
  struct Case {
    std::int32_t n;
    std::int16_t first, loop;
    std::int32_t k, m;
    std::vector<std::int32_t> frames;
  };
  // first counts from 1, and 0 also means the first frame: first 3 starts at frame 2. k moves the
  // start on: three looping frames from first 2 with k 2 start at (1 + 2) mod 3 = 0. m is the
  // length that Stretch spreads the frames over, so 4 frames over 8 show twice each. A one-frame
  // Ping-Pong stays at 0.
  const Case cases[] = {
      {4, 0, kSpritePingPong, 0, 8, {0, 1, 2, 3, 2, 1, 0, 1}},
      {1, 0, kSpritePingPong, 0, 8, {0, 0, 0, 0}},
      {5, 3, kSpriteStop, 0, 5, {2, 3, 4, 4, 4}},
      {3, 0, kSpriteLoop, 0, 5, {0, 1, 2, 0, 1}},
      {3, 2, kSpriteLoop, 2, 5, {0, 1, 2}},
      // Ping-Pong six frames in: on the way down.
      {4, 0, kSpritePingPong, 4, 8, {2, 1, 0, 1}},
      {4, 0, kSpriteStretch, 0, 8, {0, 0, 1, 1, 2, 2, 3, 3}},
      // Past the end the last frame repeats.
      {4, 2, kSpriteStretch, 0, 4, {1, 2, 3, 3}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Frames(c.n, c.first, c.loop, c.k, c.m, static_cast<int>(c.frames.size())), c.frames)
        << c.n << " " << c.first << " " << c.loop << " " << c.k;
  }
}

TEST(SpriteFrames, StretchStaysRightOnLongSprites) {
  // A 300-frame sprite over 300 frames: the product passes 65535 early.
  SpriteFrameCursor cursor(300, 0, kSpriteStretch, true, 250, 300);
  // 250 * 300 is 75000, which 16 bits cannot hold; divided by 300 it must give 250 again.
  EXPECT_EQ(cursor.Frame(), 250);
}

TEST(SpriteFrames, WithoutAdvanceTheFirstFrameStays) {
  SpriteFrameCursor cursor(5, 3, kSpriteLoop, false, 2, 5);
  // Neither the offset k nor a later Next moves the frame. With advance on, the loop would start
  // at (2 + 2) mod 5 = 4.
  EXPECT_EQ(cursor.Frame(), 2);
  cursor.Next(1);
  EXPECT_EQ(cursor.Frame(), 2);
}

TEST(SpriteFrames, NextFirstFrameAfterASingleStamp) {
  struct Case {
    std::int16_t c;
    std::int32_t n;
    std::int16_t loop;
    bool down;
    std::int16_t next;
  };
  // Frames count from 1 here, and 0 is treated as 1, giving 2. After the last of four, Loop and
  // Stretch return to 1, Stop stays at 4 and Ping-Pong turns back to 3. The down flag decides
  // between 2 and 4 when Ping-Pong stands at 3.
  const Case cases[] = {
      {1, 4, kSpriteLoop, false, 2},     {4, 4, kSpriteLoop, false, 1},      {0, 4, kSpriteLoop, false, 2},
      {4, 4, kSpriteStop, false, 4},     {2, 4, kSpriteStop, false, 3},      {2, 4, kSpritePingPong, false, 3},
      {3, 4, kSpritePingPong, true, 2},  {4, 4, kSpritePingPong, false, 3},  {1, 4, kSpritePingPong, false, 2},
      {4, 4, kSpriteStretch, false, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NextSpriteFirstFrame(c.c, c.n, c.loop, c.down), c.next) << c.c << " " << c.loop << " " << c.down;
}

}  // namespace
}  // namespace mosaro

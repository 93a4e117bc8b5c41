/*
 * Checks the turning of a time range into inclusive frame indexes and the colour levels a fade
 * gives those frames. The range tests build an engine with a chosen frame count and frame length,
 * and compare whole indexes where division of doubles could lose one. The fade tests follow an
 * index and count to a fraction, the fraction to a level from 0 to 255, and the level to blended
 * pixels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/interfaces/pict.h"
#include "model/channel_frames.h"
#include "model/fade_frame.h"
#include "model/tests/engine_fixture.h"
#include "model/tests/movie_fixture.h"

namespace mosaro {
namespace {

TEST(ChannelFrames, ASegmentOfThirtyOneFramesAtFifteenPerSecondHasThirtyOne) {
  const double d = 1.0 / 15.0;
  // The segment's end as stepping thirty frames from 0 leaves it.
  double end = 0.0;
  for (int i = 0; i < 30; ++i) end += d;
  // The count the frame loop replaces comes out one short here.
  ASSERT_EQ(static_cast<int>(std::trunc(end / d)) + 1, 30);
  test::EngineFixture movie(40, d);
  const ChannelFrames frames = FramesOfRange(*movie.engine, 0.0, end);
  EXPECT_EQ(frames.first, 0);
  EXPECT_EQ(frames.last, 30);
  EXPECT_EQ(frames.Count(), 31);
}

TEST(ChannelFrames, LongMoviesDoNotDrift) {
  const double d = 0.1;
  test::EngineFixture movie(20001, d);
  // Both ends count, so frames 1000 to 20000 make 20000 - 1000 + 1 = 19001.
  const ChannelFrames frames = FramesOfRange(*movie.engine, 1000 * d, 20000 * d);
  EXPECT_EQ(frames.first, 1000);
  EXPECT_EQ(frames.Count(), 19001);
  EXPECT_EQ(FramesOfRange(*movie.engine, 5 * d, 5 * d).Count(), 1);
  // An end before the start still gives one frame, not zero or a negative count.
  EXPECT_EQ(FramesOfRange(*movie.engine, 5 * d, 4 * d).Count(), 1);
}

TEST(ChannelFrames, ProgressFromThreeFramesOn) {
  EXPECT_FALSE(ShowsChannelProgress(2));
  EXPECT_TRUE(ShowsChannelProgress(3));
}

TEST(FadeFraction, EndsAndTheOneFrameFade) {
  struct Case {
    int index, count;
    bool fade_out;
    int level;
  };
  // Index 1 of 3 is half way: 255 x 0.5 = 127.5, cut to 127. With a count of 1 there is no span to
  // divide by, and the frame gets the level of the fade's end: 255 fading out, 0 fading in.
  const Case cases[] = {
      {0, 4, true, 0},   {3, 4, true, 255}, {0, 4, false, 255}, {3, 4, false, 0},
      {1, 3, true, 127}, {0, 1, true, 255}, {0, 1, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FadeLevel(FadeFraction(c.index, c.count, c.fade_out)), c.level) << c.index << "/" << c.count;
  }
}

TEST(FadeFrame, FourFrameFadeOutLeavesTheFirstAndColoursTheLast) {
  const FadeColor colour{0, 255, 0, 255};
  const test::Rgba original{200, 100, 50, 255};
  for (int i = 0; i < 4; ++i) {
    ComPtr<IPict> frame = test::SolidPicture(kPictKindColor, original);
    const bool changed = FadeFrame(frame, colour, FadeFraction(i, 4, true));
    // At fraction 0 FadeFrame returns false and leaves the pixels alone.
    EXPECT_EQ(changed, i != 0);
    const test::Rgba pixel = test::PixelAt(frame, 2, 3);
    if (i == 0) {
      EXPECT_EQ(pixel, original);
    } else if (i == 3) {
      EXPECT_EQ(pixel, (test::Rgba{0, 255, 0, 255}));
    }
  }
  ComPtr<IPict> half = test::SolidPicture(kPictKindColor, {200, 0, 0, 255});
  ASSERT_TRUE(FadeFrame(half, {0, 0, 200, 255}, 0.5));
  EXPECT_EQ(test::PixelAt(half, 0, 0), (test::Rgba{100, 0, 100, 255}));  // level 127: 200 x 128 / 255 and 200 x 127 / 255
}

}  // namespace
}  // namespace mosaro

/*
 * Exercises KeyTimeList, which holds pictures by time and calls back with the time of an entry
 * that goes. The tests feed it through Put or Store and then compare Times, which lists the held
 * times from latest to earliest. Viewed times have to be set first, because a picture stored as
 * only_viewed is ignored at other times. Whether an entry survives a later drop depends on how it
 * was stored, and cuts and shifts move the entries that remain.
 */
#include "model/picture_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/tests/engine_fixture.h"

namespace mosaro {
namespace {

using test::MakePicture;

struct PictureCacheTest : testing::Test {
  PictureCacheTest() : cache([this](double t) { reported.push_back(t); }) {}
  void Put(double time, std::int16_t number, bool only_viewed, int red = 0) {
    cache.Store(MakePicture(red), time, number, only_viewed);
  }
  // Declared before cache so that it outlives it: members are destroyed in reverse order, and a
  // dying cache still reports into this vector.
  std::vector<double> reported;
  KeyTimeList cache;
};

TEST_F(PictureCacheTest, OnlyViewedTimesUnlessToldOtherwiseNewestFirst) {
  cache.SetViewedTimes({0.2, 0.4});
  Put(0.3, 1, true);
  EXPECT_TRUE(cache.Times().empty());
  Put(0.2, 1, true);
  Put(0.4, 1, true);
  Put(0.3, 1, false);
  EXPECT_EQ(cache.Times(), (std::vector<double>{0.4, 0.3, 0.2}));
  EXPECT_NE(cache.Find(0.3 + 5e-11, 1), nullptr);
  EXPECT_EQ(cache.Find(0.3, 2), nullptr);  // another layer's number
  cache.Store(nullptr, 0.3, 7, false);     // no picture removes, whatever the number
  EXPECT_EQ(cache.Times(), (std::vector<double>{0.4, 0.2}));
}

TEST_F(PictureCacheTest, TheKeptFlagDecidesWhatDropsLeave) {
  cache.SetViewedTimes({0.1, 0.2, 0.3});
  Put(0.1, 1, true);
  Put(0.2, 1, true);
  Put(0.2, 1, false);  // same layer, handed in: kept
  Put(0.3, 1, false);
  Put(0.3, 2, false);  // another layer's picture replaces it and is not kept
  cache.RemoveInRange(0.0, 1.0);
  EXPECT_EQ(cache.Times(), (std::vector<double>{0.2}));
  // New viewed times clear the flag on what they keep.
  cache.SetViewedTimes({0.2});
  cache.RemoveAtTimes({0.2});
  EXPECT_TRUE(cache.Times().empty());
}

TEST_F(PictureCacheTest, CloseAndShiftMoveTimes) {
  cache.SetViewedTimes({0.5, 1.0, 1.5, 2.0, 3.0});
  for (double t : {0.5, 1.0, 1.5, 2.0, 3.0}) Put(t, 1, true);
  // The end is the start of the last removed frame, so 1.0, 1.5 and 2.0 go and 3.0 moves back by
  // 2.0 - 1.0 + 0.5 = 1.5.
  cache.RemoveRangeAndClose(1.0, 2.0, 0.5);
  EXPECT_EQ(cache.Times(), (std::vector<double>{1.5, 0.5}));
  cache.Shift(1.5, 2.0);
  EXPECT_EQ(cache.Times(), (std::vector<double>{3.5, 0.5}));
}

TEST_F(PictureCacheTest, DroppedAndDestroyedEntriesAreReported) {
  {
    KeyTimeList local([this](double t) { reported.push_back(t); });
    local.SetViewedTimes({0.1, 0.2});
    local.Store(MakePicture(1), 0.1, 1, true);
    local.Store(MakePicture(2), 0.2, 1, true);
    local.SetViewedTimes({0.2});
    EXPECT_EQ(reported, (std::vector<double>{0.1}));
  }
  EXPECT_EQ(reported, (std::vector<double>{0.1, 0.2}));
}

}  // namespace
}  // namespace mosaro

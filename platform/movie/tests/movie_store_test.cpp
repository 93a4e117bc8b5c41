#include "platform/movie/movie_store.h"

#include <gtest/gtest.h>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {
namespace {

AviStreamInfo VideoInfo() {
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 15;
  info.scale = 1;
  return info;
}

Piece Frame(std::uint8_t value) { return WholePiece(std::make_shared<const Bytes>(4, value)); }

std::vector<Piece> Frames(std::initializer_list<std::uint8_t> values) {
  std::vector<Piece> out;
  for (auto v : values) out.push_back(Frame(v));
  return out;
}

// The first byte of every frame, 0 for an empty one.
std::vector<int> Contents(const MovieStore& store, int index = 0) {
  std::vector<int> out;
  for (std::uint32_t i = 0; i < store.SampleCount(index); ++i) {
    auto s = store.Sample(index, i);
    out.push_back(s.empty() ? 0 : s[0]);
  }
  return out;
}

class MovieStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.AddStream(VideoInfo(), {});
    store.Insert(0, 0, Frames({1, 2, 3}));
  }
  MovieStore store;
};

TEST_F(MovieStoreTest, InsertOverwriteAndDeleteSpans) {
  store.Insert(0, 1, Frames({7, 8}));
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 7, 8, 2, 3}));
  store.Overwrite(0, 4, Frames({9, 10}));
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 7, 8, 2, 9, 10}));
  store.Delete(0, 0, 2);
  EXPECT_EQ(Contents(store), (std::vector<int>{8, 2, 9, 10}));
  store.Delete(0, 3, 100);
  EXPECT_EQ(Contents(store), (std::vector<int>{8, 2, 9}));
  EXPECT_EQ(store.Stream(0).info.length, 3u);
}

TEST_F(MovieStoreTest, EmptyVideoSamplesRepeatTheFrameBefore) {
  store.Insert(0, 3, {Piece{}, Piece{}});
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 2, 3, 3, 3}));
  EXPECT_EQ(store.SampleAddress(0, 4), store.SampleAddress(0, 2));
  // Deleting the original frame keeps its repeats.
  store.Delete(0, 2, 1);
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 2, 3, 3}));
}

TEST_F(MovieStoreTest, NestedSessionsCommitOneVersion) {
  store.BeginEdit();
  store.BeginEdit();
  store.Overwrite(0, 0, Frames({5}));
  store.EndEdit();
  EXPECT_EQ(store.Version(), 0);
  store.EndEdit();
  EXPECT_EQ(store.Version(), 1);
  EXPECT_EQ(store.HistoryLevels(), 1);
  store.Undo(1);
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(store.Version(), 0);
}

TEST_F(MovieStoreTest, AbortPutsBackTheStateAtTheOutermostBegin) {
  store.BeginEdit();
  store.Delete(0, 0, 1);
  store.BeginEdit();
  store.AddStream(VideoInfo(), {});
  store.AbortEdit();
  EXPECT_EQ(store.EditDepth(), 0);
  EXPECT_EQ(store.StreamCount(), 1);
  EXPECT_EQ(Contents(store), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(store.Version(), 0);
  EXPECT_EQ(store.HistoryLevels(), 0);
}

TEST_F(MovieStoreTest, LevelsKeepTheBytesTheirSessionReplaced) {
  for (std::uint8_t v : {5, 6}) {
    store.BeginEdit();
    store.Overwrite(0, 0, Frames({v}));
    store.EndEdit();
  }
  EXPECT_EQ(store.LevelMemorySize(1), 4);  // frame 5, replaced by 6
  EXPECT_EQ(store.LevelMemorySize(2), 4);  // frame 1, replaced by 5
  EXPECT_EQ(store.LevelMemorySize(0), 8);
  store.KeepHistoryLevels(1);
  EXPECT_EQ(store.HistoryLevels(), 1);
  store.Undo(5);
  EXPECT_EQ(Contents(store), (std::vector<int>{5, 2, 3}));
  EXPECT_EQ(store.Version(), 1);
}

TEST(MovieStoreRuns, FixedSizeSamplesSplitInsideARun) {
  MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeAudio;
  info.rate = 8000;
  info.scale = 1;
  info.sample_size = 2;
  store.AddStream(info, {});
  Piece run = WholePiece(std::make_shared<const Bytes>(Bytes{0, 0, 1, 1, 2, 2, 3, 3}));
  run.count = 4;
  store.Insert(0, 0, {run});
  store.Delete(0, 1, 2);
  ASSERT_EQ(store.SampleCount(0), 2u);
  EXPECT_EQ(store.Sample(0, 1)[0], 3);
  auto copy = store.CopySamples(0, 1, 1);
  ASSERT_EQ(copy.size(), 1u);
  EXPECT_EQ(copy[0].data.get()[copy[0].offset], 3);
  // Past the end: silence fills the gap.
  store.Insert(0, 4, {run});
  EXPECT_EQ(store.SampleCount(0), 8u);
  EXPECT_EQ(store.Sample(0, 2)[0], 0);
}

TEST(MovieStoreRuns, ZeroRateOrScaleIsRefused) {
  MovieStore store;
  AviStreamInfo info = VideoInfo();
  info.scale = 0;
  EXPECT_THROW(store.AddStream(info, {}), MovieError);
}

}  // namespace
}  // namespace mosaro::movie

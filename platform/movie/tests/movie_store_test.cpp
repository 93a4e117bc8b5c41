#include "platform/movie/movie_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>

#include "core/undo_sizes.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/sample_source.h"
#include "tests/support/temp_files.h"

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

// What a session's level alone keeps, whatever the edit did with the frames
// it replaced: moved, swapped, put into another stream, or held twice. Each
// edit runs on a short movie and on a long one, where nearly every frame
// changes place.
TEST(MovieStoreLevelSize, CountsOnlyTheBytesTheNewerStateNoLongerHolds) {
  struct Case {
    const char* name;
    std::function<void(MovieStore&, const std::vector<Piece>&)> edit;
    std::function<std::int64_t(std::int64_t frames)> kept;  // bytes, frames of 4 bytes
  };
  const std::vector<Case> cases = {
      {"overwrite one", [](MovieStore& s, auto&) { s.Overwrite(0, 1, Frames({99})); }, [](auto) { return 4; }},
      {"insert at the front", [](MovieStore& s, auto&) { s.Insert(0, 0, Frames({99})); }, [](auto) { return 0; }},
      {"delete the first", [](MovieStore& s, auto&) { s.Delete(0, 0, 1); }, [](auto) { return 4; }},
      {"delete the first, put it last",
       [](MovieStore& s, const std::vector<Piece>& f) {
         s.Delete(0, 0, 1);
         s.Insert(0, s.SampleCount(0), {f[0]});
       },
       [](auto) { return 0; }},
      {"swap the first two", [](MovieStore& s, const std::vector<Piece>& f) { s.Overwrite(0, 0, {f[1], f[0]}); },
       [](auto) { return 0; }},
      {"reverse all",
       [](MovieStore& s, const std::vector<Piece>& f) { s.Overwrite(0, 0, std::vector<Piece>(f.rbegin(), f.rend())); },
       [](auto) { return 0; }},
      {"move the first into the other stream",
       [](MovieStore& s, const std::vector<Piece>& f) {
         s.Delete(0, 0, 1);
         s.Insert(1, 0, {f[0]});
       },
       [](auto) { return 0; }},
      {"replace all",
       [](MovieStore& s, const std::vector<Piece>& f) {
         std::vector<Piece> fresh;
         for (std::size_t i = 0; i < f.size(); ++i) fresh.push_back(Frame(200));
         s.Overwrite(0, 0, std::move(fresh));
       },
       [](std::int64_t frames) { return 4 * frames; }},
      {"replace every other",
       [](MovieStore& s, const std::vector<Piece>& f) {
         for (std::uint32_t i = 0; i < f.size(); i += 2) s.Overwrite(0, i, Frames({200}));
       },
       [](std::int64_t frames) { return 4 * ((frames + 1) / 2); }},
  };
  for (const int frames : {3, 40}) {
    for (const Case& c : cases) {
      MovieStore store;
      store.AddStream(VideoInfo(), {});
      store.AddStream(VideoInfo(), {});
      std::vector<Piece> pieces;
      for (int i = 0; i < frames; ++i) pieces.push_back(Frame(static_cast<std::uint8_t>(i + 1)));
      store.Insert(0, 0, pieces);
      store.BeginEdit();
      c.edit(store, pieces);
      store.EndEdit();
      EXPECT_EQ(store.LevelMemorySize(1), c.kept(frames)) << c.name << ", " << frames << " frames";
      EXPECT_EQ(store.LevelDiskSize(1), 0) << c.name << ", " << frames << " frames";
    }
  }
}

// A frame held twice by the level and replaced at both places counts once;
// held once more by the newer state, not at all.
TEST(MovieStoreLevelSize, AFrameHeldTwiceCountsOnce) {
  for (const bool kept_elsewhere : {false, true}) {
    MovieStore store;
    store.AddStream(VideoInfo(), {});
    const Piece twice = Frame(7);
    store.Insert(0, 0, {twice, Frame(8), twice});
    store.BeginEdit();
    store.Overwrite(0, 0, Frames({1}));
    store.Overwrite(0, 2, Frames({2}));
    if (kept_elsewhere) store.Insert(0, 3, {twice});
    store.EndEdit();
    EXPECT_EQ(store.LevelMemorySize(1), kept_elsewhere ? 0 : 4) << kept_elsewhere;
  }
}

// What the undo items of a store's versions read: the memory and disk bytes
// kept for each version still undoable, and for all of them.
using VersionSizes = std::map<std::int32_t, std::pair<std::int64_t, std::int64_t>>;
VersionSizes SizesOf(const MovieStore& store) {
  VersionSizes sizes;
  for (std::int32_t level = 1; level <= store.HistoryLevels(); ++level) {
    sizes[store.Version() - level + 1] = {store.LevelMemorySize(level), store.LevelDiskSize(level)};
  }
  sizes[-1] = {store.LevelMemorySize(0), store.LevelDiskSize(0)};
  return sizes;
}

// Whether a version kept both before and after an operation changed size, or
// a version went that was not the newest: a version committed or undone is
// measured by whoever recorded it, every other change must be noted.
bool KeptSizesChanged(const VersionSizes& before, const VersionSizes& after) {
  const std::int32_t newest = before.empty() ? 0 : before.rbegin()->first;
  for (const auto& [version, sizes] : before) {
    if (version < 0) continue;
    auto it = after.find(version);
    if (it == after.end() ? version != newest : it->second != sizes) return true;
  }
  return false;
}

// Random edits, sessions, undos, dropped levels and spills of a short movie
// whose frames differ in size. An undo history measures its items again only
// after a note of a change, so every operation that changes what a version
// keeps must note it; and the sizes the store keeps from one question to the
// next must be what a store that never answered one finds.
class MovieStoreSizes : public ::testing::Test {
 protected:
  void SetUp() override { SetSpillDirectory(dir_.Path() / "spill"); }
  void TearDown() override { SetSpillDirectory({}); }

  // One random operation on the store; its name.
  static std::string Step(MovieStore& store, std::mt19937& random) {
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
    auto frame = [&] { return WholePiece(std::make_shared<const Bytes>(1 + pick(40), 9)); };
    const std::uint32_t length = store.SampleCount(0);
    switch (pick(10)) {
      case 0:
        if (store.EditDepth() < 2) store.BeginEdit();
        return "begin";
      case 1:
      case 2:
        store.EndEdit();
        return "end";
      case 3:
        store.Overwrite(0, pick(length + 1), {frame()});
        return "overwrite";
      case 4:
        store.Insert(0, pick(length + 1), {frame()});
        return "insert";
      case 5:
        store.Delete(0, pick(length + 1), 1 + pick(2));
        return "delete";
      case 6:
        store.Undo(1 + static_cast<std::int32_t>(pick(2)));
        return "undo";
      case 7:
        store.KeepHistoryLevels(static_cast<std::int32_t>(pick(static_cast<std::uint32_t>(store.HistoryLevels()) + 1)));
        return "keep levels";
      case 8:
        store.SpillBeyond(store.MemoryBytes() / 2);
        return "spill";
      default:
        store.AbortEdit();
        return "abort";
    }
  }

  // The store after the first `steps` operations of the seed's sequence.
  static MovieStore Run(std::uint32_t seed, int steps) {
    std::mt19937 random(seed);
    MovieStore store;
    store.AddStream(VideoInfo(), {});
    store.Insert(0, 0, Frames({1, 2, 3, 4}));
    for (int i = 0; i < steps; ++i) Step(store, random);
    return store;
  }

  test::TempDir dir_;
};

TEST_F(MovieStoreSizes, EveryChangeOfWhatAVersionKeepsIsNotedAndMeasuredAfresh) {
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    std::mt19937 random(seed);
    MovieStore store = Run(seed, 0);
    for (int i = 0; i < 80; ++i) {
      const VersionSizes before = SizesOf(store);
      const std::uint64_t generation = UndoSizesGeneration();
      const std::string step = Step(store, random);
      const VersionSizes after = SizesOf(store);
      if (KeptSizesChanged(before, after)) {
        EXPECT_NE(UndoSizesGeneration(), generation) << "seed " << seed << ", step " << i << ": " << step;
      }
      ASSERT_EQ(after, SizesOf(Run(seed, i + 1))) << "seed " << seed << ", step " << i << ": " << step;
    }
  }
}

}  // namespace
}  // namespace mosaro::movie

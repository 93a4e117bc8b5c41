// Movies read on demand: frames come from the open file through the frame
// cache, the file may be changed or saved over while open, and history
// beyond the memory limit lives in the spill file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/sample_source.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

namespace fs = std::filesystem;

Bytes Pattern(std::size_t size, int seed) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 13 + seed * 101 + (i >> 9));
  return b;
}

// A store of one 24-bit video stream whose frame i is Pattern(bytes, i).
MovieStore PatternStore(std::int32_t width, std::int32_t height, int frames) {
  MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 15;
  info.scale = 1;
  info.frame = {0, 0, width, height};
  store.AddStream(info, MakeDibFormat(width, height, 24));
  std::vector<Piece> pieces;
  for (int f = 0; f < frames; ++f) {
    pieces.push_back(WholePiece(std::make_shared<const Bytes>(Pattern(DibImageSize(width, height, 24), f))));
  }
  store.Insert(0, 0, std::move(pieces));
  return store;
}

Bytes SampleOf(const MovieStore& store, std::uint32_t f) {
  const SampleBytes s = store.Sample(0, f);
  return {s.begin(), s.end()};
}

// Rewrites the four bytes of a tag in a file.
void ReplaceTag(const std::string& path, const char (&from)[5], const char (&to)[5]) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  const std::size_t at = bytes.rfind(from);
  ASSERT_NE(at, std::string::npos);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(to, 4);
}

class OnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFrameCache();
    budget_ = FrameCacheBudget();
    SetSpillDirectory(dir_.Path() / "spill");
  }
  void TearDown() override {
    SetFrameCacheBudget(budget_);
    SetHistoryMemoryLimit(0);
    SetSpillDirectory({});
    ClearFrameCache();
  }
  std::string Write(const MovieStore& store, const std::string& name) {
    const std::string path = (dir_.Path() / name).string();
    const std::vector<int> streams = {0};
    WriteAviFile(store, streams, path);
    return path;
  }

  test::TempDir dir_;
  std::size_t budget_ = 0;
};

// The frames are the same whichever way the samples are found: the index,
// the walk over the chunks when there is no index, or when the index does
// not match the chunks.
TEST_F(OnDemand, FramesAreReadOnDemandWithinTheCacheBudget) {
  constexpr std::int32_t kW = 64, kH = 48;
  const std::size_t frame = DibImageSize(kW, kH, 24);
  const MovieStore made = PatternStore(kW, kH, 12);
  struct Case {
    const char* name;
    void (*damage)(const std::string&);
  };
  const Case cases[] = {
      {"indexed", [](const std::string&) {}},
      {"no index", [](const std::string& p) { ReplaceTag(p, "idx1", "JUNK"); }},
      {"index off by one chunk",
       [](const std::string& p) {
         // The first entry's offset points at the second chunk.
         std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
         std::string bytes((std::istreambuf_iterator<char>(f)), {});
         const std::size_t at = bytes.rfind("idx1") + 8 + 8;
         std::uint32_t offset = 0;
         std::memcpy(&offset, bytes.data() + at, 4);
         offset += 8 + static_cast<std::uint32_t>(DibImageSize(kW, kH, 24));
         f.seekp(static_cast<std::streamoff>(at));
         f.write(reinterpret_cast<const char*>(&offset), 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearFrameCache();
    const std::string path = Write(made, std::string(c.name) + ".avi");
    c.damage(path);
    SetFrameCacheBudget(3 * frame);
    const MovieStore read = ReadAviFile(path);
    EXPECT_EQ(FrameCacheBytes(), 0u) << "opening reads no frame";
    ASSERT_EQ(read.SampleCount(0), 12u);
    for (std::uint32_t f = 0; f < 12; ++f) {
      EXPECT_EQ(SampleOf(read, f), SampleOf(made, f)) << "frame " << f;
      EXPECT_LE(FrameCacheBytes(), 3 * frame);
    }
  }
}

TEST_F(OnDemand, AFileCutShortByAnotherProgramKeepsWhatWasReadAndEveryEdit) {
  const MovieStore made = PatternStore(32, 32, 10);
  const std::string path = Write(made, "cut.avi");
  std::shared_ptr<const FileSource> source;
  MovieStore read = ReadAviFile(path, nullptr, &source);
  for (std::uint32_t f = 0; f < 4; ++f) SampleOf(read, f);
  const Bytes edit = Pattern(DibImageSize(32, 32, 24), 99);
  read.Overwrite(0, 6, {WholePiece(std::make_shared<const Bytes>(edit))});
  EXPECT_FALSE(source->Check());

  const pid_t child = test::ForkChild([&] { ::truncate(path.c_str(), 2000); });
  ASSERT_TRUE(test::WaitForChild(child));

  EXPECT_TRUE(source->Check());
  for (std::uint32_t f = 0; f < 4; ++f) EXPECT_EQ(SampleOf(read, f), SampleOf(made, f)) << "frame " << f;
  EXPECT_EQ(SampleOf(read, 6), edit);
  try {
    SampleOf(read, 8);
    ADD_FAILURE() << "a frame never read came from a changed file";
  } catch (const MovieError& e) {
    EXPECT_EQ(e.Code(), kErrorBadFile);
    EXPECT_NE(std::string(e.what()).find("changed by another program"), std::string::npos) << e.what();
  }
}

TEST_F(OnDemand, ASaveOverTheOpenFileKeepsTheOldBytesReadableAndAReopenGivesTheNewOnes) {
  const MovieStore made = PatternStore(32, 32, 6);
  const std::string path = Write(made, "same.avi");
  std::shared_ptr<const FileSource> source;
  MovieStore open = ReadAviFile(path, nullptr, &source);
  SampleOf(open, 0);
  const Bytes edit = Pattern(DibImageSize(32, 32, 24), 77);
  open.Overwrite(0, 2, {WholePiece(std::make_shared<const Bytes>(edit))});
  const std::vector<int> streams = {0};
  WriteAviFile(open, streams, path);

  EXPECT_FALSE(source->Check()) << "our own save is no change under us";
  const MovieStore again = ReadAviFile(path);
  for (std::uint32_t f = 0; f < 6; ++f) {
    const Bytes want = f == 2 ? edit : SampleOf(made, f);
    EXPECT_EQ(SampleOf(open, f), want) << "open, frame " << f;
    EXPECT_EQ(SampleOf(again, f), want) << "reopened, frame " << f;
  }
  // Saved once more from the reopened file over itself.
  WriteAviFile(again, streams, path);
  EXPECT_EQ(SampleOf(ReadAviFile(path), 5), SampleOf(made, 5));
}

// A 2 MB frame edited 20 times with a 1 MB memory limit: each committed
// session moves what lies beyond the limit into the spill file, and every
// level undoes to its frames byte for byte.
TEST_F(OnDemand, HistoryBeyondTheMemoryLimitSpillsAndUndoesByteForByte) {
  constexpr std::int32_t kSide = 820;  // 2 MB frames
  const std::size_t frame = DibImageSize(kSide, kSide, 24);
  SetHistoryMemoryLimit(std::int64_t{1} << 20);
  std::vector<std::vector<Bytes>> states;
  {
    MovieStore store = PatternStore(kSide, kSide, 2);
    states.push_back({SampleOf(store, 0), SampleOf(store, 1)});
    for (int step = 0; step < 20; ++step) {
      store.BeginEdit();
      const Bytes bytes = Pattern(frame, 1000 + step);
      store.Overwrite(0, static_cast<std::uint32_t>(step % 2), {WholePiece(std::make_shared<const Bytes>(bytes))});
      store.EndEdit();
      states.push_back(states.back());
      states.back()[static_cast<std::size_t>(step % 2)] = bytes;
      EXPECT_LE(store.MemoryBytes(), std::int64_t{1} << 20) << "step " << step;
    }
    EXPECT_EQ(store.HistoryLevels(), 20);
    EXPECT_EQ(store.LevelMemorySize(0), 0);
    EXPECT_EQ(store.LevelDiskSize(0), 20 * static_cast<std::int64_t>(frame));
    const auto spill = CurrentSpillFile();
    ASSERT_TRUE(spill);
    EXPECT_TRUE(fs::exists(spill->Path()));
    EXPECT_EQ(spill->Path().parent_path(), dir_.Path() / "spill");

    for (int level = 20; level > 0; --level) {
      ClearFrameCache();
      SCOPED_TRACE(level);
      EXPECT_EQ(SampleOf(store, 0), states[static_cast<std::size_t>(level)][0]);
      EXPECT_EQ(SampleOf(store, 1), states[static_cast<std::size_t>(level)][1]);
      store.Undo(1);
    }
    EXPECT_EQ(SampleOf(store, 0), states[0][0]);
    EXPECT_EQ(SampleOf(store, 1), states[0][1]);
  }
  EXPECT_FALSE(CurrentSpillFile()) << "the spill file goes with its last sample";
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "spill"));
}

TEST_F(OnDemand, DroppedLevelsGiveTheirDiskSizeBack) {
  SetHistoryMemoryLimit(1);
  MovieStore store = PatternStore(64, 64, 1);
  const std::int64_t frame = DibImageSize(64, 64, 24);
  for (int step = 0; step < 5; ++step) {
    store.BeginEdit();
    store.Overwrite(0, 0, {WholePiece(std::make_shared<const Bytes>(Pattern(static_cast<std::size_t>(frame), step)))});
    store.EndEdit();
  }
  EXPECT_EQ(store.LevelDiskSize(0), 5 * frame);
  EXPECT_EQ(store.LevelDiskSize(5), frame);
  store.KeepHistoryLevels(2);
  EXPECT_EQ(store.LevelDiskSize(0), 2 * frame);
}

// Foreign video read on demand gives the frames a decode of the whole
// stream gives, in any order of reading.
TEST_F(OnDemand, ForeignVideoDecodesOnDemandInAnyOrder) {
  struct Case {
    const char* name;
    const char* coding;
  };
  const Case cases[] = {{"mjpeg", "-c:v mjpeg -q:v 3"}, {"h264", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p"}};
  const std::vector<std::uint32_t> orders[] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29},
      {29, 28, 27, 13, 12, 11, 0, 25, 26, 5, 5, 6, 24, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_.Path() / (std::string(c.name) + ".avi")).string();
    test::RunTool(std::string("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -frames:v 30 ") + c.coding + " '" +
                  path + "'");
    std::ifstream in(path, std::ios::binary);
    const auto bytes = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const MovieStore whole = ReadAvi(bytes);
    ASSERT_EQ(whole.SampleCount(0), 30u);
    for (const auto& order : orders) {
      ClearFrameCache();
      const MovieStore read = ReadAviFile(path);
      EXPECT_EQ(FrameCacheBytes(), 0u) << "nothing is decoded at open";
      ASSERT_EQ(read.SampleCount(0), 30u);
      for (std::uint32_t f : order) EXPECT_EQ(SampleOf(read, f), SampleOf(whole, f)) << "frame " << f;
    }
  }
}

TEST_F(OnDemand, AStaleSpillFileIsRemovedAndALiveOneStays) {
  const fs::path folder = dir_.Path() / "stale";
  fs::create_directories(folder);
  const pid_t gone = test::ForkChild([] {});
  ASSERT_TRUE(test::WaitForChild(gone));
  const fs::path stale = folder / ("spill-" + std::to_string(gone) + "-abcdefgh.tmp");
  const fs::path live = folder / ("spill-" + std::to_string(::getpid()) + "-abcdefgh.tmp");
  const fs::path other = folder / "spill-notes.txt";
  for (const fs::path& p : {stale, live, other}) std::ofstream(p) << "x";
  EXPECT_EQ(RemoveStaleSpillFiles(folder), 1);
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_TRUE(fs::exists(live));
  EXPECT_TRUE(fs::exists(other));
}

}  // namespace
}  // namespace mosaro::movie

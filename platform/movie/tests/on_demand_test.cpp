// Movies read on demand: frames come from the open file through the frame
// cache, the file may be changed or saved over while open, and history
// beyond the memory limit lives in the spill file.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/sample_source.h"
#include "platform/movie/store_stream.h"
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

// A movie whose video starts with two empty frames and shows one frame
// twice, beside a sound stream whose chunks lie between the frames.
MovieStore MixedStore() {
  MovieStore store = PatternStore(32, 24, 0);
  const auto frame = [](int seed) { return WholePiece(std::make_shared<const Bytes>(Pattern(DibImageSize(32, 24, 24), seed))); };
  const Piece twice = frame(7);
  store.Insert(0, 2, {frame(1), twice, twice, frame(3), Piece{}, frame(4)});
  AviStreamInfo audio;
  audio.type = kStreamTypeAudio;
  audio.rate = 8000;
  audio.scale = 1;
  audio.sample_size = 2;
  store.AddStream(audio, {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0});
  Piece pcm = WholePiece(std::make_shared<const Bytes>(Pattern(16000, 5)));
  pcm.count = 8000;
  store.Insert(1, 0, {pcm});
  return store;
}

// The file's bytes, and the offset of its index's entry number `entry`.
std::pair<std::string, std::size_t> IndexEntryOf(const std::string& path, std::size_t entry) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  const std::size_t at = bytes.rfind("idx1") + 8 + entry * 16;
  EXPECT_LE(at + 16, bytes.size());
  return {std::move(bytes), at};
}

void WriteAt(const std::string& path, std::size_t at, std::uint32_t value) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(at));
  f.write(reinterpret_cast<const char*>(&value), 4);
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

// The ways a file's samples are found: its index, the walk over its chunks
// when it has no index, or when the index does not match them (at its start
// or near its end).
struct IndexDamage {
  const char* name;
  void (*damage)(const std::string&);
};
const IndexDamage kIndexDamage[] = {
    {"indexed", [](const std::string&) {}},
    {"no index", [](const std::string& p) { ReplaceTag(p, "idx1", "JUNK"); }},
    {"index off by one chunk",
     [](const std::string& p) {
       // The first entry's offset points at the second chunk.
       const auto [bytes, first] = IndexEntryOf(p, 0);
       std::uint32_t offset = 0, size = 0;
       std::memcpy(&offset, bytes.data() + first + 8, 4);
       std::memcpy(&size, bytes.data() + first + 12, 4);
       WriteAt(p, first + 8, offset + 8 + size + (size & 1));
     }},
    {"index out of order near its end",
     [](const std::string& p) {
       // The last entry but one points back at the first chunk.
       const auto [bytes, first] = IndexEntryOf(p, 0);
       const std::size_t entries = (bytes.size() - first) / 16;
       std::uint32_t offset = 0;
       std::memcpy(&offset, bytes.data() + first + 8, 4);
       WriteAt(p, first + (entries - 2) * 16 + 8, offset);
     }},
};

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
    SetReadLeases(true);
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

// The frames are the same whichever way the samples are found.
TEST_F(OnDemand, FramesAreReadOnDemandWithinTheCacheBudget) {
  constexpr std::int32_t kW = 64, kH = 48;
  const std::size_t frame = DibImageSize(kW, kH, 24);
  const MovieStore made = PatternStore(kW, kH, 12);
  for (const IndexDamage& c : kIndexDamage) {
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

// A movie of 1,100 small frames, longer than a run of frames taken from the
// index at a time, with an empty frame after the first 512 and one frame
// shown twice after it.
MovieStore LongStore() {
  MovieStore store = PatternStore(2, 2, 0);
  const auto frame = [](int seed) { return WholePiece(std::make_shared<const Bytes>(Pattern(DibImageSize(2, 2, 24), seed))); };
  std::vector<Piece> pieces;
  for (int f = 0; f < 1100; ++f) pieces.push_back(f == 512 ? Piece{} : frame(f));
  pieces[701] = pieces[700];
  store.Insert(0, 0, std::move(pieces));
  return store;
}

// Opened by name, a file gives what its bytes give when read whole: the same
// samples, the same frames shared, the leading empty frames, whichever way
// its samples are found (an index refused near its end leaves none of its
// entries behind).
TEST_F(OnDemand, AFileOpenedByNameGivesWhatItsBytesGive) {
  struct Movie {
    const char* name;
    MovieStore store;
    std::vector<int> streams;
    std::uint32_t frames;
  };
  const Movie movies[] = {{"mixed", MixedStore(), {0, 1}, 8}, {"long", LongStore(), {0}, 1100}};
  for (const Movie& m : movies) {
    for (const IndexDamage& c : kIndexDamage) {
      SCOPED_TRACE(std::string(m.name) + ", " + c.name);
      const std::string path = (dir_.Path() / (std::string(m.name) + " " + c.name + ".avi")).string();
      WriteAviFile(m.store, m.streams, path);
      c.damage(path);
      std::ifstream in(path, std::ios::binary);
      const auto bytes = std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      const MovieStore whole = ReadAvi(bytes);
      const MovieStore read = ReadAviFile(path);
      const int streams = static_cast<int>(m.streams.size());
      ASSERT_EQ(read.StreamCount(), streams);
      ASSERT_EQ(whole.SampleCount(0), m.frames);
      for (int s = 0; s < streams; ++s) {
        ASSERT_EQ(read.SampleCount(s), whole.SampleCount(s)) << "stream " << s;
        EXPECT_EQ(read.Stream(s).info.suggested_buffer_size, whole.Stream(s).info.suggested_buffer_size);
        for (std::uint32_t i = 0; i < read.SampleCount(s); ++i) {
          const SampleBytes a = read.Sample(s, i), b = whole.Sample(s, i);
          EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "stream " << s << ", sample " << i;
        }
      }
      for (std::uint32_t f = 0; f < m.frames; ++f) {
        EXPECT_EQ(read.SampleAddress(0, f) == nullptr, whole.SampleAddress(0, f) == nullptr) << "frame " << f;
        if (f > 0) {
          EXPECT_EQ(read.SampleAddress(0, f) == read.SampleAddress(0, f - 1),
                    whole.SampleAddress(0, f) == whole.SampleAddress(0, f - 1))
              << "frame " << f;
        }
      }
    }
  }
}

TEST_F(OnDemand, AFrameShorterThanItsFormatInTheIndexIsADamagedFile) {
  const std::string path = Write(PatternStore(32, 32, 6), "short.avi");
  const auto [bytes, entry] = IndexEntryOf(path, 2);
  WriteAt(path, entry + 12, static_cast<std::uint32_t>(DibImageSize(32, 32, 24) - 1));
  try {
    ReadAviFile(path);
    ADD_FAILURE() << "a short frame was taken";
  } catch (const MovieError& e) {
    EXPECT_EQ(e.Code(), kErrorBadFile);
    EXPECT_NE(std::string(e.what()).find("shorter than its format"), std::string::npos) << e.what();
  }
}

// The frames of a file are edited, undone and copied like any others, and
// count for neither the memory nor the disk size of the history.
TEST_F(OnDemand, FramesOfAFileAreEditedUndoneAndCopiedLikeAnyOthers) {
  const std::size_t frame = DibImageSize(32, 32, 24);
  const MovieStore made = PatternStore(32, 32, 8);
  const std::string path = Write(made, "edit.avi");
  auto store = std::make_shared<MovieStore>(ReadAviFile(path));
  EXPECT_EQ(store->MemoryBytes(), 0);

  ComPtr<IAVIStream> view(CreateStoreStream(store, store->Stream(0).id));
  std::int32_t start = 3, length = 2;
  ComPtr<IAVIStream> copy;
  ASSERT_EQ(EditStreamCopy(view, &start, &length, copy.Out()), S_OK);
  ASSERT_EQ(length, 2);
  for (std::int32_t i = 0; i < 2; ++i) {
    Bytes out(frame);
    std::int32_t got = 0;
    ASSERT_EQ(copy->Read(i, 1, out.data(), static_cast<std::int32_t>(out.size()), &got, nullptr), S_OK);
    EXPECT_EQ(out, SampleOf(made, static_cast<std::uint32_t>(3 + i)));
  }

  const Bytes edit = Pattern(frame, 50);
  store->BeginEdit();
  store->Delete(0, 2, 1);
  store->Insert(0, 5, {WholePiece(std::make_shared<const Bytes>(edit))});
  store->EndEdit();
  const std::vector<int> order = {0, 1, 3, 4, 5, -1, 6, 7};
  ASSERT_EQ(store->SampleCount(0), order.size());
  for (std::uint32_t f = 0; f < order.size(); ++f) {
    EXPECT_EQ(SampleOf(*store, f), order[f] < 0 ? edit : SampleOf(made, static_cast<std::uint32_t>(order[f])));
  }
  const std::vector<Piece> slice = store->CopySamples(0, 4, 3);
  ASSERT_EQ(slice.size(), 3u);
  EXPECT_EQ(Bytes(slice[1].Load().get(), slice[1].Load().get() + slice[1].size), edit);
  EXPECT_EQ(Bytes(slice[2].Load().get(), slice[2].Load().get() + slice[2].size), SampleOf(made, 6));
  EXPECT_EQ(store->MemoryBytes(), static_cast<std::int64_t>(frame));
  EXPECT_EQ(store->LevelMemorySize(1), 0);
  EXPECT_EQ(store->LevelDiskSize(1), 0);

  store->Undo(1);
  ASSERT_EQ(store->SampleCount(0), 8u);
  for (std::uint32_t f = 0; f < 8; ++f) EXPECT_EQ(SampleOf(*store, f), SampleOf(made, f)) << "frame " << f;
}

// Without a read lease (the file is another user's, or the file system
// grants none).
TEST_F(OnDemand, AFileCutShortByAnotherProgramKeepsWhatWasReadAndEveryEdit) {
  SetReadLeases(false);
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

// Another program does something to an open movie file (the shell runs
// it; {P} is the file, {O} a file of the same size holding other frames,
// {T} a spare name). Afterwards the frames read before and the edit are as
// they were, and a frame not read before is either the file's as it was
// opened or reported gone, never another: with a read lease every frame
// stays; without one, only a change of times or names leaves the file as
// it was.
// Under ThreadSanitizer a signal reaches the program only once its thread
// leaves the blocking call it is in, so a lease's break signal waits while
// the test waits for the other program, until the kernel's lease-break time
// has run out: the leased cases are left to the other builds there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kSignalsWaitForBlockingCalls = true;
#else
constexpr bool kSignalsWaitForBlockingCalls = false;
#endif

TEST_F(OnDemand, AnotherProgramTouchingTheOpenFileNeverGivesOtherFrames) {
  struct Case {
    const char* name;
    const char* command;
    bool kept_without_lease;
    // With a lease: whether the file is copied before the program goes on
    // (touch opens it for writing without waiting: the copy may come later).
    enum { kNoCopy, kCopy, kEither } copy;
  } cases[] = {
      {"touch", "touch {P}", true, Case::kEither},
      {"truncate", "dd if=/dev/null of={P} bs=1 seek=2000 status=none", false, Case::kCopy},
      {"append", "printf more >> {P}", false, Case::kCopy},
      {"in-place rewrite", "dd if={O} of={P} conv=notrunc status=none", false, Case::kCopy},
      {"rewrite with the old time put back",
       "touch -r {P} {T} && dd if={O} of={P} conv=notrunc status=none && touch -r {T} {P}", false, Case::kCopy},
      {"replace by rename", "mv {O} {P}", true, Case::kNoCopy},
      {"delete", "rm {P}", true, Case::kNoCopy},
  };
  const MovieStore made = PatternStore(32, 32, 10);
  MovieStore other = PatternStore(32, 32, 0);
  for (int f = 0; f < 10; ++f) other.Insert(0, static_cast<std::uint32_t>(f), {WholePiece(std::make_shared<const Bytes>(Pattern(DibImageSize(32, 32, 24), 50 + f)))});
  const Bytes edit = Pattern(DibImageSize(32, 32, 24), 99);
  for (const bool lease : {true, false}) {
    if (lease && kSignalsWaitForBlockingCalls) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (lease ? ", leased" : ", no lease"));
      ClearFrameCache();
      SetReadLeases(lease);
      const std::string path = Write(made, "open.avi");
      const std::string replacement = Write(other, "other.avi");
      std::shared_ptr<const FileSource> source;
      MovieStore read = ReadAviFile(path, nullptr, &source);
      if (lease && !source->Leased()) GTEST_SKIP() << "the file system grants no read lease here";
      for (std::uint32_t f = 0; f < 4; ++f) SampleOf(read, f);
      read.Overwrite(0, 6, {WholePiece(std::make_shared<const Bytes>(edit))});

      std::string command = c.command;
      for (const auto& [name, file] : {std::pair{"{P}", path}, std::pair{"{O}", replacement},
                                       std::pair{"{T}", (dir_.Path() / "spare").string()}}) {
        for (std::size_t at = 0; (at = command.find(name, at)) != std::string::npos; at += file.size() + 2) {
          command.replace(at, 3, "'" + file + "'");
        }
      }
      ASSERT_EQ(std::system(command.c_str()), 0) << command;

      const bool kept = lease || c.kept_without_lease;
      EXPECT_EQ(source->Check(), !kept);
      if (!lease || c.copy != Case::kEither) {
        EXPECT_EQ(source->Copied(), lease && c.copy == Case::kCopy);
      }
      for (std::uint32_t f = 0; f < 10; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const Bytes want = f == 6 ? edit : SampleOf(made, f);
        const bool read_before = f < 4 || f == 6;
        if (kept || read_before) {
          EXPECT_EQ(SampleOf(read, f), want);
          continue;
        }
        EXPECT_FALSE(read.Stream(0).PieceAt(f).source->Readable(read.Stream(0).PieceAt(f).offset));
        try {
          SampleOf(read, f);
          ADD_FAILURE() << "a frame not read before came from a changed file";
        } catch (const MovieError& e) {
          EXPECT_EQ(e.Code(), kErrorBadFile);
        }
      }
      source.reset();
      read = MovieStore();
      std::error_code ignored;
      fs::remove(path, ignored);
      fs::remove(replacement, ignored);
      fs::remove(dir_.Path() / "spare", ignored);
    }
  }
  SetReadLeases(true);
}

// A movie opened on a worker thread that has ended since: the lease's break
// still reaches the program, which copies the file at once, so the other
// program is not kept waiting for the kernel's lease-break time and the
// frames stay as they were.
TEST_F(OnDemand, AFileOpenedOnAThreadThatEndedIsCopiedBeforeAnotherProgramCutsIt) {
  if (kSignalsWaitForBlockingCalls) GTEST_SKIP() << "signals wait for blocking calls in this build";
  const MovieStore made = PatternStore(32, 32, 6);
  const std::string path = Write(made, "threaded.avi");
  std::shared_ptr<const FileSource> source;
  MovieStore read;
  std::thread([&] { read = ReadAviFile(path, nullptr, &source); }).join();
  if (!source->Leased()) GTEST_SKIP() << "the file system grants no read lease here";
  const pid_t child = test::ForkChild([&] {
    if (::truncate(path.c_str(), 2000) != 0) throw std::runtime_error("truncate");
  });
  ASSERT_TRUE(test::WaitForChild(child));
  EXPECT_TRUE(source->Copied());
  EXPECT_FALSE(source->Check());
  for (std::uint32_t f = 0; f < 6; ++f) EXPECT_EQ(SampleOf(read, f), SampleOf(made, f)) << "frame " << f;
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

// One session writing every frame of a movie read from its file (300 KB of
// frames against a 64 KB limit): what it holds in memory stays near the
// limit all the way, the frames read back as written, and undo gives the
// file's frames back.
TEST_F(OnDemand, ASessionWritingEveryFrameSpillsAsItGoes) {
  constexpr std::int32_t kSide = 64;
  constexpr int kFrames = 25;
  const std::int64_t frame = DibImageSize(kSide, kSide, 24);
  const std::int64_t limit = std::int64_t{64} << 10;
  const MovieStore made = PatternStore(kSide, kSide, kFrames);
  MovieStore store = ReadAviFile(Write(made, "all.avi"));
  SetHistoryMemoryLimit(limit);
  store.BeginEdit();
  for (int f = 0; f < kFrames; ++f) {
    store.Overwrite(0, static_cast<std::uint32_t>(f),
                    {WholePiece(std::make_shared<const Bytes>(Pattern(static_cast<std::size_t>(frame), 500 + f)))});
    EXPECT_LE(store.MemoryBytes(), limit + limit / 8 + frame) << "frame " << f;
  }
  store.EndEdit();
  EXPECT_LE(store.MemoryBytes(), limit);
  ClearFrameCache();
  for (int f = 0; f < kFrames; ++f) {
    EXPECT_EQ(SampleOf(store, static_cast<std::uint32_t>(f)), Pattern(static_cast<std::size_t>(frame), 500 + f)) << f;
  }
  store.Undo(1);
  for (int f = 0; f < kFrames; ++f) {
    EXPECT_EQ(SampleOf(store, static_cast<std::uint32_t>(f)), SampleOf(made, static_cast<std::uint32_t>(f))) << f;
  }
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

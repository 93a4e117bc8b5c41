// QuickTime and MP4 files opened by name: frames are decoded when they are
// asked for and plain sound is read from the file's chunks, giving what
// decoding the whole file at once gives.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "platform/movie/avi_reader.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie {
namespace {

// Test movies are made with the ffmpeg tool, and FileBytes hands their bytes to ReadMovieBytes,
// whose result is the reference for what ReadMovieFile gives. SampleOf, StreamOf and SoundOf bring
// both stores to plain bytes, so that they can be compared without regard to how each holds its
// samples. The frame cache, its budget, the read lease setting and the log level are shared by the
// whole process, so a test that changes one has to see it put back.
std::shared_ptr<const Bytes> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const Bytes>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes SampleOf(const MovieStore& store, int stream, std::uint32_t f) {
  const SampleBytes s = store.Sample(stream, f);
  return {s.begin(), s.end()};
}

// The name must match exactly, so the default finds only a stream with an empty name; a picture's
// mask is found as "Alpha Channel". Gives -1 when no stream matches, which must not be used as an
// index.
int StreamOf(const MovieStore& store, FourCC type, const std::string& name = "") {
  for (int i = 0; i < store.StreamCount(); ++i) {
    if (store.Stream(i).info.type == type && store.Stream(i).info.name == name) return i;
  }
  return -1;
}

// Joins the pieces in stream order, so two stores compare equal even if they divide the same sound
// differently. A store with no sound gives empty bytes.
Bytes SoundOf(const MovieStore& store) {
  const int s = StreamOf(store, kStreamTypeAudio);
  Bytes out;
  if (s < 0) return out;
  for (const Piece& p : store.Stream(s).Pieces()) {
    // Loaded once, so that both ends of the copied range point into the same block.
    const SharedData bytes = p.Load();
    out.insert(out.end(), bytes.get(), bytes.get() + p.size);
  }
  return out;
}

class QuickTimeOnDemand : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearFrameCache();
    budget_ = FrameCacheBudget();
  }
  // GoogleTest runs this after a failed ASSERT too, so a small budget set by one test does not
  // reach the next.
  void TearDown() override {
    SetFrameCacheBudget(budget_);
    ClearFrameCache();
  }
  // The path is quoted because the names hold spaces, while the arguments go in as they are and
  // must bring their own quotes. The name's extension makes ffmpeg choose the container.
  std::string Make(const std::string& name, const std::string& arguments) {
    const std::string path = dir_ / name;
    test::RunTool("ffmpeg -v error " + arguments + " '" + path + "'");
    return path;
  }

  test::TempDir dir_;
  std::size_t budget_ = 0;
};

// Each case is decoded once as a whole and then opened by name four times: two cache budgets with
// two orders of reading. The sources run at 12 frames a second for 2 seconds, hence the 24 frames.
TEST_F(QuickTimeOnDemand, FramesAndSoundAreThoseOfTheWholeFileDecodedAtOnceInAnyOrder) {
  struct Case {
    const char* name;
    const char* arguments;
    bool sound_on_demand;  // plain samples, read from the file's chunks
  };
  const std::string picture = "-f lavfi -i testsrc=size=48x32:rate=12 ";
  const std::string tone = "-f lavfi -i sine=frequency=1000:sample_rate=22050 ";
  const Case cases[] = {
      {"h264 b-frames aac.mov", "-c:v libx264 -g 12 -bf 2 -pix_fmt yuv420p -c:a aac", false},
      {"h264 pcm.mov", "-c:v libx264 -g 8 -bf 0 -pix_fmt yuv420p -c:a pcm_s16le", true},
      // Time stamps of 1/1001 s that fall between the frames' places: each
      // is rounded to the nearest place as when the whole file is decoded.
      {"h264 timescale 1001.mov", "-c:v libx264 -g 8 -bf 2 -pix_fmt yuv420p -video_track_timescale 1001 -c:a pcm_s16le",
       true},
      {"h264 aac.mp4", "-c:v libx264 -g 10 -bf 1 -pix_fmt yuv420p -c:a aac", false},
      // Pictures after a key frame shown before it, made from the ones before.
      {"h264 open gop.mov", "-c:v libx264 -g 6 -bf 3 -x264-params open-gop=1 -pix_fmt yuv420p -c:a pcm_s16le", true},
      {"mjpeg u8.mov", "-c:v mjpeg -q:v 3 -c:a pcm_u8 -ac 2", true},
      {"qtrle argb s16be.mov", "-c:v qtrle -pix_fmt argb -c:a pcm_s16be", true},
      {"png rgba 4 channels.mov", "-c:v png -pix_fmt rgba -c:a pcm_s24le -ac 4", true},
      // Frames 4, 5 and 11 left out keep their times: the frames before them show again.
      {"qtrle gaps.mov", "-vf select='not(eq(n\\,4)+eq(n\\,5)+eq(n\\,11))' -vsync passthrough -c:v qtrle -c:a pcm_s16le", true},
  };
  // The second order steps backwards, jumps between distant frames and asks for frame 5 twice, so
  // a decoder that can only run forward would give wrong frames.
  const std::vector<std::uint32_t> orders[] = {
      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
      {23, 22, 13, 12, 11, 0, 20, 21, 5, 5, 6, 19, 1, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = Make(c.name, picture + tone + "-t 2 " + c.arguments);
    // extension() keeps its dot, so ".mov" is cut to "mov".
    const MovieStore whole = ReadMovieBytes(FileBytes(path), std::filesystem::path(path).extension().string().substr(1));
    ASSERT_EQ(whole.SampleCount(0), 24u);
    const int alpha = StreamOf(whole, kStreamTypeVideo, "Alpha Channel");
    // The second budget is two 24-bit frames, 2 * 48 * 32 * 3 = 9216 bytes, so frames drop out of
    // the cache and have to be decoded again.
    for (const std::size_t budget : {budget_, std::size_t{DibImageSize(48, 32, 24)} * 2}) {
      for (const auto& order : orders) {
        ClearFrameCache();
        SetFrameCacheBudget(budget);
        const MovieStore read = ReadMovieFile(path);
        // One picture and its 8-bit mask: 4608 + 1536 = 6144 bytes, which is below even the small
        // budget, so the budget alone cannot make this pass.
        EXPECT_LE(FrameCacheBytes(), DibImageSize(48, 32, 24) + DibImageSize(48, 32, 8)) << "only frame 0 is decoded at open";
        ASSERT_EQ(read.StreamCount(), whole.StreamCount());
        ASSERT_EQ(read.SampleCount(0), 24u);
        EXPECT_TRUE(read.Stream(0).PieceAt(23).source) << "frames are read on demand";
        // Cross-multiplied, so equal rates written differently agree: 12/1 and 12000/1000 both
        // give 12000.
        EXPECT_EQ(read.Stream(0).info.rate * whole.Stream(0).info.scale, whole.Stream(0).info.rate * read.Stream(0).info.scale);
        EXPECT_EQ(StreamOf(read, kStreamTypeVideo, "Alpha Channel"), alpha);
        for (std::uint32_t f : order) {
          EXPECT_EQ(SampleOf(read, 0, f), SampleOf(whole, 0, f)) << "frame " << f;
          if (alpha >= 0) {
            EXPECT_EQ(SampleOf(read, alpha, f), SampleOf(whole, alpha, f)) << "alpha " << f;
          }
        }
        const int sound = StreamOf(read, kStreamTypeAudio);
        ASSERT_GE(sound, 0);
        // Plain samples keep a source to read from; the AAC cases have none.
        EXPECT_EQ(read.Stream(sound).PieceAt(0).source != nullptr, c.sound_on_demand);
        EXPECT_EQ(*read.Stream(sound).format, *whole.Stream(StreamOf(whole, kStreamTypeAudio)).format);
        // Not EXPECT_EQ, which would print the sound's bytes on a failure.
        EXPECT_TRUE(SoundOf(read) == SoundOf(whole)) << "sound differs";
      }
    }
  }
}

// A movie whose frames need more memory than may be used opens by name and
// shows its last frame; decoded at once it is refused.
TEST_F(QuickTimeOnDemand, AMovieLargerThanTheMemoryLimitOpens) {
  const std::string path = Make("long.mov", "-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 200 -c:v libx264 -g 50 -pix_fmt yuv420p");
  DecodeLimits small;
  // Room for 40 frames of 9216 bytes, 368640 in all, where the movie's 200 frames need 1843200.
  small.total_bytes = DibImageSize(64, 48, 24) * 40;
  const auto bytes = FileBytes(path);
  try {
    ReadMovieBytes(bytes, "mov", small);
    ADD_FAILURE() << "decoded at once within the limit";
  } catch (const MovieError& e) {
    EXPECT_EQ(e.Code(), kErrorOutOfMemory);
  }
  const MovieStore read = ReadMovieFile(path, nullptr, small);
  ASSERT_EQ(read.SampleCount(0), 200u);
  const MovieStore whole = ReadMovieBytes(bytes, "mov");
  // The last frame comes first, then the start, then two neighbours in the middle.
  for (std::uint32_t f : {199u, 0u, 120u, 121u}) EXPECT_EQ(SampleOf(read, 0, f), SampleOf(whole, 0, f)) << f;
}

// Gives 0 when the file opens, so a damaged file that is accepted fails the caller's comparison.
// Exceptions of other types pass through.
std::uint16_t OpenError(const std::string& path) {
  try {
    ReadMovieFile(path);
  } catch (const MovieError& e) {
    EXPECT_FALSE(std::string(e.what()).empty());
    return e.Code();
  }
  return 0;
}

// With faststart the header lies before the frames, so damage near the start hits the header and a
// cut further on loses frames.
TEST_F(QuickTimeOnDemand, DamagedFilesAreRefusedAndAChangedFileFailsOnlyForFramesNotRead) {
  // Frames of many bytes: a frame far on lies past what the first reads took in.
  const std::string path = Make("in.mov", "-f lavfi -i testsrc=size=320x240:rate=10 -t 3 -c:v mjpeg -q:v 2 -movflags +faststart");
  const auto bytes = FileBytes(path);
  const auto write = [&](const std::string& name, const Bytes& b) {
    const std::string to = dir_ / name;
    std::ofstream(to, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return to;
  };
  Bytes garbled = *bytes;
  // Bytes 40 to 399 are overwritten; the size stays the same.
  for (std::size_t i = 40; i < std::min<std::size_t>(garbled.size(), 400); ++i) garbled[i] = static_cast<std::uint8_t>(i * 13);
  EXPECT_EQ(OpenError(write("cut.mov", Bytes(bytes->begin(), bytes->begin() + static_cast<std::ptrdiff_t>(bytes->size() * 2 / 3)))),
            kErrorBadFile);
  EXPECT_EQ(OpenError(write("header.mov", Bytes(bytes->begin(), bytes->begin() + 200))), kErrorBadFile);
  EXPECT_EQ(OpenError(write("garbled.mov", garbled)), kErrorBadFile);

  // Without a read lease: with one, the file would be copied before it changed.
  SetReadLeases(false);
  const MovieStore read = ReadMovieFile(path);
  SetReadLeases(true);
  const Bytes first = SampleOf(read, 0, 0);
  { std::ofstream(path, std::ios::binary | std::ios::trunc).write("changed", 7); }
  EXPECT_EQ(SampleOf(read, 0, 0), first) << "a frame read before stays";
  try {
    // The movie has 30 frames, 3 seconds at 10 a second, so 25 is a valid number and only the
    // changed file can make it fail.
    read.Sample(0, 25);
    ADD_FAILURE() << "a frame not read before came from a changed file";
  } catch (const MovieError& e) {
    EXPECT_EQ(e.Code(), kErrorBadFile);
    EXPECT_NE(std::string(e.what()).find("changed by another program"), std::string::npos) << e.what();
  }
}

// What libswscale writes to stderr while frames are read.
std::string StderrWhile(const std::function<void()>& run) {
  // Text buffered earlier must go to the real stderr, not into the capture.
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* capture = std::tmpfile();
  ::dup2(::fileno(capture), 2);
  run();
  // Flushed before descriptor 2 is put back, or buffered text would miss the capture.
  std::fflush(stderr);
  ::dup2(saved, 2);
  ::close(saved);
  std::string text;
  // Descriptor 2 shared this file's position, which stands after the last text written.
  std::rewind(capture);
  // An int, so that a 0xFF byte is not taken for EOF.
  for (int c; (c = std::fgetc(capture)) != EOF;) text += static_cast<char>(c);
  std::fclose(capture);
  return text;
}

TEST_F(QuickTimeOnDemand, FullRangePicturesAreConvertedWithoutANoticeOnStderr) {
  const int level = av_log_get_level();
  // Set explicitly, since a quieter level left by other code would hide the notice and let the
  // test pass.
  av_log_set_level(AV_LOG_INFO);
  const std::string source = "-f lavfi -i testsrc=size=32x24:rate=10 -frames:v 4 -c:v mjpeg -pix_fmt yuvj420p";
  // Both files are made before the capture starts, so the ffmpeg tool's own output is not counted.
  for (const std::string& path : {Make("full.avi", source), Make("full.mov", source)}) {
    SCOPED_TRACE(path);
    const std::string said = StderrWhile([&] {
      const MovieStore read = ReadMovieFile(path);
      for (std::uint32_t f = 0; f < read.SampleCount(0); ++f) read.Sample(0, f);
    });
    EXPECT_EQ(said, "");
  }
  av_log_set_level(level);
}

}  // namespace
}  // namespace mosaro::movie

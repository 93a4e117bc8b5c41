// QuickTime movies: reading and writing QuickTime Animation files.
//
// Input: 300 frames of 640 x 480 of ffmpeg's moving test pattern, coded by the
// ffmpeg program as QuickTime Animation (24-bit RGB).
// - mov_read: opening the file and reading every frame from the movie store
//   (decoded on demand, through the frame cache), against libavformat +
//   libavcodec + libswscale decoding the same frames to RGBA in this
//   process, each frame into a buffer of its own (those of the round before);
//   every frame is compared first. Each timed round holds the same work on
//   both sides: the file opened (ours: a new store, as an editor opening a
//   movie builds one; theirs: the demuxer, decoder and converter made anew)
//   and every frame decoded and converted. Ours first lets the frame cache
//   go, so that no frame is served from it: frame memory keeps part of the
//   buffers for reuse and the rest are fresh pages, where theirs has none.
// - mov_write: saving those frames as a QuickTime Animation movie, against the
//   ffmpeg program coding the same frames (raw RGB from a file written
//   beforehand) into the same format, run from here; both files are synced.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "libav_frames.h"
#include "platform/movie/file_handlers.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/quicktime.h"
#include "platform/movie/store_stream.h"

namespace {

using namespace mosaro;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kCompared = 150;

void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", command.c_str());
    std::abort();
  }
}

void Sync(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

// Our frame (bottom-up BGR rows) against theirs (top-down RGBA).
bool SameFrame(const movie::MovieStore& store, int f, const std::uint8_t* rgba) {
  const auto bits = store.Sample(0, static_cast<std::uint32_t>(f));
  const std::uint32_t stride = movie::DibStride(kWidth, 24);
  if (bits.size() < stride * static_cast<std::size_t>(kHeight)) return false;
  for (int y = 0; y < kHeight; ++y) {
    const std::uint8_t* row = bits.data() + static_cast<std::size_t>(kHeight - 1 - y) * stride;
    const std::uint8_t* theirs = rgba + static_cast<std::size_t>(y) * kWidth * 4;
    for (int x = 0; x < kWidth; ++x) {
      if (row[3 * x] != theirs[4 * x + 2] || row[3 * x + 1] != theirs[4 * x + 1] || row[3 * x + 2] != theirs[4 * x]) return false;
    }
  }
  return true;
}

bool SameFrames(const movie::MovieStore& a, const movie::MovieStore& b) {
  if (a.SampleCount(0) != b.SampleCount(0)) return false;
  for (std::uint32_t f = 0; f < a.SampleCount(0); ++f) {
    const auto s = a.Sample(0, f), t = b.Sample(0, f);
    if (s.size() != t.size() || !std::equal(s.begin(), s.end(), t.begin())) return false;
  }
  return true;
}

}  // namespace

// `bench_mov [WORD]` runs only the lines whose name holds WORD.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path dir = bench::DiskFolder("mosaro-bench-mov");
  const std::string input = (dir / "input.mov").string();
  const std::string raw = (dir / "frames.rgb").string();
  const std::string ours_out = (dir / "ours.mov").string();
  const std::string theirs_out = (dir / "theirs.mov").string();
  Run("ffmpeg -y -v error -f lavfi -i testsrc=size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
      ":rate=15 -frames:v " + std::to_string(kFrames) + " -c:v qtrle -pix_fmt rgb24 '" + input + "'");
  const int threads = 1;  // qtrle codes and decodes on one thread on both sides
  bench::PairedOptions options;
  options.min_time = 4.0;
  options.min_rounds = 10;

  auto store = std::make_shared<movie::MovieStore>(movie::ReadMovieFile(input));
  if (wanted("mov_read")) {
    const auto theirs = bench::DecodeToRgba(input, "mov");
    bool same = store->SampleCount(0) == kFrames && theirs.size() == kFrames && SameFrame(*store, kCompared, theirs[kCompared].get());
    for (int f = 0; same && f < kFrames; ++f) same = SameFrame(*store, f, theirs[static_cast<std::size_t>(f)].get());
    if (!same) {
      bench::ReportMismatch("mov_read", "frames differ from libavcodec's");
    } else {
      const auto ours = [&] {
        // The file is read on demand: every frame is asked for.
        movie::ClearFrameCache();
        const movie::MovieStore read = movie::ReadMovieFile(input);
        for (std::uint32_t f = 0; f < read.SampleCount(0); ++f) read.Sample(0, f);
      };
      // Each frame into memory of its own, reused from round to round like
      // the frame memory ours reuses.
      std::vector<std::unique_ptr<std::uint8_t[]>> frames;
      const auto s = bench::TimePaired(ours, [&] { bench::DecodeIntoRgba(input, "mov", frames); }, options);
      bench::ReportRatio("mov_read", s, threads, threads,
                         "libavformat+libavcodec+libswscale to RGBA, a buffer a frame reused between rounds, no probe");
    }
  }
  if (wanted("mov_write")) {
    {
      // The frames as raw RGB for the ffmpeg program (not timed).
      std::ofstream out(raw, std::ios::binary);
      for (const auto& rgba : bench::DecodeToRgba(input, "mov")) {
        for (std::size_t p = 0; p < std::size_t{kWidth} * kHeight; ++p) out.write(reinterpret_cast<const char*>(rgba.get() + 4 * p), 3);
      }
    }
    const ComPtr<IAVIStream> image(movie::CreateStoreStream(store, store->Stream(0).id));
    IAVIStream* streams[] = {image.get()};
    auto ours = [&] { movie::WriteQuickTimeFile(streams, ours_out); };
    auto theirs = [&] {
      Run("ffmpeg -y -v error -f rawvideo -pix_fmt rgb24 -s " + std::to_string(kWidth) + "x" + std::to_string(kHeight) +
          " -r 15 -i '" + raw + "' -c:v qtrle -pix_fmt rgb24 '" + theirs_out + "'");
      Sync(theirs_out);
    };
    ours();
    theirs();
    if (!SameFrames(movie::ReadMovieFile(ours_out), movie::ReadMovieFile(theirs_out)) ||
        !SameFrames(movie::ReadMovieFile(ours_out), *store)) {
      bench::ReportMismatch("mov_write", "the files hold different frames");
    } else {
      const auto s = bench::TimePaired(ours, theirs, options);
      bench::ReportRatio("mov_write", s, threads, threads, "the ffmpeg program, qtrle from raw RGB, then fsync, same folder");
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}

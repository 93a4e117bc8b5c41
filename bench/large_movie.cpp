// Movies larger than memory: opening reads the index only and frames come
// on demand through the frame cache.
//
// Input: uncompressed 320 x 240 AVI files that ffmpeg makes (testsrc, 24
// bits), 300 and 3,000 frames (the larger is 690 MB; 640 x 480 would pass
// 2 GB).
// - open_growth: time to open and show frame 0 of the 3,000-frame file over
//   the time for the 300-frame file (plain ratio).
// - open_memory: peak resident memory of a fresh process that opens the
//   3,000-frame file and steps through every frame with a 256 MB cache,
//   over 256 MB (plain ratio).
// - edit_all_memory: peak resident memory of a fresh process (this program
//   started again, not a fork of it) that opens a
//   300-frame 1920 x 1080 file (1.9 GB) and, in one edit session, reads
//   every frame, paints a square into it and writes it back, with a 256 MB
//   cache and a 512 MB history memory limit, over cache plus limit (plain
//   ratio); the edited frames and the untouched ones are checked after.
// - mjpeg_step: stepping through 300 frames of a 1920 x 1080 MJPEG AVI, each
//   frame as an RGBA picture, against libavcodec decoding the same packets
//   in-process and libswscale converting each to RGBA (within 2 per channel).
// - mov_open_growth: time to open and show frame 0 of a 3,000-frame H.264
//   QuickTime movie (640 x 360, made by ffmpeg) over the time for a
//   300-frame one (plain ratio): only the index is read at open.
// - mov_open_memory: peak resident memory of a fresh process that opens a
//   1920 x 1080 H.264 QuickTime movie of 2,000 frames (24 GB decoded) and
//   steps through every frame with a 256 MB cache, over 256 MB (plain ratio).
// Each is checked first: frames 0 and the last equal ffmpeg's (the H.264
// movies within 2 per channel: both sides convert with their own filters).

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/sample_source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

using namespace mosaro;

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr std::size_t kCache = std::size_t{256} << 20;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[1 << 16];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

std::string MakeMovie(const std::filesystem::path& dir, int frames) {
  const std::string path = (dir / ("large_" + std::to_string(frames) + ".avi")).string();
  if (!std::filesystem::exists(path)) {
    Run("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=30 -frames:v " + std::to_string(frames) +
        " -c:v rawvideo -pix_fmt bgr24 '" + path + "'");
  }
  return path;
}

// ffmpeg's RGBA bytes of frame n.
std::string TheirFrame(const std::string& path, int n) {
  return Run("ffmpeg -v error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
             ")' -frames:v 1 -f rawvideo -pix_fmt rgba -");
}

std::string OurFrame(IMovieLayer* layer, int n, int width = kWidth, int height = kHeight) {
  ComPtr<IPict> picture;
  if (Failed(layer->GetFramePicture(kChannelImage, n * layer->GetFrameDuration(), nullptr, picture.Out(), nullptr)) ||
      !picture) {
    return {};
  }
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  std::string out(static_cast<std::size_t>(width) * height * 4, '\0');
  for (int y = 0; y < height; ++y) {
    access->ReadRun(reinterpret_cast<std::uint8_t*>(out.data()) + static_cast<std::size_t>(y) * width * 4, 0, y, width);
  }
  return out;
}

void OpenAndShowFirst(const std::string& path) {
  movie::ClearFrameCache();
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) std::abort();
  ComPtr<IPict> picture;
  layer->GetFramePicture(kChannelImage, 0.0, nullptr, picture.Out(), nullptr);
  if (!picture) std::abort();
}

std::string MakeH264Movie(const std::filesystem::path& dir, int frames, const std::string& size) {
  const std::string path = (dir / ("h264_" + size + "_" + std::to_string(frames) + ".mov")).string();
  if (!std::filesystem::exists(path)) {
    Run("ffmpeg -v error -y -f lavfi -i testsrc=size=" + size + ":rate=30 -frames:v " + std::to_string(frames) +
        " -c:v libx264 -preset ultrafast -pix_fmt yuv420p '" + path + "'");
  }
  return path;
}

// The largest difference of two byte runs of one size (256 when the sizes differ).
int WorstDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 256;
  int worst = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(static_cast<std::uint8_t>(a[i])) - static_cast<int>(static_cast<std::uint8_t>(b[i]))));
  }
  return worst;
}

// The worst difference of frames 0 and the last between our reading and ffmpeg's.
int FirstAndLastDifference(const std::string& path, int width, int height) {
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) return 256;
  const int last = layer->GetFrameCount() - 1;
  return std::max(WorstDifference(OurFrame(layer.get(), 0, width, height), TheirFrame(path, 0)),
                  WorstDifference(OurFrame(layer.get(), last, width, height), TheirFrame(path, last)));
}

// Peak resident memory of the calling process.
std::uint64_t PeakResident() {
  std::ifstream status("/proc/self/status");
  std::uint64_t kb = 0;
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) kb = std::strtoull(line.c_str() + 6, nullptr, 10);
  }
  return kb * 1024;
}

// Forks a child that runs start(fd): it writes its answer (8 bytes) to fd,
// or exits without one on a failure. Answers it (0 when none came).
std::uint64_t ChildAnswer(const std::function<void(int)>& start) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::abort();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    start(pipe_fds[1]);
    _exit(1);
  }
  ::close(pipe_fds[1]);
  std::uint64_t bytes = 0;
  if (::read(pipe_fds[0], &bytes, sizeof bytes) != sizeof bytes) bytes = 0;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  return bytes;
}

// Runs work in a child process (which may _exit(1) on a failure) and answers
// what it answered (0 when it failed). A fork starts with the pages this
// process holds: its peak counts those it keeps.
std::uint64_t InChild(const std::function<std::uint64_t()>& work) {
  return ChildAnswer([&work](int fd) {
    const std::uint64_t bytes = work();
    _exit(::write(fd, &bytes, sizeof bytes) == sizeof bytes ? 0 : 1);
  });
}

// Peak resident bytes of a child that opens the file and steps through it.
std::uint64_t SteppingPeak(const std::string& path) {
  return InChild([&path] {
    movie::SetFrameCacheBudget(kCache);
    CMovieLayerPtr layer;
    if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) _exit(1);
    const double d = layer->GetFrameDuration();
    for (int f = 0; f < layer->GetFrameCount(); ++f) {
      ComPtr<IPict> picture;
      layer->GetFramePicture(kChannelImage, f * d, nullptr, picture.Out(), nullptr);
    }
    return PeakResident();
  });
}

constexpr std::size_t kHistoryLimit = std::size_t{512} << 20;

// The program's first argument when it is started again to edit every frame
// of a movie (EditAllPeak).
constexpr const char* kEditAllChild = "--edit-all-child";

// Peak resident bytes of this process once it has edited every frame of the
// file in one session (0 when the frames read back wrong afterwards; exits
// with 1 on a failure).
std::uint64_t EditAll(const std::string& path, const std::filesystem::path& spill) {
  movie::SetFrameCacheBudget(kCache);
  movie::SetHistoryMemoryLimit(static_cast<std::int64_t>(kHistoryLimit));
  movie::SetSpillDirectory(spill);
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) _exit(1);
  const double d = layer->GetFrameDuration();
  const int frames = layer->GetFrameCount();
  const int width = layer->GetWidth(), height = layer->GetHeight();
  // A row below the square, of the first and the last frame, as read.
  std::map<int, std::string> rows;
  const auto row_of = [&](int f) {
    const std::string frame = OurFrame(layer.get(), f, width, height);
    return frame.substr(static_cast<std::size_t>(width) * 4 * 600, static_cast<std::size_t>(width) * 4);
  };
  layer->BeginEdit();
  for (int f = 0; f < frames; ++f) {
    ComPtr<IPict> picture;
    if (Failed(layer->GetFramePicture(kChannelImage, f * d, nullptr, picture.Out(), nullptr)) || !picture) _exit(1);
    if (f == 0 || f == frames - 1) rows[f] = row_of(f);
    ComPtr<IPictAccess> access;
    picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
    access->FillRect(100, 100, 200, 200, static_cast<std::uint8_t>(f), 200, 50, 255);
    access.Reset();
    if (Failed(layer->ReplaceFrame(kChannelImage, f * d, picture))) _exit(1);
  }
  std::int32_t version = 0;
  if (Failed(layer->EndEdit(&version))) _exit(1);
  std::uint64_t bytes = PeakResident();
  for (int f : {0, frames - 1}) {
    const std::string frame = OurFrame(layer.get(), f, width, height);
    const std::size_t square = (static_cast<std::size_t>(width) * 150 + 150) * 4;
    if (row_of(f) != rows[f] || frame.size() <= square || static_cast<std::uint8_t>(frame[square]) != static_cast<std::uint8_t>(f) ||
        static_cast<std::uint8_t>(frame[square + 1]) != 200) {
      bytes = 0;
    }
  }
  return bytes;
}

// EditAll in a fresh process, this program started again: a forked child
// would begin with the pages the lines before left in this one (the frames
// and the decoder threads' heaps of the H.264 movies), which its peak would
// count in part, more or less as those threads ran.
std::uint64_t EditAllPeak(const std::string& path, const std::filesystem::path& spill) {
  const std::string spill_text = spill.string();
  return ChildAnswer([&](int fd) {
    const std::string fd_text = std::to_string(fd);
    const char* args[] = {"bench_large_movie", kEditAllChild, fd_text.c_str(), path.c_str(), spill_text.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(args));
  });
}

// Steps through every frame as RGBA pictures; calls check on each.
void StepOurs(const std::string& path, const std::function<void(int, const std::string&)>& check = {}) {
  movie::ClearFrameCache();
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) std::abort();
  const double d = layer->GetFrameDuration();
  for (int f = 0; f < layer->GetFrameCount(); ++f) {
    if (check) {
      check(f, OurFrame(layer.get(), f, 1920, 1080));
      continue;
    }
    // Stepping shows every frame; only those checked are read back.
    ComPtr<IPict> picture;
    layer->GetFramePicture(kChannelImage, f * d, nullptr, picture.Out(), nullptr);
    if (!picture) std::abort();
  }
}

// The yardstick: demux, decode and convert each frame to RGBA into one
// buffer that is not cleared first.
void StepTheirs(const std::string& path, const std::function<void(int, const std::string&)>& check = {}) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), av_find_input_format("avi"), nullptr) < 0) std::abort();
  const AVCodecParameters* par = format->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  ctx->thread_count = 1;
  avcodec_open2(ctx, codec, nullptr);
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::string rgba(static_cast<std::size_t>(par->width) * par->height * 4, '\0');
  int n = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
      std::uint8_t* dst[4] = {reinterpret_cast<std::uint8_t*>(rgba.data()), nullptr, nullptr, nullptr};
      int stride[4] = {frame->width * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      if (check) check(n, rgba);
      ++n;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    avcodec_send_packet(ctx, packet);
    av_packet_unref(packet);
    drain();
  }
  avcodec_send_packet(ctx, nullptr);
  drain();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&ctx);
  avformat_close_input(&format);
}

}  // namespace

// `bench_large_movie [WORD]` runs only the lines whose name holds WORD.
int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[1]) == kEditAllChild) {
    const std::uint64_t bytes = EditAll(argv[3], argv[4]);
    const int fd = std::atoi(argv[2]);
    return ::write(fd, &bytes, sizeof bytes) == sizeof bytes ? 0 : 1;
  }
  const std::string only = argc > 1 ? argv[1] : "";
  av_log_set_level(AV_LOG_ERROR);
  auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
  std::filesystem::path dir = std::filesystem::current_path() / "mosaro-bench-large";
  std::filesystem::create_directories(dir);
  bench::ReportNote("movie files in " + dir.string());
  const std::string small = MakeMovie(dir, 300);
  const std::string large = MakeMovie(dir, 3000);

  bool same = true;
  for (const std::string& path : {small, large}) {
    CMovieLayerPtr layer;
    if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) std::abort();
    const int last = layer->GetFrameCount() - 1;
    same = same && OurFrame(layer.get(), 0) == TheirFrame(path, 0) && OurFrame(layer.get(), last) == TheirFrame(path, last);
  }

  if (wanted("open_memory")) {
    if (!same) {
      bench::ReportMismatch("open_memory", "frames differ from ffmpeg's");
    } else {
      const std::uint64_t peak = SteppingPeak(large);
      bench::ReportPlainRatio("open_memory", static_cast<double>(peak) / kCache,
                              "peak resident " + std::to_string(peak >> 20) + " MB stepping 3,000 frames, 256 MB cache");
    }
  }
  if (wanted("open_growth")) {
    if (!same) {
      bench::ReportMismatch("open_growth", "frames differ from ffmpeg's");
    } else {
      bench::PairedOptions options;
      options.min_time = 2.0;
      const auto s = bench::TimePaired([&] { OpenAndShowFirst(large); }, [&] { OpenAndShowFirst(small); }, options);
      bench::ReportPlainRatio("open_growth", s.ours / s.ref,
                              "3,000 frames " + std::to_string(s.ours * 1e3) + " ms, 300 frames " +
                                  std::to_string(s.ref * 1e3) + " ms");
    }
  }
  if (wanted("mov_open_memory")) {
    const std::string hd = MakeH264Movie(dir, 2000, "1920x1080");
    // Measured first, before any other H.264 movie is read: the child would
    // start with the frames this process decoded.
    const std::uint64_t peak = SteppingPeak(hd);
    const int worst = FirstAndLastDifference(hd, 1920, 1080);
    if (worst > 2) {
      bench::ReportMismatch("mov_open_memory", "frames differ from ffmpeg's by " + std::to_string(worst));
    } else {
      bench::ReportPlainRatio("mov_open_memory", static_cast<double>(peak) / kCache,
                              "peak resident " + std::to_string(peak >> 20) + " MB stepping 2,000 frames of 1080p, 256 MB cache");
    }
  }
  if (wanted("mov_open_growth")) {
    const std::string few = MakeH264Movie(dir, 300, "640x360"), many = MakeH264Movie(dir, 3000, "640x360");
    const int worst = std::max(FirstAndLastDifference(few, 640, 360), FirstAndLastDifference(many, 640, 360));
    if (worst > 2) {
      bench::ReportMismatch("mov_open_growth", "frames differ from ffmpeg's by " + std::to_string(worst));
    } else {
      bench::PairedOptions options;
      options.min_time = 2.0;
      const auto s = bench::TimePaired([&] { OpenAndShowFirst(many); }, [&] { OpenAndShowFirst(few); }, options);
      bench::ReportPlainRatio("mov_open_growth", s.ours / s.ref,
                              "3,000 frames " + std::to_string(s.ours * 1e3) + " ms, 300 frames " +
                                  std::to_string(s.ref * 1e3) + " ms");
    }
  }
  if (wanted("edit_all_memory")) {
    const std::string hd = (dir / "hd_300.avi").string();
    Run("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=30 -frames:v 300 -c:v rawvideo -pix_fmt bgr24 '" +
        hd + "'");
    const std::uint64_t peak = EditAllPeak(hd, dir / "spill");
    std::error_code ignored;
    std::filesystem::remove(hd, ignored);
    if (peak == 0) {
      bench::ReportMismatch("edit_all_memory", "the edited frames read back wrong");
    } else {
      bench::ReportPlainRatio("edit_all_memory", static_cast<double>(peak) / (kCache + kHistoryLimit),
                              "peak resident " + std::to_string(peak >> 20) +
                                  " MB editing 300 frames of 1920 x 1080 (1.9 GB) in one session, 256 MB cache, "
                                  "512 MB history limit");
    }
  }
  if (wanted("mjpeg_step")) {
    const std::string mjpeg = (dir / "mjpeg.avi").string();
    Run("ffmpeg -v error -y -f lavfi -i testsrc=size=1920x1080:rate=30 -frames:v 300 -c:v mjpeg -q:v 3 '" + mjpeg + "'");
    // Frames compared: the first two, one in the middle, the last.
    const auto checked = [](int f) { return f == 0 || f == 1 || f == 150 || f == 299; };
    std::map<int, std::string> theirs;
    int count = 0;
    StepTheirs(mjpeg, [&](int f, const std::string& frame) {
      ++count;
      if (checked(f)) theirs[f] = frame;
    });
    bool same = count == 300 && theirs.size() == 4;
    int worst = 0;
    StepOurs(mjpeg, [&](int f, const std::string& ours) {
      if (!checked(f)) return;
      if (!same || !theirs.count(f) || ours.size() != theirs[f].size()) {
        same = false;
        return;
      }
      const std::string& t = theirs[f];
      for (std::size_t i = 0; i < ours.size(); ++i) {
        worst = std::max(worst, std::abs(static_cast<int>(static_cast<std::uint8_t>(ours[i])) -
                                         static_cast<int>(static_cast<std::uint8_t>(t[i]))));
      }
    });
    theirs.clear();
    if (!same || worst > 2) {
      bench::ReportMismatch("mjpeg_step", "frames differ from libavcodec's by " + std::to_string(worst));
    } else {
      bench::PairedOptions options;
      options.min_time = 4.0;
      options.min_rounds = 5;
      const auto s = bench::TimePaired([&] { StepOurs(mjpeg); }, [&] { StepTheirs(mjpeg); }, options);
      bench::ReportRatio("mjpeg_step", s, 1, 1, "libavformat+libavcodec+libswscale in-process, one RGBA buffer");
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);
  return 0;
}

// Movie files: reading and writing an uncompressed AVI against libavformat
// and libavcodec, and the memory one edit adds to a long movie.
//
// Input: 300 frames of 640 x 480 at 24 bits with a moving pattern.
// - avi_read: every frame into RGBA pictures through the movie-file layer,
//   against demuxing, rawvideo decoding and libswscale RGBA conversion.
// - avi_write: the frames from memory to an uncompressed AVI, against the
//   libavformat AVI muxer writing the same frames as rawvideo packets.
// - edit_memory: heap bytes an edit session replacing 1 frame adds, divided
//   by one frame's bytes.

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "bench_support.h"
#include "libav_frames.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "files/movie_file_layer.h"
#include "platform/movie/avi_reader.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/frame_memory.h"
#include "platform/picture/picture.h"

namespace {

// Live heap bytes, for edit_memory: everything handed out by malloc, new and
// the frame memory alike, in the heap and in mappings of its own.
std::int64_t LiveHeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

using namespace mosaro;
using movie::Bytes;

constexpr int kFrames = 300;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::size_t kFrameBytes = std::size_t{kWidth} * kHeight * 3;

movie::MovieStore PatternMovie() {
  movie::MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 1000000;
  info.scale = 66667;
  info.frame = {0, 0, kWidth, kHeight};
  info.name = "New Mosaro Studio Avi Stream";
  store.AddStream(info, movie::MakeDibFormat(kWidth, kHeight, 24));
  std::vector<movie::Piece> frames;
  for (int f = 0; f < kFrames; ++f) {
    auto bits = std::make_shared<Bytes>(kFrameBytes);
    for (int y = 0; y < kHeight; ++y) {
      std::uint8_t* row = bits->data() + static_cast<std::size_t>(y) * kWidth * 3;
      for (int x = 0; x < kWidth; ++x) {
        row[3 * x] = static_cast<std::uint8_t>(x + 3 * f);
        row[3 * x + 1] = static_cast<std::uint8_t>(y - 2 * f);
        row[3 * x + 2] = static_cast<std::uint8_t>((x ^ y) + f);
      }
    }
    frames.push_back(movie::WholePiece(std::move(bits)));
  }
  store.Insert(0, 0, std::move(frames));
  return store;
}

// Our read: every frame as an RGBA picture through the movie-file layer.
std::vector<ComPtr<IPict>> ReadOurs(const std::string& path) {
  CMovieLayerPtr layer;
  if (Failed(OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) std::abort();
  std::vector<ComPtr<IPict>> pictures;
  const double d = layer->GetFrameDuration();
  for (int f = 0; f < layer->GetFrameCount(); ++f) {
    ComPtr<IPict> picture;
    layer->GetFramePicture(kChannelImage, f * d, nullptr, picture.Out(), nullptr);
    pictures.push_back(std::move(picture));
  }
  return pictures;
}

void WriteTheirs(const movie::MovieStore& store, const std::string& path) {
  AVFormatContext* format = nullptr;
  avformat_alloc_output_context2(&format, nullptr, "avi", path.c_str());
  AVStream* stream = avformat_new_stream(format, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  stream->codecpar->format = AV_PIX_FMT_BGR24;
  stream->codecpar->width = kWidth;
  stream->codecpar->height = kHeight;
  stream->codecpar->bits_per_coded_sample = 24;
  stream->time_base = {1, 15};
  avio_open(&format->pb, path.c_str(), AVIO_FLAG_WRITE);
  if (avformat_write_header(format, nullptr) < 0) std::abort();
  AVPacket* packet = av_packet_alloc();
  for (std::uint32_t f = 0; f < store.SampleCount(0); ++f) {
    auto sample = store.Sample(0, f);
    packet->data = const_cast<std::uint8_t*>(sample.data());
    packet->size = static_cast<int>(sample.size());
    packet->pts = packet->dts = f;
    packet->duration = 1;
    packet->stream_index = 0;
    packet->flags = AV_PKT_FLAG_KEY;
    packet->time_base = stream->time_base;
    av_packet_rescale_ts(packet, {1, 15}, stream->time_base);
    av_write_frame(format, packet);
  }
  av_write_trailer(format);
  av_packet_free(&packet);
  avio_closep(&format->pb);
  avformat_free_context(format);
  // Our writer's file is on the disk when it returns (every save syncs it);
  // the yardstick's file is given the same.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || ::fsync(fd) != 0) std::abort();
  ::close(fd);
}

std::vector<std::uint8_t> Pixels(IPict* picture) {
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) access->ReadRun(out.data() + static_cast<std::size_t>(y) * kWidth * 4, 0, y, kWidth);
  return out;
}

bool SameSamples(const std::string& a, const std::string& b) {
  const movie::MovieStore x = movie::ReadAviFile(a), y = movie::ReadAviFile(b);
  if (x.SampleCount(0) != y.SampleCount(0)) return false;
  for (std::uint32_t f = 0; f < x.SampleCount(0); ++f) {
    auto s = x.Sample(0, f), t = y.Sample(0, f);
    if (s.size() != t.size() || !std::equal(s.begin(), s.end(), t.begin())) return false;
  }
  return true;
}

}  // namespace

// `bench_movie [WORD]` runs only the lines whose name holds WORD.
int main(int argc, char** argv) {
  const std::string only = argc > 1 ? argv[1] : "";
  auto wanted = [&](const std::string& name) { return name.find(only) != std::string::npos; };
  av_log_set_level(AV_LOG_ERROR);
  const std::filesystem::path dir = bench::DiskFolder("mosaro-bench-movie");
  const std::string input = (dir / "input.avi").string();
  const std::string ours_out = (dir / "ours.avi").string();
  const std::string theirs_out = (dir / "theirs.avi").string();
  const movie::MovieStore store = PatternMovie();
  const std::vector<int> image = {0};
  movie::WriteAviFile(store, image, input);
  // Both sides read and write on the calling thread.
  const int threads = 1;
  bench::PairedOptions options;
  options.min_time = 4.0;
  options.min_rounds = 15;

  if (wanted("avi_read")) {
    const auto ours = ReadOurs(input);
    const auto theirs = bench::DecodeToRgba(input, "avi");
    bool same = ours.size() == theirs.size() && ours.size() == kFrames;
    const std::size_t bytes = std::size_t{kWidth} * kHeight * 4;
    for (std::size_t f = 0; same && f < ours.size(); ++f) {
      same = ours[f] != nullptr;
      if (same) {
        const std::vector<std::uint8_t> pixels = Pixels(ours[f]);
        same = std::equal(pixels.begin(), pixels.end(), theirs[f].get(), theirs[f].get() + bytes);
      }
    }
    if (!same) {
      bench::ReportMismatch("avi_read", "frames differ from libavcodec's");
    } else {
      const auto s = bench::TimePaired([&] { ReadOurs(input); }, [&] { bench::DecodeToRgba(input, "avi"); }, options);
      bench::ReportRatio("avi_read", s, threads, threads, "libavformat+libavcodec+libswscale, no probe, no clearing");
    }
  }
  if (wanted("avi_write")) {
    movie::WriteAviFile(store, image, ours_out);
    WriteTheirs(store, theirs_out);
    if (!SameSamples(ours_out, theirs_out)) {
      bench::ReportMismatch("avi_write", "the files hold different frames");
    } else {
      const auto s = bench::TimePaired([&] { movie::WriteAviFile(store, image, ours_out); },
                                       [&] { WriteTheirs(store, theirs_out); }, options);
      bench::ReportRatio("avi_write", s, threads, threads, "libavformat avi muxer, rawvideo, then fsync, same folder");
    }
  }
  if (wanted("edit_memory")) {
    CMovieLayerPtr layer;
    if (Failed(OpenMovieFile(input, "AVIVideo", kOpenModeDefault, kAllChannels, layer.Out()))) std::abort();
    ComPtr<IPict> picture;
    CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out());
    // Frame buffers kept from the runs above would hand the edit memory
    // already counted; measure what the edit itself needs.
    movie::SetFrameMemoryKept(0);
    const std::int64_t before = LiveHeapBytes();
    layer->BeginEdit();
    layer->ReplaceFrame(kChannelImage, 150 * layer->GetFrameDuration(), picture);
    std::int32_t version = 0;
    layer->EndEdit(&version);
    const std::int64_t added = LiveHeapBytes() - before;
    std::string note = "(";
    note += std::to_string(added) + " bytes added for a " + std::to_string(kFrameBytes) + "-byte frame)";
    bench::ReportPlainRatio("edit_memory", static_cast<double>(added) / kFrameBytes, note);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

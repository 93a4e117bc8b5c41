// clipboard_frames: Copy of a 100-frame 640 x 480 segment of one movie and
// Paste into a second movie through the in-process clipboard (the engines'
// CopyRangeToStream and PasteAviFromClipboard), against libavformat muxing
// the same frames as rawvideo AVI into memory and demuxing them again in the
// same process. The pasted frames are checked against the copied ones, and
// the yardstick's packets against the frames, before anything is timed.

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "core/com_ptr.h"
#include "core/interfaces/avi_stream.h"
#include "core/interfaces/clipboard.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/settings_table.h"
#include "files/movie_file_layer.h"
#include "model/avi_video_layer.h"
#include "model/edit_engine.h"
#include "model/movie_factory.h"
#include "platform/picture/picture.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_time_edit.h"

namespace {

using namespace mosaro;

// Builds movies frame by frame, sends one through the engines' copy and paste and the same frame
// bytes through a mux and demux in memory, and reports the ratio of the median times. A Document
// wires a movie, its layers and an engine together; Bits reads a frame back as the bytes that the
// checks and the yardstick work on. The copied frames pass from source to target through the
// clipboard, so the copy must come first, and each paste goes into a fresh Document because it
// lengthens the movie.
constexpr int kFrames = 100;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr double kFrame = 1.0 / 15.0;
constexpr std::uint16_t kImageAndAlpha = kChannelImage | kChannelAlpha;

// A movie of a document: its three layers and engine.
struct Document {
  // The frames are drawn before the layers are attached, and the document gets its host, settings
  // and time edit before the layers and engine are given it.
  explicit Document(int frames) {
    movie->CreateNew("AVIVideo", 0x1020, kWidth, kHeight, kFrame, 0, 0, 0, 255, frames);
    for (int i = 0; i < frames; ++i) {
      ComPtr<IPict> picture;
      CreatePicture(kPictKindColor, kWidth, kHeight, picture.Out());
      ComPtr<IPictAccess> access;
      picture->OpenAccess(kPictKindColor, kPictAccessWrite, access.Out());
      // Colours follow i, so each frame differs: frame 0 gets 0, 90, 255 and frame 50 gets 50, 90,
      // 205. The casts hold for up to 256 frames.
      access->FillRect(0, 0, kWidth, kHeight, static_cast<std::uint8_t>(i), 90, static_cast<std::uint8_t>(255 - i), 255);
      access->FillRect(i, i, 40, 30, 250, 250, static_cast<std::uint8_t>(i), 255);
      access = nullptr;
      movie->ReplaceFrame(kImageAndAlpha, i * kFrame, picture);
    }
    host->settings.Reset(CreateSettingsTable());
    document->host = host;
    document->engine->time_edit = time_edit;
    image->Init(movie, kImageAndAlpha, 1, document, true);
    selection->Init(movie, kChannelSelection, 2, document, false);
    mask->Init(movie, kChannelMask, 3, document, false);
    engine->Attach(document, image, selection, mask);
  }
  // The image stream's sample (the frame's DIB bits).
  std::vector<std::uint8_t> Bits(int frame) {
    auto file = QueryAs<IMovieFile>(movie.get());
    IAVIStream* stream = nullptr;
    file->GetChannelStream(kChannelImage, &stream);
    std::int32_t bytes = 0;
    // The first read passes no buffer and only asks for the size; the second fills a vector of
    // that size.
    stream->Read(frame, 1, nullptr, 0, &bytes, nullptr);
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(bytes));
    stream->Read(frame, 1, bits.data(), bytes, nullptr, nullptr);
    return bits;
  }

  // Members are destroyed in reverse order, so the engine's and layers' references go before the
  // movie's.
  ComPtr<CMovieFileLayer> movie{NewComObject<CMovieFileLayer>()};
  ComPtr<test::RecordingAppHost> host{NewComObject<test::RecordingAppHost>()};
  ComPtr<test::RecordingMovieDocument> document{NewComObject<test::RecordingMovieDocument>("bench")};
  ComPtr<test::RecordingTimeEdit> time_edit{NewComObject<test::RecordingTimeEdit>()};
  ComPtr<IAviLayer> image{CreateAviVideoLayer()};
  ComPtr<IAviLayer> selection{CreateAviVideoLayer()};
  ComPtr<IAviLayer> mask{CreateAviVideoLayer()};
  ComPtr<CEditEngine> engine{CreateEditEngine()};
};

// A read position over borrowed bytes; the vector must outlive the demuxer that reads through it.
struct Reader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t at = 0;
};

// libavformat's read callback: hands over at most size bytes, so a short last piece is normal, and
// signals the end with AVERROR_EOF and not with 0.
int ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* reader = static_cast<Reader*>(opaque);
  const std::size_t left = reader->bytes->size() - reader->at;
  if (left == 0) return AVERROR_EOF;
  const std::size_t n = std::min(left, static_cast<std::size_t>(size));
  std::memcpy(buffer, reader->bytes->data() + reader->at, n);
  reader->at += n;
  return static_cast<int>(n);
}

// The yardstick: the frames muxed as rawvideo AVI into memory, then demuxed
// into buffers of their own.
std::vector<std::vector<std::uint8_t>> MuxAndDemux(const std::vector<std::vector<std::uint8_t>>& frames) {
  AVFormatContext* out = nullptr;
  avformat_alloc_output_context2(&out, nullptr, "avi", nullptr);
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_RAWVIDEO;
  stream->codecpar->format = AV_PIX_FMT_BGR24;
  stream->codecpar->width = kWidth;
  stream->codecpar->height = kHeight;
  // A row of 640 pixels takes 1,920 bytes, a multiple of four, so DIB alignment adds no padding
  // and a frame is 921,600 bytes.
  stream->codecpar->bits_per_coded_sample = 24;
  stream->time_base = {1, 15};
  avio_open_dyn_buf(&out->pb);
  if (avformat_write_header(out, nullptr) < 0) std::abort();
  AVPacket* packet = av_packet_alloc();
  for (std::size_t f = 0; f < frames.size(); ++f) {
    packet->data = const_cast<std::uint8_t*>(frames[f].data());
    packet->size = static_cast<int>(frames[f].size());
    packet->pts = packet->dts = static_cast<std::int64_t>(f);
    packet->duration = 1;
    packet->stream_index = 0;
    packet->flags = AV_PKT_FLAG_KEY;
    // Writing the header may change the stream's time base, so the stamps are converted from 1/15
    // s. The conversion alters the packet in place, which is why its times are set afresh for each
    // frame.
    av_packet_rescale_ts(packet, {1, 15}, stream->time_base);
    av_write_frame(out, packet);
  }
  av_write_trailer(out);
  std::uint8_t* muxed = nullptr;
  // Closing hands the finished buffer to the caller, so it is copied and then released with
  // av_free.
  const int muxed_size = avio_close_dyn_buf(out->pb, &muxed);
  avformat_free_context(out);
  const std::vector<std::uint8_t> avi(muxed, muxed + muxed_size);
  av_free(muxed);

  Reader reader{&avi};
  constexpr int kBuffer = 1 << 16;
  // libavformat may replace this buffer, so it has to come from av_malloc and is later freed
  // through io->buffer, not through this pointer.
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
  AVIOContext* io = avio_alloc_context(buffer, kBuffer, 0, &reader, ReadPacket, nullptr, nullptr);
  AVFormatContext* in = avformat_alloc_context();
  // Set before opening, which leaves the I/O context with the caller: avformat_close_input does
  // not free it, so that is done by hand below.
  in->pb = io;
  if (avformat_open_input(&in, nullptr, av_find_input_format("avi"), nullptr) < 0) std::abort();
  std::vector<std::vector<std::uint8_t>> read;
  while (av_read_frame(in, packet) >= 0) {
    read.emplace_back(packet->data, packet->data + packet->size);
    av_packet_unref(packet);
  }
  av_packet_free(&packet);
  avformat_close_input(&in);
  av_freep(&io->buffer);
  avio_context_free(&io);
  return read;
}

}  // namespace

int main() {
  SetMovieFileFactory(&MovieFileFactory());
  CEditEngine::SetIncludeSoundInCutCopyPaste(0);
  Document source(kFrames);
  source.engine->SetTimeMode(kTimeMode, nullptr);
  source.engine->SetSegmentStart(0.0, nullptr);
  // The segment includes the frame at its end time: ending on frame 99 yields the 100 pasted
  // frames that the check expects.
  source.engine->SetSegmentEnd(source.engine->FrameToTime(kFrames - 1), nullptr);
  std::vector<std::vector<std::uint8_t>> frames;
  for (int i = 0; i < kFrames; ++i) frames.push_back(source.Bits(i));

  auto copy_and_paste = [&](Document& target) {
    source.engine->CopyRangeToStream(nullptr, source.engine->GetSegmentEnd(), 0.0);
    if (Failed(target.engine->PasteAviFromClipboard(nullptr, nullptr))) std::abort();
  };
  {
    Document target(2);
    copy_and_paste(target);
    bool same = target.movie->GetFrameCount() == kFrames + 2;
    // The paste lands ahead of the target's own two frames, giving 102. Frame 0 is drawn alike in
    // both movies, so 50 and 99 are what prove the copy.
    for (int f : {0, 50, kFrames - 1}) same = same && target.Bits(f) == frames[static_cast<std::size_t>(f)];
    if (!same) {
      bench::ReportMismatch("clipboard_frames", "the pasted frames differ from the copied ones");
      return 1;
    }
    const auto demuxed = MuxAndDemux(frames);
    if (demuxed.size() != frames.size() || demuxed[50] != frames[50]) {
      bench::ReportMismatch("clipboard_frames", "the yardstick's packets differ from the frames");
      return 1;
    }
  }
  std::vector<double> ours, theirs;
  using Clock = std::chrono::steady_clock;
  for (int round = 0; round < 7; ++round) {
    // Building the target and freeing the demuxed frames stay outside the timed spans.
    Document target(2);
    auto start = Clock::now();
    copy_and_paste(target);
    ours.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    start = Clock::now();
    const auto demuxed = MuxAndDemux(frames);
    theirs.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  bench::PairedSeconds seconds;
  seconds.ours = bench::Median(ours);
  seconds.ref = bench::Median(theirs);
  bench::ReportRatio("clipboard_frames", seconds, 1, 1, "libavformat rawvideo AVI muxed into memory and demuxed");
  Clipboard().Empty();
  return 0;
}

#include "platform/movie/ffmpeg_media.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
}

#include "platform/movie/ffmpeg_holders.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/wave.h"

namespace mosaro::movie {

namespace {

// Frame rates outside this range are taken for damage.
constexpr double kMostFramesPerSecond = 1000.0;
constexpr double kFewestFramesPerSecond = 0.001;
constexpr std::uint32_t kDefaultRate = 15;
// No movie holds more frames than this, repeats included.
constexpr std::int64_t kMostFrames = std::int64_t{1} << 20;
constexpr int kMostRate = 384000;

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct MemoryInput {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::size_t position = 0;
};

int ReadInput(void* opaque, std::uint8_t* buffer, int size) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const std::size_t n = std::min(static_cast<std::size_t>(std::max(size, 0)), in->size - in->position);
  if (n == 0) return AVERROR_EOF;
  std::memcpy(buffer, in->data + in->position, n);
  in->position += n;
  return static_cast<int>(n);
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<MemoryInput*>(opaque);
  const auto size = static_cast<std::int64_t>(in->size);
  if ((whence & AVSEEK_SIZE) != 0) return size;
  std::int64_t base = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: base = static_cast<std::int64_t>(in->position); break;
    case SEEK_END: base = size; break;
    default: return AVERROR(EINVAL);
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size) return AVERROR(EINVAL);
  in->position = static_cast<std::size_t>(target);
  return target;
}

// Address space for the frames a file claims; its pages are made in batches
// ahead of the frames decoded into them (Arena::Reach), far cheaper than a
// page fault for every 4 KB a frame fills, and never for frames a damaged
// file only claims. Null when the system will not give it (frames then get
// buffers of their own).
class Arena {
 public:
  static constexpr std::size_t kBatch = std::size_t{16} << 20;
  static std::shared_ptr<Arena> Make(std::size_t bytes) {
    if (bytes == 0) return nullptr;
    void* memory = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (memory == MAP_FAILED) return nullptr;
    return std::make_shared<Arena>(static_cast<std::uint8_t*>(memory), bytes);
  }
  Arena(std::uint8_t* start, std::size_t size) : start_(start), size_(size) {}
  ~Arena() { ::munmap(start_, size_); }
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;
  std::uint8_t* Start() const { return start_; }
  // Makes the pages up to `end` (a system without the call makes them as they are written).
  void Reach(std::size_t end) {
    if (end <= made_) return;
    const std::size_t to = std::min(size_, std::max(end, made_ + kBatch) + 4095) / 4096 * 4096;
    if (to > made_) ::madvise(start_ + made_, to - made_, MADV_POPULATE_WRITE);
    made_ = std::max(made_, to);
  }

 private:
  std::uint8_t* start_;
  std::size_t size_;
  std::size_t made_ = 0;
};

// A file from outside never makes the demuxer open another file.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) { return AVERROR(EPERM); }

struct IoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct InputFree {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};

class Reader {
 public:
  Reader(const SharedBytes& data, const char* what, const DecodeLimits& limits)
      : what_(what), limits_(limits), input_bytes_{data->data(), data->size(), 0} {}

  MovieStore Run(const char* demuxer) {
    const FfmpegLogCapture log;
    Open(demuxer);
    ChooseStreams();
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) OutOfMemory();
    std::int64_t video_packets = 0;
    while (true) {
      const int got = av_read_frame(input_.get(), packet.get());
      if (got == AVERROR_EOF) break;
      if (got < 0) Bad(ErrorText(got));
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) Bad("its samples run past its end");
      if (packet->stream_index == video_ && video_codec_) {
        ++video_packets;
        Pump(video_codec_.get(), packet.get(), frame.get(), [&](AVFrame* f) { TakeVideo(f); });
      } else if (packet->stream_index == audio_ && audio_codec_) {
        Pump(audio_codec_.get(), packet.get(), frame.get(), [&](AVFrame* f) { TakeAudio(f); });
      }
      av_packet_unref(packet.get());
    }
    if (video_codec_) Pump(video_codec_.get(), nullptr, frame.get(), [&](AVFrame* f) { TakeVideo(f); });
    if (audio_codec_) Pump(audio_codec_.get(), nullptr, frame.get(), [&](AVFrame* f) { TakeAudio(f); });
    if (video_ >= 0 && video_packets < avformat_index_get_entries_count(input_->streams[video_])) {
      Bad("it is cut short");
    }
    if (video_codec_ && frames_.empty()) {
      throw MovieError(kErrorDecode, std::string("The ") + what_ + " file's pictures (" +
                                         avcodec_get_name(video_codec_->codec_id) + ") cannot be decoded.");
    }
    // A movie whose sound gives nothing opens with its pictures alone.
    if (audio_codec_ && !swr_ && !video_codec_) {
      throw MovieError(kErrorDecode, std::string("The ") + what_ + " file's sound (" +
                                         avcodec_get_name(audio_codec_->codec_id) + ") cannot be decoded.");
    }
    return Store();
  }

 private:
  [[noreturn]] void Bad(const std::string& why) const {
    const std::string& said = FfmpegLogCapture::Text();
    ThrowBadFile(std::string("the ") + what_ + " file is unreadable (" + why + (said.empty() ? "" : ": " + said) + ")");
  }
  [[noreturn]] static void OutOfMemory() { throw MovieError(kErrorOutOfMemory, "Out of memory while reading the movie."); }
  [[noreturn]] void TooLarge() const {
    throw MovieError(kErrorOutOfMemory, std::string("The ") + what_ + " file is too large to open: its frames and sound need more memory than may be used.");
  }

  void Open(const char* demuxer) {
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    if (!buffer) OutOfMemory();
    io_.reset(avio_alloc_context(buffer, kBuffer, 0, &input_bytes_, ReadInput, nullptr, SeekInput));
    if (!io_) {
      av_free(buffer);
      OutOfMemory();
    }
    AVFormatContext* context = avformat_alloc_context();
    if (!context) OutOfMemory();
    context->pb = io_.get();
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = RefuseOpen;
    const int status = avformat_open_input(&context, nullptr, av_find_input_format(demuxer), nullptr);
    if (status < 0) Bad(ErrorText(status));  // the context is freed on failure
    input_.reset(context);
  }

  void ChooseStreams() {
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
      AVStream* st = input_->streams[i];
      const AVMediaType type = st->codecpar->codec_type;
      if (type == AVMEDIA_TYPE_VIDEO && video_ < 0 && (st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
        video_ = static_cast<int>(i);
      } else if (type == AVMEDIA_TYPE_AUDIO && audio_ < 0) {
        audio_ = static_cast<int>(i);
      } else {
        st->discard = AVDISCARD_ALL;
      }
    }
    if (video_ < 0 && audio_ < 0) Bad("it holds neither pictures nor sound");
    if (video_ >= 0) OpenVideo(input_->streams[video_]);
    if (audio_ >= 0) audio_codec_ = OpenCodec(input_->streams[audio_], "sound");
  }

  CodecPtr OpenCodec(AVStream* st, const char* kind) const {
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) {
      throw MovieError(kErrorDecode, std::string("The ") + what_ + " file's " + kind + " uses a coding that cannot be read here (" +
                                         avcodec_get_name(st->codecpar->codec_id) + ").");
    }
    CodecPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) OutOfMemory();
    if (avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) Bad(std::string("its ") + kind + " has no valid format");
    ctx->pkt_timebase = st->time_base;
    ctx->max_pixels = static_cast<std::int64_t>(limits_.frame_bytes / 4);
    const int status = avcodec_open2(ctx.get(), codec, nullptr);
    if (status < 0) Bad(ErrorText(status));
    return ctx;
  }

  void OpenVideo(AVStream* st) {
    width_ = st->codecpar->width;
    height_ = st->codecpar->height;
    CheckFrameSize(width_, height_, 4, limits_, what_);
    // What the file claims must fit before anything is decoded.
    const int entries = avformat_index_get_entries_count(st);
    for (int i = 0; i < entries; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(st, i);
      if (e && (e->pos < 0 || static_cast<std::uint64_t>(e->pos) + static_cast<std::uint64_t>(e->size) > input_bytes_.size)) {
        Bad("its samples run past its end");
      }
    }
    const std::int64_t claimed = std::max<std::int64_t>(entries, st->nb_frames);
    const std::uint64_t frame_bytes = DibImageSize(width_, height_, 24) + DibImageSize(width_, height_, 8);
    if (claimed > kMostFrames || static_cast<std::uint64_t>(claimed) * frame_bytes > limits_.total_bytes) TooLarge();
    claimed_ = static_cast<std::size_t>(std::max<std::int64_t>(claimed, 0));
    AVRational rate = st->r_frame_rate;
    const auto usable = [](AVRational r) {
      return r.num > 0 && r.den > 0 && av_q2d(r) >= kFewestFramesPerSecond && av_q2d(r) <= kMostFramesPerSecond;
    };
    if (!usable(rate)) rate = st->avg_frame_rate;
    if (!usable(rate)) rate = AVRational{static_cast<int>(kDefaultRate), 1};
    av_reduce(&rate.num, &rate.den, rate.num, rate.den, INT32_MAX);
    rate_ = rate;
    time_base_ = st->time_base;
    video_codec_ = OpenCodec(st, "pictures");
  }

  // Sends one packet (null: the end) and hands every frame that comes out to sink.
  template <class Sink>
  static void Pump(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, Sink&& sink) {
    // A damaged packet gives no frame; the frame before it stands in.
    if (avcodec_send_packet(ctx, packet) < 0 && packet) return;
    while (avcodec_receive_frame(ctx, frame) >= 0) {
      sink(frame);
      av_frame_unref(frame);
    }
  }

  void TakeVideo(AVFrame* f) {
    if (f->width != width_ || f->height != height_) Bad("its frames change size");
    const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
    if (!desc) Bad("its frames have no known pixel format");
    if (frames_.empty()) alpha_ = (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    std::int64_t place = static_cast<std::int64_t>(frames_.size());
    const std::int64_t stamp = f->best_effort_timestamp;
    if (stamp != AV_NOPTS_VALUE) {
      if (!first_stamp_) first_stamp_ = stamp;
      std::int64_t since = 0;
      if (__builtin_sub_overflow(stamp, *first_stamp_, &since)) Bad("its frame times are out of range");
      place = av_rescale_q_rnd(since, time_base_, av_inv_q(rate_), AV_ROUND_NEAR_INF);
    }
    if (place < static_cast<std::int64_t>(frames_.size())) return;
    if (place >= kMostFrames) Bad("its frame times are out of range");
    while (static_cast<std::int64_t>(frames_.size()) < place) {
      frames_.push_back(frames_.empty() ? Piece{} : frames_.back());
      if (alpha_) alphas_.push_back(alphas_.empty() ? Piece{} : alphas_.back());
    }
    decoded_bytes_ += DibImageSize(width_, height_, 24) + (alpha_ ? DibImageSize(width_, height_, 8) : 0);
    if (decoded_bytes_ > limits_.total_bytes) TooLarge();
    const AVPixelFormat target = alpha_ ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24;
    sws_.reset(sws_getCachedContext(sws_.release(), width_, height_, static_cast<AVPixelFormat>(f->format), width_, height_,
                                    target, SWS_BICUBIC, nullptr, nullptr, nullptr));
    if (!sws_) Bad("its frames cannot be converted");
    const std::uint32_t stride = DibStride(width_, 24);
    const std::size_t frame_bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
    // Every byte is written (the row padding cleared below), so the buffer is not cleared first.
    if (!arena_ && decoded_ == 0) arena_ = Arena::Make(claimed_ * frame_bytes);
    SharedData bits;
    if (arena_ && decoded_ < claimed_) {
      arena_->Reach((decoded_ + 1) * frame_bytes);
      bits = SharedData(arena_, arena_->Start() + decoded_ * frame_bytes);
    } else {
      const std::shared_ptr<std::uint8_t[]> own = std::make_shared_for_overwrite<std::uint8_t[]>(frame_bytes);
      bits = SharedData(own, own.get());
    }
    ++decoded_;
    auto* out = const_cast<std::uint8_t*>(bits.get());
    if (stride != static_cast<std::uint32_t>(width_) * 3) {
      for (std::int32_t y = 0; y < height_; ++y) {
        std::memset(out + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(width_) * 3, 0,
                    stride - static_cast<std::uint32_t>(width_) * 3);
      }
    }
    Piece piece;
    piece.data = bits;
    piece.size = static_cast<std::uint32_t>(frame_bytes);
    if (!alpha_) {
      // Bottom-up rows: start at the last row and step backwards.
      std::uint8_t* dst[4] = {out + static_cast<std::size_t>(height_ - 1) * stride, nullptr, nullptr, nullptr};
      int dst_stride[4] = {-static_cast<int>(stride), 0, 0, 0};
      sws_scale(sws_.get(), f->data, f->linesize, 0, height_, dst, dst_stride);
      frames_.push_back(std::move(piece));
      return;
    }
    const auto w = static_cast<std::size_t>(width_);
    bgra_.resize(w * 4 * static_cast<std::size_t>(height_));
    std::uint8_t* dst[4] = {bgra_.data(), nullptr, nullptr, nullptr};
    int dst_stride[4] = {static_cast<int>(w * 4), 0, 0, 0};
    sws_scale(sws_.get(), f->data, f->linesize, 0, height_, dst, dst_stride);
    const std::uint32_t alpha_stride = DibStride(width_, 8);
    auto alpha = std::make_shared<Bytes>(static_cast<std::size_t>(alpha_stride) * static_cast<std::size_t>(height_));
    for (std::int32_t y = 0; y < height_; ++y) {
      const std::uint8_t* from = bgra_.data() + w * 4 * static_cast<std::size_t>(y);
      const auto row = static_cast<std::size_t>(height_ - 1 - y);
      std::uint8_t* colour = out + row * stride;
      std::uint8_t* grey = alpha->data() + row * alpha_stride;
      for (std::size_t x = 0; x < w; ++x) {
        colour[3 * x] = from[4 * x];
        colour[3 * x + 1] = from[4 * x + 1];
        colour[3 * x + 2] = from[4 * x + 2];
        grey[x] = from[4 * x + 3];
      }
    }
    frames_.push_back(std::move(piece));
    alphas_.push_back(WholePiece(std::move(alpha)));
  }

  void TakeAudio(AVFrame* f) {
    if (!swr_) {
      if (f->sample_rate <= 0 || f->sample_rate > kMostRate || f->ch_layout.nb_channels <= 0) Bad("its sound has no valid format");
      sample_rate_ = f->sample_rate;
      channels_ = std::min(f->ch_layout.nb_channels, 2);
      AVChannelLayout out;
      av_channel_layout_default(&out, channels_);
      SwrContext* s = nullptr;
      // 32-bit samples out, rounded to 16 bits below (the resampler would
      // cut deeper samples off).
      if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S32, sample_rate_, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          swr_init(s) < 0) {
        swr_free(&s);
        Bad("its sound cannot be converted");
      }
      swr_.reset(s);
    }
    if (f->sample_rate != sample_rate_) Bad("its sound changes its rate");
    const int most = swr_get_out_samples(swr_.get(), f->nb_samples);
    if (most <= 0) return;
    const std::size_t block = static_cast<std::size_t>(2 * channels_);
    const std::size_t at = pcm_->size();
    if (at + static_cast<std::size_t>(most) * block > limits_.total_bytes) TooLarge();
    deep_.resize(static_cast<std::size_t>(most) * channels_);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(deep_.data())};
    const int n = swr_convert(swr_.get(), out, most, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0)) * channels_;
    pcm_->resize(at + count * 2);
    RoundSamplesTo16(deep_.data(), count, pcm_->data() + at);
  }

  MovieStore Store() {
    MovieStore store;
    if (!frames_.empty()) {
      AviStreamInfo info;
      info.type = kStreamTypeVideo;
      info.handler = kHandlerDib;
      info.rate = static_cast<std::uint32_t>(rate_.num);
      info.scale = static_cast<std::uint32_t>(rate_.den);
      info.frame = {0, 0, width_, height_};
      info.suggested_buffer_size = DibImageSize(width_, height_, 24);
      store.AddStream(info, MakeDibFormat(width_, height_, 24));
      store.Insert(store.StreamCount() - 1, 0, std::move(frames_));
      if (alpha_) {
        info.name = "Alpha Channel";
        info.flags = kStreamDisabled;
        info.suggested_buffer_size = DibImageSize(width_, height_, 8);
        store.AddStream(info, MakeDibFormat(width_, height_, 8));
        store.Insert(store.StreamCount() - 1, 0, std::move(alphas_));
      }
    }
    if (swr_) {
      const auto block = static_cast<std::uint32_t>(2 * channels_);
      AviStreamInfo info;
      info.type = kStreamTypeAudio;
      info.rate = static_cast<std::uint32_t>(sample_rate_);
      info.scale = 1;
      info.sample_size = block;
      store.AddStream(info, PcmWaveFormat(channels_, info.rate, 16));
      if (pcm_->size() >= block) {
        Piece run = WholePiece(pcm_);
        run.count = run.size / block;
        run.size = run.count * block;
        store.Insert(store.StreamCount() - 1, 0, {run});
      }
    }
    return store;
  }

  const char* what_;
  const DecodeLimits& limits_;
  MemoryInput input_bytes_;
  std::unique_ptr<AVIOContext, IoFree> io_;
  std::unique_ptr<AVFormatContext, InputFree> input_;
  int video_ = -1;
  int audio_ = -1;
  CodecPtr video_codec_;
  CodecPtr audio_codec_;

  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  AVRational rate_{static_cast<int>(kDefaultRate), 1};
  AVRational time_base_{1, 1};
  std::optional<std::int64_t> first_stamp_;
  bool alpha_ = false;
  SwsPtr sws_;
  Bytes bgra_;
  std::vector<Piece> frames_;
  std::vector<Piece> alphas_;
  std::uint64_t decoded_bytes_ = 0;
  // The frames the file claims, and the memory for their colours.
  std::size_t claimed_ = 0;
  std::size_t decoded_ = 0;
  std::shared_ptr<Arena> arena_;

  std::unique_ptr<SwrContext, SwrFree> swr_;
  std::vector<std::int32_t> deep_;
  int sample_rate_ = 0;
  int channels_ = 0;
  std::shared_ptr<Bytes> pcm_ = std::make_shared<Bytes>();
};

}  // namespace

MovieStore ReadThroughFfmpeg(const SharedBytes& data, const char* demuxer, const char* what, const DecodeLimits& limits) {
  Reader reader(data, what, limits);
  return reader.Run(demuxer);
}

}  // namespace mosaro::movie

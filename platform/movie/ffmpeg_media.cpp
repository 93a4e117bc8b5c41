#include "platform/movie/ffmpeg_media.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <mutex>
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

#include "platform/movie/dib_format.h"
#include "platform/movie/ffmpeg_holders.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/frame_memory.h"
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

// "The QuickTime file's pictures (h264) cannot be decoded.": the message
// names the coding.
MovieError CannotDecode(const char* what, const char* part, AVCodecID codec) {
  return MovieError(kErrorDecode, std::string("The ") + what + " file's " + part + " (" + avcodec_get_name(codec) +
                                      ") cannot be decoded.");
}

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Where the demuxer reads: bytes held in memory, or a file read with pread
// through its source (a failed read is kept to be raised once FFmpeg has
// given up).
struct Input {
  const std::uint8_t* data = nullptr;
  const FileSource* file = nullptr;
  std::uint64_t size = 0;
  std::uint64_t position = 0;
  std::optional<MovieError> failure;
};

int ReadInput(void* opaque, std::uint8_t* buffer, int size) {
  auto* in = static_cast<Input*>(opaque);
  const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max(size, 0)), in->size - in->position);
  if (n == 0) return AVERROR_EOF;
  if (in->file) {
    try {
      in->file->ReadInto(in->position, static_cast<std::uint32_t>(n), buffer);
    } catch (const MovieError& e) {
      in->failure.emplace(e);
      return AVERROR(EIO);
    }
  } else {
    std::memcpy(buffer, in->data + in->position, n);
  }
  in->position += n;
  return static_cast<int>(n);
}

std::int64_t SeekInput(void* opaque, std::int64_t offset, int whence) {
  auto* in = static_cast<Input*>(opaque);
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
  in->position = static_cast<std::uint64_t>(target);
  return target;
}

[[noreturn]] void Bad(const char* what, const std::string& why) {
  const std::string& said = FfmpegLogCapture::Text();
  ThrowBadFile(std::string("the ") + what + " file is unreadable (" + why + (said.empty() ? "" : ": " + said) + ")");
}
[[noreturn]] void OutOfMemory() { throw MovieError(kErrorOutOfMemory, "Out of memory while reading the movie."); }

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

// An input opened by a libavformat demuxer.
class Demuxer {
 public:
  Demuxer(Input input, const char* demuxer, const char* what) : input_(std::move(input)) {
    constexpr int kBuffer = 1 << 16;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    if (!buffer) OutOfMemory();
    io_.reset(avio_alloc_context(buffer, kBuffer, 0, &input_, ReadInput, nullptr, SeekInput));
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
    if (status < 0) {  // the context is freed on failure
      RaiseReadFailure();
      Bad(what, ErrorText(status));
    }
    context_.reset(context);
  }
  Demuxer(const Demuxer&) = delete;
  Demuxer& operator=(const Demuxer&) = delete;

  AVFormatContext* get() const { return context_.get(); }
  AVFormatContext* operator->() const { return context_.get(); }
  std::uint64_t Size() const { return input_.size; }
  // Raises the file's read failure, if one made FFmpeg give up.
  void RaiseReadFailure() {
    if (!input_.failure) return;
    MovieError failure = *input_.failure;
    input_.failure.reset();
    throw failure;
  }

 private:
  Input input_;
  std::unique_ptr<AVIOContext, IoFree> io_;
  std::unique_ptr<AVFormatContext, InputFree> context_;
};

// Sends one packet (null: the end) and hands every frame that comes out to sink.
template <class Sink>
void Pump(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, Sink&& sink) {
  // A damaged packet gives no frame; the frame before it stands in.
  if (avcodec_send_packet(ctx, packet) < 0 && packet) return;
  while (avcodec_receive_frame(ctx, frame) >= 0) {
    sink(frame);
    av_frame_unref(frame);
  }
}

// A decoded picture as a bottom-up 24-bit frame (every byte of colour
// written, the row padding cleared) and, when grey is given, its alpha as an
// 8-bit frame of grey levels (padding cleared too).
void PictureToDib(Scaler& scaler, Bytes& bgra, const AVFrame* f, std::int32_t width, std::int32_t height,
                  std::uint8_t* colour, std::uint8_t* grey, const char* what) {
  const std::uint32_t stride = DibStride(width, 24);
  const auto w = static_cast<std::size_t>(width);
  if (!grey && f->format == AV_PIX_FMT_RGB24) {
    // Packed rows only change order and their bytes: what libswscale gives,
    // without its cost for rows stored bottom-up.
    RgbRowsToDib24Streamed(f->data[0], f->linesize[0], width, height, colour);
    return;
  }
  if (!grey && f->format == AV_PIX_FMT_BGR24) {
    for (std::int32_t y = 0; y < height; ++y) {
      const std::uint8_t* from = f->data[0] + static_cast<std::ptrdiff_t>(y) * f->linesize[0];
      std::uint8_t* to = colour + static_cast<std::size_t>(height - 1 - y) * stride;
      std::memcpy(to, from, w * 3);
      std::memset(to + w * 3, 0, stride - w * 3);
    }
    return;
  }
  SwsContext* sws = scaler.For(width, height, static_cast<AVPixelFormat>(f->format), grey ? AV_PIX_FMT_BGRA : AV_PIX_FMT_BGR24,
                               SWS_BICUBIC);
  if (!sws) Bad(what, "its frames cannot be converted");
  if (stride != w * 3) {
    for (std::int32_t y = 0; y < height; ++y) std::memset(colour + static_cast<std::size_t>(y) * stride + w * 3, 0, stride - w * 3);
  }
  if (!grey) {
    // Bottom-up rows: start at the last row and step backwards.
    std::uint8_t* dst[4] = {colour + static_cast<std::size_t>(height - 1) * stride, nullptr, nullptr, nullptr};
    int dst_stride[4] = {-static_cast<int>(stride), 0, 0, 0};
    sws_scale(sws, f->data, f->linesize, 0, height, dst, dst_stride);
    return;
  }
  bgra.resize(w * 4 * static_cast<std::size_t>(height));
  std::uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {static_cast<int>(w * 4), 0, 0, 0};
  sws_scale(sws, f->data, f->linesize, 0, height, dst, dst_stride);
  const std::uint32_t alpha_stride = DibStride(width, 8);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* from = bgra.data() + w * 4 * static_cast<std::size_t>(y);
    const auto row = static_cast<std::size_t>(height - 1 - y);
    std::uint8_t* c = colour + row * stride;
    std::uint8_t* a = grey + row * alpha_stride;
    for (std::size_t x = 0; x < w; ++x) {
      c[3 * x] = from[4 * x];
      c[3 * x + 1] = from[4 * x + 1];
      c[3 * x + 2] = from[4 * x + 2];
      a[x] = from[4 * x + 3];
    }
    std::memset(a + w, 0, alpha_stride - w);
  }
}

bool HasAlpha(const AVFrame* f) {
  const auto* desc = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format));
  return desc && (desc->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
}

// The place of a frame's time among the movie's frames.
std::int64_t PlaceOf(std::int64_t since, AVRational time_base, AVRational rate) {
  return av_rescale_q_rnd(since, time_base, av_inv_q(rate), AV_ROUND_NEAR_INF);
}

// PlaceOf for many times of one stream: the factors are worked out once,
// and a time whose product fits in 64 bits is placed here with the very
// sum FFmpeg's rounding to the nearest makes (the rest go to it).
class Placer {
 public:
  Placer(AVRational time_base, AVRational rate)
      : time_base_(time_base), rate_(rate), b_(std::int64_t{time_base.num} * rate.num), c_(std::int64_t{rate.den} * time_base.den),
        fast_(b_ >= 0 && b_ <= INT_MAX && c_ > 0 && c_ <= INT_MAX) {}
  std::int64_t operator()(std::int64_t since) const {
    if (fast_ && since >= 0 && since <= INT_MAX) return (since * b_ + c_ / 2) / c_;
    return PlaceOf(since, time_base_, rate_);
  }

 private:
  AVRational time_base_, rate_;
  std::int64_t b_, c_;
  bool fast_;
};

// An index entry of a video stream: its time stamp and where it would stand
// among the frames, and whether decoding may start there.
struct Entry {
  std::int64_t stamp = 0;
  std::int64_t place = 0;
  bool key = false;
};

// The frames of a movie file's video stream, decoded when they are asked
// for: sample n (offset n) is frame n's colours, offset kAlphaOffset + n its
// alpha. Reading seeks to the nearest key frame at or before the frame and
// decodes on, placing each picture by its time stamp; a step forward from
// the frame read last goes on where the decoder stands, so stepping decodes
// each picture once. Pictures passed on the way go into the frame cache. A
// place no picture lands on shows the picture before it.
class DemuxedVideo final : public SampleSource {
 public:
  static constexpr std::uint64_t kAlphaOffset = std::uint64_t{1} << 40;

  DemuxedVideo(std::shared_ptr<const FileSource> file, std::unique_ptr<Demuxer> demuxer, int stream, CodecPtr codec,
               std::int32_t width, std::int32_t height, AVRational rate, std::vector<Entry> keys, const char* what)
      : file_(std::move(file)), demuxer_(std::move(demuxer)), stream_(stream), codec_(std::move(codec)), width_(width), height_(height),
        rate_(rate), time_base_((*demuxer_)->streams[stream]->time_base), keys_(std::move(keys)), what_(what),
        colour_bytes_(DibImageSize(width, height, 24)), alpha_bytes_(DibImageSize(width, height, 8)),
        packet_(av_packet_alloc()), frame_(av_frame_alloc()) {
    if (!packet_ || !frame_) OutOfMemory();
  }

  // Decodes the first picture: its time is frame 0's, and its format says
  // whether the pictures carry alpha. kErrorDecode when none comes out.
  void Prime() {
    std::lock_guard lock(mutex_);
    Restart(0);
    if (!NextPicture()) throw CannotDecode(what_, "pictures", codec_->codec_id);
    first_stamp_ = frame_->best_effort_timestamp == AV_NOPTS_VALUE ? 0 : frame_->best_effort_timestamp;
    alpha_ = HasAlpha(frame_.get());
    Take(0, kNoPart, nullptr);
  }
  bool Alpha() const { return alpha_; }
  std::uint32_t ColourBytes() const { return colour_bytes_; }
  std::uint32_t AlphaBytes() const { return alpha_bytes_; }

  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override {
    std::lock_guard lock(mutex_);
    const bool alpha = offset >= kAlphaOffset;
    const std::uint64_t place = alpha ? offset - kAlphaOffset : offset;
    if ((alpha && !alpha_) || size != (alpha ? alpha_bytes_ : colour_bytes_) || place > static_cast<std::uint64_t>(kMostFrames)) {
      throw MovieError(kErrorBadRange, "No such frame.");
    }
    Read(static_cast<std::int64_t>(place), alpha ? kAlphaPart : kColourPart, out);
  }

 private:
  static constexpr int kNoPart = -1, kColourPart = 0, kAlphaPart = 1;

  // Frame wanted's part into out.
  void Read(std::int64_t wanted, int part, std::uint8_t* out) const {
    std::size_t key = KeyFor(wanted);
    // Going on from where the decoder stands is cheaper than a new start
    // while the frame is near and no key frame lies between.
    bool restart = !started_ || wanted < last_place_ || keys_[key].place > last_place_;
    if (!restart && wanted == last_place_) {
      if (GiveLast(part, out)) return;
      restart = true;
    }
    while (true) {
      if (restart) Restart(key);
      while (true) {
        if (!NextPicture()) {
          // The stream ends early: the last picture stands for the rest.
          if (last_place_ < 0) throw CannotDecode(what_, "pictures", codec_->codec_id);
          return GiveLastOrRead(part, out);
        }
        std::int64_t at = last_place_ + 1;
        if (frame_->best_effort_timestamp != AV_NOPTS_VALUE) {
          std::int64_t since = 0;
          if (__builtin_sub_overflow(frame_->best_effort_timestamp, first_stamp_, &since)) since = 0;
          at = PlaceOf(since, time_base_, rate_);
        }
        if (at < floor_ || at <= last_place_) {
          // A second picture for one place, or one before the key frame
          // decoding started at (made from pictures not decoded).
          av_frame_unref(frame_.get());
          continue;
        }
        if (at > wanted && last_place_ >= 0) {
          // The frame wanted shows the picture before this one.
          const std::int64_t before = last_place_;
          const bool given = GiveLast(part, out);
          Take(at, kNoPart, nullptr);
          if (!given) Read(before, part, out);
          return;
        }
        if (at > wanted) break;  // a picture past the frame first: start earlier
        if (at == wanted) return Take(at, part, out);
        Take(at, kNoPart, nullptr);
      }
      if (key == 0) {
        // Nothing comes before it: the first picture stands in.
        return Take(wanted, part, out);
      }
      av_frame_unref(frame_.get());
      --key;
      restart = true;
    }
  }

  // The last key frame at or before the place.
  std::size_t KeyFor(std::int64_t place) const {
    const auto after = std::upper_bound(keys_.begin(), keys_.end(), place,
                                        [](std::int64_t p, const Entry& e) { return p < e.place; });
    return after == keys_.begin() ? 0 : static_cast<std::size_t>(after - keys_.begin() - 1);
  }

  void Restart(std::size_t key) const {
    const int status = av_seek_frame(demuxer_->get(), stream_, keys_[key].stamp, AVSEEK_FLAG_BACKWARD);
    demuxer_->RaiseReadFailure();
    if (status < 0) throw CannotDecode(what_, "pictures", codec_->codec_id);
    avcodec_flush_buffers(codec_.get());
    draining_ = false;
    started_ = true;
    floor_ = std::max<std::int64_t>(keys_[key].place, 0);
    last_place_ = -1;
    last_colour_.reset();
    last_alpha_.reset();
  }

  std::uint64_t OffsetOf(std::int64_t place, int part) const {
    return (part == kAlphaPart ? kAlphaOffset : 0) + static_cast<std::uint64_t>(place);
  }

  // The next picture out of the decoder (in frame_), fed packets as it asks.
  bool NextPicture() const {
    while (true) {
      const int got = avcodec_receive_frame(codec_.get(), frame_.get());
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN) || draining_) return false;
      const int read = av_read_frame(demuxer_->get(), packet_.get());
      demuxer_->RaiseReadFailure();
      if (read < 0) {
        draining_ = true;
        avcodec_send_packet(codec_.get(), nullptr);
        continue;
      }
      // A damaged packet gives no picture; the decoder goes on with the next.
      if (packet_->stream_index == stream_) avcodec_send_packet(codec_.get(), packet_.get());
      av_packet_unref(packet_.get());
    }
  }

  // Converts the picture in frame_ as that of the place: the part asked
  // for into out (the frame cache gets it from there), the rest into the
  // cache.
  void Take(std::int64_t place, int part, std::uint8_t* out) const {
    if (frame_->width != width_ || frame_->height != height_) Bad(what_, "its frames change size");
    std::shared_ptr<std::uint8_t> colour = part == kColourPart ? nullptr : NewFrameBytes(colour_bytes_);
    std::shared_ptr<std::uint8_t> grey = !alpha_ || part == kAlphaPart ? nullptr : NewFrameBytes(alpha_bytes_);
    PictureToDib(scaler_, bgra_, frame_.get(), width_, height_, colour ? colour.get() : out,
                 alpha_ ? (grey ? grey.get() : out) : nullptr, what_);
    av_frame_unref(frame_.get());
    last_place_ = place;
    last_colour_ = colour;
    last_alpha_ = grey;
    if (colour) CacheSample(*this, OffsetOf(place, kColourPart), colour_bytes_, last_colour_);
    if (grey) CacheSample(*this, OffsetOf(place, kAlphaPart), alpha_bytes_, last_alpha_);
  }

  // The last picture taken, as the part asked for: from what it was
  // converted into, or from the cache; false when the cache let it go.
  bool GiveLast(int part, std::uint8_t* out) const {
    const std::uint32_t size = part == kAlphaPart ? alpha_bytes_ : colour_bytes_;
    SharedData bytes = part == kAlphaPart ? last_alpha_ : last_colour_;
    if (!bytes) bytes = CachedSample(*this, OffsetOf(last_place_, part), size);
    if (!bytes) return false;
    std::memcpy(out, bytes.get(), size);
    return true;
  }
  void GiveLastOrRead(int part, std::uint8_t* out) const {
    if (!GiveLast(part, out)) Read(last_place_, part, out);
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const FileSource> file_;  // read by the demuxer
  std::unique_ptr<Demuxer> demuxer_;
  int stream_;
  CodecPtr codec_;
  std::int32_t width_;
  std::int32_t height_;
  AVRational rate_;
  AVRational time_base_;
  std::vector<Entry> keys_;
  const char* what_;
  std::uint32_t colour_bytes_;
  std::uint32_t alpha_bytes_;
  std::int64_t first_stamp_ = 0;
  bool alpha_ = false;
  PacketPtr packet_;
  FramePtr frame_;
  mutable Scaler scaler_;
  mutable Bytes bgra_;
  mutable bool started_ = false;
  mutable bool draining_ = false;
  mutable std::int64_t floor_ = 0;
  mutable std::int64_t last_place_ = -1;
  mutable SharedData last_colour_;
  mutable SharedData last_alpha_;
};

// Plain PCM codings, whose every sample takes the same bytes.
bool IsPlainPcm(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_PCM_U8: case AV_CODEC_ID_PCM_S8: case AV_CODEC_ID_PCM_S16LE: case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE: case AV_CODEC_ID_PCM_S24BE: case AV_CODEC_ID_PCM_S32LE: case AV_CODEC_ID_PCM_S32BE:
    case AV_CODEC_ID_PCM_F32LE: case AV_CODEC_ID_PCM_F32BE: case AV_CODEC_ID_PCM_F64LE: case AV_CODEC_ID_PCM_F64BE:
      return true;
    default: return false;
  }
}

// Converts decoded sound into interleaved 16-bit samples of one or two
// channels, made from the first frame's format.
class SoundConverter {
 public:
  int Channels() const { return channels_; }
  int Rate() const { return rate_; }
  bool Ready() const { return swr_ != nullptr; }

  // Appends the frame's samples to pcm; false when they cannot be converted.
  bool Convert(AVFrame* f, Bytes& pcm, std::size_t most_bytes, const char* what) {
    if (!swr_) {
      if (f->sample_rate <= 0 || f->sample_rate > kMostRate || f->ch_layout.nb_channels <= 0) Bad(what, "its sound has no valid format");
      rate_ = f->sample_rate;
      channels_ = std::min(f->ch_layout.nb_channels, 2);
      AVChannelLayout out;
      av_channel_layout_default(&out, channels_);
      SwrContext* s = nullptr;
      // 32-bit samples out, rounded to 16 bits below (the resampler would
      // cut deeper samples off).
      if (swr_alloc_set_opts2(&s, &out, AV_SAMPLE_FMT_S32, rate_, &f->ch_layout, static_cast<AVSampleFormat>(f->format),
                              f->sample_rate, 0, nullptr) < 0 ||
          swr_init(s) < 0) {
        swr_free(&s);
        Bad(what, "its sound cannot be converted");
      }
      swr_.reset(s);
    }
    if (f->sample_rate != rate_) Bad(what, "its sound changes its rate");
    const int most = swr_get_out_samples(swr_.get(), f->nb_samples);
    if (most <= 0) return true;
    const std::size_t block = static_cast<std::size_t>(2 * channels_);
    const std::size_t at = pcm.size();
    if (at + static_cast<std::size_t>(most) * block > most_bytes) return false;
    deep_.resize(static_cast<std::size_t>(most) * channels_);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(deep_.data())};
    const int n = swr_convert(swr_.get(), out, most, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0)) * channels_;
    pcm.resize(at + count * 2);
    RoundSamplesTo16(deep_.data(), count, pcm.data() + at);
    return true;
  }

 private:
  std::unique_ptr<SwrContext, SwrFree> swr_;
  std::vector<std::int32_t> deep_;
  int rate_ = 0;
  int channels_ = 0;
};

// The plain PCM sound of a movie file read when it is asked for: offsets
// are those of the 16-bit samples it becomes, each chunk of the file
// decoded and converted alone (plain samples need nothing before them).
class DemuxedPcm final : public SampleSource {
 public:
  struct Chunk {
    std::uint64_t position = 0;  // in the file
    std::uint32_t size = 0;
    std::uint64_t start = 0;  // of its converted samples
  };
  DemuxedPcm(std::shared_ptr<const FileSource> file, CodecPtr codec, std::vector<Chunk> chunks, const char* what)
      : file_(std::move(file)), codec_(std::move(codec)), chunks_(std::move(chunks)), what_(what),
        packet_(av_packet_alloc()), frame_(av_frame_alloc()) {
    if (!packet_ || !frame_) OutOfMemory();
  }

  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override {
    std::lock_guard lock(mutex_);
    auto chunk = std::upper_bound(chunks_.begin(), chunks_.end(), offset,
                                  [](std::uint64_t o, const Chunk& c) { return o < c.start; });
    if (chunk == chunks_.begin()) throw MovieError(kErrorBadRange, "No such samples.");
    --chunk;
    const std::uint64_t end = offset + size;
    for (std::uint64_t at = offset; at < end; ++chunk) {
      if (chunk == chunks_.end()) throw MovieError(kErrorBadRange, "No such samples.");
      const Bytes& pcm = Decode(*chunk);
      const std::uint64_t from = at - chunk->start;
      const std::uint64_t next = std::next(chunk) == chunks_.end() ? end : std::min(end, std::next(chunk)->start);
      const std::uint64_t n = std::min<std::uint64_t>(next - at, pcm.size() > from ? pcm.size() - from : 0);
      std::memcpy(out + (at - offset), pcm.data() + from, n);
      // A chunk that gives fewer samples than it holds is padded with silence.
      std::memset(out + (at - offset) + n, 0, next - at - n);
      at = next;
    }
  }

  // The converted samples of the first chunk, so that the format is known.
  const SoundConverter& Prime() {
    std::lock_guard lock(mutex_);
    Decode(chunks_.front());
    return converter_;
  }

 private:
  const Bytes& Decode(const Chunk& chunk) const {
    pcm_.clear();
    if (av_new_packet(packet_.get(), static_cast<int>(chunk.size)) < 0) OutOfMemory();
    file_->ReadInto(chunk.position, chunk.size, packet_->data);
    Pump(codec_.get(), packet_.get(), frame_.get(), [&](AVFrame* f) { converter_.Convert(f, pcm_, SIZE_MAX, what_); });
    av_packet_unref(packet_.get());
    return pcm_;
  }

  mutable std::mutex mutex_;
  std::shared_ptr<const FileSource> file_;
  CodecPtr codec_;
  std::vector<Chunk> chunks_;
  const char* what_;
  PacketPtr packet_;
  FramePtr frame_;
  mutable SoundConverter converter_;
  mutable Bytes pcm_;
};

class Reader {
 public:
  Reader(Input input, const char* what, const DecodeLimits& limits, std::shared_ptr<const FileSource> file = nullptr)
      : what_(what), limits_(limits), input_(std::move(input)), file_(std::move(file)) {}

  MovieStore Run(const char* demuxer) {
    const FfmpegLogCapture log;
    demuxer_ = std::make_unique<Demuxer>(std::move(input_), demuxer, what_);
    ChooseStreams();
    if (file_ && (video_ < 0 || VideoOnDemand()) && (audio_ < 0 || SoundOnDemand() || DecodeSoundAlone())) {
      MovieStore store;
      if (video_ >= 0) AddVideoOnDemand(store);
      AddSound(store);
      return store;
    }
    CheckClaimedFrames();
    DecodeAll();
    MovieStore store = Store();
    return store;
  }

 private:
  [[noreturn]] void Bad(const std::string& why) const { movie::Bad(what_, why); }
  [[noreturn]] void TooLarge() const {
    throw MovieError(kErrorOutOfMemory, std::string("The ") + what_ + " file is too large to open: its frames and sound need more memory than may be used.");
  }
  AVStream* VideoStream() const { return (*demuxer_)->streams[video_]; }
  AVStream* AudioStream() const { return (*demuxer_)->streams[audio_]; }

  void ChooseStreams() {
    for (unsigned i = 0; i < (*demuxer_)->nb_streams; ++i) {
      AVStream* st = (*demuxer_)->streams[i];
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
    if (video_ >= 0) OpenVideo(VideoStream());
    if (audio_ >= 0) audio_codec_ = OpenCodec(AudioStream(), "sound");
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
    // What the file claims must fit before anything is decoded. A file
    // read on demand keeps the time stamps as well (VideoOnDemand): the
    // index is walked once, its pictures' stamps kept in places_ (made
    // places later) and the entries decoding may start at in keys_.
    const int entries = avformat_index_get_entries_count(st);
    const auto entry_at = avformat_index_get_entry;  // found once, not at every entry
    const std::uint64_t size = demuxer_->Size();
    places_.clear();
    keys_.clear();
    if (file_ && entries > 0) places_.reserve(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i) {
      const AVIndexEntry* e = entry_at(st, i);
      if (!e) continue;
      if (e->pos < 0 || static_cast<std::uint64_t>(e->pos) + static_cast<std::uint64_t>(e->size) > size) {
        Bad("its samples run past its end");
      }
      if (!file_ || (e->flags & AVINDEX_DISCARD_FRAME) != 0) continue;
      const bool key = (e->flags & AVINDEX_KEYFRAME) != 0;
      // Decoding starts at the first picture whatever it says.
      if (key || keys_.empty()) keys_.push_back({e->timestamp, 0, true});
      places_.push_back(e->timestamp);
    }
    const std::int64_t claimed = std::max<std::int64_t>(entries, st->nb_frames);
    if (claimed > kMostFrames) TooLarge();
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

  // Frames decoded when the file is opened must all fit in memory.
  void CheckClaimedFrames() const {
    if (video_ < 0) return;
    const std::uint64_t frame_bytes = DibImageSize(width_, height_, 24) + DibImageSize(width_, height_, 8);
    if (static_cast<std::uint64_t>(claimed_) * frame_bytes > limits_.total_bytes) TooLarge();
  }

  // Whether the index gives every picture of the video stream (not so for a
  // file in fragments): then the frames are known before any is decoded,
  // placed by the entries' time stamps. Puts the key frames into keys_ and
  // the places pictures land on into places_.
  bool VideoOnDemand() {
    AVStream* st = VideoStream();
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0 || st->nb_frames > entries || places_.empty()) {
      places_.clear();
      keys_.clear();
      return false;
    }
    // places_ holds the pictures' stamps as OpenVideo read them.
    std::int64_t first = INT64_MAX;
    for (const std::int64_t stamp : places_) first = std::min(first, stamp);
    const Placer place_of(time_base_, rate_);
    const auto placed = [&](std::int64_t stamp) {
      std::int64_t since = 0;
      if (__builtin_sub_overflow(stamp, first, &since)) Bad("its frame times are out of range");
      const std::int64_t place = place_of(since);
      if (place < 0 || place >= kMostFrames) Bad("its frame times are out of range");
      return place;
    };
    for (std::int64_t& stamp : places_) stamp = placed(stamp);
    for (Entry& key : keys_) key.place = placed(key.stamp);
    std::stable_sort(keys_.begin(), keys_.end(), [](const Entry& a, const Entry& b) { return a.place < b.place; });
    if (!std::is_sorted(places_.begin(), places_.end())) std::sort(places_.begin(), places_.end());
    places_.erase(std::unique(places_.begin(), places_.end()), places_.end());
    return true;
  }

  // Whether the sound is plain PCM whose chunks the index gives: then it is
  // read from them when it is asked for. Puts the chunks into chunks_.
  bool SoundOnDemand() {
    AVStream* st = AudioStream();
    const AVCodecParameters* p = st->codecpar;
    const int bits = av_get_bits_per_sample(p->codec_id);
    const int entries = avformat_index_get_entries_count(st);
    // Chunks of a few samples each are decoded at once rather than listed.
    constexpr int kMostChunks = 1 << 22;
    if (!IsPlainPcm(p->codec_id) || bits <= 0 || bits % 8 != 0 || p->ch_layout.nb_channels <= 0 || entries <= 0 ||
        entries > kMostChunks) {
      return false;
    }
    const auto in_block = static_cast<std::uint32_t>(bits / 8 * p->ch_layout.nb_channels);
    const auto out_block = static_cast<std::uint64_t>(2 * std::min(p->ch_layout.nb_channels, 2));
    std::uint64_t start = 0;
    for (int i = 0; i < entries; ++i) {
      const AVIndexEntry* e = avformat_index_get_entry(st, i);
      if (!e || (e->flags & AVINDEX_DISCARD_FRAME) != 0 || e->pos < 0 || e->size <= 0) return false;
      if (static_cast<std::uint64_t>(e->pos) + static_cast<std::uint64_t>(e->size) > demuxer_->Size()) {
        Bad("its samples run past its end");
      }
      const std::uint32_t samples = static_cast<std::uint32_t>(e->size) / in_block;
      if (samples == 0) continue;
      chunks_.push_back({static_cast<std::uint64_t>(e->pos), samples * in_block, start});
      start += samples * out_block;
    }
    pcm_bytes_ = start;
    return !chunks_.empty() && start / out_block <= UINT32_MAX;
  }

  // Decodes the sound now, reading its packets alone.
  bool DecodeSoundAlone() {
    chunks_.clear();
    if (video_ >= 0) VideoStream()->discard = AVDISCARD_ALL;
    DecodePackets(false);
    if (video_ >= 0) {
      VideoStream()->discard = AVDISCARD_DEFAULT;
      AudioStream()->discard = AVDISCARD_ALL;
    } else if (!sound_.Ready()) {
      throw CannotDecode(what_, "sound", audio_codec_->codec_id);
    }
    return true;
  }

  void AddVideoOnDemand(MovieStore& store) {
    if (audio_ >= 0) AudioStream()->discard = AVDISCARD_ALL;
    auto video = std::make_shared<DemuxedVideo>(file_, std::move(demuxer_), video_, std::move(video_codec_), width_, height_,
                                                rate_, std::move(keys_), what_);
    video->Prime();
    // The frames as tables of offsets: pieces are made only when asked for.
    std::vector<std::uint64_t> colours;
    colours.reserve(static_cast<std::size_t>(places_.back() + 1));
    std::size_t next = 0;
    for (std::int64_t place = 0; place <= places_.back(); ++place) {
      // A place no picture lands on repeats the frame before it.
      colours.push_back(static_cast<std::uint64_t>(places_[next] == place ? places_[next++] : places_[next - 1]));
    }
    std::vector<std::uint64_t> alphas;
    if (video->Alpha()) {
      alphas = colours;
      for (std::uint64_t& offset : alphas) offset += DemuxedVideo::kAlphaOffset;
    }
    const auto colour_bytes = video->ColourBytes(), alpha_bytes = video->AlphaBytes();
    AddVideoStreams(store, {}, video->Alpha(), {});
    store.SetFileFrames(store.StreamCount() - (video->Alpha() ? 2 : 1),
                        std::make_shared<const FileFrames>(video, colour_bytes, std::move(colours)));
    if (video->Alpha()) {
      store.SetFileFrames(store.StreamCount() - 1, std::make_shared<const FileFrames>(std::move(video), alpha_bytes, std::move(alphas)));
    }
  }

  // The video stream and, with alpha, its alpha stream, holding the pieces given.
  void AddVideoStreams(MovieStore& store, std::vector<Piece> colours, bool alpha, std::vector<Piece> alphas) const {
    AviStreamInfo info;
    info.type = kStreamTypeVideo;
    info.handler = kHandlerDib;
    info.rate = static_cast<std::uint32_t>(rate_.num);
    info.scale = static_cast<std::uint32_t>(rate_.den);
    info.frame = {0, 0, width_, height_};
    info.suggested_buffer_size = DibImageSize(width_, height_, 24);
    store.AddStream(info, MakeDibFormat(width_, height_, 24));
    store.Insert(store.StreamCount() - 1, 0, std::move(colours));
    if (alpha) {
      info.name = "Alpha Channel";
      info.flags = kStreamDisabled;
      info.suggested_buffer_size = DibImageSize(width_, height_, 8);
      store.AddStream(info, MakeDibFormat(width_, height_, 8));
      store.Insert(store.StreamCount() - 1, 0, std::move(alphas));
    }
  }

  void DecodeAll() {
    const std::int64_t video_packets = DecodePackets(true);
    if (video_ >= 0 && video_packets < avformat_index_get_entries_count(VideoStream())) Bad("it is cut short");
    if (video_codec_ && frames_.empty()) throw CannotDecode(what_, "pictures", video_codec_->codec_id);
    // A movie whose sound gives nothing opens with its pictures alone.
    if (audio_codec_ && !sound_.Ready() && !video_codec_) throw CannotDecode(what_, "sound", audio_codec_->codec_id);
  }

  // Reads the packets to the end, decoding the sound and (with video) the
  // pictures; answers how many packets of pictures there were.
  std::int64_t DecodePackets(bool video) {
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) OutOfMemory();
    std::int64_t video_packets = 0;
    while (true) {
      const int got = av_read_frame(demuxer_->get(), packet.get());
      demuxer_->RaiseReadFailure();
      if (got == AVERROR_EOF) break;
      if (got < 0) Bad(ErrorText(got));
      if ((packet->flags & AV_PKT_FLAG_CORRUPT) != 0) Bad("its samples run past its end");
      if (video && packet->stream_index == video_ && video_codec_) {
        ++video_packets;
        Pump(video_codec_.get(), packet.get(), frame.get(), [&](AVFrame* f) { TakeVideo(f); });
      } else if (packet->stream_index == audio_ && audio_codec_) {
        Pump(audio_codec_.get(), packet.get(), frame.get(), [&](AVFrame* f) { TakeAudio(f); });
      }
      av_packet_unref(packet.get());
    }
    if (video && video_codec_) Pump(video_codec_.get(), nullptr, frame.get(), [&](AVFrame* f) { TakeVideo(f); });
    if (audio_codec_) Pump(audio_codec_.get(), nullptr, frame.get(), [&](AVFrame* f) { TakeAudio(f); });
    return video_packets;
  }

  void TakeVideo(AVFrame* f) {
    if (f->width != width_ || f->height != height_) Bad("its frames change size");
    if (!av_pix_fmt_desc_get(static_cast<AVPixelFormat>(f->format))) Bad("its frames have no known pixel format");
    if (frames_.empty()) alpha_ = HasAlpha(f);
    std::int64_t place = static_cast<std::int64_t>(frames_.size());
    const std::int64_t stamp = f->best_effort_timestamp;
    if (stamp != AV_NOPTS_VALUE) {
      if (!first_stamp_) first_stamp_ = stamp;
      std::int64_t since = 0;
      if (__builtin_sub_overflow(stamp, *first_stamp_, &since)) Bad("its frame times are out of range");
      place = PlaceOf(since, time_base_, rate_);
    }
    if (place < static_cast<std::int64_t>(frames_.size())) return;
    if (place >= kMostFrames) Bad("its frame times are out of range");
    while (static_cast<std::int64_t>(frames_.size()) < place) {
      frames_.push_back(frames_.empty() ? Piece{} : frames_.back());
      if (alpha_) alphas_.push_back(alphas_.empty() ? Piece{} : alphas_.back());
    }
    decoded_bytes_ += DibImageSize(width_, height_, 24) + (alpha_ ? DibImageSize(width_, height_, 8) : 0);
    if (decoded_bytes_ > limits_.total_bytes) TooLarge();
    const std::uint32_t stride = DibStride(width_, 24);
    const std::size_t frame_bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height_);
    // Every byte is written, so the buffer is not cleared first.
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
    std::shared_ptr<Bytes> alpha;
    if (alpha_) alpha = std::make_shared<Bytes>(DibImageSize(width_, height_, 8));
    PictureToDib(scaler_, bgra_, f, width_, height_, const_cast<std::uint8_t*>(bits.get()), alpha ? alpha->data() : nullptr, what_);
    Piece piece;
    piece.data = bits;
    piece.size = static_cast<std::uint32_t>(frame_bytes);
    frames_.push_back(std::move(piece));
    if (alpha) alphas_.push_back(WholePiece(std::move(alpha)));
  }

  void TakeAudio(AVFrame* f) {
    if (!sound_.Convert(f, *pcm_, limits_.total_bytes, what_)) TooLarge();
  }

  void AddSound(MovieStore& store) {
    if (audio_ < 0) return;
    if (!chunks_.empty()) {
      const AVCodecID coding = audio_codec_->codec_id;
      auto pcm = std::make_shared<DemuxedPcm>(file_, std::move(audio_codec_), std::move(chunks_), what_);
      const SoundConverter& format = pcm->Prime();
      // A movie whose sound gives nothing opens with its pictures alone.
      if (!format.Ready()) {
        if (video_ < 0) throw CannotDecode(what_, "sound", coding);
        return;
      }
      AddSoundStream(store, format.Rate(), format.Channels(), [&](std::uint32_t block) {
        Piece run;
        run.source = pcm;
        run.count = static_cast<std::uint32_t>(pcm_bytes_ / block);
        run.size = run.count * block;
        return run;
      });
      return;
    }
    if (!sound_.Ready()) return;
    AddSoundStream(store, sound_.Rate(), sound_.Channels(), [&](std::uint32_t block) {
      Piece run = WholePiece(pcm_);
      run.count = run.size / block;
      run.size = run.count * block;
      return run;
    });
  }

  template <class MakeRun>
  static void AddSoundStream(MovieStore& store, int rate, int channels, MakeRun&& make_run) {
    const auto block = static_cast<std::uint32_t>(2 * channels);
    AviStreamInfo info;
    info.type = kStreamTypeAudio;
    info.rate = static_cast<std::uint32_t>(rate);
    info.scale = 1;
    info.sample_size = block;
    store.AddStream(info, PcmWaveFormat(channels, info.rate, 16));
    Piece run = make_run(block);
    if (run.count > 0) store.Insert(store.StreamCount() - 1, 0, {run});
  }

  MovieStore Store() {
    MovieStore store;
    if (!frames_.empty()) AddVideoStreams(store, std::move(frames_), alpha_, std::move(alphas_));
    AddSound(store);
    return store;
  }

  const char* what_;
  const DecodeLimits& limits_;
  Input input_;
  std::shared_ptr<const FileSource> file_;
  std::unique_ptr<Demuxer> demuxer_;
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
  Scaler scaler_;
  Bytes bgra_;
  std::vector<Piece> frames_;
  std::vector<Piece> alphas_;
  std::uint64_t decoded_bytes_ = 0;
  // The frames the file claims, and the memory for their colours.
  std::size_t claimed_ = 0;
  std::size_t decoded_ = 0;
  std::shared_ptr<Arena> arena_;

  // Frames read on demand: the key frames and the places pictures land on.
  std::vector<Entry> keys_;
  std::vector<std::int64_t> places_;

  SoundConverter sound_;
  std::shared_ptr<Bytes> pcm_ = std::make_shared<Bytes>();
  // Sound read on demand: the file's chunks and the bytes they become.
  std::vector<DemuxedPcm::Chunk> chunks_;
  std::uint64_t pcm_bytes_ = 0;
};

}  // namespace

MovieStore ReadThroughFfmpeg(const SharedBytes& data, const char* demuxer, const char* what, const DecodeLimits& limits) {
  Input input;
  input.data = data->data();
  input.size = data->size();
  Reader reader(std::move(input), what, limits);
  return reader.Run(demuxer);
}

MovieStore ReadThroughFfmpeg(std::shared_ptr<const FileSource> file, const char* demuxer, const char* what,
                             const DecodeLimits& limits) {
  Input input;
  input.file = file.get();
  input.size = file->Size();
  Reader reader(std::move(input), what, limits, std::move(file));
  return reader.Run(demuxer);
}

}  // namespace mosaro::movie

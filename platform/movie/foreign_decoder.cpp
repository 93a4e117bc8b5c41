#include "platform/movie/foreign_decoder.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/movie/ffmpeg_holders.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/wave.h"
#include "platform/movie/yuv_rows.h"

namespace mosaro::movie {

namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw MovieError(kErrorDecode, "The movie's " + what + " cannot be decoded.");
}

// The name of a video coding for messages: its FOURCC, or what an
// uncompressed or numbered coding is.
std::string CodingName(FourCC code, int bits) {
  if (code == 0) return "uncompressed, " + std::to_string(bits) + " bits a pixel";
  std::string t;
  for (int i = 0; i < 4; ++i) {
    const char c = static_cast<char>(code >> (8 * i) & 0xFF);
    if (c < 32 || c >= 127) {
      char number[16];
      std::snprintf(number, sizeof number, "0x%08X", code);
      return number;
    }
    t += c;
  }
  return t;
}

CodecPtr OpenDecoder(AVCodecID id, const std::string& what, const std::uint8_t* extra, std::size_t extra_size,
                     AVCodecParameters* params) {
  const AVCodec* codec = id == AV_CODEC_ID_NONE ? nullptr : avcodec_find_decoder(id);
  if (!codec) throw MovieError(kErrorDecode, "The movie's " + what + " uses a coding that cannot be read.");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  if (!ctx) throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
  params->codec_id = id;
  if (extra_size > 0 && extra_size < (1u << 20)) {
    params->extradata = static_cast<std::uint8_t*>(av_mallocz(extra_size + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!params->extradata) throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
    std::memcpy(params->extradata, extra, extra_size);
    params->extradata_size = static_cast<int>(extra_size);
  }
  if (avcodec_parameters_to_context(ctx.get(), params) < 0) Fail(what);
  ctx->thread_count = 1;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) Fail(what);
  return ctx;
}

// Sends one packet (null: flush) and hands every frame that comes out to sink.
template <class Sink>
void Pump(AVCodecContext* ctx, AVPacket* packet, AVFrame* frame, const std::string& what, Sink&& sink) {
  const int sent = avcodec_send_packet(ctx, packet);
  if (sent < 0 && sent != AVERROR_EOF) {
    // A damaged packet yields no frame; the frame before it stands in.
    if (packet) return;
    Fail(what);
  }
  while (true) {
    const int got = avcodec_receive_frame(ctx, frame);
    if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
    if (got < 0) return;
    sink(frame);
    av_frame_unref(frame);
  }
}

PacketPtr PacketFor(const Piece& p) {
  PacketPtr packet(av_packet_alloc());
  if (!packet || av_new_packet(packet.get(), static_cast<int>(p.size)) < 0) {
    throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
  }
  std::memcpy(packet->data, p.Load().get(), p.size);
  return packet;
}

// The decoder of a foreign video stream, opened from its format.
struct VideoCoding {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::string what;
  CodecPtr ctx;
  bool intra_only = false;
  std::uint32_t stride = 0;
  std::uint32_t frame_bytes = 0;
};

VideoCoding OpenVideoCoding(const Bytes& format) {
  auto header = ParseBitmapHeader(format);
  if (!header) Fail("video");
  VideoCoding c;
  c.width = header->width;
  c.height = header->height < 0 ? -header->height : header->height;
  const bool uncompressed = header->compression == 0;
  const FourCC coding = uncompressed ? 0 : header->compression;
  c.what = "video (" + CodingName(coding, header->bit_count) + ")";
  AVCodecID id = av_codec_get_id(std::array{avformat_get_riff_video_tags(), static_cast<const AVCodecTag*>(nullptr)}.data(), coding);
  if (uncompressed) id = AV_CODEC_ID_RAWVIDEO;
  if (header->compression == 1 || header->compression == 2) id = AV_CODEC_ID_MSRLE;
  std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> params(
      avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  params->codec_type = AVMEDIA_TYPE_VIDEO;
  params->codec_tag = coding;
  params->width = c.width;
  params->height = c.height;
  params->bits_per_coded_sample = header->bit_count;
  // The coding's setup bytes are all that follows the 40-byte header, whatever
  // the header's own size field says (writers count them into it).
  Bytes extra(format.begin() + std::min<std::size_t>(format.size(), kBitmapHeaderSize), format.end());
  // Uncompressed rows come bottom-up unless the height is negative; the raw
  // decoder turns them top-down when told so, as every decoded picture is.
  if (uncompressed && header->height > 0) {
    static constexpr char kBottomUp[] = "BottomUp";
    extra.insert(extra.end(), kBottomUp, kBottomUp + sizeof kBottomUp);
  }
  c.ctx = OpenDecoder(id, c.what, extra.data(), extra.size(), params.get());
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
  c.intra_only = descriptor && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0;
  c.stride = DibStride(c.width, 24);
  c.frame_bytes = c.stride * static_cast<std::uint32_t>(c.height);
  return c;
}

// Whether FullRangeYuvRowToBgr gives what libswscale gives for full-range
// 4:4:4 pictures (checked once, on every chroma pair beside varied luma and
// every luma beside varied chroma), so that using it changes no pixel; a
// libswscale that rounds otherwise goes on converting them itself.
bool OwnFullRangeRowsMatch() {
  static const bool match = [] {
    constexpr int kSide = 256, kRows = 3 * kSide;
    std::vector<std::uint8_t> y(kSide * kRows), u(y.size()), v(y.size());
    for (int r = 0; r < kSide; ++r) {
      for (int x = 0; x < kSide; ++x) {
        const auto mixed = static_cast<std::uint8_t>(x * 37 + r * 101);
        const std::size_t a = static_cast<std::size_t>(r) * kSide + x, b = a + kSide * kSide, c = b + kSide * kSide;
        y[a] = mixed, u[a] = static_cast<std::uint8_t>(x), v[a] = static_cast<std::uint8_t>(r);
        y[b] = static_cast<std::uint8_t>(x), u[b] = static_cast<std::uint8_t>(r), v[b] = mixed;
        y[c] = static_cast<std::uint8_t>(x), u[c] = mixed, v[c] = static_cast<std::uint8_t>(r);
      }
    }
    Scaler scaler;
    SwsContext* sws = scaler.For(kSide, kRows, AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_BGR24, SWS_POINT);
    if (!sws) return false;
    std::vector<std::uint8_t> theirs(y.size() * 3), ours(y.size() * 3);
    const std::uint8_t* planes[4] = {y.data(), u.data(), v.data(), nullptr};
    const int strides[4] = {kSide, kSide, kSide, 0};
    std::uint8_t* dst[4] = {theirs.data(), nullptr, nullptr, nullptr};
    const int dst_stride[4] = {3 * kSide, 0, 0, 0};
    sws_scale(sws, planes, strides, 0, kRows, dst, dst_stride);
    for (std::size_t at = 0; at < y.size(); at += kSide) {
      FullRangeYuvRowToBgr(&y[at], &u[at], &v[at], kSide, &ours[3 * at]);
    }
    return ours == theirs;
  }();
  return match;
}

// Converts a decoded picture into a bottom-up 24-bit frame.
void ToDibFrame(VideoCoding& c, Scaler& scaler, const AVFrame* f, std::uint8_t* out) {
  if (f->width != c.width || f->height != c.height) Fail(c.what);
  if (f->format == AV_PIX_FMT_YUVJ444P && OwnFullRangeRowsMatch()) {
    for (std::int32_t y = 0; y < c.height; ++y) {
      const auto row = [&](int plane) { return f->data[plane] + static_cast<std::ptrdiff_t>(y) * f->linesize[plane]; };
      FullRangeYuvRowToBgr(row(0), row(1), row(2), c.width, out + static_cast<std::size_t>(c.height - 1 - y) * c.stride);
    }
    return;
  }
  SwsContext* sws = scaler.For(c.width, c.height, static_cast<AVPixelFormat>(f->format), AV_PIX_FMT_BGR24, SWS_POINT);
  if (!sws) Fail(c.what);
  // Bottom-up rows: start at the last row and step backwards.
  std::uint8_t* dst[4] = {out + static_cast<std::size_t>(c.height - 1) * c.stride, nullptr, nullptr, nullptr};
  int dst_stride[4] = {-static_cast<int>(c.stride), 0, 0, 0};
  sws_scale(sws, f->data, f->linesize, 0, c.height, dst, dst_stride);
}

// The frames of a foreign video stream decoded when they are asked for:
// sample n of this source is the frame of the n-th coded sample. A codec
// whose every frame stands alone decodes just that sample; others decode on
// from the nearest key frame at or before it (those the file's index marks,
// and those met while decoding), and a step forward from the frame decoded
// last goes on where the decoder stands, so stepping decodes each frame once.
// Frames passed on the way are put into the frame cache.
class DecodedVideo final : public SampleSource {
 public:
  DecodedVideo(VideoCoding coding, std::vector<Piece> coded, std::vector<bool> keys)
      : c_(std::move(coding)), coded_(std::move(coded)), keys_(std::move(keys)), frame_(av_frame_alloc()) {
    if (!frame_) throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
    keys_.resize(coded_.size(), false);
    if (!keys_.empty()) keys_[0] = true;
  }

  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override {
    std::lock_guard lock(mutex_);
    if (offset >= coded_.size() || size != c_.frame_bytes) throw MovieError(kErrorBadRange, "No such frame.");
    const auto n = static_cast<std::size_t>(offset);
    if (c_.intra_only) {
      DecodeAlone(n, out);
      return;
    }
    // Going on from where the decoder stands is cheaper than a new start
    // while the frame is near.
    if (n < next_out_ || n > next_out_ + kMaxRunOn || !started_) {
      std::size_t key = n;
      while (key > 0 && !keys_[key]) --key;
      if (!started_ || key > next_out_ || n < next_out_) Restart(key);
    }
    while (next_out_ <= n) {
      if (!NextFrame()) {
        // The stream ends early: the last frame stands for the rest.
        if (!have_last_) throw MovieError(kErrorDecode, "The movie's " + c_.what + " cannot be decoded.");
        std::memcpy(out, last_.data(), size);
        return;
      }
      const std::size_t at = next_out_++;
      if (frame_->key_frame && at < keys_.size()) keys_[at] = true;
      if (at == n) {
        ToDibFrame(c_, sws_, frame_.get(), out);
        last_.assign(out, out + size);
        have_last_ = true;
      } else {
        std::shared_ptr<std::uint8_t[]> passed(new std::uint8_t[size]);
        ToDibFrame(c_, sws_, frame_.get(), passed.get());
        last_.assign(passed.get(), passed.get() + size);
        have_last_ = true;
        CacheSample(*this, at, size, SharedData(passed, passed.get()));
      }
      av_frame_unref(frame_.get());
    }
  }

 private:
  static constexpr std::size_t kMaxRunOn = 64;

  void Restart(std::size_t key) const {
    avcodec_flush_buffers(c_.ctx.get());
    next_packet_ = next_out_ = key;
    draining_ = false;
    started_ = true;
  }

  // The next frame out of the decoder, feeding it coded samples as it asks.
  bool NextFrame() const {
    while (true) {
      const int got = avcodec_receive_frame(c_.ctx.get(), frame_.get());
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN)) return false;
      if (next_packet_ >= coded_.size()) {
        if (draining_) return false;
        draining_ = true;
        avcodec_send_packet(c_.ctx.get(), nullptr);
        continue;
      }
      PacketPtr packet = PacketFor(coded_[next_packet_++]);
      // A damaged sample gives no frame; the decoder goes on with the next.
      avcodec_send_packet(c_.ctx.get(), packet.get());
    }
  }

  // Frame n of a codec whose frames stand alone; a sample that gives no
  // frame shows the one before it.
  void DecodeAlone(std::size_t n, std::uint8_t* out) const {
    for (std::size_t at = n + 1; at-- > 0;) {
      avcodec_flush_buffers(c_.ctx.get());
      PacketPtr packet = PacketFor(coded_[at]);
      if (avcodec_send_packet(c_.ctx.get(), packet.get()) < 0) continue;
      int got = avcodec_receive_frame(c_.ctx.get(), frame_.get());
      if (got == AVERROR(EAGAIN)) {
        avcodec_send_packet(c_.ctx.get(), nullptr);
        got = avcodec_receive_frame(c_.ctx.get(), frame_.get());
      }
      if (got == 0) {
        ToDibFrame(c_, sws_, frame_.get(), out);
        av_frame_unref(frame_.get());
        avcodec_flush_buffers(c_.ctx.get());
        return;
      }
      avcodec_flush_buffers(c_.ctx.get());
    }
    throw MovieError(kErrorDecode, "The movie's " + c_.what + " cannot be decoded.");
  }

  mutable std::mutex mutex_;
  mutable VideoCoding c_;
  std::vector<Piece> coded_;
  mutable std::vector<bool> keys_;
  FramePtr frame_;
  mutable Scaler sws_;
  mutable std::size_t next_packet_ = 0;
  mutable std::size_t next_out_ = 0;
  mutable bool started_ = false;
  mutable bool draining_ = false;
  mutable std::vector<std::uint8_t> last_;
  mutable bool have_last_ = false;
};

}  // namespace

void DecodeForeignVideo(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces) {
  VideoCoding c = OpenVideoCoding(format);
  std::vector<Piece> decoded;
  decoded.reserve(pieces.size());
  Scaler sws;
  FramePtr frame(av_frame_alloc());
  if (!frame) throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
  auto take = [&](AVFrame* f) {
    auto bits = std::make_shared<Bytes>(c.frame_bytes);
    ToDibFrame(c, sws, f, bits->data());
    decoded.push_back(WholePiece(std::move(bits)));
  };
  for (const Piece& p : pieces) {
    if (p.Empty() || p.size == 0) continue;
    PacketPtr packet = PacketFor(p);
    Pump(c.ctx.get(), packet.get(), frame.get(), c.what, take);
  }
  Pump(c.ctx.get(), nullptr, frame.get(), c.what, take);
  // Decoded frames come out in display order, one per coded sample; an empty
  // sample, or one that gave no frame, repeats the frame before it.
  std::vector<Piece> ordered;
  ordered.reserve(pieces.size());
  std::size_t next = 0;
  for (const Piece& p : pieces) {
    const bool coded = !p.Empty() && p.size > 0;
    ordered.push_back(coded && next < decoded.size() ? decoded[next++] : Piece{});
  }
  pieces = std::move(ordered);
  format = MakeDibFormat(c.width, c.height, 24);
  info.handler = kHandlerDib;
  info.suggested_buffer_size = c.frame_bytes;
}

void DecodeForeignVideoOnDemand(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces,
                                const std::vector<bool>& keys) {
  VideoCoding c = OpenVideoCoding(format);
  const std::uint32_t frame_bytes = c.frame_bytes;
  const std::int32_t width = c.width, height = c.height;
  std::vector<Piece> coded;
  std::vector<bool> coded_keys;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (pieces[i].Empty() || pieces[i].size == 0) continue;
    coded.push_back(pieces[i]);
    coded_keys.push_back(i < keys.size() && keys[i]);
  }
  auto source = std::make_shared<const DecodedVideo>(std::move(c), std::move(coded), std::move(coded_keys));
  std::vector<Piece> frames;
  frames.reserve(pieces.size());
  std::uint64_t rank = 0;
  for (const Piece& p : pieces) {
    Piece f;
    if (!p.Empty() && p.size > 0) {
      f.source = source;
      f.offset = static_cast<std::size_t>(rank++);
      f.size = frame_bytes;
    }
    frames.push_back(std::move(f));
  }
  pieces = std::move(frames);
  format = MakeDibFormat(width, height, 24);
  info.handler = kHandlerDib;
  info.suggested_buffer_size = frame_bytes;
}

namespace {

constexpr std::uint16_t kWaveFormatFloat = 3;
constexpr std::uint16_t kWaveFormatExtensible = 0xFFFE;
// The extensible part of a wave format's extra data: the valid bits, the
// channel mask and the sub-format.
constexpr std::size_t kExtensibleBytes = 22;
// A sub-format that names a wave tag holds the tag in its first two bytes
// and these after them.
constexpr std::array<std::uint8_t, 14> kTagGuidTail = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                                       0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The decoder of a wave tag; PCM and float samples by their size.
AVCodecID AudioCodecOf(std::uint16_t tag, int bits) {
  if (tag == kWaveFormatPcm) {
    switch (bits) {
      case 8: return AV_CODEC_ID_PCM_U8;
      case 24: return AV_CODEC_ID_PCM_S24LE;
      case 32: return AV_CODEC_ID_PCM_S32LE;
      default: return AV_CODEC_ID_PCM_S16LE;
    }
  }
  if (tag == kWaveFormatFloat) return bits == 64 ? AV_CODEC_ID_PCM_F64LE : AV_CODEC_ID_PCM_F32LE;
  return av_codec_get_id(std::array{avformat_get_riff_audio_tags(), static_cast<const AVCodecTag*>(nullptr)}.data(), tag);
}

}  // namespace

void DecodeForeignAudio(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces) {
  const auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(format[at] | format[at + 1] << 8); };
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(format[at] | format[at + 1] << 8 | format[at + 2] << 16) |
           static_cast<std::uint32_t>(format[at + 3]) << 24;
  };
  std::uint16_t tag = u16(0);
  const int channels = u16(2);
  const int rate = static_cast<int>(u32(4));
  const int bits = format.size() >= 16 ? u16(14) : 0;
  const std::string what = "audio (format " + std::to_string(tag) + ")";
  if (channels <= 0 || channels > 8 || rate <= 0 || rate > 384000) Fail(what);
  std::size_t extra = format.size() >= 18 ? std::min<std::size_t>(u16(16), format.size() - 18) : 0;
  const std::uint8_t* extra_data = format.data() + 18;
  if (tag == kWaveFormatExtensible) {
    // The coding is the tag that the sub-format names; what follows the
    // extensible part is the coding's own extra data.
    if (extra < kExtensibleBytes || !std::equal(kTagGuidTail.begin(), kTagGuidTail.end(), format.begin() + 26)) Fail(what);
    tag = u16(24);
    extra_data += kExtensibleBytes;
    extra -= kExtensibleBytes;
  }
  const AVCodecID id = AudioCodecOf(tag, bits);
  std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> params(
      avcodec_parameters_alloc(), [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
  params->codec_type = AVMEDIA_TYPE_AUDIO;
  params->codec_tag = tag;
  params->sample_rate = rate;
  av_channel_layout_default(&params->ch_layout, channels);
  params->block_align = u16(12);
  params->bits_per_coded_sample = bits;
  params->bit_rate = static_cast<std::int64_t>(u32(8)) * 8;
  CodecPtr ctx = OpenDecoder(id, what, extra_data, extra, params.get());

  std::unique_ptr<SwrContext, SwrFree> swr;
  AVChannelLayout layout;
  av_channel_layout_default(&layout, channels);
  auto pcm = std::make_shared<Bytes>();
  FramePtr frame(av_frame_alloc());
  if (!frame) throw MovieError(kErrorOutOfMemory, "Out of memory while decoding the movie.");
  // Samples come out at 32 bits and are rounded to 16 here: the resampler
  // would cut deeper samples off instead.
  std::vector<std::int32_t> deep;
  auto take = [&](AVFrame* f) {
    if (!swr) {
      SwrContext* s = nullptr;
      if (swr_alloc_set_opts2(&s, &layout, AV_SAMPLE_FMT_S32, rate, &f->ch_layout,
                              static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr) < 0 ||
          swr_init(s) < 0) {
        swr_free(&s);
        Fail(what);
      }
      swr.reset(s);
    }
    const int out_samples = swr_get_out_samples(swr.get(), f->nb_samples);
    if (out_samples <= 0) return;
    deep.resize(static_cast<std::size_t>(out_samples) * channels);
    std::uint8_t* out[1] = {reinterpret_cast<std::uint8_t*>(deep.data())};
    const int n = swr_convert(swr.get(), out, out_samples, const_cast<const std::uint8_t**>(f->extended_data), f->nb_samples);
    const std::size_t count = static_cast<std::size_t>(std::max(n, 0)) * channels;
    const std::size_t at = pcm->size();
    pcm->resize(at + count * 2);
    RoundSamplesTo16(deep.data(), count, pcm->data() + at);
  };
  for (const Piece& p : pieces) {
    if (p.Empty() || p.size == 0) continue;
    PacketPtr packet = PacketFor(p);
    Pump(ctx.get(), packet.get(), frame.get(), what, take);
  }
  Pump(ctx.get(), nullptr, frame.get(), what, take);

  const auto block = static_cast<std::uint16_t>(2 * channels);
  format = PcmWaveFormat(channels, static_cast<std::uint32_t>(rate), 16);
  info.handler = 0;
  info.rate = static_cast<std::uint32_t>(rate);
  info.scale = 1;
  info.sample_size = block;
  info.suggested_buffer_size = 0;
  pieces.clear();
  if (!pcm->empty()) {
    Piece run = WholePiece(pcm);
    run.count = run.size / block;
    run.size = run.count * block;
    if (run.count > 0) pieces.push_back(std::move(run));
  }
}

}  // namespace mosaro::movie

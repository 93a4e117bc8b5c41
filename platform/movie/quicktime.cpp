/*
 * Turns a set of image, alpha and sound streams into a "mov" file, and hands reading to the shared
 * FFmpeg reader. WriteQuickTimeFile sorts the streams by role and gives them to a Writer, which
 * opens the save, lays the muxer over its descriptor through the OutputFile callbacks and adds the
 * tracks. Both tracks must exist before the header is written. After it, each encoded frame is
 * followed by the sound up to that frame's end, sharing one packet. The trailer and the flush must
 * come before the save is committed, since the muxer still holds bytes until then.
 */
#include "platform/movie/quicktime.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <unistd.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include "platform/movie/ffmpeg_holders.h"
#include "platform/movie/ffmpeg_media.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/riff.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/stream_frames.h"
#include "platform/movie/wave.h"
#include "platform/save/save_file.h"

namespace mosaro::movie {

namespace {

constexpr int kKeyFrameInterval = 12;
constexpr const char* kAlphaName = "Alpha Channel";

std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

std::uint32_t U32Be(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The new file's descriptor, written at positions the muxer seeks to.
struct OutputFile {
  int fd = -1;
  std::int64_t position = 0;
  // The furthest position written so far; it answers the muxer's size queries and is the base of
  // seeks from the end.
  std::int64_t size = 0;
  // The errno of a failed write, kept here so that Check can name the disk's reason instead of
  // FFmpeg's general code.
  int error = 0;
};

// pwrite may take part of the block, so it is repeated from where it stopped. The position moves
// on after the whole block is out; a failed block leaves position and size as they were.
int WriteOutput(void* opaque, std::uint8_t* data, int size) {
  auto* out = static_cast<OutputFile*>(opaque);
  std::size_t done = 0;
  while (done < static_cast<std::size_t>(size)) {
    const ssize_t n = ::pwrite(out->fd, data + done, static_cast<std::size_t>(size) - done,
                               out->position + static_cast<std::int64_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that takes nothing without an error is treated as a full disk, which also keeps
      // the loop from spinning.
      out->error = n < 0 ? errno : ENOSPC;
      return AVERROR(out->error);
    }
    done += static_cast<std::size_t>(n);
  }
  out->position += size;
  // The muxer goes back to fill in earlier fields, so the size must not follow the position down:
  // with 1000 bytes written, a seek to 40 and a write of 8 give position 48 and size still 1000.
  out->size = std::max(out->size, out->position);
  return size;
}

std::int64_t SeekOutput(void* opaque, std::int64_t offset, int whence) {
  auto* out = static_cast<OutputFile*>(opaque);
  // This is a question, not a move: the position must stay where it is.
  if ((whence & AVSEEK_SIZE) != 0) return out->size;
  std::int64_t base = 0;
  // AVSEEK_FORCE is a flag added to the ordinary values and has to be masked off before they are
  // compared.
  switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET: break;
    case SEEK_CUR: base = out->position; break;
    case SEEK_END: base = out->size; break;
    default: return AVERROR(EINVAL);
  }
  if (base + offset < 0) return AVERROR(EINVAL);
  out->position = base + offset;
  return out->position;
}

// The buffer is freed through the context, because libavformat may have replaced the one it was
// given, and avio_context_free does not free it.
struct IoFree {
  void operator()(AVIOContext* io) const {
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct OutputFree {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};

struct Streams {
  IAVIStream* image = nullptr;
  IAVIStream* alpha = nullptr;
  IAVIStream* audio = nullptr;
};

// Gives each role the first stream that fits it; later ones of the same role are passed over. The
// pointers are borrowed from the caller.
Streams Sort(std::span<IAVIStream* const> streams) {
  Streams sorted;
  for (IAVIStream* s : streams) {
    AviStreamInfo info;
    if (Failed(s->Info(&info))) throw MovieError(kErrorNoStream, "The movie's streams cannot be read.");
    IAVIStream** place = nullptr;
    switch (QuickTimeRoleOf(info)) {
      case QuickTimeRole::kImage: place = &sorted.image; break;
      case QuickTimeRole::kAlpha: place = &sorted.alpha; break;
      case QuickTimeRole::kSound: place = &sorted.audio; break;
      case QuickTimeRole::kNone: break;
    }
    if (place && !*place) *place = s;
  }
  // Alpha is written into the image's frames, so without an image there is nothing to carry it.
  if (!sorted.image) sorted.alpha = nullptr;
  return sorted;
}

// The PCM samples of an audio stream, cut into packets in time order.
class SoundSource {
 public:
  // Reads the format's fields in their stored order and accepts plain PCM of 8 or 16 bits;
  // anything else throws before a packet is made.
  explicit SoundSource(IAVIStream* stream) : content_(ReadStreamContent(stream)) {
    RiffCursor format(content_.format);
    // The fields read below take 2 + 2 + 4 + 4 + 2 + 2 = 16 bytes. Checking first reports a
    // shorter format as unsupported sound rather than as the cursor's damaged file.
    if (format.Remaining() < 16 || format.U16() != kWaveFormatPcm) Unsupported();
    channels_ = format.U16();
    rate_ = format.U32();
    // This field and the next are read just to step over them; the block size comes from the
    // stream's info instead.
    format.U32();
    format.U16();
    bits_ = format.U16();
    block_ = content_.info.sample_size;
    // Take copies whole blocks, so the stream's sample size must agree with the format: 2 channels
    // of 16 bits need 2 * 16 / 8 = 4 bytes.
    if (channels_ == 0 || rate_ == 0 || (bits_ != 8 && bits_ != 16) || block_ != channels_ * bits_ / 8u) Unsupported();
    for (const Piece& p : content_.pieces) total_ += p.count;
  }
  int Channels() const { return channels_; }
  std::uint32_t Rate() const { return rate_; }
  int Bits() const { return bits_; }
  std::uint32_t Block() const { return block_; }
  std::uint64_t Total() const { return total_; }
  std::uint64_t Next() const { return next_; }

  // Copies the next samples, at most count, into a new packet.
  void Take(std::uint64_t count, AVPacket* packet) {
    // next_ grows by this limited count, so it cannot pass total_ and the subtraction cannot wrap.
    count = std::min(count, total_ - next_);
    if (av_new_packet(packet, static_cast<int>(count * block_)) < 0) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    // Times are counted in samples, that is in ticks of 1 / rate second; WriteSoundUntil converts
    // them to the track's time base.
    packet->pts = packet->dts = static_cast<std::int64_t>(next_);
    packet->duration = static_cast<std::int64_t>(count);
    std::uint8_t* out = packet->data;
    // One packet may span pieces. With pieces of 1000 and 500 samples, within_ at 900 and 300
    // wanted, the first turn copies 100 and moves to the next piece, the second copies 200 and
    // leaves within_ at 200.
    for (std::uint64_t left = count; left > 0;) {
      const Piece& p = content_.pieces[piece_];
      const std::uint64_t n = std::min<std::uint64_t>(left, p.count - within_);
      // The piece stays loaded between calls, as one piece can fill several packets, and is let go
      // once its last sample is copied.
      if (!loaded_) loaded_ = p.Load();
      if (loaded_) {
        std::memcpy(out, loaded_.get() + static_cast<std::size_t>(within_) * block_, n * block_);
      } else {
        // A piece that loads no data becomes silence, which is the middle value 0x80 for unsigned
        // 8-bit samples and 0 for signed 16-bit ones.
        std::memset(out, bits_ == 8 ? 0x80 : 0, n * block_);
      }
      out += n * block_;
      left -= n;
      within_ += static_cast<std::uint32_t>(n);
      if (within_ == p.count) {
        ++piece_;
        within_ = 0;
        loaded_.reset();
      }
    }
    next_ += count;
  }

 private:
  [[noreturn]] static void Unsupported() {
    throw MovieError(kErrorUnsupported, "QuickTime files are written with sound of plain 8 or 16-bit samples; this sound is coded otherwise.");
  }
  StreamContent content_;
  int channels_ = 0;
  std::uint32_t rate_ = 0;
  int bits_ = 0;
  std::uint32_t block_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t next_ = 0;
  std::size_t piece_ = 0;
  std::uint32_t within_ = 0;
  SharedData loaded_;  // the bytes of the piece being read
};

// Writes one movie in a single Run. The members hold the FFmpeg objects, so an exception at any
// step frees what was set up so far.
class Writer {
 public:
  Writer(const Streams& streams, const std::string& path) : streams_(streams), path_(path) {}

  // The descriptor belongs to the save, which must outlive Write. An exception from Write skips
  // Commit, and the save's own errors are turned into MovieError.
  void Run() {
    try {
      FileSave save(path_);
      file_.fd = save.Descriptor();
      Write();
      save.Commit();
    } catch (const SaveError& e) {
      Fail(std::strerror(e.Errno()));
    }
  }

 private:
  [[noreturn]] void Fail(const std::string& why) const {
    throw MovieError(kErrorWrite, "The file " + path_ + " cannot be written: " + why + ".");
  }
  // Passes results of zero or more. For a negative one, an error recorded by WriteOutput goes
  // first, being the cause behind FFmpeg's code.
  void Check(int status) const {
    if (status >= 0) return;
    Fail(file_.error != 0 ? std::string(std::strerror(file_.error)) : ErrorText(status));
  }

  void Write() {
    AVFormatContext* context = nullptr;
    Check(avformat_alloc_output_context2(&context, nullptr, "mov", nullptr));
    output_.reset(context);
    constexpr int kBuffer = 1 << 20;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBuffer));
    if (!buffer) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    io_.reset(avio_alloc_context(buffer, kBuffer, 1, &file_, nullptr, WriteOutput, SeekOutput));
    if (!io_) {
      // Without a context nobody has taken the buffer over, so it is freed by hand; after success
      // IoFree does it.
      av_free(buffer);
      throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    }
    output_->pb = io_.get();
    // Tells libavformat that the I/O context is ours and not its own to close.
    output_->flags |= AVFMT_FLAG_CUSTOM_IO;

    if (streams_.image) AddVideo();
    if (streams_.audio) AddAudio();
    // video_ is also null when the image stream has no frames, so such a movie can still be
    // written with its sound alone.
    if (!video_ && !sound_) throw MovieError(kErrorNoStream, "The movie has neither frames nor sound to write.");
    Check(avformat_write_header(output_.get(), nullptr));
    packet_.reset(av_packet_alloc());
    if (!packet_) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    if (video_) {
      for (std::int32_t i = 0; i < frames_->Count(); ++i) {
        EncodeFrame(i);
        WriteSoundUntil((i + 1) * frames_->FrameDuration());
      }
      // A null frame ends the input and brings out the packets the encoder still holds.
      Encode(nullptr);
    }
    // Writes the sound that outlasts the frames, or all of it when there are none. The extra
    // second makes sure rounding drops no sample; WriteSoundUntil stops at the total anyway.
    if (sound_) WriteSoundUntil(static_cast<double>(sound_->Total()) / sound_->Rate() + 1.0);
    Check(av_write_trailer(output_.get()));
    // Pushes the last buffered bytes through WriteOutput, so that a disk error there shows in the
    // context's error before the save is committed.
    avio_flush(io_.get());
    Check(io_->error);
  }

  // Sets up the frame sources, the encoder, its track and the two frame buffers. An image stream
  // without frames returns early and leaves video_ null.
  void AddVideo() {
    frames_.emplace(streams_.image);
    if (streams_.alpha) alpha_frames_.emplace(streams_.alpha);
    if (frames_->Count() < 1) return;
    // Without a readable header image_bits_ stays 0, and EncodeFrame then takes the general path.
    if (const auto header = ParseBitmapHeader(FormatOf(streams_.image))) {
      image_bits_ = header->bit_count;
      image_top_down_ = header->height < 0;
    }
    // Sized for a 24-bit picture whatever the stream's depth, as only the 24-bit path reads into
    // it.
    bits_.resize(DibImageSize(frames_->Width(), frames_->Height(), 24));
    if (alpha_frames_) {
      // Alpha levels are the red of the alpha stream's palette (grey levels).
      const Bytes alpha_format = FormatOf(streams_.alpha);
      const std::vector<std::uint32_t> palette = PaletteOf(alpha_format);
      if (const auto header = ParseBitmapHeader(alpha_format)) alpha_top_down_ = header->height < 0;
      // Takes bits 16 to 23 of the entry: 0x00C04020 gives 0xC0.
      for (std::size_t v = 0; v < 256; ++v) alpha_levels_[v] = static_cast<std::uint8_t>(palette[v] >> 16);
      // The fill is what a short first sample leaves in the part it does not reach.
      alpha_bits_.assign(DibImageSize(frames_->Width(), frames_->Height(), 8), 255);
      if (alpha_frames_->Width() != frames_->Width() || alpha_frames_->Height() != frames_->Height()) {
        throw MovieError(kErrorUnsupported, "The movie's alpha channel has another size than its frames.");
      }
    }
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_QTRLE);
    if (!codec) throw MovieError(kErrorUnsupported, "QuickTime Animation frames cannot be written here.");
    encoder_.reset(avcodec_alloc_context3(codec));
    if (!encoder_) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    AVRational tick;
    // One tick is one frame, so a frame's number can serve as its time: scale 100 and rate 2500
    // reduce to 1/25 second.
    av_reduce(&tick.num, &tick.den, frames_->Info().scale, frames_->Info().rate, INT32_MAX);
    encoder_->width = frames_->Width();
    encoder_->height = frames_->Height();
    // Decided by the presence of an alpha stream, even one shorter than the image; the frames it
    // does not cover are written opaque.
    encoder_->pix_fmt = alpha_frames_ ? AV_PIX_FMT_ARGB : AV_PIX_FMT_RGB24;
    encoder_->time_base = tick;
    encoder_->framerate = av_inv_q(tick);
    encoder_->gop_size = kKeyFrameInterval;
    // Must be set before the encoder is opened: such a container keeps the codec's setup in its
    // header, not in the packets.
    if ((output_->oformat->flags & AVFMT_GLOBALHEADER) != 0) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    Check(avcodec_open2(encoder_.get(), codec, nullptr));
    video_ = avformat_new_stream(output_.get(), nullptr);
    if (!video_) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    // Copied after opening, when the encoder has settled its parameters.
    Check(avcodec_parameters_from_context(video_->codecpar, encoder_.get()));
    video_->time_base = tick;
    for (FramePtr* f : {&frame_, &spare_frame_}) {
      f->reset(av_frame_alloc());
      if (!*f) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
      (*f)->format = encoder_->pix_fmt;
      (*f)->width = encoder_->width;
      (*f)->height = encoder_->height;
      // The library chooses the row alignment, so rows may be longer than their pixels and have to
      // be reached through linesize.
      Check(av_frame_get_buffer(f->get(), 0));
    }
  }

  // The samples are stored as they are, with no encoder, so the track's parameters are filled in
  // by hand from the sound's format.
  void AddAudio() {
    sound_.emplace(streams_.audio);
    sound_stream_ = avformat_new_stream(output_.get(), nullptr);
    if (!sound_stream_) throw MovieError(kErrorOutOfMemory, "Out of memory while writing the movie.");
    AVCodecParameters* p = sound_stream_->codecpar;
    p->codec_type = AVMEDIA_TYPE_AUDIO;
    p->codec_id = sound_->Bits() == 8 ? AV_CODEC_ID_PCM_U8 : AV_CODEC_ID_PCM_S16LE;
    p->format = sound_->Bits() == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
    p->sample_rate = static_cast<int>(sound_->Rate());
    av_channel_layout_default(&p->ch_layout, sound_->Channels());
    p->bits_per_coded_sample = sound_->Bits();
    p->block_align = static_cast<int>(sound_->Block());
    // In bits per second: 44100 samples of 4 bytes give 44100 * 4 * 8 = 1411200.
    p->bit_rate = static_cast<std::int64_t>(sound_->Rate()) * sound_->Block() * 8;
    sound_stream_->time_base = AVRational{1, p->sample_rate};
  }

  // Format and palette of a video stream.
  static Bytes FormatOf(IAVIStream* stream) {
    std::int32_t size = 0;
    Bytes format;
    // The first call, without a buffer, asks for the size and the second fetches the bytes. A
    // failure of either gives an empty format.
    if (Succeeded(stream->ReadFormat(0, nullptr, &size)) && size > 0) {
      format.resize(static_cast<std::size_t>(size));
      if (Failed(stream->ReadFormat(0, format.data(), &size))) format.clear();
    }
    return format;
  }

  // The bits of frame i as the stream holds them (rows bottom-up, or top-down
  // when the format's height is negative); zeros for an empty sample. A
  // whole frame of a store view is used where the store holds it (kept alive
  // by shown); else it is read into bits, where a short sample leaves the
  // rest of the frame before.
  const std::uint8_t* ReadBits(IAVIStream* stream, std::int32_t i, Bytes& bits, SampleBytes& shown) const {
    std::optional<SampleBytes> sample = StoreViewSample(stream, i);
    // A sample of another size cannot stand for the whole frame, so it goes through the copying
    // path below.
    if (sample && sample->size() == bits.size()) {
      shown = std::move(*sample);
      return shown.data();
    }
    // The bytes the frame before stood in (a short sample keeps the rest).
    if (!shown.empty()) std::memcpy(bits.data(), shown.data(), bits.size());
    // Dropped once copied, or the next short sample would bring this older frame back over newer
    // bits.
    shown = {};
    std::int32_t bytes = 0, samples = 0;
    if (Failed(stream->Read(i, 1, bits.data(), static_cast<std::int32_t>(bits.size()), &bytes, &samples))) {
      throw MovieError(kErrorNoStream, "The movie's frames cannot be read.");
    }
    if (bytes <= 0) std::fill(bits.begin(), bits.end(), 0);
    return bits.data();
  }

  void EncodeFrame(std::int32_t i) {
    // The encoder holds the frame it was given last, to code the next one
    // against it, and lets go of the one before: each frame is written into
    // the other of the two (every byte the encoder reads is written), rather
    // than into a fresh copy of the one it holds.
    std::swap(frame_, spare_frame_);
    // Should the encoder still hold this buffer, the frame gets one of its own here; the swap
    // merely makes that rare.
    Check(av_frame_make_writable(frame_.get()));
    if (image_bits_ == 24) {
      EncodeColourFrame(i);
    } else {
      EncodeAnyFrame(i);
    }
    // The time base is one frame long, so the number is the time.
    frame_->pts = i;
    Encode(frame_.get());
  }

  // 24-bit frames, the common case: straight from their bits.
  void EncodeColourFrame(std::int32_t i) {
    const std::int32_t w = frames_->Width(), h = frames_->Height();
    // DIB rows are padded to four bytes: 5 pixels of 24 bits take 15 bytes and stand 16 apart.
    const std::uint32_t stride = DibStride(w, 24);
    const std::uint8_t* const bits = ReadBits(streams_.image, i, bits_, shown_bits_);
    // The frame's row y counted from the top.
    const auto row = [h](const std::uint8_t* frame, bool top_down, std::uint32_t row_bytes, std::int32_t y) {
      // In a bottom-up frame of 480 rows the top row, y = 0, is stored last, as row 479.
      return frame + static_cast<std::size_t>(top_down ? y : h - 1 - y) * row_bytes;
    };
    if (!alpha_frames_) {
      // Blue, green, red rows become top-down red, green, blue ones.
      for (std::int32_t y = 0; y < h; ++y) {
        RgbRowToBgr(row(bits, image_top_down_, stride, y), frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0],
                    w, y + 1 < h ? row(bits, image_top_down_, stride, y + 1) : nullptr);
      }
      return;
    }
    // The alpha stream may end before the image; from there on each pixel gets 255, fully opaque.
    const bool has_alpha = i < alpha_frames_->Count();
    const std::uint32_t alpha_stride = DibStride(w, 8);
    const std::uint8_t* alpha_bits = alpha_bits_.data();
    if (has_alpha) alpha_bits = ReadBits(streams_.alpha, i, alpha_bits_, shown_alpha_bits_);
    for (std::int32_t y = 0; y < h; ++y) {
      const std::uint8_t* bgr = row(bits, image_top_down_, stride, y);
      const std::uint8_t* grey = row(alpha_bits, alpha_top_down_, alpha_stride, y);
      std::uint8_t* to = frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0];
      for (std::int32_t x = 0; x < w; ++x) {
        // ARGB puts alpha in byte 0, then red, green and blue, while the source holds blue first;
        // hence the offsets 2, 1, 0.
        to[4 * x] = has_alpha ? alpha_levels_[grey[x]] : 255;
        to[4 * x + 1] = bgr[3 * x + 2];
        to[4 * x + 2] = bgr[3 * x + 1];
        to[4 * x + 3] = bgr[3 * x];
      }
    }
  }

  // Frames of other depths (8-bit with a palette, 32-bit) through images.
  void EncodeAnyFrame(std::int32_t i) {
    // An indexed image has one byte per pixel and a palette, another has three bytes in red,
    // green, blue order. An index past the palette's end comes out black.
    const StillImage image = frames_->Frame(i);
    std::optional<StillImage> alpha;
    if (alpha_frames_ && i < alpha_frames_->Count()) alpha = alpha_frames_->Frame(i);
    const std::int32_t w = image.width;
    for (std::int32_t y = 0; y < image.height; ++y) {
      const std::uint8_t* from = image.Row(y);
      std::uint8_t* to = frame_->data[0] + static_cast<std::ptrdiff_t>(y) * frame_->linesize[0];
      const std::uint8_t* grey = alpha ? alpha->Row(y) : nullptr;
      for (std::int32_t x = 0; x < w; ++x) {
        Rgb c{0, 0, 0};
        if (!image.indexed) {
          c = {from[3 * x], from[3 * x + 1], from[3 * x + 2]};
        } else if (from[x] < image.palette.size()) {
          c = image.palette[from[x]];
        }
        if (alpha_frames_) {
          std::uint8_t a = 255;
          // An index inside the alpha palette gives that entry's first component; one past its end
          // is used as the level itself. Without an alpha frame the pixel stays opaque.
          if (grey) a = alpha->indexed && grey[x] < alpha->palette.size() ? alpha->palette[grey[x]][0] : grey[x];
          to[4 * x] = a;
          to[4 * x + 1] = c[0];
          to[4 * x + 2] = c[1];
          to[4 * x + 3] = c[2];
        } else {
          to[3 * x] = c[0];
          to[3 * x + 1] = c[1];
          to[3 * x + 2] = c[2];
        }
      }
    }
  }

  // Sends one frame and takes every packet that is ready. EAGAIN means the encoder wants another
  // frame first, and EOF that it is drained after the null frame; neither is an error.
  void Encode(AVFrame* frame) {
    Check(avcodec_send_frame(encoder_.get(), frame));
    while (true) {
      const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
      if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
      Check(got);
      // Every frame lasts one tick; without it the file's edit list would end before the last frame.
      packet_->duration = 1;
      // Writing the header may have changed the track's time base, so the encoder's ticks are
      // converted to what the track uses now.
      av_packet_rescale_ts(packet_.get(), encoder_->time_base, video_->time_base);
      packet_->stream_index = video_->index;
      // The muxer takes the packet's data over and leaves packet_ blank, ready for the next frame
      // or piece of sound.
      Check(av_interleaved_write_frame(output_.get(), packet_.get()));
    }
  }

  // The sound up to that time, in packets of at most half a second.
  void WriteSoundUntil(double seconds) {
    if (!sound_) return;
    // Rounds to the nearest sample and stops at the end of the sound: 0.1 second at 44100 Hz is
    // sample 4410. The end is counted from the movie's start, so rounding errors do not add up
    // from frame to frame.
    const auto end = std::min<std::uint64_t>(sound_->Total(), static_cast<std::uint64_t>(seconds * sound_->Rate() + 0.5));
    // At least one sample, since a rate of 1 would give 0 and the loop below would not advance.
    const std::uint64_t most = std::max<std::uint64_t>(1, sound_->Rate() / 2);
    while (sound_->Next() < end) {
      sound_->Take(std::min(most, end - sound_->Next()), packet_.get());
      packet_->stream_index = sound_stream_->index;
      av_packet_rescale_ts(packet_.get(), AVRational{1, static_cast<int>(sound_->Rate())}, sound_stream_->time_base);
      Check(av_interleaved_write_frame(output_.get(), packet_.get()));
    }
  }

  Streams streams_;
  std::string path_;
  OutputFile file_;
  std::unique_ptr<AVIOContext, IoFree> io_;
  // Declared after io_ so that it is destroyed first, while the I/O context it points to still
  // exists.
  std::unique_ptr<AVFormatContext, OutputFree> output_;
  std::optional<StreamFrames> frames_;
  std::optional<StreamFrames> alpha_frames_;
  std::uint16_t image_bits_ = 0;
  bool image_top_down_ = false;
  bool alpha_top_down_ = false;
  Bytes bits_;
  Bytes alpha_bits_;
  // The store's frames used in place of bits_ and alpha_bits_ (empty when
  // those hold the frame).
  SampleBytes shown_bits_;
  SampleBytes shown_alpha_bits_;
  std::array<std::uint8_t, 256> alpha_levels_{};
  CodecPtr encoder_;
  FramePtr frame_;
  FramePtr spare_frame_;
  PacketPtr packet_;
  // Owned by output_, as is sound_stream_; null means that the file has no video track.
  AVStream* video_ = nullptr;
  std::optional<SoundSource> sound_;
  AVStream* sound_stream_ = nullptr;
};

}  // namespace

// Video streams are told apart by name. One with any name not listed here, or with none, counts as
// an image.
QuickTimeRole QuickTimeRoleOf(const AviStreamInfo& info) {
  if (info.type == kStreamTypeAudio) return QuickTimeRole::kSound;
  if (info.type != kStreamTypeVideo || info.name == "Selection Channel" || info.name == "Mask Channel") {
    return QuickTimeRole::kNone;
  }
  return info.name == kAlphaName ? QuickTimeRole::kAlpha : QuickTimeRole::kImage;
}

// Looks at the first atom's header, a big-endian size followed by a four-letter type; fewer than 8
// bytes cannot hold one.
bool LooksLikeQuickTime(std::span<const std::uint8_t> data) {
  if (data.size() < 8) return false;
  const std::uint32_t size = U32Be(data.data());
  // Size 0 means up to the end of the file and 1 that a 64-bit size follows. Other sizes count the
  // 8-byte header itself, so 2 to 7 are impossible.
  if (size != 0 && size != 1 && size < 8) return false;
  for (const char* type : {"ftyp", "moov", "mdat", "wide", "free", "skip", "pnot"}) {
    if (std::memcmp(data.data() + 4, type, 4) == 0) return true;
  }
  return false;
}

MovieStore ReadQuickTime(const SharedBytes& data, const DecodeLimits& limits) {
  return ReadThroughFfmpeg(data, "mov", "QuickTime", limits);
}

MovieStore ReadQuickTimeFile(const std::string& path, const DecodeLimits& limits, std::shared_ptr<const FileSource>* source) {
  auto file = std::make_shared<const FileSource>(path);
  MovieStore store = ReadThroughFfmpeg(file, "mov", "QuickTime", limits);
  // Handed out after the read has succeeded, so an exception leaves the caller's pointer as it
  // was.
  if (source) *source = std::move(file);
  return store;
}

// The streams are borrowed until the call returns. They are sorted before Run opens the save, so
// unreadable stream info throws with no file begun.
void WriteQuickTimeFile(std::span<IAVIStream* const> streams, const std::string& path) {
  Writer writer(Sort(streams), path);
  writer.Run();
}

}  // namespace mosaro::movie

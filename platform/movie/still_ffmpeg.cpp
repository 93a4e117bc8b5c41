// TGA and PCX pictures through FFmpeg's image codecs: the whole file is one
// packet. The frame size is read from the file's header and checked before
// the codec sees the data; the codec's pixel limit is set as well. A TGA
// whose descriptor gives its pixels alpha bits keeps the alpha.

#include <cstring>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "platform/movie/ffmpeg_holders.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

// Reads and writes TGA and PCX pictures by running FFmpeg's codecs on a single packet and a single
// frame. DecodeTga and DecodePcx take only the size, and for TGA the alpha bits, from the header
// and leave the rest to Decode, which gives back an indexed image for palette frames and RGB for
// others. Encode serves both formats and differs between them only in codec, name and the byte
// order of true-colour pixels. Failures leave as MovieError, with FFmpeg's error text where it
// gives a code.
std::string ErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Little-endian whatever the machine: the bytes 0x40 0x01 give 0x40 + 0x100 = 320.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// keep_alpha: the file says its pixels carry alpha; the codec's alpha is
// then the picture's.
StillImage Decode(AVCodecID id, const char* name, std::int64_t width, std::int64_t height,
                  std::span<const std::uint8_t> data, const DecodeLimits& limits, bool keep_alpha) {
  // Four bytes a pixel are counted even when the result needs fewer, since a picture with alpha
  // passes through an RGBA buffer below.
  CheckFrameSize(width, height, 4, limits, name);
  // Must outlive the decoding calls, so that bad can add what FFmpeg logged to the error text.
  const FfmpegLogCapture log;
  auto bad = [name](const std::string& why) {
    const std::string& said = FfmpegLogCapture::Text();
    ThrowBadFile(std::string("the ") + name + " file is unreadable (" + why + (said.empty() ? "" : ": " + said) + ")");
  };
  const AVCodec* codec = avcodec_find_decoder(id);
  if (!codec) throw MovieError(kErrorDecode, std::string(name) + " files cannot be read here.");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!ctx || !packet || !frame) throw MovieError(kErrorOutOfMemory, "Out of memory.");
  // The codec checks its own buffers, which are wider than the picture.
  ctx->max_pixels = static_cast<std::int64_t>(limits.frame_bytes / 4);
  int status = avcodec_open2(ctx.get(), codec, nullptr);
  if (status < 0) bad(ErrorText(status));
  // The data is copied into a packet of FFmpeg's own because decoders may read a little past the
  // end, and av_new_packet allocates the padding for that.
  if (av_new_packet(packet.get(), static_cast<int>(data.size())) < 0) throw MovieError(kErrorOutOfMemory, "Out of memory.");
  std::memcpy(packet->data, data.data(), data.size());
  packet->flags |= AV_PKT_FLAG_KEY;
  status = avcodec_send_packet(ctx.get(), packet.get());
  if (status < 0) bad(ErrorText(status));
  // The null packet tells the decoder that no more input follows, so a frame it might hold back
  // for later packets comes out now.
  avcodec_send_packet(ctx.get(), nullptr);
  status = avcodec_receive_frame(ctx.get(), frame.get());
  if (status < 0) bad(ErrorText(status));
  // The limits were checked against the header's size, so a frame of another size has not passed
  // them and is refused.
  if (frame->width != width || frame->height != height) bad("its size does not match its header");
  const auto format = static_cast<AVPixelFormat>(frame->format);
  if (format == AV_PIX_FMT_PAL8) {
    StillImage image = MakeStill(frame->width, frame->height, true);
    // A PAL8 frame keeps 256 colours in its second plane as 32-bit numbers, alpha on top:
    // 0xFF102030 becomes red 16, green 32, blue 48, and the alpha is dropped.
    const auto* colours = reinterpret_cast<const std::uint32_t*>(frame->data[1]);
    image.palette.resize(256);
    for (int i = 0; i < 256; ++i) {
      image.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(colours[i] >> 16),
                                                    static_cast<std::uint8_t>(colours[i] >> 8),
                                                    static_cast<std::uint8_t>(colours[i])};
    }
    // Rows are copied one by one because linesize may be wider than the picture.
    for (std::int32_t y = 0; y < image.height; ++y) {
      std::memcpy(image.Row(y), frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0],
                  static_cast<std::size_t>(image.width));
    }
    return image;
  }
  StillImage image = MakeStill(frame->width, frame->height, false);
  const AVPixFmtDescriptor* layout = av_pix_fmt_desc_get(format);
  // Both must hold: a pixel layout may have a fourth byte that the file's descriptor does not
  // declare as alpha, and such a picture comes back without alpha.
  const bool alpha = keep_alpha && layout && (layout->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  // With alpha: RGBA rows, then split.
  Bytes rgba(alpha ? image.pixels.size() / 3 * 4 : 0);
  Scaler scaler;
  SwsContext* sws = scaler.For(frame->width, frame->height, format, alpha ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24, SWS_POINT);
  if (!sws) bad("its pixels have an unknown layout");
  std::uint8_t* out[4] = {alpha ? rgba.data() : image.pixels.data(), nullptr, nullptr, nullptr};
  // The stride is that of the RGB image, scaled from 3 to 4 bytes a pixel for the RGBA buffer: 300
  // becomes 400.
  int out_stride[4] = {static_cast<int>(image.Stride() / 3 * (alpha ? 4 : 3)), 0, 0, 0};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, out_stride);
  if (alpha) {
    image.alpha.resize(rgba.size() / 4);
    // Pixel 2, for example, has its colour moved from bytes 8 to 10 of rgba to bytes 6 to 8 of the
    // image, and its alpha taken from byte 11.
    for (std::size_t i = 0; i < image.alpha.size(); ++i) {
      std::memcpy(&image.pixels[3 * i], &rgba[4 * i], 3);
      image.alpha[i] = rgba[4 * i + 3];
    }
  }
  return image;
}

Bytes Encode(AVCodecID id, const char* name, const StillImage& image, AVPixelFormat rgb_format) {
  auto fail = [name](const std::string& why) {
    throw MovieError(kErrorWrite, std::string("The ") + name + " file cannot be made: " + why + ".");
  };
  const AVCodec* codec = avcodec_find_encoder(id);
  if (!codec) fail("no encoder");
  CodecPtr ctx(avcodec_alloc_context3(codec));
  PacketPtr packet(av_packet_alloc());
  FramePtr frame(av_frame_alloc());
  if (!ctx || !packet || !frame) throw MovieError(kErrorOutOfMemory, "Out of memory.");
  ctx->width = image.width;
  ctx->height = image.height;
  ctx->pix_fmt = image.indexed ? AV_PIX_FMT_PAL8 : rgb_format;
  // FFmpeg will not open a video encoder without a time base; the rate means nothing for one
  // picture.
  ctx->time_base = {1, 25};
  int status = avcodec_open2(ctx.get(), codec, nullptr);
  if (status < 0) fail(ErrorText(status));
  frame->width = image.width;
  frame->height = image.height;
  frame->format = ctx->pix_fmt;
  // Format, width and height must be set before this call, which sizes the planes from them.
  if ((status = av_frame_get_buffer(frame.get(), 0)) < 0) fail(ErrorText(status));
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::uint8_t* d = frame->data[0] + static_cast<std::ptrdiff_t>(y) * frame->linesize[0];
    const std::uint8_t* s = image.Row(y);
    if (image.indexed || rgb_format == AV_PIX_FMT_RGB24) {
      std::memcpy(d, s, image.Stride());
    } else {
      for (std::int32_t x = 0; x < image.width; ++x) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      }
    }
  }
  if (image.indexed) {
    auto* colours = reinterpret_cast<std::uint32_t*>(frame->data[1]);
    // All 256 entries are filled, since the encoder may read the whole table; those past the
    // image's palette become opaque black. The colour {16, 32, 48} is stored as 0xFF102030.
    for (std::size_t i = 0; i < 256; ++i) {
      const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
      colours[i] = 0xFF000000u | static_cast<std::uint32_t>(c[0]) << 16 | static_cast<std::uint32_t>(c[1]) << 8 | c[2];
    }
  }
  if ((status = avcodec_send_frame(ctx.get(), frame.get())) < 0) fail(ErrorText(status));
  avcodec_send_frame(ctx.get(), nullptr);
  if ((status = avcodec_receive_packet(ctx.get(), packet.get())) < 0) fail(ErrorText(status));
  // The bytes are copied out because the packet is freed on return.
  return Bytes(packet->data, packet->data + packet->size);
}

// TGA: no signature; the header gives the size at 12 and 14, and the low
// four bits of the descriptor at 17 the alpha bits of a pixel.
StillImage DecodeTga(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  // The descriptor at 17 is the last header byte read below, so 18 bytes are enough.
  if (data.size() < 18) ThrowBadFile("the TGA header is cut short");
  // A descriptor of 0x28 has 8 in its low four bits and keeps the alpha; 0x20 has 0 there and does
  // not.
  return Decode(AV_CODEC_ID_TARGA, "TGA", U16(data.data() + 12), U16(data.data() + 14), data, limits, (data[17] & 0x0F) != 0);
}

Bytes EncodeTga(const StillImage& image) { return Encode(AV_CODEC_ID_TARGA, "TGA", image, AV_PIX_FMT_BGR24); }

bool SniffPcx(std::span<const std::uint8_t> d) {
  // The first byte is also a plain line feed, so the next three must hold values the format allows
  // before the file counts as PCX.
  return d.size() >= 128 && d[0] == 0x0A && d[1] <= 5 && d[2] <= 1 && (d[3] == 1 || d[3] == 2 || d[3] == 4 || d[3] == 8);
}

// PCX: the window (x min, y min, x max, y max) at 4.
StillImage DecodePcx(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  if (data.size() < 128) ThrowBadFile("the PCX header is cut short");
  const std::uint8_t* h = data.data();
  // Both edges belong to the window: x from 0 to 639 is 640 wide. The sum is signed, so a reversed
  // window (10 to 5) gives -4 instead of wrapping to a huge size.
  const std::int64_t width = static_cast<std::int64_t>(U16(h + 8)) - U16(h + 4) + 1;
  const std::int64_t height = static_cast<std::int64_t>(U16(h + 10)) - U16(h + 6) + 1;
  return Decode(AV_CODEC_ID_PCX, "PCX", width, height, data, limits, false);
}

Bytes EncodePcx(const StillImage& image) { return Encode(AV_CODEC_ID_PCX, "PCX", image, AV_PIX_FMT_RGB24); }

}  // namespace

// Encode never looks at image.alpha, hence the last false: a TGA read with alpha is written
// without it.
const StillCodec kTgaCodec{"TGA", nullptr, DecodeTga, EncodeTga, false, nullptr, nullptr, false};
const StillCodec kPcxCodec{"PCX", SniffPcx, DecodePcx, EncodePcx, false, nullptr, nullptr, false};

}  // namespace mosaro::movie

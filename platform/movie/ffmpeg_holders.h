#pragma once
// Owners of FFmpeg's objects, freeing each the way FFmpeg asks, and the
// capture of its complaints.

#include <cstdarg>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "platform/movie/ffmpeg_calls.h"

namespace mosaro::movie {

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};
struct SwrFree {
  void operator()(SwrContext* s) const { swr_free(&s); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using SwsPtr = std::unique_ptr<SwsContext, SwsFree>;

// The full-range ("J") YUV formats as libswscale takes them: the plain
// format, with the full range set on the scaler. False for other formats.
inline bool PlainOfFullRange(AVPixelFormat& format) {
  switch (format) {
    case AV_PIX_FMT_YUVJ420P: format = AV_PIX_FMT_YUV420P; return true;
    case AV_PIX_FMT_YUVJ422P: format = AV_PIX_FMT_YUV422P; return true;
    case AV_PIX_FMT_YUVJ444P: format = AV_PIX_FMT_YUV444P; return true;
    case AV_PIX_FMT_YUVJ440P: format = AV_PIX_FMT_YUV440P; return true;
    case AV_PIX_FMT_YUVJ411P: format = AV_PIX_FMT_YUV411P; return true;
    default: return false;
  }
}

// A scaler kept for pictures of one size and format, made again when they
// change; null when libswscale cannot make it. Full-range formats are
// passed as PlainOfFullRange gives them, so libswscale does the same
// conversion without calling their formats deprecated.
class Scaler {
 public:
  SwsContext* For(int width, int height, AVPixelFormat from, AVPixelFormat to, int flags) {
    if (sws_ && width == width_ && height == height_ && from == from_ && to == to_ && flags == flags_) return sws_.get();
    sws_.reset();
    AVPixelFormat source = from, target = to;
    const bool full_source = PlainOfFullRange(source);
    const bool full_target = PlainOfFullRange(target);
    SwsPtr made(sws_alloc_context());
    if (!made) return nullptr;
    SwsContext* c = made.get();
    if (av_opt_set_int(c, "srcw", width, 0) < 0 || av_opt_set_int(c, "srch", height, 0) < 0 ||
        av_opt_set_int(c, "src_format", source, 0) < 0 || av_opt_set_int(c, "dstw", width, 0) < 0 ||
        av_opt_set_int(c, "dsth", height, 0) < 0 || av_opt_set_int(c, "dst_format", target, 0) < 0 ||
        av_opt_set_int(c, "sws_flags", flags, 0) < 0 || av_opt_set_int(c, "src_range", full_source, 0) < 0 ||
        av_opt_set_int(c, "dst_range", full_target, 0) < 0 || sws_init_context(c, nullptr, nullptr) < 0) {
      return nullptr;
    }
    sws_ = std::move(made);
    width_ = width, height_ = height, from_ = from, to_ = to, flags_ = flags;
    return sws_.get();
  }

 private:
  SwsPtr sws_;
  int width_ = 0;
  int height_ = 0;
  AVPixelFormat from_ = AV_PIX_FMT_NONE;
  AVPixelFormat to_ = AV_PIX_FMT_NONE;
  int flags_ = 0;
};

// FFmpeg's complaints while a file is decoded, kept for the error text
// instead of going to the terminal.
class FfmpegLogCapture {
 public:
  FfmpegLogCapture() {
    Text().clear();
    av_log_set_callback(Keep);
  }
  ~FfmpegLogCapture() { av_log_set_callback(av_log_default_callback); }
  FfmpegLogCapture(const FfmpegLogCapture&) = delete;
  FfmpegLogCapture& operator=(const FfmpegLogCapture&) = delete;
  static std::string& Text() {
    thread_local std::string text;
    return text;
  }

 private:
  static void Keep(void* context, int level, const char* format, va_list args) {
    if (level > AV_LOG_ERROR || Text().size() > 300) return;
    char line[256];
    int prefix = 0;
    av_log_format_line2(context, level, format, args, line, sizeof line, &prefix);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!Text().empty()) Text() += "; ";
    Text() += text;
  }
};

}  // namespace mosaro::movie

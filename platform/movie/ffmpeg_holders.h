#pragma once
// Owners of FFmpeg's objects, freeing each the way FFmpeg asks, and the
// capture of its complaints.

#include <cstdarg>
#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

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

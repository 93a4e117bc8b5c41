#pragma once
// The libav yardstick of the movie readers, in its leanest form: demux (the
// format is named, so no stream probe), decode the first stream, convert
// every frame to RGBA into buffers that are not cleared first, one for each
// frame: new ones, or (DecodeIntoRgba) those of an earlier call, as a reader
// that reuses its frames' memory does.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace mosaro::bench {

inline void DecodeIntoRgba(const std::string& path, const char* demuxer, std::vector<std::unique_ptr<std::uint8_t[]>>& out) {
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), av_find_input_format(demuxer), nullptr) < 0) std::abort();
  const AVCodecParameters* par = format->streams[0]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_parameters_to_context(ctx, par);
  avcodec_open2(ctx, codec, nullptr);
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::size_t n = 0;
  auto drain = [&] {
    while (avcodec_receive_frame(ctx, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
      if (n == out.size()) out.emplace_back(new std::uint8_t[static_cast<std::size_t>(frame->width) * frame->height * 4]);
      std::uint8_t* dst[4] = {out[n++].get(), nullptr, nullptr, nullptr};
      int stride[4] = {frame->width * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == 0) avcodec_send_packet(ctx, packet);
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
  out.resize(n);
}

inline std::vector<std::unique_ptr<std::uint8_t[]>> DecodeToRgba(const std::string& path, const char* demuxer) {
  std::vector<std::unique_ptr<std::uint8_t[]>> out;
  DecodeIntoRgba(path, demuxer, out);
  return out;
}

}  // namespace mosaro::bench

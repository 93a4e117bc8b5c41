#pragma once
// FFmpeg's libraries are opened when a movie first needs them, not when the
// program starts: linked to the program, they and the hundred libraries they
// bring would be loaded at every start and hold their pages while nothing is
// decoded. ffmpeg_calls.h routes the program's calls through here.

namespace mosaro::movie {

// The FFmpeg functions the program calls.
#define MOSARO_FFMPEG_FUNCTIONS(X) \
  X(av_channel_layout_default) \
  X(av_codec_get_id) \
  X(av_find_input_format) \
  X(av_frame_alloc) \
  X(av_frame_free) \
  X(av_frame_get_buffer) \
  X(av_frame_make_writable) \
  X(av_frame_unref) \
  X(av_free) \
  X(av_freep) \
  X(av_get_bits_per_sample) \
  X(av_interleaved_write_frame) \
  X(av_log_default_callback) \
  X(av_log_format_line2) \
  X(av_log_set_callback) \
  X(av_malloc) \
  X(av_mallocz) \
  X(av_new_packet) \
  X(av_opt_set_int) \
  X(av_packet_alloc) \
  X(av_packet_free) \
  X(av_packet_rescale_ts) \
  X(av_packet_unref) \
  X(av_pix_fmt_desc_get) \
  X(av_read_frame) \
  X(av_reduce) \
  X(av_rescale_q_rnd) \
  X(av_seek_frame) \
  X(av_strerror) \
  X(av_write_trailer) \
  X(avcodec_alloc_context3) \
  X(avcodec_descriptor_get) \
  X(avcodec_find_decoder) \
  X(avcodec_find_encoder) \
  X(avcodec_flush_buffers) \
  X(avcodec_free_context) \
  X(avcodec_get_name) \
  X(avcodec_open2) \
  X(avcodec_parameters_alloc) \
  X(avcodec_parameters_free) \
  X(avcodec_parameters_from_context) \
  X(avcodec_parameters_to_context) \
  X(avcodec_receive_frame) \
  X(avcodec_receive_packet) \
  X(avcodec_send_frame) \
  X(avcodec_send_packet) \
  X(avformat_alloc_context) \
  X(avformat_alloc_output_context2) \
  X(avformat_close_input) \
  X(avformat_free_context) \
  X(avformat_get_riff_audio_tags) \
  X(avformat_get_riff_video_tags) \
  X(avformat_index_get_entries_count) \
  X(avformat_index_get_entry) \
  X(avformat_new_stream) \
  X(avformat_open_input) \
  X(avformat_write_header) \
  X(avio_alloc_context) \
  X(avio_context_free) \
  X(avio_flush) \
  X(swr_alloc_set_opts2) \
  X(swr_convert) \
  X(swr_free) \
  X(swr_get_out_samples) \
  X(swr_init) \
  X(sws_alloc_context) \
  X(sws_freeContext) \
  X(sws_getCachedContext) \
  X(sws_init_context) \
  X(sws_scale)

enum class FfmpegFunction {
#define MOSARO_FFMPEG_ENUM(name) name,
  MOSARO_FFMPEG_FUNCTIONS(MOSARO_FFMPEG_ENUM)
#undef MOSARO_FFMPEG_ENUM
  kCount
};

// The address of the function. The first call, from any thread, opens the
// libraries; when they cannot be opened (or lack a function), every address
// is a stand-in that fails as the function fails (a null object, a negative
// error code, nothing done) and av_strerror's says that FFmpeg is missing.
void* FfmpegAddress(FfmpegFunction function);

// Whether a call has opened the libraries yet (false when they could not be).
bool FfmpegOpened();

}  // namespace mosaro::movie

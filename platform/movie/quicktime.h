#pragma once
// QuickTime movies through libavformat's "mov" demuxer and muxer.
//
// Reading: any video and audio coding FFmpeg decodes (ffmpeg_media.h); a
// file opened by name is read on demand.
//
// Writing: the image stream (a video stream other than the alpha, selection
// and mask channels) as QuickTime Animation ("rle "), lossless: 24-bit RGB,
// or 32-bit ARGB when an "Alpha Channel" stream is written with it; an audio
// stream as uncompressed PCM ("sowt" 16-bit little-endian, "raw " 8-bit),
// interleaved with the frames. Each frame lasts scale / rate seconds of the
// image stream; a key frame comes every 12 frames. The file goes through the
// program's save routine: nothing appears under the name until it is whole.

#include <span>
#include <string>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

// What a stream is to a QuickTime file: the image, its alpha, the sound, or
// nothing it can hold (the selection and mask channels, text, other types).
enum class QuickTimeRole { kImage, kAlpha, kSound, kNone };
QuickTimeRole QuickTimeRoleOf(const AviStreamInfo& info);

// True when the bytes begin with an atom a QuickTime or MP4 file begins with.
bool LooksLikeQuickTime(std::span<const std::uint8_t> data);
MovieStore ReadQuickTime(const SharedBytes& data, const DecodeLimits& limits = {});
// A QuickTime or MP4 file read on demand (ffmpeg_media.h); source gets the
// open file when given.
MovieStore ReadQuickTimeFile(const std::string& path, const DecodeLimits& limits = {},
                             std::shared_ptr<const FileSource>* source = nullptr);
// streams: at most one image, one alpha and one audio stream, in any order.
// MovieError (kErrorWrite when the file cannot be written).
void WriteQuickTimeFile(std::span<IAVIStream* const> streams, const std::string& path);

}  // namespace mosaro::movie

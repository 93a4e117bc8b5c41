#pragma once
// WAVE sound files: a RIFF "WAVE" form with a "fmt " chunk and a "data"
// chunk. Plain PCM (8-bit unsigned or 16-bit signed samples, one or two
// channels, any rate) is read by our own code, the samples sharing the file's
// buffer; any other coding (ADPCM, mu-law, 24-bit or float samples, the
// extensible form) goes through FFmpeg (ffmpeg_media.h) and becomes 16-bit
// PCM. A file opens as a movie of one audio stream.
//
// Writing puts the movie's one audio stream, which the store keeps as PCM,
// into a RIFF WAVE file of the same format. The file is outside input: a
// chunk that claims more bytes than there are, a zero rate or channel count,
// or a block size that does not match the samples is a damaged file.

#include <span>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

inline constexpr std::uint16_t kWaveFormatPcm = 1;

bool LooksLikeWave(std::span<const std::uint8_t> data);
// A store of one audio stream; MovieError (kErrorBadFile) when damaged.
MovieStore ReadWave(SharedBytes data, const DecodeLimits& limits = {});
// The 16-byte PCM wave format block.
Bytes PcmWaveFormat(int channels, std::uint32_t rate, int bits);
// Writes 32-bit samples as 16-bit little-endian ones, each rounded to the
// nearest (a half up), so that deeper sound loses no more than it must.
void RoundSamplesTo16(const std::int32_t* in, std::size_t count, std::uint8_t* out);
// The WAVE file of a PCM audio stream; MovieError when it is no PCM stream
// or too long for one RIFF file.
Bytes WriteWaveBytes(IAVIStream* audio);

}  // namespace mosaro::movie

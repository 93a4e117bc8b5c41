#pragma once
// Reads a RIFF AVI file into a movie store: the header list with one stream
// list per stream ('strh', 'strf' and the name in 'strn'), the sample chunks of
// the 'movi' list and of the 'AVIX' parts that follow files over 1 GB
// (OpenDML); the indexes are not needed, since chunks are read in file order.
//
// The file is outside input: every chunk size, count, rate and scale is
// checked, a zero rate or scale is refused, and a damaged file raises
// MovieError (kErrorBadFile) with what was wrong. Uncompressed 8, 24 and
// 32-bit frames and PCM audio are kept as they are (the samples share the
// file's buffer); other video and audio codings are decoded (foreign_decoder.h)
// into 24-bit frames and 16-bit PCM. An empty video sample repeats the frame
// before it.

#include <string>

#include "platform/movie/movie_store.h"

namespace mosaro::movie {

// At most this many streams (chunk ids carry two decimal digits).
inline constexpr int kMaxStreams = 100;

// file holds size bytes (any size: OpenDML files run past 4 GB); the samples
// keep the buffer alive.
MovieStore ReadAvi(SharedData file, std::size_t size);
MovieStore ReadAvi(const SharedBytes& file);
// Reads the whole file; kErrorOpen when it cannot be read.
MovieStore ReadAviFile(const std::string& path);

}  // namespace mosaro::movie

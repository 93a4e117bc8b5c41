#pragma once
// Reads a RIFF AVI file into a movie store: the header list with one stream
// list per stream ('strh', 'strf' and the name in 'strn'), the sample chunks of
// the 'movi' list and of the 'AVIX' parts that follow files over 1 GB
// (OpenDML). Bytes in memory are walked chunk by chunk; a file opened by name
// is read on demand: its headers and its 'idx1' index (or, without a usable
// index, every chunk header in file order) at open, each sample's bytes
// when the sample is asked for (sample_source.h).
//
// The file is outside input: every chunk size, count, rate and scale is
// checked, a zero rate or scale is refused, and a damaged file raises
// MovieError (kErrorBadFile) with what was wrong. Uncompressed 8, 24 and
// 32-bit frames and PCM audio are kept as they are (the samples share the
// file's buffer, or stay in the file); other video and audio codings are decoded (foreign_decoder.h)
// into 24-bit frames and 16-bit PCM. An empty video sample repeats the frame
// before it.
//
// A file cut short (its last chunks run past its end) is refused unless the
// caller asks for what it holds (an AviCut): then the 'movi' list and the
// RIFF parts are read up to their last whole chunk, a chunk cut in two is
// left out, and the AviCut says how many frames of how many could be read.
// A cut in the header list is still a damaged file.

#include <string>

#include "platform/movie/movie_store.h"

namespace mosaro::movie {

// At most this many streams (chunk ids carry two decimal digits).
inline constexpr int kMaxStreams = 100;

struct AviCut {
  bool cut = false;  // the file was cut short
  // Of the first video stream: the frames read, and the frames its header
  // gives (at least those read). Both 0 without a video stream.
  std::uint32_t frames_read = 0;
  std::uint32_t frames_claimed = 0;
};

// file holds size bytes (any size: OpenDML files run past 4 GB); the samples
// keep the buffer alive.
MovieStore ReadAvi(SharedData file, std::size_t size, AviCut* cut = nullptr);
MovieStore ReadAvi(const SharedBytes& file, AviCut* cut = nullptr);
// Reads the file's structure; its samples are read on demand from the open
// file, which source (when given) is set to. kErrorOpen when it cannot be
// read.
MovieStore ReadAviFile(const std::string& path, AviCut* cut = nullptr,
                       std::shared_ptr<const FileSource>* source = nullptr);

}  // namespace mosaro::movie

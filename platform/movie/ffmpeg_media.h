#pragma once
// Container files read through libavformat from bytes held in memory
// (QuickTime movies, compressed WAVE sound). The first video stream becomes
// 24-bit bottom-up frames ("DIB " handler); when its pictures carry alpha, an
// 8-bit "Alpha Channel" stream (grey levels, disabled) lies beside it. The
// first audio stream becomes interleaved 16-bit PCM at its own rate, one or
// two channels (more are mixed down to two); a sound that decodes to nothing
// is left out when there are pictures. Other streams are left out.
//
// Frames are placed by their time stamps on the stream's frame rate (its
// nominal rate, else its average; 15 a second when it gives none): a frame
// that comes late is preceded by repeats of the one before it, and a second
// frame for one place is dropped.
//
// The bytes are outside input: frame sizes are checked before decoding, the
// frames the file claims must fit the limits (kErrorOutOfMemory), a file that
// does not parse, or whose samples run past its end, is a damaged file
// (kErrorBadFile), and a stream whose codec is missing or whose data gives no
// frame at all cannot be decoded (kErrorDecode).

#include "platform/movie/movie_store.h"
#include "platform/movie/sample_source.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

// demuxer: libavformat's name for the format ("mov", "wav"); what: the
// format's name in messages ("QuickTime").
MovieStore ReadThroughFfmpeg(const SharedBytes& data, const char* demuxer, const char* what,
                             const DecodeLimits& limits = {});
// The same for an open file, read on demand like an AVI file: when its index
// lists every picture, the frames are placed by the index's time stamps and
// decoded through the frame cache when they are asked for (seeking to the
// key frame before them), so a movie larger than memory opens; plain PCM
// sound is read from its chunks likewise, other sound is decoded at once.
// A file whose index does not list its pictures (one in fragments) is
// decoded at once, within the limits.
MovieStore ReadThroughFfmpeg(std::shared_ptr<const FileSource> file, const char* demuxer, const char* what,
                             const DecodeLimits& limits = {});

}  // namespace mosaro::movie

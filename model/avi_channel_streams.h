#pragma once
// How a movie's channels are read from the streams of AVI data, and copies
// of ranges of streams.
//
// A stream's channel is decided from its type, its disabled flag and its
// name alone (names compare exactly): an enabled video stream is the image
// whatever its name; a disabled one is the alpha, selection or mask channel
// by its name ("Alpha Channel", "Selection Channel", "Mask Channel"), else no
// channel; audio is the audio channel; a text stream named "Information
// Channel" is the information channel, else no channel; streams of other
// types are skipped. Only the first stream of each channel fills it; the
// others, and streams of no channel, add nothing.

#include <cstdint>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/avi_stream.h"
#include "core/interfaces/movie_file.h"

namespace mosaro {

// The channel bit of a stream as above; 0 for none (also for skipped types).
std::uint16_t ChannelOfAviStream(const AviStreamInfo& info);

// Inserts each stream into the movie's channel at its place in time (start
// and length in samples of scale / rate seconds). A stream whose rate or
// scale is 0, or whose start lies beyond its length (the samples before the
// start would be made up from nothing), is refused before anything is
// inserted (MovieError: the data are damaged). Answers the first failure of
// an insertion.
HRESULT ReadAviChannelStreams(IMovieFile* movie, const std::vector<ComPtr<IAVIStream>>& streams);

// A copy of samples [*start, *start + *length) of the stream in *copy (one
// reference). A start outside the stream's samples copies nothing: *length
// becomes 0, *start the stream's length, and the answer is S_FALSE.
HRESULT CopyStreamRange(IAVIStream* stream, std::int32_t* start, std::int32_t* length, IAVIStream** copy);

}  // namespace mosaro

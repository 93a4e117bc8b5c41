#pragma once
// Decodes the compressed streams of foreign AVI files through FFmpeg, so that
// the store holds only frames and samples it can edit: video becomes 24-bit
// bottom-up frames ("DIB " handler), audio becomes interleaved 16-bit PCM.
// The codec is the one registered for the stream's FOURCC or wave format tag;
// an unknown codec or undecodable data raises MovieError (kErrorDecode).

#include <vector>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"

namespace mosaro::movie {

// Replaces format and pieces (one per frame; an empty piece repeats the frame
// before it) by decoded frames; info gets the handler and buffer size.
void DecodeForeignVideo(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces);
// As DecodeForeignVideo, but the frames are decoded when they are read
// (through the frame cache); keys marks the samples the file's index gives
// as key frames (may be shorter than pieces, or empty).
void DecodeForeignVideoOnDemand(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces,
                                const std::vector<bool>& keys);
// Replaces format and pieces (one per chunk) by one run of PCM blocks; info
// gets the rate, scale and sample size of the PCM stream.
void DecodeForeignAudio(AviStreamInfo& info, Bytes& format, std::vector<Piece>& pieces);

}  // namespace mosaro::movie

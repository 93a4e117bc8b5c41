#pragma once
// Which channel each stream of a movie holds, and the stream of a channel.
// Image: a video stream with a name other than the three channel names;
// audio: an audio stream; alpha, selection, mask: video streams of those
// names; information: the text stream of that name; anything else is
// unknown (0x4000). Names compare exactly.

#include <cstdint>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"

namespace mosaro {

// The name of the image stream of a new movie.
inline constexpr const char* kNewImageStreamName = "New Mosaro Studio Avi Stream";

std::uint16_t ChannelOfStream(const AviStreamInfo& info);
// The channel bits of all streams.
std::uint16_t CountChannels(const movie::MovieStore& store);
// The first stream whose bit equals the mask, else the stream of the lowest
// bit shared with the mask; -1 when none.
int FindChannelStream(const movie::MovieStore& store, std::uint16_t mask);
// The stream of the first video-like channel, else -1.
int FirstVideoLikeStream(const movie::MovieStore& store);
// At least one bit; audio and information not together; at most one bit once
// image, audio and information are set aside.
bool IsValidChannelMask(std::uint16_t mask);
// Seconds per sample of a stream.
double SampleDuration(const AviStreamInfo& info);

}  // namespace mosaro

/*
 * Sorts the streams of AVI data into movie channels and copies sample ranges out of a stream.
 * ReadAviChannelStreams first checks the streams, then asks ChannelOfAviStream for each one's
 * channel and inserts it; CopyStreamRange stands apart and serves callers that copy part of a
 * channel.
 */
#include "model/avi_channel_streams.h"

#include <string>

#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace mosaro {

std::uint16_t ChannelOfAviStream(const AviStreamInfo& info) {
  if (info.type == kStreamTypeVideo) {
    if ((info.flags & kStreamDisabled) == 0) return kChannelImage;
    if (info.name == kAlphaChannelName) return kChannelAlpha;
    if (info.name == kSelectionChannelName) return kChannelSelection;
    if (info.name == kMaskChannelName) return kChannelMask;
    return 0;
  }
  if (info.type == kStreamTypeAudio) return kChannelAudio;
  if (info.type == kStreamTypeText) return info.name == kInformationChannelName ? kChannelInformation : 0;
  return 0;
}

HRESULT ReadAviChannelStreams(IMovieFile* movie, const std::vector<ComPtr<IAVIStream>>& streams) {
  // Two passes over the streams: the first stores each header and throws on damaged data, so that
  // nothing has been inserted by then; the second reads the stored headers.
  std::vector<AviStreamInfo> infos(streams.size());
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const HRESULT status = streams[i]->Info(&infos[i]);
    if (Failed(status)) return status;
    const FourCC type = infos[i].type;
    const bool known = type == kStreamTypeVideo || type == kStreamTypeAudio || type == kStreamTypeText;
    if (!known) continue;
    if (infos[i].rate == 0 || infos[i].scale == 0) {
      movie::ThrowBadFile("stream " + std::to_string(i) + " has a rate or a scale of 0");
    }
    // The samples before a stream's start are made up: no more of them than
    // the data hold.
    if (infos[i].start > infos[i].length) {
      movie::ThrowBadFile("stream " + std::to_string(i) + " starts later than it is long");
    }
  }
  // One bit per channel still open. A filled channel's bit is cleared, and channel 0 matches no
  // bit.
  std::uint16_t wanted = 0xFFFF;
  for (std::size_t i = 0; i < streams.size(); ++i) {
    const AviStreamInfo& info = infos[i];
    if (info.type != kStreamTypeVideo && info.type != kStreamTypeAudio && info.type != kStreamTypeText) continue;
    const std::uint16_t channel = ChannelOfAviStream(info);
    // A later stream of a filled channel, or one of no channel, adds nothing.
    if ((channel & wanted) == 0) continue;
    // Seconds per sample; the cast avoids an integer division. With scale 1 and rate 10, start 5
    // and length 20 become 0.5 s and 2 s.
    const double seconds = static_cast<double>(info.scale) / info.rate;
    const HRESULT status = movie->WriteChannel(channel, info.start * seconds, info.length * seconds, streams[i], 1);
    if (Failed(status)) return status;
    wanted = static_cast<std::uint16_t>(wanted & ~channel);
  }
  return S_OK;
}

HRESULT CopyStreamRange(IAVIStream* stream, std::int32_t* start, std::int32_t* length, IAVIStream** copy) {
  *copy = nullptr;
  AviStreamInfo info;
  const HRESULT status = stream->Info(&info);
  if (Failed(status)) return status;
  // 64 bits, since start + length may exceed 32.
  const std::int64_t first = info.start;
  const std::int64_t end = first + info.length;
  if (*start < first || *start >= end) {
    *length = 0;
    *start = static_cast<std::int32_t>(info.length);
    return S_FALSE;
  }
  return movie::EditStreamCopy(stream, start, length, copy);
}

}  // namespace mosaro

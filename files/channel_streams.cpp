/*
 * Sorts the streams of a movie into channels by type and name and answers questions about the
 * result. ChannelOfStream makes the decision for one stream, and the counting and searching
 * functions call it again for each stream they visit. Nothing is cached, so a renamed stream
 * counts under its new channel at once.
 */
#include "files/channel_streams.h"

#include <bit>

#include "core/interfaces/movie_file.h"

namespace mosaro {

std::uint16_t ChannelOfStream(const AviStreamInfo& info) {
  if (info.type == kStreamTypeVideo) {
    if (info.name == kAlphaChannelName) return kChannelAlpha;
    if (info.name == kSelectionChannelName) return kChannelSelection;
    if (info.name == kMaskChannelName) return kChannelMask;
    return kChannelImage;
  }
  if (info.type == kStreamTypeAudio) return kChannelAudio;
  if (info.type == kStreamTypeText && info.name == kInformationChannelName) return kChannelInformation;
  return kChannelUnknown;
}

std::uint16_t CountChannels(const movie::MovieStore& store) {
  std::uint16_t bits = 0;
  for (int i = 0; i < store.StreamCount(); ++i) bits |= ChannelOfStream(store.Stream(i).info);
  return bits;
}

int FindChannelStream(const movie::MovieStore& store, std::uint16_t mask) {
  int best = -1;
  std::uint16_t best_bit = 0;
  for (int i = 0; i < store.StreamCount(); ++i) {
    const std::uint16_t bit = ChannelOfStream(store.Stream(i).info);
    if (bit == mask) return i;
    // The strict comparison keeps the first of several streams with the same bit. An exact match
    // above still wins over a lower shared bit found earlier.
    if ((bit & mask) != 0 && (best < 0 || bit < best_bit)) {
      best = i;
      best_bit = bit;
    }
  }
  return best;
}

int FirstVideoLikeStream(const movie::MovieStore& store) {
  for (int i = 0; i < store.StreamCount(); ++i) {
    if ((ChannelOfStream(store.Stream(i).info) & kVideoLikeChannels) != 0) return i;
  }
  return -1;
}

bool IsValidChannelMask(std::uint16_t mask) {
  if (mask == 0) return false;
  if ((mask & kChannelAudio) != 0 && (mask & kChannelInformation) != 0) return false;
  // The unknown bit stays in rest, so it cannot be joined with alpha, selection or mask.
  const auto rest = static_cast<std::uint16_t>(mask & ~(kChannelImage | kChannelAudio | kChannelInformation));
  return std::popcount(rest) <= 1;
}

double SampleDuration(const AviStreamInfo& info) {
  // A scale of 1 and a rate of 25 give 0.04; the test avoids dividing by a zero rate.
  return info.rate == 0 ? 0.0 : static_cast<double>(info.scale) / info.rate;
}

}  // namespace mosaro

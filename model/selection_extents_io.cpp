/*
 * Turns a movie's per-frame selection rectangles into a key track and back, through one text entry
 * of the information channel. Both directions walk the same frame times, i x d for i below
 * FrameCountOf, so a key saved at a frame is looked for at that time again when the movie is read.
 * Reading skips what gives no rectangle, while writing is one edit that is either ended or
 * abandoned.
 */
#include "model/selection_extents_io.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/exceptions.h"
#include "core/interfaces/movie_file.h"
#include "core/real_math.h"
#include "model/key_track.h"

namespace mosaro {
namespace {

constexpr const char* kEntry = "SelectionExtents";

// The frames of the movie: frame i lies at i x d.
std::int32_t FrameCountOf(IMovieLayer* movie) {
  const double d = movie->GetFrameDuration();
  // Rounds to the nearest frame, as a plain division can fall short: 0.3 / 0.1 gives
  // 2.9999999999999996, which would be cut to 2 without the 0.5.
  return d > 0.0 ? TruncateTo<std::int32_t>(movie->GetLength() / d + 0.5) : 0;
}

}  // namespace

IKeyTrack* ReadSelectionExtents(IMovieLayer* movie) {
  auto file = QueryAs<IMovieFile>(movie);
  if (!file || !movie->HasChannels(kChannelSelection)) return nullptr;
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  const double d = movie->GetFrameDuration();
  const std::int32_t frames = FrameCountOf(movie);
  IKeyTrack::Cursor cursor = 0;
  for (std::int32_t i = 0; i < frames; ++i) {
    char text[40] = {};
    if (file->GetInfoEntry(i * d, kEntry, text, sizeof text) != S_OK || text[0] == '\0') continue;
    IntRect r;
    if (std::sscanf(text, "%d %d %d %d", &r.left, &r.top, &r.right, &r.bottom) != 4) continue;
    if (r.IsEmpty()) continue;
    track->SetRectAt(cursor, i * d, r);
  }
  return track->GetKeyCount() > 0 ? track.Detach() : nullptr;
}

bool SaveSelectionExtents(IMovieLayer* movie, IKeyTrack* track) {
  auto file = QueryAs<IMovieFile>(movie);
  if (!file) return false;
  const bool keyed = track && track->GetKeyCount() > 0 && movie->HasChannels(kChannelSelection);
  const double d = movie->GetFrameDuration();
  const std::int32_t frames = FrameCountOf(movie);
  bool written = false;
  // Stands outside the try, so a BeginEdit that fails is not answered with AbortEdit.
  ThrowIfFailed(movie->BeginEdit());
  try {
    for (std::int32_t i = 0; i < frames; ++i) {
      const double t = i * d;
      IExtent* key = keyed ? track->GetValueAt(t) : nullptr;
      std::string text;
      if (key && !key->IsEmpty()) {
        const IntRect r = key->GetRect();
        text = std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.right) + ' ' +
               std::to_string(r.bottom);
        written = true;
      }
      // The empty text is written too, so a rectangle left at this frame by an earlier save does
      // not come back as a key.
      ThrowIfFailed(file->SetInfoEntry(t, kEntry, text));
    }
    IAVIStream* stream = nullptr;
    if (file->GetChannelStream(kChannelInformation, &stream) == S_OK && stream) {
      AviStreamInfo info;
      ThrowIfFailed(stream->Info(&info));
      // With 5 frames and 7 information samples, 2 samples are deleted from 5 x d on.
      if (info.length > static_cast<std::uint32_t>(frames)) {
        ThrowIfFailed(movie->DeleteFrames(kChannelInformation, frames * d,
                                          static_cast<std::int32_t>(info.length - static_cast<std::uint32_t>(frames))));
      }
    }
    ThrowIfFailed(movie->EndEdit(nullptr));
  } catch (...) {
    movie->AbortEdit();
    throw;
  }
  return written;
}

}  // namespace mosaro

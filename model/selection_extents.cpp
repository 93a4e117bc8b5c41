/*
 * Converts the selection's rectangle per frame between a key track and short text entries in the
 * movie file. Loading reads the entry of each frame time and, if none yields a rectangle, measures
 * the selection frames instead. Saving walks frames and keys together in one movie edit and writes
 * an entry for every frame, then trims surplus frames of the information channel. Both directions
 * use the same frame times and the same four-number text.
 */
#include "model/selection_extents.h"

#include <cctype>
#include <charconv>
#include <cstdint>

#include "core/com_ptr.h"
#include "core/exceptions.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "core/real_math.h"
#include "model/channel_extent.h"
#include "model/key_track.h"

namespace mosaro {
namespace {

// The size of the read buffer with its terminating zero, so a valid text has at most 39
// characters.
constexpr std::int32_t kEntryBytes = 40;

// The movie's frame times: 0, d, 2d, ... while before the length.
template <class Visit>
void ForEachFrameTime(IMovieLayer* movie, Visit visit) {
  const double d = movie->GetFrameDuration();
  const double length = movie->GetLength();
  // Also false for NaN; a zero duration would otherwise never reach the length.
  if (!(d > 0.0)) return;
  for (std::int32_t i = 0;; ++i) {
    // Multiplied rather than added up, so rounding errors do not grow from frame to frame.
    const double t = i * d;
    if (!ExceedsBy(t, length, kRealTolerance)) break;
    visit(t);
  }
}

ComPtr<IMovieFile> MovieFileOf(IMovieLayer* movie) {
  ComPtr<IMovieFile> file;
  if (Failed(movie->QueryInterface(IMovieFile::kIid, file.OutVoid()))) return {};
  return file;
}

}  // namespace

IntRect ParseSelectionExtent(std::string_view text) {
  if (text.size() >= static_cast<std::size_t>(kEntryBytes)) return {};
  std::int32_t values[4] = {};
  const char* p = text.data();
  const char* const end = text.data() + text.size();
  for (int i = 0; i < 4; ++i) {
    const char* start = p;
    while (p < end && (*p == ' ' || *p == '\t')) ++p;
    // Numbers after the first need a blank before them: "10 20 110 80" is read, "10-20 110 80" is
    // not. A number too large for 32 bits fails in from_chars and also gives the empty rectangle.
    if (i > 0 && p == start) return {};
    const auto [next, error] = std::from_chars(p, end, values[i]);
    if (error != std::errc()) return {};
    p = next;
  }
  while (p < end && (*p == ' ' || *p == '\t')) ++p;
  if (p != end) return {};
  const IntRect rect{values[0], values[1], values[2], values[3]};
  return rect.IsEmpty() ? IntRect{} : rect;
}

std::string FormatSelectionExtent(const IntRect& rect) {
  return std::to_string(rect.left) + " " + std::to_string(rect.top) + " " + std::to_string(rect.right) + " " +
         std::to_string(rect.bottom);
}

IKeyTrack* LoadSelectionExtents(IMovieLayer* movie) {
  if (!movie || !movie->HasChannels(kChannelSelection)) return nullptr;
  ComPtr<IMovieFile> file = MovieFileOf(movie);
  if (!file) return nullptr;
  ComPtr<IKeyTrack> track(CreateKeyTrack());
  IKeyTrack::Cursor cursor = 0;
  ForEachFrameTime(movie, [&](double t) {
    char buffer[kEntryBytes] = {};
    // A frame whose entry cannot be read simply gets no key, whereas a failed frame read in the
    // second pass raises.
    if (Failed(file->GetInfoEntry(t, kSelectionExtentsEntry, buffer, kEntryBytes))) return;
    const IntRect rect = ParseSelectionExtent(buffer);
    if (!rect.IsEmpty()) track->SetRectAt(cursor, t, rect);
  });
  if (track->GetKeyCount() > 0) return track.Detach();
  // No entries: the rectangles come from the selection frames themselves.
  cursor = 0;
  ForEachFrameTime(movie, [&](double t) {
    ComPtr<IPict> frame;
    ThrowIfFailed(movie->GetFramePicture(kChannelSelection, t, nullptr, frame.Out(), nullptr));
    if (!frame) return;
    const IntRect rect = ChannelExtent(frame.get());
    if (!rect.IsEmpty()) track->SetRectAt(cursor, t, rect);
  });
  return track->GetKeyCount() > 0 ? track.Detach() : nullptr;
}

bool SaveSelectionExtents(IMovieLayer* movie, IKeyTrack* track) {
  ComPtr<IMovieFile> file = movie ? MovieFileOf(movie) : ComPtr<IMovieFile>();
  if (!file) return false;
  const bool has_keys = track && movie->HasChannels(kChannelSelection) && track->GetKeyCount() > 0;
  bool written = false;
  try {
    ThrowIfFailed(movie->BeginEdit());
    std::int32_t frames = 0;
    IKeyTrack::Cursor cursor = 0;
    double key_time = 0.0;
    ComPtr<IExtent> key;
    bool have_key = false;
    const auto next_key = [&] {
      // A cursor of -1 marks the end of the track; it is tested before asking for a key, so the
      // last key is still used.
      have_key = cursor != -1;
      if (!have_key) return;
      IExtent* value = nullptr;
      key_time = track->GetNextKey(cursor, &value);
      key = ComPtr<IExtent>::Share(value);
    };
    if (has_keys) next_key();
    ForEachFrameTime(movie, [&](double t) {
      while (have_key && ExceedsBy(key_time, t, kRealTolerance)) next_key();
      std::string text;
      if (have_key && NearlyEqual(key_time, t, kRealTolerance) && key) {
        text = FormatSelectionExtent(key->GetRect());
        written = true;
      }
      // Frames without a key get an empty text, so an old rectangle does not survive; with no keys
      // at all this clears every frame.
      ThrowIfFailed(file->SetInfoEntry(t, kSelectionExtentsEntry, text));
      ++frames;
    });
    IAVIStream* stream = nullptr;
    const HRESULT found = file->GetChannelStream(kChannelInformation, &stream);
    ThrowIfFailed(found);
    if (found == S_OK && stream) {
      AviStreamInfo info;
      ThrowIfFailed(stream->Info(&info));
      // Entries can outnumber the frames. With 10 entries, 7 frames and a duration of 0.1, three
      // are deleted from time 0.7 on.
      if (info.length > static_cast<std::uint32_t>(frames)) {
        ThrowIfFailed(movie->DeleteFrames(kChannelInformation, frames * movie->GetFrameDuration(),
                                          static_cast<std::int32_t>(info.length) - frames));
      }
    }
    std::int32_t version = 0;
    ThrowIfFailed(movie->EndEdit(&version));
  } catch (...) {
    movie->AbortEdit();
    throw;
  }
  return written;
}

}  // namespace mosaro

#pragma once
// The selection's rectangles kept in a movie file: the information channel
// carries, at each frame, an entry "SelectionExtents" whose text is the
// bounding rectangle of that frame's selection, "left top right bottom" in
// pixels (C-locale integers).
//
// The entries are outside input. An entry that does not fit 40 bytes, is not
// exactly four integers, or names an empty rectangle gives no key, and
// reading goes on with the next frame.

#include <string>
#include <string_view>

#include "core/int_rect.h"

namespace mosaro {

class IKeyTrack;
class IMovieLayer;

inline constexpr const char* kSelectionExtentsEntry = "SelectionExtents";

// The rectangle an entry names, or an empty rectangle when the text is not
// four integers separated by blanks (at most 39 bytes, as the entry buffer holds).
IntRect ParseSelectionExtent(std::string_view text);
// "left top right bottom".
std::string FormatSelectionExtent(const IntRect& rect);

// The movie's selection rectangles as a key track (one reference for the
// caller), or null. Null unless the movie has a selection channel and is a
// movie file. The keys come from the entries; a movie whose entries give no
// key takes them from its selection frames, so the channel is never blanked.
IKeyTrack* LoadSelectionExtents(IMovieLayer* movie);

// Writes one entry per frame: the key's rectangle at a frame with a key, an
// empty text (no entry) elsewhere; information samples past the last frame
// are cut off. A movie without a selection channel has every entry cleared.
// The writing is one edit of the movie, abandoned when anything fails (the
// failure is thrown). False when the movie is not a movie file or nothing
// was written; true when at least one rectangle was.
bool SaveSelectionExtents(IMovieLayer* movie, IKeyTrack* track);

}  // namespace mosaro

#pragma once
// The selection's rectangles as a movie keeps them: per frame, an entry
// "SelectionExtents" of the information channel whose text is "left top
// right bottom" (pixels, right and bottom exclusive). Opening a movie and
// pasting AVI data read them; saving and copying frames to the clipboard
// write them.

#include "core/interfaces/key_track.h"

namespace mosaro {

class IMovieLayer;

// A new track (one reference) of the rectangles of the movie's frames; null
// when the movie has no selection channel or no frame holds a rectangle.
// Entries that do not scan as four integers, and empty rectangles, are
// passed over.
IKeyTrack* ReadSelectionExtents(IMovieLayer* movie);

// Writes the track's key at each frame time (and clears the entry of every
// other frame) inside one edit of the movie, and cuts information samples
// past the last frame; a movie without a selection channel gets every entry
// cleared. True when a rectangle was written. Failures are thrown, after the
// edit was abandoned.
bool SaveSelectionExtents(IMovieLayer* movie, IKeyTrack* track);

}  // namespace mosaro

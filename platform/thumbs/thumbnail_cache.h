#pragma once
// The thumbnail cache over a directory (interfaces in
// core/interfaces/thumbnail_cache.h).
//
// Files: <directory>/<width>x<height>/<movie stamp, 8 hex digits>/<key>.thumb,
// key being the thumbnail's time in whole microseconds (rounded), so times
// that differ by 1e-10 share a file. A file holds "MTHB", the width and the
// height as little-endian 32-bit values and width x height x 4 pixel bytes. A
// file that is short, of another size or unreadable counts as absent and the
// frame is rendered again; a file that cannot be written leaves the thumbnail
// in memory only.
//
// Drawing: a render callback draws through a DrawTarget whose pixels land
// scaled (nearest pixel) into the destination rectangle, clipped to the
// thumbnail, and composited over what is there (premultiplied: out = source +
// destination x (255 - source alpha) / 255, rounded).
//
// Disk edits (drop, move) touch the directory of the stamp last fetched;
// before the first fetch a client knows no stamp and edits memory only.

#include <filesystem>

#include "core/interfaces/thumbnail_cache.h"

namespace mosaro {

// "mosaro" in the user's cache folder (core/user_folders.h).
std::filesystem::path DefaultThumbnailDirectory();

// A cache over the directory (made when first written; one reference).
IThumbnailCache* CreateThumbnailCache(const std::filesystem::path& directory);

}  // namespace mosaro

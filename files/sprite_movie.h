#pragma once
// Opening a movie file to be used as the sprite.

#include <string>

#include "core/interfaces/movie_file.h"

namespace mosaro {

// Set once a sprite movie has been opened: the sprite tool then opens its
// source as an "AVIVideo" movie.
bool& SpriteSourceIsMovie();

// Opens the file as "AVIVideo" (default mode, every channel shown) and gives
// its layer with one reference. A movie without an image channel gives
// 0x80000001. A movie without alpha is returned as opened.
HRESULT OpenSpriteMovie(const std::string& path, IMovieLayer** layer);

}  // namespace mosaro

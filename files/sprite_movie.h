#pragma once
// Opening a movie file to be used as the sprite.

#include <functional>
#include <string>

#include "core/interfaces/movie_file.h"

namespace mosaro {

// Set once a sprite movie has been opened: the sprite tool then opens its
// source as an "AVIVideo" movie.
bool& SpriteSourceIsMovie();

// What keying a sprite without alpha needs of the program (the application
// installs it; without it such a sprite is used as opened).
enum class SpriteTemplateMatch { kNone, kAccepts, kOpen };
struct SpriteKeying {
  // Whether a document has the path open already, else whether a document
  // template accepts it.
  std::function<SpriteTemplateMatch(const std::string& path)> find_template;
  // The Key Color dialog over the layer: the keying's status, and on S_OK the
  // keyed layer in *keyed (one reference).
  std::function<HRESULT(const std::string& path, IMovieLayer* layer, IMovieLayer** keyed)> key_color;
  // Opens the path as a document that is not shown, marked modified: it
  // holds the keyed movie. False when none could be made.
  std::function<bool(const std::string& path)> open_document;
  // The reminder that closing that document unsaved loses the keying.
  std::function<void()> remind;
};
void SetSpriteKeying(SpriteKeying keying);

// Opens the file as "AVIVideo" (default mode, every channel shown) and gives
// its layer with one reference. A movie without an image channel gives
// E_NOTIMPL. A movie with alpha is returned as opened; one without is keyed
// when no document has the path open and a template accepts it: the Key
// Color dialog runs; keyed, a hidden modified document holds the keyed
// movie, the reminder is shown and the keyed layer is given. No keying, or
// Cancel, gives the layer as opened; another failure of the keying is
// returned, and 0x80000008 when the document cannot be made.
HRESULT OpenSpriteMovie(const std::string& path, IMovieLayer** layer);

}  // namespace mosaro

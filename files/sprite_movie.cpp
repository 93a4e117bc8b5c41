/*
 * Opens a movie as a sprite layer and, when it has no alpha channel, lets the installed callbacks
 * key it before it is handed over. The callbacks and the source flag are function-local statics
 * shared by all callers. The layer stays in an owning pointer until the final Detach, so a failing
 * return leaves the caller a null layer.
 */
#include "files/sprite_movie.h"

#include "files/movie_file_layer.h"

namespace mosaro {

namespace {

SpriteKeying& Keying() {
  static SpriteKeying keying;
  return keying;
}

constexpr HRESULT kNoDocument = static_cast<HRESULT>(0x80000008);

}  // namespace

void SetSpriteKeying(SpriteKeying keying) { Keying() = std::move(keying); }

bool& SpriteSourceIsMovie() {
  static bool is_movie = false;
  return is_movie;
}

HRESULT OpenSpriteMovie(const std::string& path, IMovieLayer** layer) {
  *layer = nullptr;
  CMovieLayerPtr opened;
  const HRESULT status = OpenMovieFile(path, "AVIVideo", kOpenModeDefault, kAllChannels, opened.Out());
  if (Failed(status)) return status;
  if (!opened->HasChannels(kChannelImage)) return E_NOTIMPL;
  // Set before the keying, so it stays true even when a later step returns a failure.
  SpriteSourceIsMovie() = true;
  const SpriteKeying& keying = Keying();
  if (!opened->HasChannels(kChannelAlpha) && keying.find_template && keying.key_color &&
      keying.find_template(path) == SpriteTemplateMatch::kAccepts) {
    CMovieLayerPtr keyed;
    const HRESULT status = keying.key_color(path, opened.get(), keyed.Out());
    // Cancel keeps the sprite as it was opened.
    if (Failed(status) && status != E_ABORT) return status;
    if (status == S_OK && keyed) {
      if (!keying.open_document || !keying.open_document(path)) return kNoDocument;
      if (keying.remind) keying.remind();
      opened = std::move(keyed);
    }
  }
  *layer = opened.Detach();
  return S_OK;
}

}  // namespace mosaro

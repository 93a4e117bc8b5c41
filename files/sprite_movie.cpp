#include "files/sprite_movie.h"

#include "files/movie_file_layer.h"

namespace mosaro {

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
  SpriteSourceIsMovie() = true;
  *layer = opened.Detach();
  return S_OK;
}

}  // namespace mosaro

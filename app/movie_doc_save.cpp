// Saving a movie and completing a sound-only one: the File menu's save
// road is not built yet, so a save never succeeds (a document asked to be
// saved on closing stays open) and a sound-only file does not open.

#include "app/movie_doc.h"
#include "core/exceptions.h"

namespace mosaro {

bool CMovieDoc::DoSaveMovie(const std::string&, bool) { return false; }

bool CMovieDoc::AddVideoToSound(ComPtr<IMovieLayer>&) {
  throw CNotSupportedException("a movie without pictures cannot be opened yet");
}

}  // namespace mosaro

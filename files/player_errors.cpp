#include "files/player_errors.h"

#include <mutex>

#include "core/interfaces/movie_file.h"

namespace mosaro {

HRESULT PlayerStatus(std::uint16_t code) {
  switch (code) {
    case 0:
      return S_OK;
    case movie::kErrorOutOfMemory:
      return E_OUTOFMEMORY;
    case movie::kErrorCancelled:
      return E_ABORT;
    case movie::kErrorUnsupported:
      return E_NOTIMPL;
    default:
      return MakeFailure(kFacilityPlayer, code);
  }
}

HRESULT RecordPlayerError(const movie::MovieError& error) {
  // Frames may be read on several threads at once: failures are kept one at
  // a time.
  static std::mutex keeping;
  const std::lock_guard lock(keeping);
  PlayerError& last = LastPlayerError();
  last.code = error.Code();
  last.text = error.Detail().substr(0, 255);
  return PlayerStatus(error.Code());
}

}  // namespace mosaro

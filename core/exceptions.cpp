/*
 * Turns failure codes into exceptions: one function throws by HRESULT, the other picks the cause
 * number for a CFileException from errno.
 */
#include "core/exceptions.h"

#include <cerrno>
#include <cstdint>

namespace mosaro {

void ThrowIfFailed(HRESULT status) {
  if (status >= 0) return;
  const auto word = static_cast<std::uint32_t>(status);
  // The mask ignores bits 4 to 14 of the high word. 0x80000002 therefore becomes CMemoryException,
  // while 0x8007000E leaves 0x8007 and falls through to COleException.
  if (((word >> 16) & 0x800F) == 0x8000) {
    switch (word & 0xFFFF) {
      case 1:
        throw CNotSupportedException();
      case 2:
        throw CMemoryException();
      case 7:
        throw CUserException();
      default:
        break;
    }
  }
  throw COleException(status);
}

int CFileException::CauseFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kBadPath;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return kAccessDenied;
    case ESPIPE:
      return kBadSeek;
    case EIO:
      return kHardIO;
    case ETXTBSY:
      return kSharingViolation;
    case ENOSPC:
    // An exhausted quota counts as a full disk.
    case EDQUOT:
      return kDiskFull;
    default:
      return kGeneric;
  }
}

}  // namespace mosaro

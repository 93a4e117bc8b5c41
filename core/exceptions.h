#pragma once
// The exception kinds that travel from a failing operation to the one catch
// frame of a user action, where the reporter shows a message per kind.
// A detail text (what was wrong with a file, for instance) may ride along; it
// is for the log and for messages that name it, never required.

#include <exception>
#include <string>

#include "core/status.h"

namespace mosaro {

class CException : public std::exception {
 public:
  explicit CException(std::string detail = {}) : detail_(std::move(detail)) {}
  const char* what() const noexcept override { return detail_.empty() ? "mosaro exception" : detail_.c_str(); }
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// Raised by archive readers and writers (settings archives, macro files,
// clipboard data). Causes are numbered as the reporter's table expects.
class CArchiveException : public CException {
 public:
  enum Cause : int {
    kGeneric = 1,
    kReadOnly = 2,
    kEndOfFile = 3,
    kWriteOnly = 4,
    kInvalidFormat = 5,
    kWrongType = 6,
    kWrongVersion = 7,
  };
  explicit CArchiveException(int cause, std::string detail = {}) : CException(std::move(detail)), cause_(cause) {}
  int GetCause() const { return cause_; }

 private:
  int cause_;
};

class CFileException : public CException {
 public:
  enum Cause : int {
    kGeneric = 1,
    kFileNotFound = 2,
    kBadPath = 3,
    kTooManyOpenFiles = 4,
    kAccessDenied = 5,
    kInvalidFile = 6,
    kRemoveCurrentDir = 7,
    kDirectoryFull = 8,
    kBadSeek = 9,
    kHardIO = 10,
    kSharingViolation = 11,
    kLockViolation = 12,
    kDiskFull = 13,
    kEndOfFile = 14,
  };
  explicit CFileException(int cause, std::string path = {}) : CException(path), cause_(cause), path_(std::move(path)) {}
  int GetCause() const { return cause_; }
  const std::string& Path() const { return path_; }
  // The cause that fits an errno value of a failed open, read or write.
  static int CauseFromErrno(int error);

 private:
  int cause_;
  std::string path_;
};

class CMemoryException : public CException {
 public:
  using CException::CException;
};

class CNotSupportedException : public CException {
 public:
  using CException::CException;
};

class CResourceException : public CException {
 public:
  using CException::CException;
};

// The user cancelled, or the error has already been shown: reported silently.
class CUserException : public CException {
 public:
  using CException::CException;
};

class COleException : public CException {
 public:
  explicit COleException(HRESULT status, std::string detail = {}) : CException(std::move(detail)), status_(status) {}
  HRESULT GetStatus() const { return status_; }

 private:
  HRESULT status_;
};

// Returns for a status that is not negative. A failure whose high word masked
// with 0x800F is 0x8000 maps by its low word: 1 not supported, 2 memory,
// 7 user (cancelled); every other failure raises COleException(status).
void ThrowIfFailed(HRESULT status);

}  // namespace mosaro

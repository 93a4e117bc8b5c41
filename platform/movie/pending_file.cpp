/*
 * Writes bytes under a temporary name, then renames it into place. Two members record what is left
 * to clean up: fd_ while the descriptor is open, temp_ while the temporary name exists. Commit and
 * the move constructor reset them, so the destructor undoes just what remains.
 */
#include "platform/movie/pending_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {

PendingFile::PendingFile(std::string target) : target_(std::move(target)), temp_(target_ + ".XXXXXX") {
  // mkstemp overwrites the six X's inside temp_ itself, so from here on temp_ is the real name
  // that Commit renames and the destructor unlinks.
  fd_ = ::mkstemp(temp_.data());
  if (fd_ < 0) {
    throw MovieError(kErrorWrite, "The file " + target_ + " cannot be created: " + std::strerror(errno) + ".");
  }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_) {
  other.fd_ = -1;
  other.temp_.clear();
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

void PendingFile::Fail(int error) const {
  throw MovieError(kErrorWrite, "The file " + target_ + " cannot be written: " + std::strerror(error) + ".");
}

void PendingFile::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(errno);
    }
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void PendingFile::Commit() {
  // The new file gets the usual permissions, not the private ones of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::fchmod(fd_, 0666 & ~mask) != 0) Fail(errno);
  const int closed = ::close(fd_);
  // Reset before the result is looked at: even after a failed close the destructor must not close
  // this number again.
  fd_ = -1;
  if (closed != 0) Fail(errno);
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) Fail(errno);
  temp_.clear();
}

}  // namespace mosaro::movie

/*
 * Reads a file into memory in chunks and reports a failed open or read as an errno value in the
 * result.
 */
#include "core/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mosaro {

WholeFile ReadWholeFile(const char* path) {
  WholeFile file;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    file.error = errno;
    return file;
  }
  file.opened = true;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data arrived, so it is tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Bytes read before the failure stay in the result.
      file.error = errno;
      break;
    }
    if (n == 0) break;
    file.bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return file;
}

}  // namespace mosaro

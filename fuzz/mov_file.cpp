// QuickTime movies opened by name, read on demand: any bytes are read or
// refused with a MovieError; a movie that opens gives whole frames and sound
// in any order of asking, or a MovieError for a frame that cannot be decoded.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/movie/file_handlers.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/quicktime.h"

namespace {

using namespace mosaro::movie;

void ReadAll(const MovieStore& store) {
  for (int i = 0; i < store.StreamCount(); ++i) {
    const StoreStream& s = store.Stream(i);
    if (s.info.rate == 0 || s.info.scale == 0) std::abort();
    if (s.info.type == mosaro::kStreamTypeVideo) {
      const auto header = ParseBitmapHeader(*s.format);
      if (!header) std::abort();
      if (store.SampleCount(i) != store.SampleCount(0)) std::abort();
      const std::uint32_t bytes = DibImageSize(header->width, header->height, header->bit_count);
      const std::uint32_t count = store.SampleCount(i);
      if (count == 0) continue;
      // The last frame, the first, then every one.
      for (std::uint32_t f : {count - 1, 0u}) {
        if (store.Sample(i, f).size() != bytes) std::abort();
      }
      for (std::uint32_t f = 0; f < count; ++f) {
        if (store.Sample(i, f).size() != bytes) std::abort();
      }
    } else if (s.info.type == mosaro::kStreamTypeAudio) {
      for (const Piece& p : s.Pieces()) {
        if (p.size != p.count * s.info.sample_size || !p.Load()) std::abort();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("mov", MFD_CLOEXEC);
  if (fd < 0) return 0;
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) {
      ::close(fd);
      return 0;
    }
    done += static_cast<std::size_t>(n);
  }
  DecodeLimits limits;
  limits.frame_bytes = std::size_t{16} << 20;
  limits.total_bytes = std::size_t{64} << 20;
  SetFrameCacheBudget(std::size_t{32} << 20);
  try {
    ReadAll(ReadQuickTimeFile("/proc/self/fd/" + std::to_string(fd), limits));
  } catch (const MovieError&) {
  }
  ClearFrameCache();
  ::close(fd);
  return 0;
}

// TIFF reader: any bytes are read or refused with a MovieError, within the
// size limits; a picture that reads has the size it says, and so has every
// page of the file, with its alpha where it has one.
#include <cstdint>
#include <cstdlib>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.frame_bytes = std::size_t{16} << 20;
  try {
    const mosaro::movie::StillImage image = mosaro::movie::kTiffCodec.decode({data, size}, limits);
    if (image.pixels.size() != image.Stride() * static_cast<std::size_t>(image.height)) std::abort();
    limits.total_bytes = std::size_t{64} << 20;
    const mosaro::movie::StillFrames pages = mosaro::movie::kTiffCodec.decode_frames({data, size}, limits);
    for (const mosaro::movie::StillImage& page : pages.frames) {
      const auto pixels = static_cast<std::size_t>(page.width) * static_cast<std::size_t>(page.height);
      if (page.pixels.size() != page.Stride() * static_cast<std::size_t>(page.height)) std::abort();
      if (page.HasAlpha() && page.alpha.size() != pixels) std::abort();
    }
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

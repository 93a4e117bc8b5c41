// PNG reader: any bytes are read or refused with a MovieError, within the
// size limits; a picture that reads has the size it says, and its alpha
// (when it has one) one level a pixel.
#include <cstdint>
#include <cstdlib>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.frame_bytes = std::size_t{16} << 20;
  try {
    const mosaro::movie::StillImage image = mosaro::movie::kPngCodec.decode({data, size}, limits);
    const auto pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    if (image.pixels.size() != image.Stride() * static_cast<std::size_t>(image.height)) std::abort();
    if (image.HasAlpha() && image.alpha.size() != pixels) std::abort();
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

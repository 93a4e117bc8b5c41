// Animated GIF reader: any bytes are read or refused with a MovieError,
// within the size limits; what reads is at least one frame, every frame of
// the screen's size, and a duration that is not zero.
#include <cstdint>
#include <cstdlib>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.frame_bytes = std::size_t{16} << 20;
  limits.total_bytes = std::size_t{64} << 20;
  try {
    const mosaro::movie::StillFrames frames = mosaro::movie::kGifCodec.decode_frames({data, size}, limits);
    if (frames.frames.empty() || frames.rate == 0 || frames.scale == 0) std::abort();
    for (const mosaro::movie::StillImage& image : frames.frames) {
      if (image.width != frames.frames.front().width || image.height != frames.frames.front().height) std::abort();
      if (image.pixels.size() != image.Stride() * static_cast<std::size_t>(image.height)) std::abort();
    }
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

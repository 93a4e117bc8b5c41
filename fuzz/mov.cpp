// QuickTime movies through the open path: any bytes are read or refused with
// a MovieError within the limits; a movie that reads has whole frames and
// sound blocks, and an alpha stream as long as its image.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/movie/file_handlers.h"
#include "platform/movie/movie_error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.frame_bytes = std::size_t{16} << 20;
  limits.total_bytes = std::size_t{64} << 20;
  try {
    const mosaro::movie::MovieStore store =
        mosaro::movie::ReadMovieBytes(std::make_shared<const mosaro::movie::Bytes>(data, data + size), "mov", limits);
    for (int i = 0; i < store.StreamCount(); ++i) {
      const mosaro::movie::StoreStream& s = store.Stream(i);
      if (s.info.rate == 0 || s.info.scale == 0) std::abort();
      if (s.info.type == mosaro::kStreamTypeVideo) {
        const auto header = mosaro::movie::ParseBitmapHeader(*s.format);
        if (!header) std::abort();
        const std::uint32_t bytes = mosaro::movie::DibImageSize(header->width, header->height, header->bit_count);
        for (std::uint32_t f = 0; f < store.SampleCount(i); ++f) {
          if (store.Sample(i, f).size() != bytes && !store.Sample(i, f).empty()) std::abort();
        }
        if (store.SampleCount(i) != store.SampleCount(0)) std::abort();
      } else if (s.info.type == mosaro::kStreamTypeAudio) {
        for (const mosaro::movie::Piece& p : s.Pieces()) {
          if (p.size != p.count * s.info.sample_size) std::abort();
        }
      }
    }
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

// FLIC reader: any bytes are read or refused with a MovieError; a movie that
// reads with one palette writes and reads back to the same frames.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/movie/flic.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"

namespace {

using mosaro::movie::MovieStore;

void Check(std::shared_ptr<MovieStore> store) {
  const auto header = mosaro::movie::ParseBitmapHeader(*store->Stream(0).format);
  if (!header || header->bit_count != 8) return;
  mosaro::ComPtr<mosaro::IAVIStream> stream(mosaro::movie::CreateStoreStream(store, store->Stream(0).id));
  const MovieStore again = mosaro::movie::ReadFlic(mosaro::movie::WriteFlic(stream.get(), false));
  if (again.SampleCount(0) != store->SampleCount(0)) std::abort();
  for (std::uint32_t i = 0; i < store->SampleCount(0); ++i) {
    auto a = again.Sample(0, i), b = store->Sample(0, i);
    if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.frame_bytes = std::size_t{4} << 20;
  limits.total_bytes = std::size_t{64} << 20;
  try {
    Check(std::make_shared<MovieStore>(mosaro::movie::ReadFlic({data, size}, limits)));
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

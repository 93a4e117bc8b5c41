// WAVE files: any bytes are read or refused with a MovieError; a sound that
// reads is whole blocks of PCM, and writes and reads back to the same samples.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/movie/movie_error.h"
#include "platform/movie/store_stream.h"
#include "platform/movie/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::movie::DecodeLimits limits;
  limits.total_bytes = std::size_t{64} << 20;
  try {
    auto store = std::make_shared<mosaro::movie::MovieStore>(
        mosaro::movie::ReadWave(std::make_shared<const mosaro::movie::Bytes>(data, data + size), limits));
    if (store->StreamCount() != 1 || store->Stream(0).info.type != mosaro::kStreamTypeAudio) std::abort();
    const std::uint32_t block = store->Stream(0).info.sample_size;
    if (block == 0) std::abort();
    mosaro::ComPtr<mosaro::IAVIStream> sound(mosaro::movie::CreateStoreStream(store, store->Stream(0).id));
    const mosaro::movie::MovieStore again = mosaro::movie::ReadWave(
        std::make_shared<const mosaro::movie::Bytes>(mosaro::movie::WriteWaveBytes(sound.get())), limits);
    if (again.SampleCount(0) != store->SampleCount(0) || again.Stream(0).info.sample_size != block) std::abort();
    for (std::uint32_t i = 0; i < store->SampleCount(0); i += 97) {
      const auto a = again.Sample(0, i), b = store->Sample(0, i);
      if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
    }
  } catch (const mosaro::movie::MovieError&) {
  }
  return 0;
}

// The sound strip's waveform sampler on outside audio: a format, a sample
// size, a band and sample bytes; every line stays inside its band.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include "views/waveform_sampler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace mosaro::views;
  if (size < 24) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::uint32_t sample_size = data[16];
  const std::optional<SoundFormat> format = ReadSoundFormat(bytes.first(16), sample_size);
  if (!format) return 0;
  const WaveBand band{0, 0, (data[17] | (data[18] << 8)) % 2048, data[19] % 128};
  const SoundWindow window{0, static_cast<std::int64_t>(data[20] | (data[21] << 8) | (data[22] << 16)) - 1000};
  const std::span<const std::uint8_t> samples = bytes.subspan(24);
  for (int channel = 0; channel < format->channels; ++channel) {
    for (const WaveLine& l : SampleWaveform(*format, samples, channel, window, band)) {
      // Points lie within the band; the largest value stands one pixel above
      // it, as the strip's arithmetic puts it (the drawing clips it).
      if (l.x0 < band.left || l.x1 < band.left || l.x0 >= band.left + band.width || l.x1 >= band.left + band.width)
        std::abort();
      if (l.y0 < band.top - 1 || l.y1 < band.top - 1 || l.y0 >= band.top + band.height ||
          l.y1 >= band.top + band.height)
        std::abort();
    }
  }
  return 0;
}

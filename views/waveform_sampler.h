#pragma once
// The waveform of the time bar's sound strip as lines, from the bytes of an
// audio stream: its 16-byte format (format tag, channels, samples per
// second, average bytes per second, block align, bits per sample; all
// little-endian) and its interleaved PCM samples. No windows here: the
// strip (sound_strip.h) draws the lines.
//
// Only formats the strip can read are sampled: one or two channels, a rate
// above 0, 8 or 16 bits, and a sample size (bytes per sample frame, from the
// stream's information) of channels x bits / 8.
//
// In a band of width w and height h, sample w' (counted from the first
// visible one) lies at x = left + w' x w / visible; a value v at
// y = top + h - (int)((v - centre) x (h - 1) / (max - min) + h / 2 + 1 + 0.5),
// with (min, max, centre) = (0, 255, 128) for 8 bits, (-32767, 32767, 0)
// for 16. When 2 w is at least the number of samples every sample is a
// point; otherwise each column covers count / (w - 1) samples (one column
// for a 1-pixel band), and lines go from the previous point to the largest
// and then the smallest of ten samples picked at random in the column by the
// sampler's own generator, seeded afresh for every call, so one range always
// gives the same lines.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mosaro::views {

inline constexpr std::uint32_t kSoundReadLimit = 400000;

struct SoundFormat {
  int channels = 0;
  std::int64_t rate = 0;
  int bits = 0;
  int sample_size = 0;
};

// The format when the strip can read it.
std::optional<SoundFormat> ReadSoundFormat(std::span<const std::uint8_t> format, std::uint32_t sample_size);

// What part of the stream one strip shows.
struct SoundWindow {
  std::int64_t first = 0;    // first visible sample
  std::int64_t visible = 0;  // samples the strip's width stands for
};

struct WaveBand {
  int left = 0, top = 0, width = 0, height = 0;
};

struct WaveLine {
  int x0, y0, x1, y1;
};

// The lines of one channel (0 or 1) of the whole sample frames in `bytes`
// (read from window.first on); none for an empty band or window.
std::vector<WaveLine> SampleWaveform(const SoundFormat& format, std::span<const std::uint8_t> bytes, int channel,
                                     const SoundWindow& window, const WaveBand& band);
// The y of the band's centre line.
int CentreLineY(const WaveBand& band);

}  // namespace mosaro::views

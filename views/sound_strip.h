#pragma once
// The waveform of the time bar's sound strip, drawn from the bytes of an
// audio stream: its 16-byte format (format tag, channels, samples per
// second, average bytes per second, block align, bits per sample; all
// little-endian) and its interleaved PCM samples.
//
// Only formats the strip can read are drawn: one or two channels, a rate
// above 0, 8 or 16 bits, and a sample size (bytes per sample frame, from the
// stream's information) of channels x bits / 8. Anything else leaves the
// light-grey strip.
//
// A mono stream uses the whole height; stereo draws its first channel in the
// upper half and its second in the lower half with a grey dashed line
// between. Each band has a dotted black centre line; the first channel is
// navy, the second red. When twice the band width is at least the number of
// samples, every sample is a point; otherwise each column covers
// count / (width - 1) samples (one column for a 1-pixel band), and lines go
// from the previous point to the largest and then the smallest of ten
// samples picked at random in the column by the strip's own generator
// (seeded afresh for every drawing, so one range always draws alike).

#include <QImage>
#include <QRect>
#include <cstdint>
#include <optional>
#include <span>

namespace mosaro::views {

inline constexpr std::uint32_t kSoundReadLimit = 400000;
inline constexpr QRgb kStripGrey = 0xFFC0C0C0;
inline constexpr QRgb kTooMuchSoundGrey = 0xFF404040;

struct SoundFormat {
  int channels = 0;
  std::int64_t rate = 0;
  int bits = 0;
  int sample_size = 0;
};

// The format when the strip can draw it.
std::optional<SoundFormat> ReadSoundFormat(std::span<const std::uint8_t> format, std::uint32_t sample_size);

// What part of the stream one strip shows.
struct SoundWindow {
  std::int64_t first = 0;    // first visible sample
  std::int64_t visible = 0;  // samples the strip's width stands for
};

// Draws the samples (whole sample frames of `bytes`, read from window.first
// on) into `strip` of the image; nothing for a window of no samples.
void DrawWaveform(QImage& image, const QRect& strip, const SoundFormat& format, std::span<const std::uint8_t> bytes,
                  const SoundWindow& window);

}  // namespace mosaro::views

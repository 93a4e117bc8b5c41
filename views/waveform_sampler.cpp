/*
 * Turns raw PCM bytes into the line segments of one channel's waveform. ReadSoundFormat first
 * checks the format block, and SampleWaveform uses its result to view the bytes through a Channel,
 * with ValueY mapping values to rows. Each segment starts where the previous one ended, so the
 * lines form one connected path. Nothing is kept between calls.
 */
#include "views/waveform_sampler.h"

#include <algorithm>
#include <random>

#include "core/real_math.h"

namespace mosaro::views {
namespace {

// Does no bounds check, so callers make sure that at + bytes lies inside the span. The bytes 0x34,
// 0x12 give 0x1234.
std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

class Channel {
 public:
  // Holds a reference to the format and a view of the bytes, so both must outlive the channel.
  Channel(const SoundFormat& format, std::span<const std::uint8_t> bytes, int index)
      : format_(format), bytes_(bytes), index_(index) {}
  // The division drops an incomplete last frame.
  std::int64_t Count() const { return static_cast<std::int64_t>(bytes_.size()) / format_.sample_size; }
  int Value(std::int64_t w) const {
    // In 16-bit stereo, frame 3 of channel 1 starts at byte 3 * 4 + 1 * 2 = 14.
    const std::size_t at = static_cast<std::size_t>(w) * format_.sample_size + index_ * (format_.bits / 8);
    if (format_.bits == 8) return bytes_[at];
    // The cast restores the sign: 0xFFFF becomes -1.
    return static_cast<std::int16_t>(Le(bytes_, at, 2));
  }
  double Minimum() const { return format_.bits == 8 ? 0 : -32767; }
  double Maximum() const { return format_.bits == 8 ? 255 : 32767; }
  double Centre() const { return format_.bits == 8 ? 128 : 0; }

 private:
  const SoundFormat& format_;
  std::span<const std::uint8_t> bytes_;
  int index_;
};

// With top 0 and height 101 in 8 bits, 255 lands on row 0, 128 on row 50 and 0 on row 100.
int ValueY(const WaveBand& band, const Channel& channel, double v) {
  return band.top + band.height -
         TruncateTo<int>((v - channel.Centre()) * (band.height - 1) / (channel.Maximum() - channel.Minimum()) +
                         band.height / 2 + 1 + 0.5);
}

}  // namespace

std::optional<SoundFormat> ReadSoundFormat(std::span<const std::uint8_t> format, std::uint32_t sample_size) {
  if (format.size() < 16) return std::nullopt;
  SoundFormat f;
  f.channels = static_cast<int>(Le(format, 2, 2));
  f.rate = Le(format, 4, 4);
  f.bits = static_cast<int>(Le(format, 14, 2));
  if (f.channels < 1 || f.channels > 2 || f.rate == 0 || (f.bits != 8 && f.bits != 16)) return std::nullopt;
  if (sample_size != static_cast<std::uint32_t>(f.channels * f.bits / 8)) return std::nullopt;
  f.sample_size = static_cast<int>(sample_size);
  return f;
}

// Equals ValueY at the centre value, where the first term vanishes.
int CentreLineY(const WaveBand& band) { return band.top + band.height - TruncateTo<int>(band.height / 2 + 1 + 0.5); }

std::vector<WaveLine> SampleWaveform(const SoundFormat& format, std::span<const std::uint8_t> bytes, int index,
                                     const SoundWindow& window, const WaveBand& band) {
  std::vector<WaveLine> lines;
  if (format.sample_size <= 0 || index < 0 || index >= format.channels || band.width <= 0 || band.height <= 0 ||
      window.visible <= 0)
    return lines;
  const Channel channel(format, bytes, index);
  // Samples past the window would lie past the band.
  const std::int64_t count = std::min(channel.Count(), window.visible);
  // Must come before the first sample is read below.
  if (count <= 0) return lines;
  const auto x_of = [&](std::int64_t w) {
    return band.left + TruncateTo<int>(static_cast<double>(w) * band.width / window.visible);
  };
  int px = x_of(0), py = ValueY(band, channel, channel.Value(0));
  const auto line_to = [&](int x, int y) {
    lines.push_back({px, py, x, y});
    px = x;
    py = y;
  };
  // A band 100 pixels wide draws up to 200 samples one by one. A single sample gives no line.
  if (2 * static_cast<std::int64_t>(band.width) >= count) {
    for (std::int64_t w = 1; w < count; ++w) line_to(x_of(w), ValueY(band, channel, channel.Value(w)));
    return lines;
  }
  // 1005 samples in 101 pixels give 10 per column, and the last column takes the remaining 5. The
  // width test avoids dividing by zero.
  const std::int64_t per_column = band.width > 1 ? std::max<std::int64_t>(count / (band.width - 1), 1) : count;
  std::minstd_rand random(1);
  for (std::int64_t from = 0; from < count; from += per_column) {
    const std::int64_t span = std::min(per_column, count - from);
    std::uniform_int_distribution<std::int64_t> pick(0, span - 1);
    // Starting from the column's first sample keeps both extremes real values, even when picks
    // repeat.
    int high = channel.Value(from), low = high;
    for (int i = 0; i < 10; ++i) {
      const int v = channel.Value(from + pick(random));
      high = std::max(high, v);
      low = std::min(low, v);
    }
    const int x = x_of(from);
    line_to(x, ValueY(band, channel, high));
    line_to(x, ValueY(band, channel, low));
  }
  return lines;
}

}  // namespace mosaro::views

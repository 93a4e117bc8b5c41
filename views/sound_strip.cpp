#include "views/sound_strip.h"

#include <QPainter>
#include <algorithm>
#include <random>

#include "core/real_math.h"

namespace mosaro::views {
namespace {

std::uint32_t Le(std::span<const std::uint8_t> b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

struct Band {
  int left, top, width, height;
};

class Channel {
 public:
  Channel(const SoundFormat& format, std::span<const std::uint8_t> bytes, int index)
      : format_(format), bytes_(bytes), index_(index) {}
  std::int64_t Count() const { return static_cast<std::int64_t>(bytes_.size()) / format_.sample_size; }
  int Value(std::int64_t w) const {
    const std::size_t at = static_cast<std::size_t>(w) * format_.sample_size + index_ * (format_.bits / 8);
    if (format_.bits == 8) return bytes_[at];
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

int ValueY(const Band& band, const Channel& channel, double v) {
  return band.top + band.height -
         TruncateTo<int>((v - channel.Centre()) * (band.height - 1) / (channel.Maximum() - channel.Minimum()) +
                         band.height / 2 + 1 + 0.5);
}

void DrawChannel(QPainter& painter, const Band& band, const Channel& channel, const SoundWindow& window,
                 QColor color) {
  if (band.width <= 0 || band.height <= 0) return;
  const int centre_y = band.top + band.height - TruncateTo<int>(band.height / 2 + 1 + 0.5);
  painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
  painter.drawLine(band.left, centre_y, band.left + band.width - 1, centre_y);
  const std::int64_t count = channel.Count();
  if (count <= 0 || window.visible <= 0) return;
  const auto x_of = [&](std::int64_t w) {
    return band.left + TruncateTo<int>(static_cast<double>(w) * band.width / window.visible);
  };
  painter.setPen(QPen(color, 0));
  QPoint previous(x_of(0), ValueY(band, channel, channel.Value(0)));
  if (2 * static_cast<std::int64_t>(band.width) >= count) {
    for (std::int64_t w = 1; w < count; ++w) {
      const QPoint next(x_of(w), ValueY(band, channel, channel.Value(w)));
      painter.drawLine(previous, next);
      previous = next;
    }
    return;
  }
  // A 1-pixel band has one column for all samples.
  const std::int64_t per_column = band.width > 1 ? std::max<std::int64_t>(count / (band.width - 1), 1) : count;
  std::minstd_rand random(1);
  for (std::int64_t from = 0; from < count; from += per_column) {
    const std::int64_t span = std::min(per_column, count - from);
    std::uniform_int_distribution<std::int64_t> pick(0, span - 1);
    int high = channel.Value(from), low = high;
    for (int i = 0; i < 10; ++i) {
      const int v = channel.Value(from + pick(random));
      high = std::max(high, v);
      low = std::min(low, v);
    }
    const int x = x_of(from);
    const QPoint top(x, ValueY(band, channel, high));
    const QPoint bottom(x, ValueY(band, channel, low));
    painter.drawLine(previous, top);
    painter.drawLine(top, bottom);
    previous = bottom;
  }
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

void DrawWaveform(QImage& image, const QRect& strip, const SoundFormat& format, std::span<const std::uint8_t> bytes,
                  const SoundWindow& window) {
  if (format.sample_size <= 0 || strip.width() <= 0 || strip.height() <= 0) return;
  QPainter painter(&image);
  painter.setClipRect(strip);
  const Channel first(format, bytes, 0);
  if (format.channels == 1) {
    DrawChannel(painter, {strip.left(), strip.top(), strip.width(), strip.height()}, first, window, QColor(0, 0, 128));
    return;
  }
  const int upper = strip.height() / 2;
  DrawChannel(painter, {strip.left(), strip.top(), strip.width(), upper}, first, window, QColor(0, 0, 128));
  const Channel second(format, bytes, 1);
  DrawChannel(painter, {strip.left(), strip.top() + upper, strip.width(), strip.height() - upper}, second, window,
              QColor(255, 0, 0));
  painter.setPen(QPen(QColor(128, 128, 128), 0, Qt::DashLine));
  painter.drawLine(strip.left(), strip.top() + upper, strip.right(), strip.top() + upper);
}

}  // namespace mosaro::views

/*
 * Paints an audio waveform into a rectangle of an image. DrawWaveform splits the strip into one or
 * two bands and clips to it, and DrawChannel draws a band's centre line and then, over it, the
 * line segments that SampleWaveform works out. A sample size or strip side that is not positive
 * leaves the image untouched.
 */
#include "views/sound_strip.h"

#include <QPainter>

namespace mosaro::views {
namespace {

void DrawChannel(QPainter& painter, const WaveBand& band, const SoundFormat& format,
                 std::span<const std::uint8_t> bytes, int channel, const SoundWindow& window, QColor color) {
  // A strip one row high leaves the upper band empty, and it is skipped here.
  if (band.width <= 0 || band.height <= 0) return;
  const int centre = CentreLineY(band);
  painter.setPen(QPen(Qt::black, 0, Qt::DotLine));
  painter.drawLine(band.left, centre, band.left + band.width - 1, centre);
  painter.setPen(QPen(color, 0));
  for (const WaveLine& l : SampleWaveform(format, bytes, channel, window, band))
    painter.drawLine(l.x0, l.y0, l.x1, l.y1);
}

}  // namespace

void DrawWaveform(QImage& image, const QRect& strip, const SoundFormat& format, std::span<const std::uint8_t> bytes,
                  const SoundWindow& window) {
  if (format.sample_size <= 0 || strip.width() <= 0 || strip.height() <= 0) return;
  QPainter painter(&image);
  painter.setClipRect(strip);
  if (format.channels == 1) {
    DrawChannel(painter, {strip.left(), strip.top(), strip.width(), strip.height()}, format, bytes, 0, window,
                QColor(0, 0, 128));
    return;
  }
  // The lower band takes the odd row: a height of 41 gives 20 rows above and 21 below.
  const int upper = strip.height() / 2;
  DrawChannel(painter, {strip.left(), strip.top(), strip.width(), upper}, format, bytes, 0, window, QColor(0, 0, 128));
  DrawChannel(painter, {strip.left(), strip.top() + upper, strip.width(), strip.height() - upper}, format, bytes, 1,
              window, QColor(255, 0, 0));
  painter.setPen(QPen(QColor(128, 128, 128), 0, Qt::DashLine));
  painter.drawLine(strip.left(), strip.top() + upper, strip.right(), strip.top() + upper);
}

}  // namespace mosaro::views

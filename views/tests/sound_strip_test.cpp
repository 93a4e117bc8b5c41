/*
 * Checks how a sound format header is read and how a waveform is drawn into an image. Format and
 * StereoTone build the input by hand, ReadSoundFormat yields the format DrawWaveform needs, and
 * CountColour judges the result by colour and area. Each image is first filled with kStripGrey,
 * the background the waveform is drawn over.
 */
#include "views/sound_strip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace mosaro::views {
namespace {

// Lays out a little-endian 16-byte PCM header, so a rate of 22050 (0x5622) becomes 22 56 00 00 at
// bytes 4 to 7. Bytes 8 to 13, the byte rate and block align, stay zero, and the readable cases
// must pass all the same.
std::vector<std::uint8_t> Format(int channels, std::uint32_t rate, int bits) {
  std::vector<std::uint8_t> f(16, 0);
  f[0] = 1;
  f[2] = static_cast<std::uint8_t>(channels);
  for (int i = 0; i < 4; ++i) f[4 + i] = static_cast<std::uint8_t>(rate >> (8 * i));
  f[14] = static_cast<std::uint8_t>(bits);
  return f;
}

// A stereo 16-bit tone: left and right the same sine.
std::vector<std::uint8_t> StereoTone(int samples) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<std::int16_t>(20000 * std::sin(i * 0.05));
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
  }
  return bytes;
}

int CountColour(const QImage& image, QRect area, QRgb colour) {
  // QRect's bottom() and right() are the last row and column inside the area, hence <=.
  int n = 0;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) n += image.pixel(x, y) == colour;
  return n;
}

TEST(SoundStripTest, FormatsTheStripCannotReadAreRefused) {
  struct Case {
    int channels;
    std::uint32_t rate;
    int bits;
    std::uint32_t sample_size;
    bool readable;
  };
  // The rows with 3 channels and 12 bits carry a matching sample size (3 * 16 / 8 = 6, 2 * 12 / 8
  // = 3), so only the channel count or the bits refuse them. The last row is good but for its
  // size, 2 instead of 4.
  const Case cases[] = {
      {2, 22050, 16, 4, true}, {1, 8000, 8, 1, true},  {0, 22050, 16, 0, false}, {3, 22050, 16, 6, false},
      {2, 0, 16, 4, false},    {2, 22050, 12, 3, false}, {2, 22050, 16, 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ReadSoundFormat(Format(c.channels, c.rate, c.bits), c.sample_size).has_value(), c.readable)
        << c.channels << " " << c.rate << " " << c.bits << " " << c.sample_size;
  EXPECT_FALSE(ReadSoundFormat(std::vector<std::uint8_t>(10, 1), 4)) << "a short format";
}

TEST(SoundStripTest, StereoDrawsNavyAboveAndRedBelowAGreyLine) {
  QImage image(200, 40, QImage::Format_RGB32);
  image.fill(kStripGrey);
  const auto format = ReadSoundFormat(Format(2, 22050, 16), 4);
  ASSERT_TRUE(format);
  const std::vector<std::uint8_t> bytes = StereoTone(4000);
  DrawWaveform(image, image.rect(), *format, bytes, {0, 4000});
  const QRgb navy = qRgb(0, 0, 128), red = qRgb(255, 0, 0), grey = qRgb(128, 128, 128);
  // Of the 40 rows, 0 to 19 are the upper band, 20 the line and 21 to 39 the lower band.
  EXPECT_GT(CountColour(image, QRect(0, 0, 200, 20), navy), 100);
  EXPECT_EQ(CountColour(image, QRect(0, 21, 200, 19), navy), 0);
  EXPECT_GT(CountColour(image, QRect(0, 21, 200, 19), red), 100);
  EXPECT_EQ(CountColour(image, QRect(0, 0, 200, 20), red), 0);
  EXPECT_GT(CountColour(image, QRect(0, 20, 200, 1), grey), 40) << "the dashed middle line";

  QImage again(200, 40, QImage::Format_RGB32);
  again.fill(kStripGrey);
  DrawWaveform(again, again.rect(), *format, bytes, {0, 4000});
  EXPECT_EQ(again, image) << "the same range draws alike";
}

TEST(SoundStripTest, NarrowBandsAndFewSamplesStayInside) {
  const auto format = ReadSoundFormat(Format(1, 8000, 8), 1);
  ASSERT_TRUE(format);
  const std::vector<std::uint8_t> bytes(1000, 200);
  for (int width : {1, 2, 3}) {
    QImage image(width, 10, QImage::Format_RGB32);
    image.fill(kStripGrey);
    DrawWaveform(image, image.rect(), *format, bytes, {0, 1000});
    EXPECT_GT(CountColour(image, image.rect(), qRgb(0, 0, 128)), 0) << width;
  }
  QImage image(100, 10, QImage::Format_RGB32);
  image.fill(kStripGrey);
  // Fewer bytes than the range asks for, no bytes, and an empty range: the calls only have to
  // return, no pixels are checked.
  DrawWaveform(image, image.rect(), *format, std::span(bytes).first(3), {0, 1000});
  DrawWaveform(image, image.rect(), *format, {}, {0, 1000});
  DrawWaveform(image, image.rect(), *format, bytes, {0, 0});
}

}  // namespace
}  // namespace mosaro::views

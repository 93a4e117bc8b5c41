/*
 * Makes movies in memory from known pictures and measures how well they survive. Pictures drawn by
 * Noise or Smooth go through StoreOf into a store; FrameOf decodes one back by the stream's
 * format, while RgbBytes lays the source pictures out like FfmpegRgb's output, so that the two
 * strings can be compared directly or by Psnr.
 */
#include "platform/movie/tests/movie_file_fixtures.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "platform/movie/store_stream.h"
#include "tests/support/temp_files.h"

namespace mosaro::movie::test {

std::shared_ptr<MovieStore> StoreOf(const std::vector<StillImage>& frames, std::uint32_t rate, std::uint32_t scale) {
  auto store = std::make_shared<MovieStore>();
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = rate;
  info.scale = scale;
  // Size and format come from the first image alone, so the list must not be empty and later
  // images must match it.
  info.frame = {0, 0, frames.front().width, frames.front().height};
  store->AddStream(info, StillFormat(frames.front()));
  std::vector<Piece> pieces;
  for (const StillImage& f : frames) pieces.push_back(WholePiece(std::make_shared<const Bytes>(StillToDibBits(f))));
  store->Insert(0, 0, std::move(pieces));
  return store;
}

ComPtr<IAVIStream> FirstStream(const std::shared_ptr<MovieStore>& store) {
  return ComPtr<IAVIStream>(CreateStoreStream(store, store->Stream(0).id));
}

StillImage FrameOf(const MovieStore& store, std::uint32_t i) {
  const auto header = ParseBitmapHeader(*store.Stream(0).format);
  const auto palette = PaletteOf(*store.Stream(0).format);
  return ToRgb(FrameToStill(*header, palette, store.Sample(0, i)));
}

StillImage Noise(std::int32_t width, std::int32_t height, bool indexed, int seed, int colours) {
  StillImage image = MakeStill(width, height, indexed);
  std::mt19937 random(static_cast<unsigned>(seed));
  // mt19937 gives the same sequence on every platform, so a seed always names the same picture;
  // colours must not be 0 for an indexed one.
  for (std::uint8_t& b : image.pixels) b = static_cast<std::uint8_t>(random() % (indexed ? colours : 256));
  if (indexed) image.palette = TestPalette();
  return image;
}

StillImage Smooth(std::int32_t width, std::int32_t height, int seed) {
  StillImage image = MakeStill(width, height, false);
  for (std::int32_t y = 0; y < height; ++y) {
    for (std::int32_t x = 0; x < width; ++x) {
      std::uint8_t* p = image.Row(y) + 3 * x;
      const double d = std::hypot(x - width / 2.0, y - height / 2.0);
      p[0] = static_cast<std::uint8_t>(x * 255 / std::max(width - 1, 1));
      p[1] = static_cast<std::uint8_t>(y * 255 / std::max(height - 1, 1));
      // 200 within height / 3 of the centre, then 8 less per pixel: at height 48, 200 up to
      // distance 16, 168 at 20, 0 from 41. The seed is added after the clamp, so 0 to 55 fits a
      // byte.
      p[2] = static_cast<std::uint8_t>(std::clamp(200.0 - 8.0 * (d - height / 3.0), 0.0, 200.0) + seed);
    }
  }
  return image;
}

std::vector<Rgb> TestPalette() {
  std::vector<Rgb> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                                            static_cast<std::uint8_t>((i * 7) & 0xFF)};
  }
  return palette;
}

std::string FfmpegRgb(const std::string& path) {
  // Passthrough keeps ffmpeg from repeating or dropping frames to even out their times.
  return mosaro::test::RunTool("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt rgb24 -vsync passthrough -");
}

std::string RgbBytes(const std::vector<StillImage>& frames) {
  std::string out;
  for (const StillImage& f : frames) {
    const StillImage rgb = ToRgb(f);
    out.append(reinterpret_cast<const char*>(rgb.pixels.data()), rgb.pixels.size());
  }
  return out;
}

double Psnr(const std::string& a, const std::string& b) {
  // A lost frame changes the size and so scores 0, the worst result.
  if (a.size() != b.size() || a.empty()) return 0.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const double d = static_cast<unsigned char>(a[i]) - static_cast<double>(static_cast<unsigned char>(b[i]));
    sum += d * d;
  }
  const double mse = sum / static_cast<double>(a.size());
  // Equal runs would divide by zero, so they score 99; a mean squared error of 1 gives about 48.1.
  return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace mosaro::movie::test

// One palette for 20 frames of 1920 x 1080 and the frames mapped onto it,
// without dithering: our colour reduction against libimagequant in this
// process, at its default speed (quantize) and at its fastest, speed 10
// (quantize_speed10). Beside each, quantize_mse and quantize_speed10_mse: the
// mean squared error of our mapped frames over libimagequant's at that
// speed (ffmpeg's palettegen and paletteuse on the same frames in the note).
// Checked first: at most 256 colours, and a frame of 200 colours comes back
// exactly.
#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "files/color_quantizer.h"

namespace mosaro {
namespace {

// Scores colour reductions of one set of synthetic frames by mean squared error and by time.
// Frames hold three bytes a pixel, blue first; both in-process reducers turn them into a Mapped, a
// shared palette plus one index byte per pixel, so one function can score either. The external
// ffmpeg run hands back plain RGB bytes instead, which the second overload of that function
// scores. Run makes the exactness and size checks before timing anything, then times and scores
// each libimagequant speed against the same result of ours.
constexpr std::int32_t kW = 1920, kH = 1080, kFrames = 20;
using Frame = std::vector<std::uint8_t>;  // blue, green, red rows

// A scene of gradients, soft discs moving from frame to frame and a little noise.
Frame MakeFrame(int f) {
  Frame frame(static_cast<std::size_t>(kW) * kH * 3);
  // Seeding from the frame number gives each frame its own noise, yet the same pixels on every
  // run.
  std::uint32_t state = 7u + static_cast<std::uint32_t>(f);
  for (std::int32_t y = 0; y < kH; ++y) {
    for (std::int32_t x = 0; x < kW; ++x) {
      double r = 40 + 160.0 * x / kW, g = 30 + 180.0 * y / kH, b = 90 + 60 * std::sin((x + y + 20 * f) / 150.0);
      for (int d = 0; d < 5; ++d) {
        // Each frame moves the discs 12 pixels right and 6 up: disc 0 starts at (300, 250) and is
        // at (528, 136) in frame 19.
        const double cx = 300 + 330 * d + 12 * f, cy = 250 + 140 * d - 6 * f;
        const double dist = std::hypot(x - cx, y - cy);
        // The weight is 1 up to 120 pixels from the centre and 0 from 160 on, with a linear edge
        // between: at distance 140 it is 0.5.
        const double w = std::clamp(1.0 - (dist - 120) / 40.0, 0.0, 1.0);
        r = r * (1 - w) + w * (d * 50 % 256);
        g = g * (1 - w) + w * (255 - d * 40);
        b = b * (1 - w) + w * (60 + d * 35);
      }
      state = state * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so the noise runs from -8 to 7; the low bits of such a
      // generator repeat too quickly to use. One value shifts all three channels together.
      const int noise = static_cast<int>(state >> 28) - 8;
      std::uint8_t* p = frame.data() + 3 * (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x));
      // The clamp must come before the cast, since converting an out-of-range double to a byte is
      // undefined: a disc with red 0 and noise -8 would give -8.
      p[0] = static_cast<std::uint8_t>(std::clamp(b + noise, 0.0, 255.0));
      p[1] = static_cast<std::uint8_t>(std::clamp(g + noise, 0.0, 255.0));
      p[2] = static_cast<std::uint8_t>(std::clamp(r + noise, 0.0, 255.0));
    }
  }
  return frame;
}

// The threads libimagequant's OpenMP loops run on.
int LiqThreads() {
  // Text that is not a number makes atoi return 0, which max raises to 1.
  if (const char* n = std::getenv("OMP_NUM_THREADS")) return std::max(1, std::atoi(n));
  // hardware_concurrency may return 0 when the count is unknown.
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

// The palette is red first, unlike the frames; indices holds one entry per input frame, in the
// same order.
struct Mapped {
  std::vector<QuantizerRgb> palette;
  std::vector<Frame> indices;
};

Mapped Ours(const std::vector<Frame>& frames, std::int32_t w, std::int32_t h) {
  CColorQuantizer q(0, 256, false);
  // Every frame is added before MakePalette, because the one palette has to serve them all;
  // mapping then takes a second pass.
  for (const Frame& f : frames) q.AddFrame(f.data(), w, h, static_cast<std::size_t>(w) * 3, 3);
  q.MakePalette();
  Mapped out;
  for (const Frame& f : frames) {
    out.indices.emplace_back(static_cast<std::size_t>(w) * h);
    q.MapFrame(f.data(), w, h, static_cast<std::size_t>(w) * 3, 3, out.indices.back().data(), static_cast<std::size_t>(w));
  }
  out.palette = q.Colors();
  return out;
}

// speed 0 leaves libimagequant's default.
Mapped Liq(const std::vector<Frame>& rgba, int speed) {
  liq_attr* attr = liq_attr_create();
  if (speed > 0) liq_set_speed(attr, speed);
  liq_histogram* histogram = liq_histogram_create(attr);
  std::vector<liq_image*> images;
  for (const Frame& f : rgba) {
    // libimagequant keeps a pointer to these pixels rather than a copy, so rgba must outlive the
    // images, which are read again when remapped.
    images.push_back(liq_image_create_rgba(attr, f.data(), kW, kH, 0));
    liq_histogram_add_image(histogram, attr, images.back());
  }
  liq_result* result = nullptr;
  if (liq_histogram_quantize(histogram, attr, &result) != LIQ_OK) return {};
  liq_set_dithering_level(result, 0);
  Mapped out;
  for (liq_image* image : images) {
    out.indices.emplace_back(static_cast<std::size_t>(kW) * kH);
    liq_write_remapped_image(result, image, out.indices.back().data(), out.indices.back().size());
  }
  // Read after the remapping, which may still refine the palette when dithering is off. The
  // entries belong to result, so they are copied out before it is destroyed.
  const liq_palette* palette = liq_get_palette(result);
  for (unsigned i = 0; i < palette->count; ++i) out.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
  for (liq_image* image : images) liq_image_destroy(image);
  liq_result_destroy(result);
  liq_histogram_destroy(histogram);
  liq_attr_destroy(attr);
  return out;
}

// Averages over channels, not pixels. Every index must lie within the palette, as the lookup is
// unchecked; with no pixels at all the result is 0 / 0, a NaN.
double MeanSquaredError(const std::vector<Frame>& frames, const Mapped& m) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < m.indices[f].size(); ++i) {
      const QuantizerRgb& c = m.palette[m.indices[f][i]];
      for (int ch = 0; ch < 3; ++ch) {
        // 2 - ch pairs the red-first palette with the blue-first frame: red, ch 0, is read from
        // byte 3 * i + 2.
        const double d = frames[f][3 * i + static_cast<std::size_t>(2 - ch)] - static_cast<double>(c[static_cast<std::size_t>(ch)]);
        sum += d * d;
      }
      n += 3;
    }
  }
  return sum / static_cast<double>(n);
}

// ffmpeg's mapped frames (palette made from all frames, no dithering), as RGB.
std::string FfmpegMapped(const std::vector<Frame>& frames) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "mosaro-bench-quantize";
  std::filesystem::create_directories(dir);
  {
    // The inner scope closes the stream, so the whole file is flushed before ffmpeg opens it.
    std::ofstream raw(dir / "in.rgb", std::ios::binary);
    std::vector<char> row(static_cast<std::size_t>(kW) * 3);
    for (const Frame& f : frames) {
      for (std::size_t i = 0; i < f.size(); i += 3) {
        row[i % row.size()] = static_cast<char>(f[i + 2]);
        row[i % row.size() + 1] = static_cast<char>(f[i + 1]);
        row[i % row.size() + 2] = static_cast<char>(f[i]);
        // A row is written once its last pixel is in: with 5760 bytes a row, first at i = 5757.
        if ((i + 3) % row.size() == 0) raw.write(row.data(), static_cast<std::streamsize>(row.size()));
      }
    }
  }
  const std::string input = "-f rawvideo -pix_fmt rgb24 -s " + std::to_string(kW) + "x" + std::to_string(kH) + " -i '" + (dir / "in.rgb").string() + "'";
  const std::string palette = (dir / "palette.png").string();
  std::system(("ffmpeg -v error -y " + input + " -vf palettegen=max_colors=256:reserve_transparent=0:stats_mode=full '" + palette + "'").c_str());
  std::system(("ffmpeg -v error -y " + input + " -i '" + palette + "' -lavfi paletteuse=dither=none -f rawvideo -pix_fmt rgb24 '" + (dir / "out.rgb").string() + "'").c_str());
  // If ffmpeg failed there is no file to open and the string stays empty, which Run detects by its
  // size.
  std::ifstream in(dir / "out.rgb", std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::filesystem::remove_all(dir);
  return out;
}

// rgb must hold as many bytes as all frames together, since frame f is read from offset f *
// frames[f].size().
double MeanSquaredError(const std::vector<Frame>& frames, const std::string& rgb) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (std::size_t i = 0; i < frames[f].size(); i += 3, n += 3) {
      const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + f * frames[f].size() + i;
      for (int ch = 0; ch < 3; ++ch) {
        const double d = frames[f][i + static_cast<std::size_t>(2 - ch)] - static_cast<double>(p[ch]);
        sum += d * d;
      }
    }
  }
  return sum / static_cast<double>(n);
}

int Run() {
  // The 200-colour frame comes back exactly.
  std::vector<Frame> small{Frame(64 * 64 * 3)};
  for (std::size_t i = 0; i < small[0].size(); i += 3) {
    // The multiplier scatters neighbouring counters over the upper three bytes: pixel 1 gives
    // 0x9E3779B1, so blue 0x79, green 0x37, red 0x9E. Pixel 200 starts the cycle again with black.
    const std::uint32_t c = static_cast<std::uint32_t>((i / 3) % 200) * 2654435761u;
    small[0][i] = static_cast<std::uint8_t>(c >> 8), small[0][i + 1] = static_cast<std::uint8_t>(c >> 16), small[0][i + 2] = static_cast<std::uint8_t>(c >> 24);
  }
  // Comparing with exactly 0.0 works because the sum is of squared whole numbers, so a single
  // wrong channel makes it positive.
  if (MeanSquaredError(small, Ours(small, 64, 64)) != 0.0) {
    bench::ReportMismatch("quantize", "a 200-colour frame is not kept exactly");
    return 1;
  }
  std::vector<Frame> frames;
  for (int f = 0; f < kFrames; ++f) frames.push_back(MakeFrame(f));
  std::vector<Frame> rgba;
  for (const Frame& f : frames) {
    Frame q(static_cast<std::size_t>(kW) * kH * 4);
    // Reorders to the red-first layout libimagequant takes, with every pixel opaque.
    for (std::size_t i = 0, j = 0; i < f.size(); i += 3, j += 4) q[j] = f[i + 2], q[j + 1] = f[i + 1], q[j + 2] = f[i], q[j + 3] = 255;
    rgba.push_back(std::move(q));
  }
  const Mapped ours = Ours(frames, kW, kH);
  if (ours.palette.size() > 256) {
    bench::ReportMismatch("quantize", "more than 256 colours");
    return 1;
  }
  const double ours_mse = MeanSquaredError(frames, ours);
  const std::string theirs = FfmpegMapped(frames);
  if (theirs.size() != frames.size() * frames[0].size()) {
    bench::ReportMismatch("quantize_mse", "ffmpeg gave no frames");
    return 1;
  }
  const double ffmpeg_mse = MeanSquaredError(frames, theirs);
  bench::PairedOptions options;
  options.min_time = 0;
  options.min_rounds = 3;
  for (const int speed : {0, 10}) {
    const std::string name = speed == 0 ? "quantize" : "quantize_speed" + std::to_string(speed);
    const std::string setting = speed == 0 ? "default speed" : "liq_set_speed " + std::to_string(speed);
    const bench::PairedSeconds seconds =
        bench::TimePaired([&] { Mapped m = Ours(frames, kW, kH); }, [&] { Mapped m = Liq(rgba, speed); }, options);
    bench::ReportRatio(name, seconds, 1, LiqThreads(), "libimagequant in process, " + setting + ", no dithering");
    // The timed runs discard their results, so the frames are mapped once more here, outside the
    // timing, to be scored.
    const double liq_mse = MeanSquaredError(frames, Liq(rgba, speed));
    // Below 1 means our frames lie closer to the originals than libimagequant's.
    bench::ReportPlainRatio(name + "_mse", ours_mse / liq_mse,
                            "ours=" + std::to_string(ours_mse) + " ref=" + std::to_string(liq_mse) +
                                " (libimagequant, " + setting + "; ffmpeg palettegen/paletteuse " +
                                std::to_string(ffmpeg_mse) + ")");
  }
  return 0;
}

}  // namespace
}  // namespace mosaro

int main() { return mosaro::Run(); }

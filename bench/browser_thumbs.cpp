// The file browser's thumbnails from a cold cache.
//
// browser_thumbs: the 80 x 60 thumbnails of 60 generated files (20 AVI
// 320 x 240 x 50 frames, 20 FLC 320 x 200 x 50, 20 BMP 640 x 480) as the
// browser makes them (stamp, cache fetch, probe, first frame scaled, cache
// file written) into an empty cache folder, against libffmpegthumbnailer in
// process (size 80 x 60, first frame, raw RGB to memory). Checked first: our
// thumbnails equal each file's first frame scaled to 80 x 60 within a small
// error, and the yardstick made one per file.

#include <libffmpegthumbnailer/videothumbnailerc.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "browser/file_browser.h"
#include "core/com_ptr.h"
#include "core/interfaces/thumbnail_cache.h"
#include "platform/dib/dib.h"
#include "platform/movie/avi_writer.h"
#include "platform/movie/dib_format.h"
#include "platform/movie/flic.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/store_stream.h"
#include "platform/thumbs/thumbnail_cache.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;
// Writes one ramp pattern into three kinds of file, has two thumbnailers picture each file, checks
// the results and then times both over the whole set. Run drives it: MakeFiles returns the
// fixtures, and both thumbnail functions return one pixel vector per fixture in the same order,
// left empty on failure, so an index means the same file in all three lists. The colour functions
// serve the writers and MeanError alike, which lets the check compute the expected pixels without
// decoding a file. A failed check ends the run before any timing.
constexpr int kThumbW = 80, kThumbH = 60, kFilesPerKind = 20, kFrames = 50;

// The pattern of every file: smooth ramps, so that sampling positions matter
// little when thumbnails are compared.
std::uint8_t Blue(int x, int, int) { return static_cast<std::uint8_t>(x / 3); }
std::uint8_t Green(int, int y, int) { return static_cast<std::uint8_t>(y / 2); }
// Only red moves with the frame. No ramp wraps: at 640 x 480 red reaches 1118 / 6 = 186, and in
// the 320 x 240 movie 558 / 6 + 49 = 142.
std::uint8_t Red(int x, int y, int frame) { return static_cast<std::uint8_t>((x + y) / 6 + frame); }

void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}

// Builds a one-stream movie in memory at 15 frames a second. A depth of 8 writes one byte per
// pixel; any other value is written as three, so callers pass 8 or 24.
movie::MovieStore Movie(int width, int height, std::uint16_t bits) {
  movie::MovieStore store;
  AviStreamInfo info;
  info.type = kStreamTypeVideo;
  info.handler = kHandlerDib;
  info.rate = 15;
  info.scale = 1;
  info.frame = {0, 0, width, height};
  store.AddStream(info, movie::MakeDibFormat(width, height, bits));
  // The size of a one-row image is the row's length with its padding, which width times bytes
  // would miss at some widths.
  const std::size_t stride = movie::DibImageSize(width, 1, bits);
  std::vector<movie::Piece> pieces;
  for (int f = 0; f < kFrames; ++f) {
    auto data = std::make_shared<movie::Bytes>(movie::DibImageSize(width, height, bits));
    for (int y = 0; y < height; ++y) {
      std::uint8_t* row = data->data() + stride * static_cast<std::size_t>(height - 1 - y);  // bottom-up
      for (int x = 0; x < width; ++x) {
        if (bits == 8) {
          row[x] = Green(x, y, f);  // the grey palette
        } else {
          row[3 * x] = Blue(x, y, f);
          row[3 * x + 1] = Green(x, y, f);
          row[3 * x + 2] = Red(x, y, f);
        }
      }
    }
    pieces.push_back(movie::WholePiece(std::move(data)));
  }
  store.Insert(0, 0, pieces);
  return store;
}

// A file on disk with what MeanError needs to predict its thumbnail; grey marks a file that holds
// the green ramp alone.
struct Fixture {
  fs::path path;
  int width, height;
  bool grey;
};

// Encodes one file of each kind and writes those bytes under kFilesPerKind names, so encoding is
// done three times, not sixty.
std::vector<Fixture> MakeFiles(const fs::path& folder) {
  std::vector<Fixture> files;
  const movie::MovieStore avi = Movie(320, 240, 24);
  const int streams[] = {0};
  const std::vector<std::uint8_t> avi_bytes = movie::WriteAviBytes(avi, streams);
  auto flc_store = std::make_shared<movie::MovieStore>(Movie(320, 200, 8));
  ComPtr<IAVIStream> flc_stream(movie::CreateStoreStream(flc_store, flc_store->Stream(0).id));
  const std::vector<std::uint8_t> flc_bytes = movie::WriteFlic(flc_stream.get(), false);
  Dib bmp = MakeDib(640, 480, 24);
  for (int y = 0; y < 480; ++y) {
    std::uint8_t* row = bmp.Row(y);
    for (int x = 0; x < 640; ++x) {
      row[3 * x] = Blue(x, y, 0);
      row[3 * x + 1] = Green(x, y, 0);
      row[3 * x + 2] = Red(x, y, 0);
    }
  }
  const std::vector<std::uint8_t> bmp_bytes = WriteBmpFile(bmp);
  // Names without digits before the extension: a numbered picture would be
  // read as a series.
  for (int i = 0; i < kFilesPerKind; ++i) {
    // Twenty files use the letters a to t; a kFilesPerKind above 26 would run past z.
    const std::string tag(1, static_cast<char>('a' + i));
    files.push_back({folder / ("movie_" + tag + ".avi"), 320, 240, false});
    WriteBytes(files.back().path, avi_bytes);
    files.push_back({folder / ("anim_" + tag + ".flc"), 320, 200, true});
    WriteBytes(files.back().path, flc_bytes);
    files.push_back({folder / ("still_" + tag + ".bmp"), 640, 480, false});
    WriteBytes(files.back().path, bmp_bytes);
  }
  return files;
}

// The mean difference of an RGB(A) thumbnail from the pattern's first frame
// sampled at the centres of the thumbnail's pixels.
double MeanError(const std::uint8_t* pixels, int channels, const Fixture& file) {
  double sum = 0;
  for (int y = 0; y < kThumbH; ++y) {
    for (int x = 0; x < kThumbW; ++x) {
      // Integer form of (x + 0.5) * width / 80: for a 320-pixel file, x = 0 samples column 2 and x
      // = 79 column 318.
      const int sx = (2 * x + 1) * file.width / (2 * kThumbW), sy = (2 * y + 1) * file.height / (2 * kThumbH);
      const std::uint8_t* p = pixels + (static_cast<std::size_t>(y) * kThumbW + x) * channels;
      const int want[3] = {file.grey ? Green(sx, sy, 0) : Red(sx, sy, 0), Green(sx, sy, 0),
                           file.grey ? Green(sx, sy, 0) : Blue(sx, sy, 0)};
      for (int c = 0; c < 3; ++c) sum += std::abs(p[c] - want[c]);
    }
  }
  return sum / (3.0 * kThumbW * kThumbH);
}

// Ours: every file's thumbnail through a cache over an empty folder.
std::vector<std::vector<std::uint8_t>> OurThumbnails(const std::vector<Fixture>& files, const fs::path& cache_folder) {
  // Removing the folder on each call makes every round start cold; otherwise the second round
  // could find what the first one cached.
  fs::remove_all(cache_folder);
  ComPtr<IThumbnailCache> cache(CreateThumbnailCache(cache_folder));
  // The callback holds this string by reference and draws whichever file it names, so it is set
  // before each Fetch and must outlive the client.
  std::string rendering;
  ComPtr<IThumbnailClient> client(cache->CreateClient(kThumbW, kThumbH, [&rendering](DrawTarget& target, double) {
    return browser::RenderFileThumbnail(rendering, target, kThumbW, kThumbH);
  }));
  std::vector<std::vector<std::uint8_t>> out;
  for (const Fixture& file : files) {
    rendering = file.path.string();
    const std::uint32_t id = client->Fetch(browser::FileStamp(rendering), 0.0, 0.5);
    const ThumbnailImage* image = id ? cache->GetImage(id) : nullptr;
    // The pixels are copied out, as the image belongs to the cache; a failure adds an empty vector
    // to keep the indexes in step.
    out.push_back(image ? image->pixels : std::vector<std::uint8_t>{});
  }
  return out;
}

std::vector<std::vector<std::uint8_t>> TheirThumbnails(const std::vector<Fixture>& files) {
  video_thumbnailer* thumbnailer = video_thumbnailer_create();
  video_thumbnailer_set_size(thumbnailer, kThumbW, kThumbH);
  // Forces the full 80 x 60; keeping the ratio would turn a 320 x 200 file into 80 x 50, and the
  // size test below would drop it.
  thumbnailer->maintain_aspect_ratio = 0;
  thumbnailer->seek_percentage = 0;
  thumbnailer->thumbnail_image_type = Rgb;
  image_data* data = video_thumbnailer_create_image_data();
  std::vector<std::vector<std::uint8_t>> out;
  for (const Fixture& file : files) {
    std::vector<std::uint8_t> pixels;
    if (video_thumbnailer_generate_thumbnail_to_buffer(thumbnailer, file.path.c_str(), data) == 0 &&
        data->image_data_width == kThumbW && data->image_data_height == kThumbH) {
      pixels.assign(data->image_data_ptr, data->image_data_ptr + data->image_data_size);
    }
    out.push_back(std::move(pixels));
  }
  video_thumbnailer_destroy_image_data(data);
  video_thumbnailer_destroy(thumbnailer);
  return out;
}

int Run() {
  // The process id keeps two runs at once from deleting each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("mosaro_bench_thumbs_" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "files");
  bench::ReportNote("browser_thumbs writes to " + folder.string());
  const std::vector<Fixture> files = MakeFiles(folder / "files");
  const fs::path cache_folder = folder / "cache";

  const auto ours = OurThumbnails(files, cache_folder);
  const auto theirs = TheirThumbnails(files);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = files[i].path.filename().string();
    // RGBA, so 4 x 80 x 60 = 19,200 bytes. This comes before MeanError, which indexes that far
    // without checking the size.
    if (ours[i].size() != static_cast<std::size_t>(4) * kThumbW * kThumbH) {
      bench::ReportMismatch("browser_thumbs", "no thumbnail of ours for " + name);
      return 1;
    }
    if (const double error = MeanError(ours[i].data(), 4, files[i]); error > 2.0) {
      bench::ReportMismatch("browser_thumbs", name + " differs from its first frame by " + std::to_string(error));
      return 1;
    }
    // Packed RGB, 14,400 bytes; only the size is tested here, the colours are not compared.
    if (theirs[i].size() != static_cast<std::size_t>(3) * kThumbW * kThumbH) {
      bench::ReportMismatch("browser_thumbs", "the yardstick made no thumbnail of " + name);
      return 1;
    }
  }

  bench::PairedOptions options;
  options.min_rounds = 5;
  // Each call makes all 60 thumbnails and throws them away. Our time also includes clearing the
  // cache folder.
  const bench::PairedSeconds seconds =
      bench::TimePaired([&] { OurThumbnails(files, cache_folder); }, [&] { TheirThumbnails(files); }, options);
  bench::ReportRatio("browser_thumbs", seconds, 1, 1, "libffmpegthumbnailer");
  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace mosaro

int main() { return mosaro::Run(); }

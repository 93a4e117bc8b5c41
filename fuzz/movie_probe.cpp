// The browser's probe: any file is described or refused without a throw, and
// a description agrees with itself. The first byte picks the file's name
// extension (the readers go by content, TGA by its extension).
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/movie/movie_probe.h"

namespace {

const std::string& Folder() {
  static const std::string folder = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / ("mosaro_probe_" + std::to_string(getpid()));
    std::filesystem::create_directories(p);
    return p.string();
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kExtensions[] = {"avi", "flc", "fli", "bmp", "gif", "tga", "pcx", "jpg", "tif"};
  if (size == 0) return 0;
  const std::string path = Folder() + "/probe." + kExtensions[data[0] % std::size(kExtensions)];
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size > 1 && std::fwrite(data + 1, 1, size - 1, file) != size - 1) std::abort();
  std::fclose(file);
  if (auto probe = mosaro::movie::ProbeMovieFile(path)) {
    if (probe->width <= 0 || probe->height <= 0 || probe->frames <= 0) std::abort();
    if (probe->first.width != probe->width || probe->first.height != probe->height) std::abort();
    if (probe->first.pixels.size() < probe->first.Stride() * static_cast<std::size_t>(probe->height)) std::abort();
  }
  std::filesystem::remove(path);
  return 0;
}

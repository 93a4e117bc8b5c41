// Palette files of the colour reduction: any bytes give a palette of at most
// 256 colours or a reason, never a crash.
#include <cstdint>
#include <cstdlib>

#include "files/movie_frame_avi_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mosaro::PaletteFile palette;
  std::string why;
  const bool read = mosaro::ReadPaletteFromBytes({data, data + size}, "bmp", &palette, &why);
  if (palette.colors.size() > 256 || read != why.empty()) std::abort();
  return 0;
}

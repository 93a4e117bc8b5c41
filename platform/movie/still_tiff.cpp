// TIFF pictures through libtiff, over memory. The library's messages go to
// the opened file's own handler and end up in the error text.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <tiffio.h>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

// The bytes a TIFF handle reads from or writes to.
struct MemoryFile {
  const std::uint8_t* data = nullptr;
  Bytes* out = nullptr;
  std::uint64_t size = 0;
  std::uint64_t at = 0;
  std::string message;
};

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n < 0) return 0;
  const std::uint64_t left = f->at < f->size ? f->size - f->at : 0;
  const auto count = static_cast<std::uint64_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n)));
  const std::uint8_t* from = f->out ? f->out->data() : f->data;
  if (count > 0) std::memcpy(buffer, from + f->at, count);
  f->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->out || n < 0) return -1;
  const std::uint64_t end = f->at + static_cast<std::uint64_t>(n);
  if (end > f->out->size()) f->out->resize(end);
  std::memcpy(f->out->data() + f->at, buffer, static_cast<std::size_t>(n));
  f->at = end;
  f->size = std::max<std::uint64_t>(f->size, end);
  return n;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->size : 0;
  f->at = base + offset;
  return f->at;
}

int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    f->message = text;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

TiffPtr Open(MemoryFile& file, const char* mode, tmsize_t most) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, &file);
  if (most > 0) TIFFOpenOptionsSetMaxSingleMemAlloc(options, most);
  TiffPtr tif(TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options));
  TIFFOpenOptionsFree(options);
  return tif;
}

bool SniffTiff(std::span<const std::uint8_t> d) {
  return d.size() >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                           (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42));
}

StillImage DecodeTiff(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  MemoryFile file;
  file.data = data.data();
  file.size = data.size();
  auto bad = [&file] { ThrowBadFile("the TIFF file is unreadable (" + (file.message.empty() ? std::string("no picture") : file.message) + ")"); };
  TiffPtr tif = Open(file, "rm", static_cast<tmsize_t>(limits.frame_bytes + (limits.frame_bytes / 3)));
  if (!tif) bad();
  std::uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height)) bad();
  CheckFrameSize(width, height, 4, limits, "TIFF");
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  if (!TIFFReadRGBAImageOriented(tif.get(), width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) bad();
  StillImage image = MakeStill(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false);
  std::uint8_t* d = image.pixels.data();
  for (std::uint32_t pixel : raster) {
    *d++ = static_cast<std::uint8_t>(TIFFGetR(pixel));
    *d++ = static_cast<std::uint8_t>(TIFFGetG(pixel));
    *d++ = static_cast<std::uint8_t>(TIFFGetB(pixel));
  }
  return image;
}

Bytes EncodeTiff(const StillImage& source) {
  const StillImage image = ToRgb(source);
  Bytes out;
  MemoryFile file;
  file.out = &out;
  {
    TiffPtr tif = Open(file, "w", 0);
    auto fail = [&file] { throw MovieError(kErrorWrite, "The TIFF file cannot be made: " + file.message + "."); };
    if (!tif) fail();
    TIFF* t = tif.get();
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
    for (std::int32_t y = 0; y < image.height; ++y) {
      if (TIFFWriteScanline(t, const_cast<std::uint8_t*>(image.Row(y)), static_cast<std::uint32_t>(y), 0) < 0) fail();
    }
    if (!TIFFWriteDirectory(t)) fail();
  }
  out.resize(file.size);
  return out;
}

}  // namespace

const StillCodec kTiffCodec{"TIFF", SniffTiff, DecodeTiff, EncodeTiff, false, nullptr, nullptr, false};

}  // namespace mosaro::movie

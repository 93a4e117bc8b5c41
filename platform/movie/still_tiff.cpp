// TIFF pictures through libtiff, over memory. The library's messages go to
// the opened file's own handler and end up in the error text. Every page is
// a frame; an extra alpha sample (unassociated, or associated: the colours
// multiplied by it, divided back here) is the picture's alpha.

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <tiffio.h>

#include "platform/movie/lazy_library.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

// The libtiff functions called, the library opened by the first TIFF file
// read or written (MOSARO_TIFF_LIBRARY: the file name of the one built
// against).
#define MOSARO_TIFF_FUNCTIONS(X) \
  X(TIFFClientOpenExt) \
  X(TIFFClose) \
  X(TIFFDefaultStripSize) \
  X(TIFFGetField) \
  X(TIFFGetFieldDefaulted) \
  X(TIFFIsTiled) \
  X(TIFFOpenOptionsAlloc) \
  X(TIFFOpenOptionsFree) \
  X(TIFFOpenOptionsSetErrorHandlerExtR) \
  X(TIFFOpenOptionsSetMaxSingleMemAlloc) \
  X(TIFFOpenOptionsSetWarningHandlerExtR) \
  X(TIFFReadDirectory) \
  X(TIFFReadRGBAImageOriented) \
  X(TIFFReadScanline) \
  X(TIFFScanlineSize64) \
  X(TIFFSetField) \
  X(TIFFWriteDirectory) \
  X(TIFFWriteScanline)

// The same list is expanded twice, once into the members and once into the constructor's body, so
// a libtiff function added to it turns up in both places.
struct Libtiff : LazyLibrary {
  MOSARO_TIFF_FUNCTIONS(MOSARO_LAZY_POINTER)
  Libtiff() : LazyLibrary(MOSARO_TIFF_LIBRARY) { MOSARO_TIFF_FUNCTIONS(MOSARO_LAZY_FIND) }
};

// The libtiff functions used below are called through this table; only constants, types and macros
// such as TIFFGetR come straight from the header.
const Libtiff& Tiff() { return LoadedLibrary<Libtiff>("TIFF"); }


// The bytes a TIFF handle reads from or writes to.
struct MemoryFile {
  // Set for reading only. The bytes belong to the caller and must outlive the handle.
  const std::uint8_t* data = nullptr;
  // Null while reading, which is how WriteProc knows to refuse; when set, ReadProc reads from it
  // too.
  Bytes* out = nullptr;
  // The logical end of the file: fixed when reading, moved up by WriteProc to the furthest byte
  // written.
  std::uint64_t size = 0;
  // May lie past size after a seek; ReadProc then returns 0 bytes, and WriteProc grows the output.
  std::uint64_t at = 0;
  std::string message;
};

// Reads up to the end and returns a short count there. With size 100, at 90 and a request for 20,
// it copies 10 and leaves at on 100.
tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n < 0) return 0;
  // The comparison comes first because the subtraction is unsigned and would wrap if at were past
  // size.
  const std::uint64_t left = f->at < f->size ? f->size - f->at : 0;
  const auto count = static_cast<std::uint64_t>(std::min<std::uint64_t>(left, static_cast<std::uint64_t>(n)));
  // A file being written can be read back through the same handle, so the source depends on which
  // side is set.
  const std::uint8_t* from = f->out ? f->out->data() : f->data;
  if (count > 0) std::memcpy(buffer, from + f->at, count);
  f->at += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (!f->out || n < 0) return -1;
  const std::uint64_t end = f->at + static_cast<std::uint64_t>(n);
  // Grows only: libtiff goes back to fill in offsets written earlier, and such a write must not
  // cut off what follows it.
  if (end > f->out->size()) f->out->resize(end);
  std::memcpy(f->out->data() + f->at, buffer, static_cast<std::size_t>(n));
  f->at = end;
  f->size = std::max<std::uint64_t>(f->size, end);
  return n;
}

toff_t SeekProc(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  std::uint64_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->size : 0;
  // The offset type is unsigned, so a step backwards arrives as a huge value and the sum wraps
  // round to the right place: at 10 with an offset of -4 gives 6.
  f->at = base + offset;
  return f->at;
}

// Nothing to release here, as the MemoryFile and its bytes belong to whoever opened the handle.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }
// Returning 0 declines memory mapping, so the data goes through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// Keeps the first message only, since libtiff may report further errors as a failure passes up
// through its layers. The text is cut at 255 characters.
int KeepError(TIFF*, void* user, const char*, const char* format, va_list args) {
  auto* f = static_cast<MemoryFile*>(user);
  if (f->message.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    f->message = text;
  }
  // Nonzero tells libtiff the error is dealt with, so its global handler is not called as well.
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffClose {
  // Closing a handle opened for writing can still flush through WriteProc, so the MemoryFile has
  // to be alive at this point.
  void operator()(TIFF* t) const { Tiff().TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffClose>;

// The handle keeps the address of file, both for input and output and for error messages, so file
// must neither move nor be destroyed before the handle. A most of 0 leaves single allocations
// without a limit set here.
TiffPtr Open(MemoryFile& file, const char* mode, tmsize_t most) {
  TIFFOpenOptions* options = Tiff().TIFFOpenOptionsAlloc();
  Tiff().TIFFOpenOptionsSetErrorHandlerExtR(options, KeepError, &file);
  Tiff().TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, &file);
  if (most > 0) Tiff().TIFFOpenOptionsSetMaxSingleMemAlloc(options, most);
  TiffPtr tif(Tiff().TIFFClientOpenExt("memory", mode, &file, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                UnmapProc, options));
  // The open handle has taken what it needs from the options, so they are freed whether or not the
  // open succeeded.
  Tiff().TIFFOpenOptionsFree(options);
  return tif;
}

// The byte order mark, then the number 42 in that order: 42, 0 after II and 0, 42 after MM.
// BigTIFF carries 43 and is not matched.
bool SniffTiff(std::span<const std::uint8_t> d) {
  return d.size() >= 4 && ((d[0] == 'I' && d[1] == 'I' && d[2] == 42 && d[3] == 0) ||
                           (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && d[3] == 42));
}

// Colours over alpha back from multiplied: rounded, 0 where the alpha is 0.
std::uint8_t Unmultiplied(std::uint32_t colour, std::uint32_t alpha) {
  if (alpha == 0) return 0;
  // Half the alpha is added to round: colour 64 over alpha 128 gives (16320 + 64) / 128 = 128. The
  // cap covers a colour larger than its alpha, such as 200 over 100, which would give 510.
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, (colour * 255 + alpha / 2) / alpha));
}

// Adding about half the divisor rounds to nearest: 65535 gives 255 and 32768 gives 128. The
// largest product stays well inside 32 bits.
std::uint8_t Scale16(std::uint16_t v) { return static_cast<std::uint8_t>((std::uint32_t{v} * 255 + 32767) / 65535); }

[[noreturn]] void Unreadable(const MemoryFile& file) {
  ThrowBadFile("the TIFF file is unreadable (" + (file.message.empty() ? std::string("no picture") : file.message) + ")");
}

// The data opened for reading through file, its first page current.
TiffPtr OpenToRead(MemoryFile& file, std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  file.data = data.data();
  file.size = data.size();
  // The "m" turns memory mapping off. The limit applies to each single allocation by libtiff and
  // leaves a third over the frame budget: 300 MB of frame allows 400 MB.
  TiffPtr tif = Open(file, "rm", static_cast<tmsize_t>(limits.frame_bytes + (limits.frame_bytes / 3)));
  if (!tif) Unreadable(file);
  return tif;
}

// The page of the current directory. Strips of 8 or 16-bit grey or RGB
// samples, top-left first, are read as stored; other layouts through
// libtiff's RGBA reader, whose colours come multiplied by the alpha and are
// divided back.
StillImage DecodePage(TIFF* t, const MemoryFile& file, const DecodeLimits& limits) {
  std::uint32_t width = 0, height = 0;
  if (!Tiff().TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &width) || !Tiff().TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height)) Unreadable(file);
  // Checked before anything is allocated from the file's own numbers. Four bytes a pixel also
  // matches the raster used further down.
  CheckFrameSize(width, height, 4, limits, "TIFF");
  std::uint16_t samples = 1, bits = 1, planar = PLANARCONFIG_CONTIG, orientation = ORIENTATION_TOPLEFT, photometric = 0;
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  Tiff().TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &samples);
  Tiff().TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &bits);
  Tiff().TIFFGetFieldDefaulted(t, TIFFTAG_PLANARCONFIG, &planar);
  Tiff().TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
  Tiff().TIFFGetFieldDefaulted(t, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  // This tag has no default in libtiff, so its absence is noted here and sends the page to the
  // RGBA reader.
  const bool has_photometric = Tiff().TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &photometric) != 0;
  // The number of colour samples the direct path can handle; 0 stands for a layout left to
  // libtiff, such as palette or YCbCr.
  const int colours = !has_photometric                    ? 0
                      : photometric == PHOTOMETRIC_RGB     ? 3
                      : photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ? 1
                                                           : 0;
  // Only the first extra sample is considered as alpha; further ones are skipped over by the
  // sample stride.
  const std::uint16_t alpha_kind = extra_count > 0 && extra ? extra[0] : EXTRASAMPLE_UNSPECIFIED;
  const bool has_alpha = alpha_kind == EXTRASAMPLE_ASSOCALPHA || alpha_kind == EXTRASAMPLE_UNASSALPHA;
  const bool multiplied = alpha_kind == EXTRASAMPLE_ASSOCALPHA;
  StillImage image = MakeStill(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), false);
  if (has_alpha) image.alpha.assign(static_cast<std::size_t>(width) * height, 255);
  const std::size_t line_bytes = static_cast<std::size_t>(width) * samples * (bits / 8);
  // Each condition guards the indexing below. The sample count must be the colours plus the
  // extras, so that the first extra sits right after the colours, and libtiff's row size must
  // equal line_bytes, so that TIFFReadScanline exactly fills line. A row of 100 RGB pixels with
  // alpha at 8 bits has 4 samples and 400 bytes.
  const bool as_stored = colours > 0 && (bits == 8 || bits == 16) && planar == PLANARCONFIG_CONTIG &&
                         orientation == ORIENTATION_TOPLEFT && !Tiff().TIFFIsTiled(t) && samples >= colours &&
                         samples == colours + extra_count && Tiff().TIFFScanlineSize64(t) == static_cast<std::uint64_t>(line_bytes);
  if (as_stored) {
    std::vector<std::uint8_t> line(line_bytes);
    std::vector<std::uint16_t> deep(bits == 16 ? static_cast<std::size_t>(width) * samples : 0);
    for (std::uint32_t y = 0; y < height; ++y) {
      // Rows are asked for from top to bottom, the order in which compressed strips decode.
      if (Tiff().TIFFReadScanline(t, line.data(), y, 0) < 0) Unreadable(file);
      // libtiff has already put the samples in the machine's byte order, so a plain copy into
      // 16-bit storage is enough.
      if (bits == 16) std::memcpy(deep.data(), line.data(), line_bytes);
      const auto sample = [&](std::uint32_t x, int s) -> std::uint8_t {
        const std::size_t at = static_cast<std::size_t>(x) * samples + static_cast<std::size_t>(s);
        return bits == 8 ? line[at] : Scale16(deep[at]);
      };
      std::uint8_t* d = image.Row(static_cast<std::int32_t>(y));
      std::uint8_t* a = has_alpha ? image.alpha.data() + static_cast<std::size_t>(y) * width : nullptr;
      for (std::uint32_t x = 0; x < width; ++x, d += 3) {
        // Grey has one colour sample, repeated into all three channels.
        for (int c = 0; c < 3; ++c) d[c] = sample(x, colours == 3 ? c : 0);
        if (photometric == PHOTOMETRIC_MINISWHITE) {
          for (int c = 0; c < 3; ++c) d[c] = static_cast<std::uint8_t>(255 - d[c]);
        }
        if (!a) continue;
        // The alpha follows the colours: sample 3 for RGB, sample 1 for grey.
        a[x] = sample(x, colours);
        if (multiplied) {
          for (int c = 0; c < 3; ++c) d[c] = Unmultiplied(d[c], a[x]);
        }
      }
    }
    return image;
  }
  std::vector<std::uint32_t> raster(static_cast<std::size_t>(width) * height);
  // Asking for top left makes raster[0] the first pixel of the top row, where libtiff would
  // otherwise start at the bottom. The final 0 lets it go on past data it cannot decode.
  if (!Tiff().TIFFReadRGBAImageOriented(t, width, height, raster.data(), ORIENTATION_TOPLEFT, 0)) Unreadable(file);
  std::uint8_t* d = image.pixels.data();
  for (std::size_t i = 0; i < raster.size(); ++i, d += 3) {
    const std::uint32_t pixel = raster[i];
    d[0] = static_cast<std::uint8_t>(TIFFGetR(pixel));
    d[1] = static_cast<std::uint8_t>(TIFFGetG(pixel));
    d[2] = static_cast<std::uint8_t>(TIFFGetB(pixel));
    if (!has_alpha) continue;
    const std::uint8_t alpha = static_cast<std::uint8_t>(TIFFGetA(pixel));
    image.alpha[i] = alpha;
    // Done for both kinds of alpha here, since the RGBA reader multiplies unassociated colours
    // itself.
    for (int c = 0; c < 3; ++c) d[c] = Unmultiplied(d[c], alpha);
  }
  return image;
}

// The page placed at the top left of a frame of that size (black and, where
// the page has alpha, clear around it).
StillImage Placed(const StillImage& page, std::int32_t width, std::int32_t height) {
  // The frame must be at least as large as the page in both directions, as the rows are copied
  // without clipping; DecodeTiffPages passes the maxima over all pages.
  if (page.width == width && page.height == height) return page;
  StillImage frame = MakeStill(width, height, false);
  if (page.HasAlpha()) frame.alpha.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
  for (std::int32_t y = 0; y < page.height; ++y) {
    std::memcpy(frame.Row(y), page.Row(y), page.Stride());
    if (page.HasAlpha()) {
      // Source and target rows have different lengths: row 2 of a page 50 wide goes from offset
      // 100 to offset 160 in a frame 80 wide.
      std::memcpy(frame.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                  page.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(page.width),
                  static_cast<std::size_t>(page.width));
    }
  }
  return frame;
}

// Every page but reduced-resolution copies (thumbnails), each a frame the
// size of the largest.
StillFrames DecodeTiffPages(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  // Declared before the handle, so that it is destroyed after it.
  MemoryFile file;
  const TiffPtr tif = OpenToRead(file, data, limits);
  std::vector<StillImage> pages;
  std::size_t held = 0;
  do {
    std::uint32_t kind = 0;
    // In a do-while loop, continue still runs the condition, so this moves on to the next
    // directory. The first page is kept even when marked as reduced, which leaves pages never
    // empty.
    if (Tiff().TIFFGetField(tif.get(), TIFFTAG_SUBFILETYPE, &kind) && (kind & FILETYPE_REDUCEDIMAGE) != 0 && !pages.empty()) continue;
    pages.push_back(DecodePage(tif.get(), file, limits));
    held += pages.back().pixels.size() + pages.back().alpha.size();
    if (held > limits.total_bytes) throw MovieError(kErrorOutOfMemory, "The TIFF file's pages are too large to open.");
  } while (Tiff().TIFFReadDirectory(tif.get()));
  std::int32_t width = 0, height = 0;
  for (const StillImage& page : pages) {
    width = std::max(width, page.width);
    height = std::max(height, page.height);
  }
  // Checked again because width and height may come from different pages: 100x10 and 10x100 make a
  // 100x100 frame.
  CheckFrameSize(width, height, 4, limits, "TIFF");
  StillFrames frames;
  for (const StillImage& page : pages) frames.frames.push_back(Placed(page, width, height));
  return frames;
}

StillImage DecodeTiff(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  MemoryFile file;
  const TiffPtr tif = OpenToRead(file, data, limits);
  return DecodePage(tif.get(), file, limits);
}

Bytes EncodeTiff(const StillImage& source) {
  const StillImage image = ToRgb(source);
  Bytes out;
  MemoryFile file;
  file.out = &out;
  {
    // The inner block closes the handle before out is returned, as closing may still write.
    TiffPtr tif = Open(file, "w", 0);
    auto fail = [&file] { throw MovieError(kErrorWrite, "The TIFF file cannot be made: " + file.message + "."); };
    if (!tif) fail();
    TIFF* t = tif.get();
    Tiff().TIFFSetField(t, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width));
    Tiff().TIFFSetField(t, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height));
    Tiff().TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    Tiff().TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    Tiff().TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    Tiff().TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    Tiff().TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    Tiff().TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // Asked for only after the width, samples and bits are set, because the default strip size is
    // worked out from the row size.
    Tiff().TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, Tiff().TIFFDefaultStripSize(t, 0));
    for (std::int32_t y = 0; y < image.height; ++y) {
      if (Tiff().TIFFWriteScanline(t, const_cast<std::uint8_t*>(image.Row(y)), static_cast<std::uint32_t>(y), 0) < 0) fail();
    }
    // Writes out the last strip and the directory here, where failure can be seen; TIFFClose
    // returns nothing.
    if (!Tiff().TIFFWriteDirectory(t)) fail();
  }
  out.resize(file.size);
  return out;
}

}  // namespace

// DecodeTiff gives the first page alone, DecodeTiffPages the pages as frames.
const StillCodec kTiffCodec{"TIFF", SniffTiff, DecodeTiff, EncodeTiff, false, DecodeTiffPages, nullptr, false};

}  // namespace mosaro::movie

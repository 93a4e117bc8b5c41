#pragma once
// The still-picture codecs: each reads a file's bytes into an image and
// writes an image into a file's bytes. Readers take outside input: sizes are
// checked against the limits before anything is allocated, the libraries'
// complaints end up in the error text (MovieError kErrorBadFile), and no
// library may end the process.
//
// BMP, DIB and RLE through the DIB layer (RLE: 8-bit run-length codes);
// JPEG through libjpeg-turbo (quality 95); TIFF through libtiff (RGB, LZW);
// GIF through giflib (indexed only); TGA and PCX through FFmpeg's codecs.
// Indexed images come back indexed where the format holds a palette.

#include <span>

#include "platform/movie/still_image.h"

namespace mosaro::movie {

struct StillCodec {
  // The format's name in messages ("JPEG").
  const char* name;
  // True when the bytes start like a file of this format (null: known only
  // by the extension).
  bool (*sniff)(std::span<const std::uint8_t> data);
  StillImage (*decode)(std::span<const std::uint8_t> data, const DecodeLimits& limits);
  Bytes (*encode)(const StillImage& image);
  // The format holds only images of 256 colours.
  bool indexed_only;
};

extern const StillCodec kBmpCodec;
extern const StillCodec kRleCodec;
extern const StillCodec kJpegCodec;
extern const StillCodec kTiffCodec;
extern const StillCodec kGifCodec;
extern const StillCodec kTgaCodec;
extern const StillCodec kPcxCodec;

}  // namespace mosaro::movie

#pragma once
// The still-picture codecs: each reads a file's bytes into an image and
// writes an image into a file's bytes. Readers take outside input: sizes are
// checked against the limits before anything is allocated, the libraries'
// complaints end up in the error text (MovieError kErrorBadFile), and no
// library may end the process.
//
// BMP, DIB and RLE through the DIB layer (RLE: 8-bit run-length codes);
// JPEG through libjpeg-turbo (quality 95); TIFF through libtiff (RGB, LZW);
// GIF through giflib (indexed only); PNG through libpng; TGA and PCX through
// FFmpeg's codecs. Indexed images come back indexed where the format holds a
// palette. Alpha is read where the file holds it (PNG, TIFF's extra alpha
// sample, 32-bit BMP and TGA) and written to PNG. Every page of a TIFF and
// every image of a GIF is read; a GIF of several frames is written as an
// animation.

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
  // Every picture of the file (null: the one decode gives).
  StillFrames (*decode_frames)(std::span<const std::uint8_t> data, const DecodeLimits& limits);
  // Several frames in one file (null: one picture a file).
  Bytes (*encode_frames)(const StillFrames& frames);
  // encode writes the image's alpha.
  bool writes_alpha;
};

extern const StillCodec kBmpCodec;
extern const StillCodec kRleCodec;
extern const StillCodec kJpegCodec;
extern const StillCodec kTiffCodec;
extern const StillCodec kGifCodec;
extern const StillCodec kTgaCodec;
extern const StillCodec kPcxCodec;
extern const StillCodec kPngCodec;

}  // namespace mosaro::movie

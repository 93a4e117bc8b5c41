// BMP, DIB and RLE pictures through the DIB layer.

#include <algorithm>

#include "core/exceptions.h"
#include "platform/dib/dib.h"
#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

// Turns the DIB layer's images into StillImage and back, for plain and run-length coded BMP files.
// DecodeBmp has ParseBmpFile take the file apart, then unpacks the pixels to one index byte or
// three colour bytes each; both encoders go through ToDib, which does the reverse. DIB pixels are
// blue first and StillImage's red first, so both directions swap them.
bool SniffBmp(std::span<const std::uint8_t> d) { return d.size() >= 2 && d[0] == 'B' && d[1] == 'M'; }

StillImage DecodeBmp(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  Dib dib;
  try {
    dib = ParseBmpFile(data);
  } catch (const CArchiveException& e) {
    // Callers of a codec expect MovieError for bad input, so the DIB layer's own exception must
    // not get past here.
    ThrowBadFile(std::string("the BMP file is unreadable (") + e.what() + ")");
  }
  const bool indexed = dib.BitCount() <= 8;
  CheckFrameSize(dib.Width(), dib.Height(), indexed ? 1 : 3, limits, "BMP");
  StillImage image = MakeStill(dib.Width(), dib.Height(), indexed);
  if (indexed) {
    image.palette.resize(std::min<std::size_t>(dib.palette.size(), 256));
    for (std::size_t i = 0; i < image.palette.size(); ++i) {
      image.palette[i] = {dib.palette[i].red, dib.palette[i].green, dib.palette[i].blue};
    }
  }
  const int bits = dib.BitCount();
  if (!dib.alpha.empty()) {
    image.alpha.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    for (std::int32_t y = 0; y < image.height; ++y) {
      std::copy_n(dib.AlphaRow(y), image.width, image.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
    }
  }
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* s = dib.Row(y);
    std::uint8_t* d = image.Row(y);
    for (std::int32_t x = 0; x < image.width; ++x) {
      if (bits == 24) {
        d[3 * x] = s[3 * x + 2];
        d[3 * x + 1] = s[3 * x + 1];
        d[3 * x + 2] = s[3 * x];
      } else {
        const int per_byte = 8 / bits;
        // The leftmost pixel sits in the highest bits: at 4 bits a pixel, x = 0 shifts by 4 and x
        // = 1 by 0; at 8 bits the shift is 0 and the mask 255.
        const int shift = 8 - bits * (x % per_byte + 1);
        d[x] = static_cast<std::uint8_t>(s[x / per_byte] >> shift & ((1 << bits) - 1));
      }
    }
  }
  return image;
}

Dib ToDib(const StillImage& image) {
  Dib dib = MakeDib(image.width, image.height, image.indexed ? 8 : 24);
  if (image.indexed) {
    // The table has 256 entries whatever the image's palette holds, the rest staying zero;
    // clr_used below must agree with it.
    dib.palette.assign(256, RgbQuad{});
    for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
      dib.palette[i] = {image.palette[i][2], image.palette[i][1], image.palette[i][0], 0};
    }
    dib.header.clr_used = 256;
  }
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* s = image.Row(y);
    std::uint8_t* d = dib.Row(y);
    if (image.indexed) {
      std::copy_n(s, image.width, d);
      continue;
    }
    for (std::int32_t x = 0; x < image.width; ++x) {
      d[3 * x] = s[3 * x + 2];
      d[3 * x + 1] = s[3 * x + 1];
      d[3 * x + 2] = s[3 * x];
    }
  }
  return dib;
}

Bytes EncodeBmp(const StillImage& image) { return WriteBmpFile(ToDib(image)); }
Bytes EncodeRle(const StillImage& image) { return WriteBmpFile(ToDib(image), true); }

}  // namespace

const StillCodec kBmpCodec{"BMP", SniffBmp, DecodeBmp, EncodeBmp, false, nullptr, nullptr, false};
// Sniffing cannot tell this codec from kBmpCodec, as both share SniffBmp and DecodeBmp; only the
// encoder and indexed_only differ.
const StillCodec kRleCodec{"RLE", SniffBmp, DecodeBmp, EncodeRle, true, nullptr, nullptr, false};

}  // namespace mosaro::movie

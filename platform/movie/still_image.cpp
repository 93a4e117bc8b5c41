/*
 * Turns pictures between the StillImage form (top-down rows without padding, red first) and DIB
 * form (bottom-up padded rows, blue first), with the alpha plane carried beside the colours by
 * functions of its own. MakeStill allocates whatever size it is given, so a size from outside has
 * to pass CheckFrameSize first. The one piece of shared state is the limit on decoded frames: a
 * DecodeLimits copies it when constructed, so a later change leaves existing limits as they were.
 */
#include "platform/movie/still_image.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace {
// 2 << 30 is 2,147,483,648 bytes. Atomic, so that one thread may set it while another builds its
// limits.
std::atomic<std::size_t> g_decoded_frames_limit{std::size_t{2} << 30};
}  // namespace

std::size_t DecodedFramesLimit() { return g_decoded_frames_limit; }
void SetDecodedFramesLimit(std::size_t bytes) { g_decoded_frames_limit = bytes; }

void CheckFrameSize(std::int64_t width, std::int64_t height, int bytes_per_pixel, const DecodeLimits& limits,
                    const std::string& format) {
  // The sides are tested before the product: two negative ones would multiply to a plausible
  // positive size.
  if (width < 1 || height < 1 || width > kMaxFrameSide || height > kMaxFrameSide) {
    ThrowBadFile("the " + format + " picture is " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels");
  }
  // At 3 bytes a pixel, 5000 x 5000 needs 75,000,000 bytes, more than the default 67,108,864. This
  // is reported as a lack of memory, not as a bad file.
  if (static_cast<std::uint64_t>(width * height * bytes_per_pixel) > limits.frame_bytes) {
    throw MovieError(kErrorOutOfMemory, "The " + format + " picture of " + std::to_string(width) + " x " +
                                            std::to_string(height) + " pixels is too large to open.");
  }
}

StillImage MakeStill(std::int32_t width, std::int32_t height, bool indexed) {
  StillImage image;
  image.width = width;
  image.height = height;
  image.indexed = indexed;
  // Stride() depends on width and indexed, so both are set by now: 10 x 4 pixels take 40 bytes
  // indexed, 120 as RGB.
  image.pixels.assign(image.Stride() * static_cast<std::size_t>(height), 0);
  return image;
}

StillImage ToRgb(const StillImage& image) {
  if (!image.indexed) return image;
  StillImage out = MakeStill(image.width, image.height, false);
  // Alpha has its own plane and does not depend on how colours are stored, so it is copied as it
  // is; the palette of the result stays empty.
  out.alpha = image.alpha;
  std::uint8_t* d = out.pixels.data();
  for (std::uint8_t index : image.pixels) {
    const Rgb c = index < image.palette.size() ? image.palette[index] : Rgb{};
    d[0] = c[0];
    d[1] = c[1];
    d[2] = c[2];
    d += 3;
  }
  return out;
}

StillImage FrameToStill(const BitmapHeader& header, std::span<const std::uint32_t> palette,
                        std::span<const std::uint8_t> bits) {
  const bool indexed = header.bit_count == 8;
  // A negative height marks a DIB stored top-down; the image keeps the absolute value.
  const std::int32_t rows = header.height < 0 ? -header.height : header.height;
  StillImage image = MakeStill(header.width, rows, indexed);
  if (indexed) {
    // Filled up to 256 entries, black past the given ones, so that each possible index byte has a
    // colour.
    image.palette.resize(256);
    for (std::size_t i = 0; i < 256 && i < palette.size(); ++i) {
      // Red is in bits 16 to 23 and blue in the lowest: 0x00FF8000 becomes 255, 128, 0.
      image.palette[i] = {static_cast<std::uint8_t>(palette[i] >> 16), static_cast<std::uint8_t>(palette[i] >> 8),
                          static_cast<std::uint8_t>(palette[i])};
    }
  }
  const std::uint32_t stride = DibStride(header.width, header.bit_count);
  // A short (or empty) frame reads as black.
  if (bits.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(rows)) return image;
  // 3 bytes for 24-bit pixels, 4 for 32-bit ones, whose fourth byte is passed over and does not
  // become alpha.
  const int step = header.bit_count / 8;
  for (std::int32_t y = 0; y < rows; ++y) {
    // Of 4 rows stored bottom-up, image row 0 is stored row 3.
    const std::int32_t stored = header.height < 0 ? y : rows - 1 - y;
    const std::uint8_t* s = bits.data() + static_cast<std::size_t>(stored) * stride;
    std::uint8_t* d = image.Row(y);
    if (indexed) {
      std::memcpy(d, s, static_cast<std::size_t>(header.width));
      continue;
    }
    for (std::int32_t x = 0; x < header.width; ++x, s += step, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return image;
}

Bytes AlphaOfFrame(const StillImage& alpha_frame) {
  Bytes levels(static_cast<std::size_t>(alpha_frame.width) * static_cast<std::size_t>(alpha_frame.height));
  if (!alpha_frame.indexed) {
    // In an RGB frame the red byte alone is taken as the level, which is enough for greys.
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = alpha_frame.pixels[3 * i];
    return levels;
  }
  // The level of each index is worked out once; an index past the palette gives 0, fully
  // transparent.
  std::array<std::uint8_t, 256> level{};
  for (std::size_t v = 0; v < 256; ++v) level[v] = v < alpha_frame.palette.size() ? alpha_frame.palette[v][0] : 0;
  for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = level[alpha_frame.pixels[i]];
  return levels;
}

Bytes AlphaFormat(std::int32_t width, std::int32_t height) { return MakeDibFormat(width, height, 8); }

Bytes AlphaToDibBits(const StillImage& image) {
  const std::uint32_t stride = DibStride(image.width, 8);
  // The fill of 255 is the whole answer for an image without alpha; otherwise it remains only in
  // the row padding.
  Bytes bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height), 255);
  if (!image.HasAlpha()) return bits;
  for (std::int32_t y = 0; y < image.height; ++y) {
    std::memcpy(bits.data() + static_cast<std::size_t>(image.height - 1 - y) * stride,
                image.alpha.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width),
                static_cast<std::size_t>(image.width));
  }
  return bits;
}

bool AnyTranslucent(const Bytes& alpha) {
  // An empty plane gives false, so a picture without alpha counts as opaque.
  return std::any_of(alpha.begin(), alpha.end(), [](std::uint8_t a) { return a != 255; });
}

Bytes StillFormat(const StillImage& image) {
  Bytes format = MakeDibFormat(image.width, image.height, image.indexed ? 8 : 24);
  if (image.indexed) {
    // The colour table follows the header directly, 4 bytes an entry: blue, green, red and a zero.
    std::uint8_t* entry = format.data() + kBitmapHeaderSize;
    for (std::size_t i = 0; i < 256; ++i, entry += 4) {
      const Rgb c = i < image.palette.size() ? image.palette[i] : Rgb{};
      entry[0] = c[2];
      entry[1] = c[1];
      entry[2] = c[0];
      entry[3] = 0;
    }
  }
  return format;
}

Bytes StillToDibBits(const StillImage& image) {
  const std::uint16_t bit_count = image.indexed ? 8 : 24;
  const std::uint32_t stride = DibStride(image.width, bit_count);
  Bytes bits(static_cast<std::size_t>(stride) * static_cast<std::size_t>(image.height), 0);
  for (std::int32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* s = image.Row(y);
    // Rows are written from the last one up. Five RGB pixels take 15 bytes in a stride of 16, and
    // the spare byte keeps the zero of the fill.
    std::uint8_t* d = bits.data() + static_cast<std::size_t>(image.height - 1 - y) * stride;
    if (image.indexed) {
      std::memcpy(d, s, static_cast<std::size_t>(image.width));
      continue;
    }
    for (std::int32_t x = 0; x < image.width; ++x, s += 3, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return bits;
}

}  // namespace mosaro::movie

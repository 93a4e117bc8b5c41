#pragma once
// Pictures as the file codecs exchange them, and the limits every reader of
// outside input keeps.
//
// A StillImage holds top-down rows without padding: one byte per pixel (an
// index into the palette) when indexed, else red, green, blue, and, when the
// picture has one, its alpha: one byte per pixel in rows of its own (255
// opaque), beside colours that are not multiplied by it. Frames of the movie
// store are DIB bits (dib_format.h); the conversions below go between the
// two: 8-bit frames are indexed images, 24 and 32-bit frames RGB ones; the
// alpha is the movie's 8-bit "Alpha Channel" stream of grey levels.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/movie/dib_format.h"

namespace mosaro::movie {

using Rgb = std::array<std::uint8_t, 3>;

struct StillImage {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool indexed = false;
  // At most 256 colours; indices past it read as black.
  std::vector<Rgb> palette;
  Bytes pixels;
  // Empty, or width x height levels, top-down.
  Bytes alpha;

  bool HasAlpha() const { return !alpha.empty(); }
  std::size_t Stride() const { return static_cast<std::size_t>(width) * (indexed ? 1 : 3); }
  std::uint8_t* Row(std::int32_t y) { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(std::int32_t y) const { return pixels.data() + Stride() * static_cast<std::size_t>(y); }
};

// The memory all frames of a file decoded at once may take: 2 GB unless
// set (tests make it small, so that a movie of a few frames is larger).
std::size_t DecodedFramesLimit();
void SetDecodedFramesLimit(std::size_t bytes);

// What a reader may allocate: one decoded frame (width x height x bytes per
// pixel; the DIB layer's 64 MB), and all frames of a file together.
struct DecodeLimits {
  std::size_t frame_bytes = std::size_t{64} << 20;
  std::size_t total_bytes = DecodedFramesLimit();
};

// Raises kErrorBadFile naming the format when width x height x bytes per
// pixel is not a size of 1 to kMaxFrameSide a side within the limit.
void CheckFrameSize(std::int64_t width, std::int64_t height, int bytes_per_pixel, const DecodeLimits& limits,
                    const std::string& format);

// A cleared image of that size (palette empty).
StillImage MakeStill(std::int32_t width, std::int32_t height, bool indexed);
// The image with its indices replaced by their colours.
StillImage ToRgb(const StillImage& image);

// Several pictures of one file (at least one, all of one size) and how long
// each lasts: scale / rate seconds.
struct StillFrames {
  std::vector<StillImage> frames;
  std::uint32_t rate = 15;
  std::uint32_t scale = 1;
};

// Levels of an alpha frame (a StillImage of the alpha stream: its palette
// holds the grey levels) as top-down rows of alpha.
Bytes AlphaOfFrame(const StillImage& alpha_frame);
// The 8-bit format block and bottom-up bits of an alpha stream's frame (255
// everywhere when the image has no alpha).
Bytes AlphaFormat(std::int32_t width, std::int32_t height);
Bytes AlphaToDibBits(const StillImage& image);
// True when some level is below 255.
bool AnyTranslucent(const Bytes& alpha);

// A store frame (header and palette of its format, its bits) as an image.
StillImage FrameToStill(const BitmapHeader& header, std::span<const std::uint32_t> palette,
                        std::span<const std::uint8_t> bits);
// The format block (8 bits with the palette for an indexed image, else 24)
// and the bottom-up bits of an image.
Bytes StillFormat(const StillImage& image);
Bytes StillToDibBits(const StillImage& image);

}  // namespace mosaro::movie

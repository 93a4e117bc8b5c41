// PNG pictures through libpng, over memory. The library's error exit jumps
// back here (so nothing with a destructor lives in the functions it may jump
// out of), and a damaged file ends in a MovieError with the library's text.
//
// Reading: palette pictures without transparency stay indexed (1, 2 and 4
// bits widened to 8); grey, grey with alpha, RGB and RGBA come back as RGB,
// with alpha where the file has an alpha channel or a transparent colour
// (tRNS); 16-bit samples are scaled to 8 bits with rounding. Colours are
// kept as stored: no gamma or colour-profile correction. Writing: an indexed
// image as a palette PNG, an RGB one as 8-bit RGB, and RGBA when the alpha
// has a level below 255.

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>

#include <png.h>

#include "platform/movie/movie_error.h"
#include "platform/movie/still_codecs.h"

namespace mosaro::movie {

namespace {

constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// Ancillary chunks (text, profiles) are not allowed to inflate past this.
constexpr png_alloc_size_t kMostChunk = png_alloc_size_t{8} << 20;

struct PngState {
  std::span<const std::uint8_t> in;
  std::size_t at = 0;
  Bytes* out = nullptr;
  char message[200] = {};
};

void OnError(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text ? text : "unknown error");
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void ReadData(png_structp png, png_bytep to, png_size_t n) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  if (n > state->in.size() - state->at) png_error(png, "the file is cut short");
  if (n > 0) std::memcpy(to, state->in.data() + state->at, n);
  state->at += n;
}

void WriteData(png_structp png, png_bytep from, png_size_t n) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), from, from + n);
}

void FlushData(png_structp) {}

bool SniffPng(std::span<const std::uint8_t> d) {
  return d.size() >= sizeof kSignature && std::memcmp(d.data(), kSignature, sizeof kSignature) == 0;
}

// The decoded rows, before they are split into colours and alpha.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;  // 1 (palette indices), 3 or 4
  Bytes pixels;
  std::vector<png_bytep> rows;
  std::vector<Rgb> palette;
  bool too_large = false;
};

bool DecodeInto(std::span<const std::uint8_t> data, const DecodeLimits& limits, PngState& state, Decoded& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  state.in = data;
  png_set_read_fn(png, &state, ReadData);
  png_set_user_limits(png, kMaxFrameSide, kMaxFrameSide);
  png_set_chunk_malloc_max(png, kMostChunk);
  png_read_info(png, info);
  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (std::uint64_t{out.width} * out.height * 4 > limits.frame_bytes) {
    out.too_large = true;
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const int colour = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparent = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (depth == 16) png_set_scale_16(png);
  if (colour == PNG_COLOR_TYPE_PALETTE) {
    if (transparent) {
      png_set_palette_to_rgb(png);
      png_set_tRNS_to_alpha(png);
    } else {
      png_set_packing(png);
      png_colorp colours = nullptr;
      int count = 0;
      if (png_get_PLTE(png, info, &colours, &count) == 0) count = 0;
      out.palette.resize(static_cast<std::size_t>(count < 256 ? count : 256));
      for (std::size_t i = 0; i < out.palette.size(); ++i) out.palette[i] = {colours[i].red, colours[i].green, colours[i].blue};
    }
  } else {
    if ((colour & PNG_COLOR_MASK_COLOR) == 0) {
      if (depth < 8) png_set_expand_gray_1_2_4_to_8(png);
      png_set_gray_to_rgb(png);
    }
    if (transparent) png_set_tRNS_to_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  out.channels = png_get_channels(png, info);
  if (png_get_bit_depth(png, info) != 8 || (out.channels != 1 && out.channels != 3 && out.channels != 4) ||
      png_get_rowbytes(png, info) != std::size_t{out.width} * static_cast<std::size_t>(out.channels)) {
    png_error(png, "its pixels have an unknown layout");
  }
  const std::size_t stride = std::size_t{out.width} * static_cast<std::size_t>(out.channels);
  out.pixels.resize(stride * out.height);
  out.rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) out.rows[y] = out.pixels.data() + stride * y;
  png_read_image(png, out.rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

StillImage DecodePng(std::span<const std::uint8_t> data, const DecodeLimits& limits) {
  PngState state;
  Decoded d;
  if (!DecodeInto(data, limits, state, d)) {
    if (d.too_large) CheckFrameSize(d.width, d.height, 4, limits, "PNG");
    ThrowBadFile(std::string("the PNG file is unreadable (") + (state.message[0] ? state.message : "no picture") + ")");
  }
  const auto width = static_cast<std::int32_t>(d.width);
  const auto height = static_cast<std::int32_t>(d.height);
  if (d.channels == 1) {
    StillImage image = MakeStill(width, height, true);
    image.palette = std::move(d.palette);
    image.pixels = std::move(d.pixels);
    return image;
  }
  StillImage image = MakeStill(width, height, false);
  if (d.channels == 3) {
    image.pixels = std::move(d.pixels);
    return image;
  }
  image.alpha.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  const std::uint8_t* s = d.pixels.data();
  std::uint8_t* c = image.pixels.data();
  for (std::uint8_t& a : image.alpha) {
    c[0] = s[0];
    c[1] = s[1];
    c[2] = s[2];
    a = s[3];
    c += 3;
    s += 4;
  }
  return image;
}

struct Encoding {
  const StillImage* image = nullptr;
  int channels = 0;  // 1, 3 or 4
  Bytes pixels;      // rows of the channels
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
};

bool EncodeInto(Encoding& e, PngState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_set_write_fn(png, &state, WriteData, FlushData);
  const int colour = e.channels == 1 ? PNG_COLOR_TYPE_PALETTE : e.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
  png_set_IHDR(png, info, static_cast<png_uint_32>(e.image->width), static_cast<png_uint_32>(e.image->height), 8, colour,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (e.channels == 1) png_set_PLTE(png, info, e.palette.data(), static_cast<int>(e.palette.size()));
  png_write_info(png, info);
  png_write_image(png, e.rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

Bytes EncodePng(const StillImage& source) {
  const bool translucent = source.HasAlpha() && AnyTranslucent(source.alpha);
  const StillImage image = source.indexed && translucent ? ToRgb(source) : source;
  Encoding e;
  e.image = &image;
  e.channels = image.indexed ? 1 : translucent ? 4 : 3;
  const std::size_t pixels = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (e.channels == 4) {
    e.pixels.resize(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
      std::memcpy(&e.pixels[4 * i], &image.pixels[3 * i], 3);
      e.pixels[4 * i + 3] = image.alpha[i];
    }
  } else {
    e.pixels = image.pixels;
  }
  if (image.indexed) {
    // Indices past the palette read as black: the palette is given all 256 entries.
    e.palette.resize(256, png_color{0, 0, 0});
    for (std::size_t i = 0; i < image.palette.size() && i < 256; ++i) {
      e.palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
    }
  }
  const std::size_t stride = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(e.channels);
  for (std::int32_t y = 0; y < image.height; ++y) e.rows.push_back(e.pixels.data() + stride * static_cast<std::size_t>(y));
  Bytes out;
  PngState state;
  state.out = &out;
  if (!EncodeInto(e, state)) {
    throw MovieError(kErrorWrite, std::string("The PNG file cannot be made: ") + (state.message[0] ? state.message : "out of memory") + ".");
  }
  return out;
}

}  // namespace

const StillCodec kPngCodec{"PNG", SniffPng, DecodePng, EncodePng, false, nullptr, nullptr, true};

}  // namespace mosaro::movie

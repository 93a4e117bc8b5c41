#include "platform/movie/dib_format.h"

#include <cstring>

namespace mosaro::movie {

namespace {
std::uint32_t U32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
void Put32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void Put16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
// Integer luminance weights summing to 256.
std::uint8_t Luma(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
}
// Row y of the top-down picture inside bottom-up (or top-down) bits.
const std::uint8_t* SourceRow(const BitmapHeader& h, const std::uint8_t* bits, std::int32_t y) {
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  const std::int32_t stored = h.height < 0 ? y : rows - 1 - y;
  return bits + static_cast<std::size_t>(stored) * DibStride(h.width, h.bit_count);
}
}  // namespace

std::optional<BitmapHeader> ParseBitmapHeader(std::span<const std::uint8_t> format) {
  if (format.size() < kBitmapHeaderSize) return std::nullopt;
  const std::uint8_t* p = format.data();
  const std::uint32_t size = U32(p);
  if (size < kBitmapHeaderSize || size > format.size()) return std::nullopt;
  BitmapHeader h;
  h.width = static_cast<std::int32_t>(U32(p + 4));
  h.height = static_cast<std::int32_t>(U32(p + 8));
  h.planes = U16(p + 12);
  h.bit_count = U16(p + 14);
  h.compression = U32(p + 16);
  h.image_size = U32(p + 20);
  h.colors_used = U32(p + 32);
  return h;
}

bool IsPlainFrameFormat(const BitmapHeader& h) {
  const bool plain_bits = h.compression == 0 && (h.bit_count == 8 || h.bit_count == 24 || h.bit_count == 32);
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  return plain_bits && h.width > 0 && h.width <= kMaxFrameSide && rows > 0 && rows <= kMaxFrameSide;
}

std::vector<std::uint32_t> PaletteOf(std::span<const std::uint8_t> format) {
  std::vector<std::uint32_t> palette(256, 0);
  if (format.size() < kBitmapHeaderSize) return palette;
  const std::size_t start = U32(format.data());
  for (std::size_t i = 0; i < 256 && start + 4 * i + 4 <= format.size(); ++i) {
    palette[i] = U32(format.data() + start + 4 * i);
  }
  return palette;
}

Bytes MakeDibFormat(std::int32_t width, std::int32_t height, std::uint16_t bit_count) {
  const std::size_t colours = bit_count <= 8 ? (std::size_t{1} << bit_count) : 0;
  Bytes f(kBitmapHeaderSize + 4 * colours, 0);
  Put32(f.data(), kBitmapHeaderSize);
  Put32(f.data() + 4, static_cast<std::uint32_t>(width));
  Put32(f.data() + 8, static_cast<std::uint32_t>(height));
  Put16(f.data() + 12, 1);
  Put16(f.data() + 14, bit_count);
  Put32(f.data() + 20, DibImageSize(width, height, bit_count));
  for (std::size_t i = 0; i < colours; ++i) {
    const auto level = static_cast<std::uint8_t>(i * 255 / (colours - 1));
    std::uint8_t* entry = f.data() + kBitmapHeaderSize + 4 * i;
    entry[0] = entry[1] = entry[2] = level;
  }
  return f;
}

void DibToRgba(const BitmapHeader& h, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
               std::uint8_t* rgba) {
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* s = SourceRow(h, bits, y);
    std::uint8_t* d = rgba + static_cast<std::size_t>(y) * h.width * 4;
    if (h.bit_count == 24) {
      for (std::int32_t x = 0; x < h.width; ++x, s += 3, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
      }
    } else if (h.bit_count == 32) {
      for (std::int32_t x = 0; x < h.width; ++x, s += 4, d += 4) {
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
      }
    } else {
      for (std::int32_t x = 0; x < h.width; ++x, d += 4) {
        const std::uint32_t c = palette[s[x]];
        d[0] = static_cast<std::uint8_t>(c >> 16);
        d[1] = static_cast<std::uint8_t>(c >> 8);
        d[2] = static_cast<std::uint8_t>(c);
        d[3] = 255;
      }
    }
  }
}

void DibToGrey(const BitmapHeader& h, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
               std::uint8_t* grey) {
  const std::int32_t rows = h.height < 0 ? -h.height : h.height;
  const std::size_t step = h.bit_count / 8;
  for (std::int32_t y = 0; y < rows; ++y) {
    const std::uint8_t* s = SourceRow(h, bits, y);
    std::uint8_t* d = grey + static_cast<std::size_t>(y) * h.width;
    for (std::int32_t x = 0; x < h.width; ++x, s += step) {
      if (h.bit_count == 8) {
        const std::uint32_t c = palette[*s];
        d[x] = Luma(c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF);
      } else {
        d[x] = Luma(s[2], s[1], s[0]);
      }
    }
  }
}

Bytes RgbaToDib24(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, std::size_t stride) {
  const std::uint32_t row_bytes = DibStride(width, 24);
  Bytes bits(static_cast<std::size_t>(row_bytes) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    const std::uint8_t* s = rgba + static_cast<std::size_t>(y) * stride;
    std::uint8_t* d = bits.data() + static_cast<std::size_t>(height - 1 - y) * row_bytes;
    for (std::int32_t x = 0; x < width; ++x, s += 4, d += 3) {
      d[0] = s[2];
      d[1] = s[1];
      d[2] = s[0];
    }
  }
  return bits;
}

Bytes GreyToDib8(const std::uint8_t* grey, std::int32_t width, std::int32_t height, std::size_t stride) {
  const std::uint32_t row_bytes = DibStride(width, 8);
  Bytes bits(static_cast<std::size_t>(row_bytes) * height, 0);
  for (std::int32_t y = 0; y < height; ++y) {
    std::memcpy(bits.data() + static_cast<std::size_t>(height - 1 - y) * row_bytes,
                grey + static_cast<std::size_t>(y) * stride, static_cast<std::size_t>(width));
  }
  return bits;
}

}  // namespace mosaro::movie

#pragma once
// The frame formats the movie store reads and writes: device-independent
// bitmaps as AVI video streams carry them. A format block is the 40-byte
// bitmap header (little-endian) followed by the palette (4 bytes per colour:
// blue, green, red, 0); frame bits run bottom-up, each row padded to 4 bytes,
// 24-bit pixels as blue, green, red. Supported here: uncompressed 8-bit
// (palette), 24-bit and 32-bit frames; anything else is decoded on reading.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mosaro::movie {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t kBitmapHeaderSize = 40;
inline constexpr std::int32_t kMaxFrameSide = 32767;

struct BitmapHeader {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t planes = 1;
  std::uint16_t bit_count = 0;
  std::uint32_t compression = 0;
  std::uint32_t image_size = 0;
  std::uint32_t colors_used = 0;
};

// Bytes of one row and of a whole frame.
constexpr std::uint32_t DibStride(std::int32_t width, std::uint16_t bit_count) {
  return ((static_cast<std::uint32_t>(width) * bit_count + 31) / 32) * 4;
}
constexpr std::uint32_t DibImageSize(std::int32_t width, std::int32_t height, std::uint16_t bit_count) {
  return DibStride(width, bit_count) * static_cast<std::uint32_t>(height < 0 ? -height : height);
}

// The header of a format block; nullopt when the block is shorter than its
// header says or the header is shorter than 40 bytes.
std::optional<BitmapHeader> ParseBitmapHeader(std::span<const std::uint8_t> format);
// True for an uncompressed frame format this store can convert (8, 24 or 32
// bits, positive sizes up to kMaxFrameSide, bottom-up or top-down).
bool IsPlainFrameFormat(const BitmapHeader& header);
// The palette of an 8-bit format block (256 entries; missing ones are black).
std::vector<std::uint32_t> PaletteOf(std::span<const std::uint8_t> format);

// A format block: the header for width x height and bit_count with the image
// size filled in; 8 bits get the grey palette (index i = grey level i).
Bytes MakeDibFormat(std::int32_t width, std::int32_t height, std::uint16_t bit_count);

// Row y (counted from the top) of a frame, columns [x, x + count), as RGBA
// (alpha 255) or as grey levels; the frame must hold those columns.
void DibRowToRgba(const BitmapHeader& header, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
                  std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* rgba);
void DibRowToGrey(const BitmapHeader& header, std::span<const std::uint32_t> palette, const std::uint8_t* bits,
                  std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* grey);
// The same RGBA row with alpha from the grey frame of alpha_header (of the
// same size) in place of 255.
void DibRowsToRgbaWithAlpha(const BitmapHeader& header, std::span<const std::uint32_t> palette,
                            const std::uint8_t* bits, const BitmapHeader& alpha_header,
                            std::span<const std::uint32_t> alpha_palette, const std::uint8_t* alpha_bits,
                            std::int32_t y, std::int32_t x, std::int32_t count, std::uint8_t* rgba);
// The same for a 24-bit frame and an 8-bit alpha frame over the grey
// palette (the channels' own frames), whose levels are their bytes: for a
// caller that has looked at the formats once for a whole frame.
void DibRowsToRgbaWithGrey(const BitmapHeader& header, const std::uint8_t* bits, const BitmapHeader& alpha_header,
                           const std::uint8_t* alpha_bits, std::int32_t y, std::int32_t x, std::int32_t count,
                           std::uint8_t* rgba);
// True for the grey palette of MakeDibFormat's 8-bit blocks.
bool IsGreyPalette(std::span<const std::uint32_t> palette);
// Bottom-up frame bits from top-down rows of RGBA (stride bytes apart) or of
// grey levels.
Bytes RgbaToDib24(const std::uint8_t* rgba, std::int32_t width, std::int32_t height, std::size_t stride);
// One row: count pixels of red, green, blue become blue, green, red (and
// blue, green, red ones red, green, blue). next_row (or null), the row to be
// converted next, is fetched into the caches meanwhile: a frame's rows read
// bottom-up from memory it does not hold in them start each on lines the
// processor would not fetch ahead.
void RgbRowToBgr(const std::uint8_t* rgb, std::uint8_t* bgr, std::int32_t count, const std::uint8_t* next_row = nullptr);
// Top-down rows of red, green, blue (rgb_stride bytes apart) as a bottom-up
// 24-bit frame (every byte written, the row padding cleared), for a frame
// decoded into memory that is not in the caches (the frame cache's and the
// movie's buffers): its bytes are stored past the caches, which saves
// reading in each line of the buffer before it is overwritten.
void RgbRowsToDib24Streamed(const std::uint8_t* rgb, std::ptrdiff_t rgb_stride, std::int32_t width, std::int32_t height,
                            std::uint8_t* bits);
// One row: count pixels of red, green, blue, alpha become blue, green, red.
void RgbaRowToBgr(const std::uint8_t* rgba, std::uint8_t* bgr, std::int32_t count);
// One row: the alpha bytes of count RGBA pixels.
void RgbaRowToAlpha(const std::uint8_t* rgba, std::uint8_t* alpha, std::int32_t count);
// The same two with the bytes stored past the caches, for a frame written
// into memory that is not in them and is not read again soon (a movie's new
// frame): that saves reading in each line of it before it is overwritten.
// The writer calls EndStreamedRows after its last row, before the frame is
// handed to anyone.
void RgbaRowToBgrStreamed(const std::uint8_t* rgba, std::uint8_t* bgr, std::int32_t count);
void RgbaRowToAlphaStreamed(const std::uint8_t* rgba, std::uint8_t* alpha, std::int32_t count);
// Both at once, in one pass over the pixels.
void RgbaRowToBgrAndAlphaStreamed(const std::uint8_t* rgba, std::uint8_t* bgr, std::uint8_t* alpha, std::int32_t count);
void EndStreamedRows();
Bytes GreyToDib8(const std::uint8_t* grey, std::int32_t width, std::int32_t height, std::size_t stride);

}  // namespace mosaro::movie

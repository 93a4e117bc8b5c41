#pragma once
// CColorQuantizer: one palette of at most 256 colours for the frames of a
// movie, and the mapping of each frame onto it.
//
// The palette occupies indices [firstIndex, firstIndex + colorsMade); frames
// map to those indices only. Colours are chosen from a histogram of all the
// frames added (cells of 6 bits a channel keeping their pixel count and the
// exact sums and squared sums of their colours): when the frames hold no more
// distinct colours than asked for, those colours are the palette exactly;
// otherwise boxes of cells are split, always the box of the greatest squared
// error, across the plane that leaves the least squared error in the two
// halves, and each box gives the mean of its pixels. This chooses better
// colours than a median cut by cell counts, for the same count. The colours
// are then refined over the cells (up to six rounds, until no cell changes
// colour): each cell's pixels go to the colour nearest the cell's mean and
// each colour moves to the mean of the pixels it got, one that got none
// staying where it is; this lowers the error a few percent more. Mapping gives
// each pixel the nearest palette colour (squared distance in RGB; the lower
// index on a tie); with dithering the error is spread Floyd-Steinberg fashion
// (7, 3, 5 and 1 sixteenths), rows alternating direction, the first left to
// right.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mosaro {

using QuantizerRgb = std::array<std::uint8_t, 3>;

class CColorQuantizer {
 public:
  // first_index in 0..255; color_count is cut to 256 - first_index.
  CColorQuantizer(int first_index, int color_count, bool dither);
  ~CColorQuantizer();
  CColorQuantizer(const CColorQuantizer&) = delete;
  CColorQuantizer& operator=(const CColorQuantizer&) = delete;

  int FirstIndex() const { return first_index_; }
  int ColorCount() const { return color_count_; }

  // Adds a frame of 24 or 32-bit rows (blue, green, red first; stride bytes
  // apart, in any order) to the histogram.
  void AddFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height, std::size_t stride,
                int bytes_per_pixel);
  // Chooses at most ColorCount() colours from the frames added; the number made.
  int MakePalette();
  // Uses these colours instead (a palette file's), at most ColorCount() of them.
  void SetPalette(std::span<const QuantizerRgb> colors);
  const std::vector<QuantizerRgb>& Colors() const { return colors_; }

  // Maps a frame as AddFrame takes it into 8-bit rows (out_stride bytes
  // apart, same row order): FirstIndex() + the chosen colour.
  void MapFrame(const std::uint8_t* rows, std::int32_t width, std::int32_t height, std::size_t stride,
                int bytes_per_pixel, std::uint8_t* out, std::size_t out_stride);

 private:
  struct Histogram;
  struct Mapper;
  std::uint8_t Nearest(std::uint32_t rgb);
  // Moves the colours toward the means of the histogram's cells nearest them.
  static void Refine(const Histogram& h, std::vector<QuantizerRgb>& colors);

  int first_index_;
  int color_count_;
  bool dither_;
  std::unique_ptr<Histogram> histogram_;
  std::unique_ptr<Mapper> mapper_;
  std::vector<QuantizerRgb> colors_;
};

}  // namespace mosaro

#pragma once
// Helpers of the movie-file tests: new movies, their frames, and pictures of
// known pixels.

#include <cstdint>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/pict.h"
#include "tests/support/temp_files.h"

namespace mosaro::test {

// A picture of the kind whose pixel (x, y) is Pattern(x, y, seed) (4 bytes
// for colour, the first of them for one-byte kinds).
ComPtr<IPict> PatternPicture(const Guid& kind, std::int32_t width, std::int32_t height, int seed);
std::uint8_t PatternByte(std::int32_t x, std::int32_t y, int seed, int channel);
// All bytes of a picture, row after row.
std::vector<std::uint8_t> PictureBytes(IPict* picture);

// A new untitled movie of frames filled with (red, green, blue, alpha).
CMovieLayerPtr NewMovie(std::int32_t width, std::int32_t height, double frame_duration, std::int32_t frames,
                        std::uint8_t red = 0, std::uint8_t green = 0, std::uint8_t blue = 0, std::uint8_t alpha = 255);
CMovieFilePtr FileOf(IMovieLayer* layer);
// The picture of the channels at a time (a failed read fails the test).
ComPtr<IPict> Frame(IMovieLayer* layer, std::uint16_t channels, double time);

}  // namespace mosaro::test

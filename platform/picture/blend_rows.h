#pragma once
// The row kernels of BlendColorByWeights: each byte of a row of colour pixels
// becomes div255(colour x w + byte x (255 - w)), w the pixel's weight byte.
// Weights of 0 leave the pixel as it is and weights of 255 store the colour,
// exactly as the blend would. BlendColorRow picks the widest kernel the
// processor runs; the others are here so that each can be checked alone.
#include <cstdint>

namespace mosaro {

void BlendColorRow(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width, const std::uint8_t colour[4]);
// Four pixels at a time in 128-bit lanes (plain bytes where SSE2 is missing).
void BlendColorRowNarrow(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width,
                         const std::uint8_t colour[4]);
// Eight pixels at a time in 256-bit lanes; only where BlendColorRowWideRuns().
bool BlendColorRowWideRuns();
void BlendColorRowWide(std::uint8_t* dst, const std::uint8_t* weights, std::int32_t width, const std::uint8_t colour[4]);

}  // namespace mosaro

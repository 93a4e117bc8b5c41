#pragma once
// Rows of full-range Y'CbCr 4:4:4 pictures (what the MJPEG decoder gives for
// unsubsampled JPEG frames) converted to 24-bit blue, green, red pixels with
// the BT.601 matrix, rounded exactly as libswscale rounds that conversion at
// the same size: each channel is Y plus its chroma term, rounded down from
// steps of 1/8192, held to 0..255. libswscale filters every plane of such
// pictures before converting them; this is several times faster.

#include <cstdint>

namespace mosaro::movie {

// count pixels of the rows y, u and v into out (3 * count bytes).
void FullRangeYuvRowToBgr(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v, std::int32_t count,
                          std::uint8_t* out);

}  // namespace mosaro::movie

#pragma once
// FLIC animations (".fli", ".flc", ".cel"): 8-bit frames with a palette.
//
// Writing: a 128-byte header (frame count, size, depth 8, speed: milliseconds
// for FLC, 1/70 s for FLI), then one frame chunk per frame. The first frame
// holds the palette (COLOR_256, or COLOR_64 of each value >> 2 for FLI) and
// its pixels as BYTE_RUN; every later frame holds the smaller of its delta
// (DELTA_FLC, DELTA_FLI for FLI) and BYTE_RUN (always BYTE_RUN when the last
// pixel of an odd-width line changed), and an unchanged frame is an
// empty frame chunk. No ring frame is written: readers that ignore the header's
// frame count would show it as one more frame.
//
// Reading (outside input, every size checked): the header's frame count of
// frame chunks; prefix and other chunks are skipped by their size. Frame
// chunks COLOR_256 (4), DELTA_FLC (7), COLOR_64 (11, read as (v << 2) |
// (v >> 4)), DELTA_FLI (12), BLACK (13), BYTE_RUN (15) and FLI_COPY (16) are
// decoded; others are skipped. The frames become one 8-bit stream when one
// palette serves them all, else a 24-bit stream. An unchanged frame shares
// the buffer of the frame before it.

#include <span>

#include "core/interfaces/avi_stream.h"
#include "platform/movie/movie_store.h"
#include "platform/movie/still_image.h"

namespace mosaro::movie {

inline constexpr std::uint16_t kFliMagic = 0xAF11;
inline constexpr std::uint16_t kFlcMagic = 0xAF12;
// The chunk types inside a frame.
inline constexpr std::uint16_t kFlicColor256 = 4;
inline constexpr std::uint16_t kFlicDeltaFlc = 7;
inline constexpr std::uint16_t kFlicColor64 = 11;
inline constexpr std::uint16_t kFlicDeltaFli = 12;
inline constexpr std::uint16_t kFlicBlack = 13;
inline constexpr std::uint16_t kFlicByteRun = 15;
inline constexpr std::uint16_t kFlicCopy = 16;

// True when the bytes start like a FLIC file.
bool LooksLikeFlic(std::span<const std::uint8_t> data);
// kErrorBadFile for a damaged file, kErrorOutOfMemory past the limits.
MovieStore ReadFlic(std::span<const std::uint8_t> data, const DecodeLimits& limits = {});
// The FLIC file of an 8-bit video stream (FLI form when fli is set);
// kErrorUnsupported for frames of more than 8 bits or more than 65,535 frames.
Bytes WriteFlic(IAVIStream* video, bool fli);

}  // namespace mosaro::movie

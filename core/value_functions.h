#pragma once
// Small functions on shared values: interpolation of the two setting kinds
// that change over an action, the pen-pressure scale of the painting tools and
// the test of a movie file's channel mask. The tolerant compares are in
// core/real_math.h, the point operations in core/real_point.h.

#include <cstdint>

namespace mosaro {

// a + (b - a) × t with b - a taken in full width and the sum truncated toward
// zero into 16 bits (saturating); t runs from 0 at the start of an action to 1
// at its end.
std::int16_t LerpShort(std::int16_t a, std::int16_t b, double t);

constexpr double LerpDouble(double a, double b, double t) { return a + (b - a) * t; }

// (p + (4 - s)) / ((4 - s) + 1) for a pen pressure p in 0..1 and a pressure
// sensitivity s in 0..4: full pressure gives 1, s = 4 gives p itself and s = 0
// maps 0..1 onto 0.8..1. The divisor is not guarded (s = 5 divides by zero);
// the painting tools keep s in range.
constexpr double PressureScale(double p, double s) { return (p + (4.0 - s)) / ((4.0 - s) + 1.0); }

// The channels of a movie file, as bits of a channel mask.
enum ChannelBits : std::uint16_t {
  kChannelImage = 1,
  kChannelAudio = 2,
  kChannelAlpha = 4,
  kChannelSelection = 8,
  kChannelMask = 16,
  kChannelInformation = 32,
};

// True when a movie file can hold the combination: not empty, not audio with
// information, and at most one of alpha, selection and mask.
bool IsValidChannelMask(std::uint16_t mask);

}  // namespace mosaro

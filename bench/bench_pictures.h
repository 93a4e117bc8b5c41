#pragma once
// Pictures as the benchmarks make and check them: a repeatable pseudo-random
// sequence for generated input, a colour picture's pixels as words, and how
// many pixels two such differ in.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"

namespace mosaro::bench {

// The next value (24 bits) of the sequence that starts from state's seed.
inline std::uint32_t NextRandom(std::uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

// The colour picture's pixels, row by row, one word each (its bytes in the
// picture's order).
inline std::vector<std::uint32_t> Pixels(IPict* picture) {
  const std::int32_t w = picture->GetWidth(), h = picture->GetHeight();
  std::vector<std::uint32_t> out(static_cast<std::size_t>(w) * h);
  ComPtr<IPictAccess> access;
  picture->OpenAccess(kPictKindColor, kPictAccessRead, access.Out());
  for (std::int32_t y = 0; y < h; ++y)
    access->ReadRun(reinterpret_cast<std::uint8_t*>(out.data() + static_cast<std::size_t>(y) * w), 0, y, w);
  return out;
}

// The pixels of mine whose bytes differ from theirs by more than tolerance
// in any channel (both the same size).
inline std::size_t PixelsDiffering(const std::vector<std::uint32_t>& mine, const std::vector<std::uint32_t>& theirs,
                                   int tolerance) {
  std::size_t off = 0;
  for (std::size_t k = 0; k < mine.size(); ++k) {
    for (int c = 0; c < 4; ++c) {
      const int a = (mine[k] >> (8 * c)) & 0xFF, b = (theirs[k] >> (8 * c)) & 0xFF;
      if (std::abs(a - b) > tolerance) {
        ++off;
        break;
      }
    }
  }
  return off;
}

}  // namespace mosaro::bench

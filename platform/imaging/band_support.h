#pragma once
// Shared pieces of the engine's band filters (not part of the engine's
// interface): per-pixel loads and stores of every type, row conversion, and
// input rows padded with zeros where an input is smaller than the output.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/imaging/filter.h"

namespace mosaro::vx_detail {

struct Rgba {
  std::uint8_t r, g, b, a;
};

// Converts width pixels of a row of type from into a row of type to.
void ConvertRow(const std::uint8_t* src, VXPIXTYP from, std::uint8_t* dst, VXPIXTYP to, std::int32_t width);

// Rows y .. y + count - 1 of input seen as rows of row_bytes bytes; bytes and
// rows the input lacks read as 0.
const std::uint8_t* FetchPadded(VXFILTER& input, std::int32_t y, std::int32_t count, std::int32_t row_bytes,
                                std::vector<std::uint8_t>& scratch, std::vector<std::uint8_t>& padded,
                                std::ptrdiff_t* stride);

inline bool IsByteType(VXPIXTYP t) { return t.IsValid() && t.GetCode() != 1; }

}  // namespace mosaro::vx_detail

/*
 * Scans a one-byte picture row by row and grows a rectangle around its non-zero bytes, searching
 * each row inward from both ends and passing over blank rows.
 */
#include "model/channel_extent.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/exceptions.h"
#include "core/interfaces/pict.h"
#include "platform/imaging/filter.h"

namespace mosaro {

IntRect ChannelExtent(IPict* picture) {
  const std::int32_t w = picture->GetWidth();
  const std::int32_t h = picture->GetHeight();
  // Starts inside out, so the first row with a set byte fixes every edge through min, max and
  // assignment.
  IntRect extent{w, h, 0, 0};
  std::unique_ptr<VXFILTER> rows;
  ThrowIfFailed(picture->CreateReadFilter(0, 0, w, h, 0, &rows));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = rows->GETNEXTROW();
    if (row == nullptr) throw CMemoryException();
    const std::uint8_t* first = std::find_if(row, row + w, [](std::uint8_t v) { return v != 0; });
    if (first == row + w) continue;
    // base() of the reverse hit is one past the last set byte, the exclusive right edge: the row 0
    // 5 7 0 gives left 1 and right 3.
    const auto last = std::find_if(std::make_reverse_iterator(row + w), std::make_reverse_iterator(first),
                                   [](std::uint8_t v) { return v != 0; });
    extent.left = std::min(extent.left, static_cast<std::int32_t>(first - row));
    extent.right = std::max(extent.right, static_cast<std::int32_t>(last.base() - row));
    extent.top = std::min(extent.top, y);
    extent.bottom = y + 1;
  }
  return extent;
}

}  // namespace mosaro

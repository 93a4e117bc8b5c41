// Scan-line seed fill over a byte map of the selection.
#include "platform/imaging/seed_fill.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/exceptions.h"
#include "platform/imaging/filters.h"

namespace mosaro {
namespace {

constexpr std::uint8_t kOpen = 1;   // matches, not filled yet
constexpr std::uint8_t kFilled = 2;

struct Map {
  std::int32_t w = 0, h = 0;
  std::vector<std::uint8_t> cells;  // 0 no match, kOpen, kFilled
  std::uint8_t* Row(std::int32_t y) { return cells.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w); }
};

Map Render(VXFilterPtr selection) {
  selection = NEWVXFCONVERT(std::move(selection), CSGRAY, kVxGray);
  if (!selection) throw CMemoryException("no selection filter");
  Map map;
  map.w = selection->SIZE().x;
  map.h = selection->SIZE().y;
  map.cells.resize(static_cast<std::size_t>(map.w) * static_cast<std::size_t>(map.h));
  VxRender(*selection, map.cells.data(), map.w);
  for (auto& c : map.cells) c = c ? kOpen : 0;
  return map;
}

void Fill(Map& map, std::int32_t sx, std::int32_t sy, std::vector<VXPOINT>& stack) {
  if (sx < 0 || sy < 0 || sx >= map.w || sy >= map.h || map.Row(sy)[sx] != kOpen) return;
  stack.clear();
  stack.push_back({sx, sy});
  while (!stack.empty()) {
    VXPOINT p = stack.back();
    stack.pop_back();
    std::uint8_t* row = map.Row(p.y);
    if (row[p.x] != kOpen) continue;
    std::int32_t left = p.x, right = p.x;
    while (left > 0 && row[left - 1] == kOpen) --left;
    while (right + 1 < map.w && row[right + 1] == kOpen) ++right;
    std::memset(row + left, kFilled, static_cast<std::size_t>(right - left + 1));
    for (std::int32_t ny : {p.y - 1, p.y + 1}) {
      if (ny < 0 || ny >= map.h) continue;
      const std::uint8_t* next = map.Row(ny);
      for (std::int32_t x = left; x <= right; ++x) {
        if (next[x] != kOpen) continue;
        stack.push_back({x, ny});
        while (x + 1 <= right && next[x + 1] == kOpen) ++x;
      }
    }
  }
}

VXIMG Pack(Map& map) {
  VXIMG out({map.w, map.h}, CSBITONAL, kVxBit);
  out.Detach();
  for (std::int32_t y = 0; y < map.h; ++y) {
    const std::uint8_t* src = map.Row(y);
    std::uint8_t* dst = out.MutableRow(y);
    for (std::int32_t x = 0; x < map.w; x += 8) {
      std::uint8_t byte = 0;
      std::int32_t n = std::min(8, map.w - x);
      for (std::int32_t k = 0; k < n; ++k) byte |= static_cast<std::uint8_t>((src[x + k] == kFilled) << (7 - k));
      dst[x >> 3] = byte;
    }
  }
  return out;
}

}  // namespace

VXIMG VXSEEDFILL(VXFilterPtr selection, const VXPOINT* seeds, std::int32_t count) {
  if (!selection) return VXIMG();
  Map map = Render(std::move(selection));
  std::vector<VXPOINT> stack;
  for (std::int32_t i = 0; i < count; ++i) Fill(map, seeds[i].x, seeds[i].y, stack);
  return Pack(map);
}

VXIMG VXSEEDFILLMASK(VXFilterPtr selection, const VXIMG& seed_mask) {
  if (!selection) return VXIMG();
  Map map = Render(std::move(selection));
  VXFilterPtr mask = NEWVXFCONVERT(NEWVXFREAD(seed_mask, VXOFFSETORIGIN, {map.w, map.h}), CSGRAY, kVxGray);
  if (!mask) throw CMemoryException("no seed mask filter");
  std::vector<std::uint8_t> row(static_cast<std::size_t>(map.w));
  std::vector<VXPOINT> stack;
  for (std::int32_t y = 0; y < map.h; ++y) {
    mask->ReadRows(y, 1, row.data(), map.w);
    for (std::int32_t x = 0; x < map.w; ++x)
      if (row[static_cast<std::size_t>(x)]) Fill(map, x, y, stack);
  }
  return Pack(map);
}

}  // namespace mosaro

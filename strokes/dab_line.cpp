#include "strokes/dab_line.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/exceptions.h"
#include "core/interfaces/brush_tip.h"
#include "core/real_math.h"
#include "core/real_point.h"
#include "strokes/stamp_cache.h"

namespace mosaro {
namespace {

// Coordinates far outside any target are held here, so that the disc
// offsets and run ends never overflow.
constexpr std::int32_t kFar = 1 << 28;

IntPoint HoldNear(IntPoint p) { return {std::clamp(p.x, -kFar, kFar), std::clamp(p.y, -kFar, kFar)}; }

// The lanes a diagonal routine walks: the target's rows for a steep line, its
// columns for a shallow one, in the routine's coordinates (x along a lane,
// y across the lanes). The disc is the same transposed, so its rows serve as
// its columns.
class Lanes {
 public:
  Lanes(MaskPlane& target, MaskPlane& disc, bool transposed)
      : target_(WritableRows(target)), disc_(ReadableRows(disc)), transposed_(transposed) {}

  std::int32_t Width() const { return transposed_ ? target_.height : target_.width; }
  std::int32_t Height() const { return transposed_ ? target_.width : target_.height; }

  // Max-combines count bytes into lane y from x on; the run lies inside.
  void MaxRun(std::int32_t x, std::int32_t y, const std::uint8_t* bytes, std::int32_t count) {
    if (!transposed_) {
      StampMaxRow(bytes, target_.Row(y) + x, count);
    } else {
      // Down the column through memory, one row stride at a time.
      std::uint8_t* p = target_.Row(x) + y;
      for (std::int32_t k = 0; k < count; ++k, p += target_.stride) *p = std::max(*p, bytes[k]);
    }
  }

  // Disc lanes r0 .. r0 + n - 1 with the disc's top-left at (x, y).
  void DiscLanes(std::int32_t r0, std::int32_t n, std::int32_t x, std::int32_t y) {
    const std::int32_t d = disc_.width;
    if (!transposed_)
      StampClippedRows(disc_, 0, r0, d, n, target_, x, y + r0);
    else
      StampClippedRows(disc_, r0, 0, n, d, target_, y + r0, x);
  }

  // Lane r of the disc, its bytes c0 .. c0 + n - 1, at (x, y).
  void DiscLanePiece(std::int32_t r, std::int32_t c0, std::int32_t n, std::int32_t x, std::int32_t y) {
    if (!transposed_)
      StampClippedRows(disc_, c0, r, n, 1, target_, x, y);
    else
      StampClippedRows(disc_, r, c0, 1, n, target_, y, x);
  }

 private:
  MaskRows target_;
  ConstMaskRows disc_;
  bool transposed_;
};

// The steep routine (|dy| >= |dx|, dx != 0) in lane coordinates.
void StampDiagonal(Lanes& lanes, IntPoint p0, IntPoint p1, StampCache& cache, std::int32_t d, bool cap0,
                   bool cap1, std::int32_t level) {
  if (p0.y > p1.y) {
    std::swap(p0, p1);
    std::swap(cap0, cap1);
  }
  const double o = d % 2 != 0 ? 0.0 : 0.5;
  const RealPoint P0{p0.x - o, p0.y - o};
  const RealPoint P1{p1.x - o, p1.y - o};
  const std::int32_t s = P1.x > P0.x ? 1 : -1;
  const double radius = d * 0.5;
  RealPoint n = P1 - P0;
  n.SetLength(0.999 * radius);
  const RealPoint a{-n.y, n.x};  // towards smaller x
  const RealPoint b{n.y, -n.x};
  IntPoint A0 = (P0 + a).RoundToPoint(), B0 = (P0 + b).RoundToPoint();
  IntPoint A1 = (P1 + a).RoundToPoint(), B1 = (P1 + b).RoundToPoint();
  const double bx = B0.x - P0.x, by = B0.y - P0.y;
  if (bx * bx + by * by > radius * radius) {
    // Rounding put the corners outside the tip's circle: pull them in.
    --B0.x, ++A0.x, ++A1.x, --B1.x;
  }
  if (A1.y == A0.y) return;
  // Products before quotients: exact for the rationals these are, so a
  // line gives the same pixels wherever it lies.
  const auto left_edge = [&](double y) {
    return A0.x + (y - A0.y) * static_cast<double>(A1.x - A0.x) / static_cast<double>(A1.y - A0.y);
  };
  const bool end_lines = A0.y != B0.y;
  const auto across = [&](std::int32_t y, IntPoint corner) {
    return RoundToInt(static_cast<double>(y - corner.y) * (A0.x - B0.x) / (A0.y - B0.y) + corner.x);
  };
  const auto start_line = [&](std::int32_t y) { return across(y, B0); };
  const auto end_line = [&](std::int32_t y) { return across(y, B1); };

  const std::int32_t J = std::max(1, RoundToInt(B0.x - left_edge(B0.y) + 0.2) + 1);
  const SubpixelProfileTable& table = cache.GetTip(level, J, 1.0f);
  std::int32_t K = std::min(A0.y, B0.y);
  std::int32_t L = std::max(A1.y, B1.y);
  const std::int32_t h = d / 2;
  const IntPoint corner0{p0.x - h, p0.y - h};
  const IntPoint corner1{p1.x - h, p1.y - h};

  if (cap0) {
    const std::int32_t rows = std::clamp(K - corner0.y, 0, d);
    if (rows > 0) lanes.DiscLanes(0, rows, corner0.x, corner0.y);
  }
  const std::int32_t end_row = L;
  K = std::max(K, 0);
  L = std::min(L, lanes.Height());
  const std::int32_t W = lanes.Width();
  // The point on the row's left and right end line, and its disc.
  const bool lo_cap = s == 1 ? cap0 : cap1, hi_cap = s == 1 ? cap1 : cap0;
  const IntPoint lo_corner = s == 1 ? corner0 : corner1, hi_corner = s == 1 ? corner1 : corner0;
  for (std::int32_t y = K; y < L; ++y) {
    const double e = left_edge(y);
    const double floor_e = std::floor(e);
    const std::uint8_t* row = table.RowAt(e - floor_e);
    std::int64_t Z = static_cast<std::int64_t>(floor_e);
    std::int64_t last = Z + J - 1;
    std::int64_t skip = 0;
    if (end_lines) {
      const std::int32_t lo = s == 1 ? start_line(y) : end_line(y);
      const std::int32_t hi = s == 1 ? end_line(y) : start_line(y);
      if (lo > Z) {
        skip = lo - Z;
        Z = lo;
        const std::int32_t r = y - lo_corner.y;
        const std::int32_t count = std::min(lo - lo_corner.x + 1, d);
        if (lo_cap && r >= 0 && r < d && count > 0) lanes.DiscLanePiece(r, 0, count, lo_corner.x, y);
      }
      if (hi < last) {
        last = hi;
        const std::int32_t r = y - hi_corner.y;
        const std::int32_t c0 = std::max(hi + 1 - hi_corner.x, 0);
        if (hi_cap && r >= 0 && r < d && c0 < d) lanes.DiscLanePiece(r, c0, d - c0, hi_corner.x + c0, y);
      }
    }
    if (Z < 0) {
      skip -= Z;
      Z = 0;
    }
    std::int64_t count = last < W - 1 ? last - Z + 2 : W - Z;
    count = std::min<std::int64_t>(count, J + 1 - skip);
    if (count > 0 && skip >= 0)
      lanes.MaxRun(static_cast<std::int32_t>(Z), y, row + skip, static_cast<std::int32_t>(count));
  }
  if (cap1) {
    std::int32_t r0 = end_row - corner1.y;
    if (r0 < 0) r0 = 0;
    if (r0 < d) lanes.DiscLanes(r0, d - r0, corner1.x, corner1.y);
  }
}

}  // namespace

void StampVerticalSegment(MaskPlane& target, IntPoint p0, IntPoint p1, MaskPlane& disc, std::int32_t d,
                          bool start_cap, bool end_cap) {
  if (p0.y > p1.y) {
    std::swap(p0, p1);
    std::swap(start_cap, end_cap);
  }
  const std::int32_t h = d / 2;
  const std::int32_t left = p0.x - h;
  if (start_cap && h > 0) StampClipped(disc, 0, 0, d, h, target, left, p0.y - h);
  const std::int32_t x0 = std::max(left, 0);
  const std::int32_t x1 = std::min(left + d, target.width);
  const std::int32_t y0 = std::max(p0.y, 0), y1 = std::min(p1.y, target.height);
  if (x1 > x0 && y1 > y0) {
    const std::uint8_t* middle = ReadableRows(disc).Row(h);
    const MaskRows rows = WritableRows(target);
    for (std::int32_t y = y0; y < y1; ++y) StampMaxRow(middle + (x0 - left), rows.Row(y) + x0, x1 - x0);
    if (Failed(target.access->EndRun())) throw CMemoryException();
  }
  if (end_cap) StampClipped(disc, 0, h, d, d - h, target, left, p1.y);
}

void StampHorizontalSegment(MaskPlane& target, IntPoint p0, IntPoint p1, MaskPlane& disc, std::int32_t d,
                            bool start_cap, bool end_cap) {
  if (p0.x > p1.x) {
    std::swap(p0, p1);
    std::swap(start_cap, end_cap);
  }
  const std::int32_t h = d / 2;
  const std::int32_t top = p0.y - h;
  if (start_cap && h > 0) StampClipped(disc, 0, 0, h, d, target, p0.x - h, top);
  // The middle row is also the middle column: the disc is symmetric.
  const std::int32_t x0 = std::max(p0.x, 0);
  const std::int32_t x1 = std::min(p1.x, target.width);
  const std::int32_t i0 = std::max(0, -top), i1 = std::min(d, target.height - top);
  if (x1 > x0 && i1 > i0) {
    const std::uint8_t* middle = ReadableRows(disc).Row(h);
    const MaskRows rows = WritableRows(target);
    for (std::int32_t i = i0; i < i1; ++i) FillMaxRow(middle[i], rows.Row(top + i) + x0, x1 - x0);
    if (Failed(target.access->EndRun())) throw CMemoryException();
  }
  if (end_cap) StampClipped(disc, h, 0, d - h, d, target, p1.x, top);
}

void StampSteepSegment(MaskPlane& target, IntPoint p0, IntPoint p1, StampCache& cache, MaskPlane& disc,
                       std::int32_t d, bool start_cap, bool end_cap, std::int32_t level) {
  Lanes lanes(target, disc, false);
  StampDiagonal(lanes, p0, p1, cache, d, start_cap, end_cap, level);
  if (Failed(target.access->EndRun())) throw CMemoryException();
}

void StampShallowSegment(MaskPlane& target, IntPoint p0, IntPoint p1, StampCache& cache, MaskPlane& disc,
                         std::int32_t d, bool start_cap, bool end_cap, std::int32_t level) {
  Lanes lanes(target, disc, true);
  StampDiagonal(lanes, {p0.y, p0.x}, {p1.y, p1.x}, cache, d, start_cap, end_cap, level);
  if (Failed(target.access->EndRun())) throw CMemoryException();
}

void DrawDabLine(IPict& target, IntPoint p0, IntPoint p1, IBrushTip& tip, bool start_cap, bool end_cap,
                 std::int32_t level) {
  StampCache* cache = tip.GetStampCache();
  if (!cache) return;
  ComPtr<IPict> disc_picture = ComPtr<IPict>::Share(cache->GetStampPicture(1.0));
  if (!disc_picture) return;
  MaskPlane disc = OpenMaskPlane(*disc_picture, kPictAccessRead);
  MaskPlane plane = OpenMaskPlane(target, kPictAccessWrite);
  const std::int32_t d = disc.width;
  p0 = HoldNear(p0);
  p1 = HoldNear(p1);
  if (p0 == p1) {
    if (start_cap || end_cap) StampClipped(disc, 0, 0, d, d, plane, p0.x - d / 2, p0.y - d / 2);
    return;
  }
  const std::int32_t dx = p1.x - p0.x, dy = p1.y - p0.y;
  if (dx != 0 && dy == 0)
    StampHorizontalSegment(plane, p0, p1, disc, d, start_cap, end_cap);
  else if (dx != 0 && std::abs(dy) < std::abs(dx))
    StampShallowSegment(plane, p0, p1, *cache, disc, d, start_cap, end_cap, level);
  else if (dx != 0)
    StampSteepSegment(plane, p0, p1, *cache, disc, d, start_cap, end_cap, level);
  else
    StampVerticalSegment(plane, p0, p1, disc, d, start_cap, end_cap);
}

}  // namespace mosaro

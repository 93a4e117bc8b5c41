/*
 * Stamps a brush tip's mask into a target mask, dab by dab, at the pen-down samples of a range.
 * The three stampers share one loop: hold the range to the list, skip pen-ups, find the dab's
 * corner and hand it to StampClipped. The plain one stamps the tip's own mask; the other two stamp
 * from a working copy that ScaleTipCopy refills when DabIntensity answers a new value. The
 * pressure-sized one also has the tip rendered again when the pressure changes.
 */
#include "strokes/path_stamping.h"

#include <algorithm>
#include <cmath>

#include "core/exceptions.h"
#include "core/interfaces/brush_stroke_renderer.h"
#include "core/interfaces/brush_tip.h"
#include "core/real_math.h"
#include "platform/picture/picture.h"
#include "strokes/stamp_cache.h"

namespace mosaro {
namespace {

// Leaves room in 32 bits to add a tip's width or height to a corner held at either limit.
constexpr std::int64_t kFar = std::int64_t{1} << 28;

// The top-left of a dab: the sample's pixel less the offset, held where no
// later sum can overflow.
IntPoint DabCorner(const IPointList& points, std::int32_t i, std::int64_t ox, std::int64_t oy) {
  // With the sample on pixel 105, a hot spot at 5 and clip.left at 60, ox is 65 and the dab starts
  // at target column 40.
  const IntPoint p = points.GetPoint(i).FloorToPoint();
  return {static_cast<std::int32_t>(std::clamp(p.x - ox, -kFar, kFar)),
          static_cast<std::int32_t>(std::clamp(p.y - oy, -kFar, kFar))};
}

// The negated test also counts a NaN pressure as a pen-up.
bool PenUp(const IPointList& points, std::int32_t i) { return !(points.GetPressure(i) >= 0.0); }

// The range held to the list: [first, end).
std::pair<std::int32_t, std::int32_t> HeldRange(const IPointList& points, std::int32_t first, std::int32_t count) {
  const std::int32_t n = points.GetCount();
  first = std::clamp(first, 0, n);
  // Summed in 64 bits so that a huge count cannot overflow; a negative count gives an empty range.
  // With 10 samples, first 8 and count 5 give [8, 10).
  const std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{first} + std::max(count, 0), n));
  return {first, end};
}

ComPtr<IPict> NewTipCopy(BrushTipSize size) {
  ComPtr<IPict> copy;
  ThrowIfFailed(CreatePicture(kPictKindMask, std::max(size.width, 0), std::max(size.height, 0), copy.Out()));
  return copy;
}

}  // namespace

void StampTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points, std::int32_t first,
                       std::int32_t count, IBrushTip& tip) {
  ComPtr<IPict> mask(tip.GetMaskPicture());
  if (!mask) return;
  const BrushTipSize size = tip.GetSize();
  const BrushTipSize hot = tip.GetHotSpot();
  MaskPlane source = OpenMaskPlane(*mask, kPictAccessRead);
  MaskPlane plane = OpenMaskPlane(target, kPictAccessWrite);
  const std::int64_t ox = std::int64_t{hot.width} + clip.left, oy = std::int64_t{hot.height} + clip.top;
  const auto [begin, end] = HeldRange(points, first, count);
  bool stamped = false;
  IntPoint previous;
  for (std::int32_t i = begin; i < end; ++i) {
    if (PenUp(points, i)) continue;
    const IntPoint pos = DabCorner(points, i, ox, oy);
    // Under max-combining a second identical dab would change nothing. The flag is needed because
    // previous holds no real position before the first dab.
    if (stamped && pos == previous) continue;
    StampClipped(source, 0, 0, size.width, size.height, plane, pos.x, pos.y);
    stamped = true;
    previous = pos;
  }
}

// With pressure 0.8, start 100, end 300 and time 150, r is 0.25: fade-in gives 0.6, fade-out 0.2.
// A time before start is not held, so r goes negative there and fade-out answers a negative value,
// which the stampers skip.
double DabIntensity(const IPointList& points, std::int32_t i, bool intensity, std::int32_t kind,
                    double start_time, double end_time) {
  double h = 1.0;
  if (intensity) {
    h = points.GetPressure(i);
    if (h < 0.0) return h;
  }
  if ((kind == TrailFadeIn || kind == TrailFadeOut) && !NearlyEqual(start_time, end_time, kRealTolerance)) {
    double t = points.GetTime(i);
    // A range from FindSampleRange can end with a sample past the head; unheld, r would exceed 1
    // and fade-in would turn negative.
    if (RealGreater(t, end_time, kRealTolerance)) t = end_time;
    const double r = (t - start_time) / (end_time - start_time);
    h = kind == TrailFadeIn ? h * (1.0 - r) : h * r;
  }
  return h;
}

void ScaleTipCopy(IPict& source, IPict& destination, double factor) {
  factor = std::clamp(factor, 0.0, 1.0);
  MaskPlane from = OpenMaskPlane(source, kPictAccessRead);
  MaskPlane to = OpenMaskPlane(destination, kPictAccessWrite);
  const std::int32_t w = std::min(from.width, to.width);
  const std::int32_t h = std::min(from.height, to.height);
  if (w <= 0) return;
  // factor x v truncated, as a table of the 256 values.
  std::uint8_t scaled[256];
  // At factor 0.5 a mask value of 255 becomes 127.
  for (int v = 0; v < 256; ++v) scaled[v] = static_cast<std::uint8_t>(std::trunc(v * factor));
  for (std::int32_t y = 0; y < h; ++y) {
    const std::uint8_t* src = from.access->GetRunPointer(0, y, w);
    std::uint8_t* dst = to.access->GetRunPointerForWrite(0, y, w);
    if (!src || !dst) throw CMemoryException();
    for (std::int32_t x = 0; x < w; ++x) dst[x] = scaled[src[x]];
    if (Failed(to.access->EndRun())) throw CMemoryException();
  }
}

void StampFadedTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points, std::int32_t first,
                            std::int32_t count, IBrushTip& tip, bool intensity, std::int32_t kind,
                            double start_time, double end_time) {
  ComPtr<IPict> mask(tip.GetMaskPicture());
  if (!mask) return;
  const BrushTipSize size = tip.GetSize();
  const BrushTipSize hot = tip.GetHotSpot();
  ComPtr<IPict> copy = NewTipCopy(size);
  MaskPlane copy_plane = OpenMaskPlane(*copy, kPictAccessRead);
  MaskPlane plane = OpenMaskPlane(target, kPictAccessWrite);
  const std::int64_t ox = std::int64_t{hot.width} + clip.left, oy = std::int64_t{hot.height} + clip.top;
  // No intensity that reaches the comparison is near -1, so the first dab always fills the copy.
  double last = -1.0;
  const auto [begin, end] = HeldRange(points, first, count);
  for (std::int32_t i = begin; i < end; ++i) {
    if (PenUp(points, i)) continue;
    const double x = DabIntensity(points, i, intensity, kind, start_time, end_time);
    if (!(x >= 0.0)) continue;
    if (!NearlyEqual(x, last, kRealTolerance)) {
      ScaleTipCopy(*mask, *copy, x);
      last = x;
    }
    const IntPoint pos = DabCorner(points, i, ox, oy);
    StampClipped(copy_plane, 0, 0, size.width, size.height, plane, pos.x, pos.y);
  }
}

void StampPressureSizedTipAlongPath(IPict& target, const IntRect& clip, const IPointList& points,
                                    std::int32_t first, std::int32_t count, IBrushTip& tip, bool intensity,
                                    std::int32_t kind, double start_time, double end_time) {
  ComPtr<IPict> copy = NewTipCopy(tip.GetSize());
  MaskPlane copy_plane = OpenMaskPlane(*copy, kPictAccessRead);
  MaskPlane plane = OpenMaskPlane(target, kPictAccessWrite);
  ComPtr<IPict> sized;
  BrushTipSize size, hot;
  double last_pressure = -1.0, last_intensity = -1.0;
  // Set when a new tip picture arrives, since the copy then holds the old shape even if the
  // intensity is unchanged.
  bool stale = true;
  const auto [begin, end] = HeldRange(points, first, count);
  for (std::int32_t i = begin; i < end; ++i) {
    if (PenUp(points, i)) continue;
    // A replayed or pasted pressure above 1 would make a dab larger than the
    // copy it is scaled into.
    const double p = std::min(points.GetPressure(i), 1.0);
    if (p != last_pressure) {
      // The tip may answer the very picture held (its cache keeps one per
      // diameter): let the old reference go before taking the new one.
      ComPtr<IPict> fresh(tip.RenderTip(p, &size, &hot));
      sized.Release();
      sized = std::move(fresh);
      last_pressure = p;
      stale = true;
    }
    // last_pressure is already set, so a pressure that gave no picture is not rendered again until
    // it changes.
    if (!sized) continue;
    // This reads the sample's own pressure, not p, so 1.5 can come back; ScaleTipCopy holds it to
    // 1.
    const double x = DabIntensity(points, i, intensity, kind, start_time, end_time);
    if (!(x >= 0.0)) continue;
    if (stale || !NearlyEqual(x, last_intensity, kRealTolerance)) {
      ScaleTipCopy(*sized, *copy, x);
      last_intensity = x;
      stale = false;
    }
    // RenderTip can answer another hot spot for each pressure, so the offset is worked out per
    // dab.
    const IntPoint pos = DabCorner(points, i, std::int64_t{clip.left} + hot.width, std::int64_t{clip.top} + hot.height);
    StampClipped(copy_plane, 0, 0, size.width, size.height, plane, pos.x, pos.y);
  }
}

}  // namespace mosaro

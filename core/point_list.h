#pragma once
// The implementation of IPointList: one contiguous block of samples whose
// capacity is a 16-bit count, 10 at first, growing by half of itself.

#include <cstdint>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/point_list.h"

namespace mosaro {

// A new empty list with one reference owned by the caller.
IPointList* CreatePointList();

// Visits visit(x, y) for the pixels of the straight walk from one integer
// position to another that Rasterize steps along: every pixel after from,
// to included (none when they are the same).
template <class Visit>
void WalkPixels(IntPoint from, IntPoint to, Visit&& visit) {
  const std::int64_t dx = std::int64_t{to.x} - from.x, dy = std::int64_t{to.y} - from.y;
  const std::int64_t adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
  const std::int32_t sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
  const std::int64_t n = adx > ady ? adx : ady;
  std::int64_t error = (adx - ady) / 2;
  std::int64_t x = from.x, y = from.y;
  for (std::int64_t k = 0; k < n; ++k) {
    if (adx < ady) {
      y += sy;
      error += adx;
      if (error > 0) {
        error -= ady;
        x += sx;
      }
    } else {
      x += sx;
      error -= ady;
      if (error < 0) {
        error += adx;
        y += sy;
      }
    }
    visit(x, y);
  }
}

class CPointList final : public CComObject<IPointList> {
 public:
  CPointList();

  void Append(RealPoint point, double time, double pressure) override;
  void SetAt(std::int32_t i, RealPoint point, double time, double pressure) override;
  void RemoveAt(std::int32_t i) override;
  void RemoveAll() override { samples_.clear(); }
  std::int32_t GetCount() const override { return static_cast<std::int32_t>(samples_.size()); }
  RealPoint GetPoint(std::int32_t i) const override;
  double GetTime(std::int32_t i) const override { return At(i).time; }
  double GetPressure(std::int32_t i) const override { return At(i).pressure; }
  using IPointList::GetBounds;
  IntRect GetBounds(std::int32_t first, std::int32_t count, double* last_time) const override;
  CPointListPtr GetBoundsOutline(std::int32_t first, std::int32_t count) const override;
  CPointListPtr CopyRange(std::int32_t first, std::int32_t count) const override;
  CPointListPtr Rasterize(std::int32_t first, std::int32_t count, std::int32_t step) const override;
  bool StepAlongSegment(std::int32_t i, std::int32_t& steps, IntPoint& position, double& time,
                        double& pressure) const override;
  void Offset(RealPoint offset, double time_delta, double pressure_delta) override;
  void Scale(RealPoint factors) override;
  void RotateInPerspective(double ax, double ay, double distance, RealPoint position, RealPoint frame_size) override;
  void Rotate(double angle) override;
  double InterpolateY(double x) const override;
  RealPoint PointAtFraction(double fraction) const override;
  std::int32_t FindNearest(IntPoint point) const override;

  // The capacity in samples.
  std::int32_t Capacity() const { return capacity_; }

 private:
  struct Sample {
    double x, y, time, pressure;
  };
  struct Range {
    std::size_t begin, end;
  };
  struct Extremes {
    double min_x, min_y, max_x, max_y;
  };

  static double SegmentLength(const Sample& a, const Sample& b);
  const Sample& At(std::int32_t i) const;
  Range Resolve(std::int32_t first, std::int32_t count) const;
  Extremes ExtremesOf(Range r, double max_start) const;
  void Grow();
  // The capacity of the growth steps that first holds count samples (or the
  // last step), in one block.
  void GrowTo(std::int32_t count);

  std::vector<Sample> samples_;
  std::int16_t capacity_ = 10;
};

}  // namespace mosaro

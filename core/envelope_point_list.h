#pragma once
// Envelope curves over the unit square: points joined by straight lines, in
// ascending x. The action envelope maps the fraction of a time segment (x) to
// the progress through the action (y); a brush's profile maps the distance
// from the tip's rim (x = 0) to its centre (x = 1) to the tip's strength.
// Every list the editor builds starts at x = 0 and ends at x = 1.

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "core/interfaces/point_list.h"

namespace mosaro {

// One point of an envelope; coordinates are stored as floats.
struct CEnvelopePoint {
  float x = 0.0f;
  float y = 0.0f;

  CEnvelopePoint() = default;
  CEnvelopePoint(float px, float py) : x(px), y(py) {}
  CEnvelopePoint(double px, double py) : x(static_cast<float>(px)), y(static_cast<float>(py)) {}
  friend bool operator==(const CEnvelopePoint&, const CEnvelopePoint&) = default;
};

class CEnvelopePointList {
 public:
  CEnvelopePointList() = default;
  CEnvelopePointList(std::initializer_list<CEnvelopePoint> points) : points_(points) {}

  std::int32_t GetCount() const { return static_cast<std::int32_t>(points_.size()); }
  bool IsEmpty() const { return points_.empty(); }
  // i must lie in 0..count - 1 (std::out_of_range otherwise).
  const CEnvelopePoint& GetAt(std::int32_t i) const { return points_.at(static_cast<std::size_t>(i)); }
  CEnvelopePoint& GetAt(std::int32_t i) { return points_.at(static_cast<std::size_t>(i)); }
  const std::vector<CEnvelopePoint>& Points() const { return points_; }

  void Add(CEnvelopePoint point) { points_.push_back(point); }
  // Inserts before index i (0..count). An index outside raises
  // COleException(E_INVALIDARG) and changes nothing, as RemoveAt does.
  void InsertAt(std::int32_t i, CEnvelopePoint point);
  void RemoveAt(std::int32_t i);
  void RemoveAll() { points_.clear(); }
  // Empties target and fills it with the points of source.
  static void Copy(const CEnvelopePointList& source, CEnvelopePointList& target) { target.points_ = source.points_; }

  // The curve's y at x. The segment starts at the last point whose x is at
  // most x (the first point when x lies left of every point) and runs to the
  // next point; from the last point the line goes on with slope 1. A segment
  // of no width answers its start's y. next_y and next_x receive the end of
  // the segment (the start itself from the last point). An empty list
  // answers 0 and leaves the outputs alone.
  float Evaluate(double x, float* next_y = nullptr, float* next_x = nullptr) const;

  // A new point list, one sample (x, y, 0, 0) per point.
  CPointListPtr ToPointList() const;
  // Appends one point per sample, from its x and y.
  void FromPointList(const IPointList& list);

  friend bool operator==(const CEnvelopePointList&, const CEnvelopePointList&) = default;

 private:
  std::vector<CEnvelopePoint> points_;
};

}  // namespace mosaro

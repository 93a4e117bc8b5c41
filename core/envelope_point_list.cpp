/*
 * Edits envelope points, evaluates the curve by binary search and converts to and from point
 * lists. Nothing here sorts, so callers must keep x ascending for the search to hold.
 */
#include "core/envelope_point_list.h"

#include "core/exceptions.h"
#include "core/point_list.h"

namespace mosaro {

void CEnvelopePointList::InsertAt(std::int32_t i, CEnvelopePoint point) {
  if (i < 0 || i > GetCount()) throw COleException(E_INVALIDARG);
  points_.insert(points_.begin() + i, point);
}

void CEnvelopePointList::RemoveAt(std::int32_t i) {
  if (i < 0 || i >= GetCount()) throw COleException(E_INVALIDARG);
  points_.erase(points_.begin() + i);
}

float CEnvelopePointList::Evaluate(double x, float* next_y, float* next_x) const {
  if (points_.empty()) return 0.0f;
  std::size_t low = 0;
  std::size_t high = points_.size();
  // Points from high on lie right of x. With points at 0, 0.5 and 1, x = 0.5 moves low to 1, then
  // high to 2, and stops. Among points sharing an x, the last one is chosen.
  while (low + 1 < high) {
    const std::size_t middle = (low + high) / 2;
    if (x < points_[middle].x) {
      high = middle;
    } else {
      low = middle;
    }
  }
  const CEnvelopePoint& start = points_[low];
  const CEnvelopePoint& end = low + 1 < points_.size() ? points_[low + 1] : start;
  double slope = 1.0;
  if (&end != &start) {
    const double width = double(end.x) - double(start.x);
    // In an ascending list the width is zero only when x lies left of two first points sharing an
    // x.
    slope = width != 0.0 ? (double(end.y) - double(start.y)) / width : 0.0;
  }
  if (next_y) *next_y = end.y;
  if (next_x) *next_x = end.x;
  return static_cast<float>(slope * (x - start.x) + start.y);
}

CPointListPtr CEnvelopePointList::ToPointList() const {
  CPointListPtr list(CreatePointList());
  for (const CEnvelopePoint& p : points_) list->Append({p.x, p.y}, 0.0, 0.0);
  return list;
}

// Existing points stay, so call RemoveAll first to replace the curve.
void CEnvelopePointList::FromPointList(const IPointList& list) {
  for (std::int32_t i = 0; i < list.GetCount(); ++i) {
    const RealPoint p = list.GetPoint(i);
    points_.emplace_back(p.x, p.y);
  }
}

}  // namespace mosaro

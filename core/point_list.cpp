/*
 * Keeps samples of position, time and pressure in one vector and measures, transforms and
 * resamples them. Methods that take a first index and a count pass them through Resolve, where a
 * count of -1 means up to the end. Append is the one way samples are added, and it calls Grow so
 * that capacity_ follows the vector's reservation. Rasterize turns samples into pixel steps, while
 * StepAlongSegment finds one position along a segment without building a list.
 */
#include "core/point_list.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <stdexcept>

#include "core/real_math.h"

namespace mosaro {
namespace {

constexpr std::int32_t kCapacityLimit = std::numeric_limits<std::int16_t>::max();

[[noreturn]] void ThrowOutOfRange() { throw COleException(E_INVALIDARG, "point list index out of range"); }

IntPoint IntegerPosition(double x, double y) { return RealPoint(x, y).FloorToPoint(); }

struct Walk {
  std::int64_t adx, ady;  // magnitudes of the move
  std::int32_t sx, sy;    // its signs, +1 for 0
  std::int64_t n;         // pixels walked: the larger magnitude
};

Walk WalkBetween(IntPoint from, IntPoint to) {
  const std::int64_t dx = std::int64_t{to.x} - from.x;
  const std::int64_t dy = std::int64_t{to.y} - from.y;
  Walk w{std::abs(dx), std::abs(dy), dx < 0 ? -1 : 1, dy < 0 ? -1 : 1, 0};
  w.n = std::max(w.adx, w.ady);
  return w;
}

// Walks the pixels from one integer position to another, appending the first
// pixel after from and then every step-th one, and to itself at the end.
void StepAlongLine(IntPoint from, IntPoint to, IPointList& list, double time0, double pressure0, double time1,
                   double pressure1, std::int32_t step) {
  // Equal positions would make n zero and the divisions below invalid; Rasterize has already put
  // that pixel in the list.
  if (from == to) return;
  const Walk w = WalkBetween(from, to);
  const double time_step = (time1 - time0) / static_cast<double>(w.n);
  const double pressure_step = (pressure1 - pressure0) / static_cast<double>(w.n);
  double time = time0, pressure = pressure0;
  // Starting one short of step makes the very first pixel count. With step 3 over 8 pixels, pixels
  // 1, 4 and 7 are appended, and the check after the walk adds pixel 8.
  std::int64_t counter = std::int64_t{step} - 1;
  WalkPixels(from, to, [&](std::int64_t x, std::int64_t y) {
    time += time_step;
    pressure += pressure_step;
    if (++counter == step) {
      counter = 0;
      list.Append(RealPoint(static_cast<double>(x), static_cast<double>(y)), time, pressure);
    }
  });
  const std::int32_t last = list.GetCount() - 1;
  if (list.GetPoint(last).FloorToPoint() != to) list.Append(RealPoint(to), time, pressure);
}

}  // namespace

IPointList* CreatePointList() { return NewComObject<CPointList>(); }

CPointList::CPointList() { samples_.reserve(static_cast<std::size_t>(capacity_)); }

const CPointList::Sample& CPointList::At(std::int32_t i) const {
  if (i < 0 || i >= GetCount()) ThrowOutOfRange();
  return samples_[static_cast<std::size_t>(i)];
}

CPointList::Range CPointList::Resolve(std::int32_t first, std::int32_t count) const {
  const std::int32_t size = GetCount();
  // An index equal to the size is allowed and gives an empty range at the end. Testing count
  // against size - first avoids an overflow in first + count.
  if (first < 0 || first > size) ThrowOutOfRange();
  if (count == -1) return {static_cast<std::size_t>(first), static_cast<std::size_t>(size)};
  if (count < 0 || count > size - first) ThrowOutOfRange();
  return {static_cast<std::size_t>(first), static_cast<std::size_t>(first + count)};
}

// The capacity grows by half of itself; past the 16-bit limit, or when the
// block cannot be had, the list stays as it was.
void CPointList::Grow() {
  // The capacities run 10, 15, 22, 33, 49 and so on to 31618; the next step would pass 32767, so a
  // list holds at most 31618 samples.
  const std::int32_t grown = capacity_ + capacity_ / 2;
  if (grown > kCapacityLimit) throw CMemoryException("point list is full");
  try {
    samples_.reserve(static_cast<std::size_t>(grown));
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  } catch (const std::length_error&) {
    throw CMemoryException();
  }
  capacity_ = static_cast<std::int16_t>(grown);
}

void CPointList::GrowTo(std::int32_t count) {
  // For count = 100 this climbs through 10, 15, 22, 33, 49 and 73 to 109. Keeping to Grow's own
  // steps means later appends grow just as they would have.
  std::int32_t capacity = capacity_;
  while (capacity < count && capacity + capacity / 2 <= kCapacityLimit) capacity += capacity / 2;
  if (capacity <= capacity_) return;
  try {
    samples_.reserve(static_cast<std::size_t>(capacity));
  } catch (const std::bad_alloc&) {
    throw CMemoryException();
  }
  capacity_ = static_cast<std::int16_t>(capacity);
}

void CPointList::Append(RealPoint point, double time, double pressure) {
  if (GetCount() == capacity_) Grow();
  samples_.push_back({point.x, point.y, time, pressure});
}

void CPointList::SetAt(std::int32_t i, RealPoint point, double time, double pressure) {
  At(i);
  samples_[static_cast<std::size_t>(i)] = {point.x, point.y, time, pressure};
}

void CPointList::RemoveAt(std::int32_t i) {
  At(i);
  samples_.erase(samples_.begin() + i);
}

RealPoint CPointList::GetPoint(std::int32_t i) const {
  const Sample& s = At(i);
  return {s.x, s.y};
}

// The minima start at 32767, the maxima at the given value.
CPointList::Extremes CPointList::ExtremesOf(Range r, double max_start) const {
  Extremes e{32767.0, 32767.0, max_start, max_start};
  for (std::size_t k = r.begin; k < r.end; ++k) {
    const Sample& s = samples_[k];
    e.min_x = std::min(e.min_x, s.x);
    e.min_y = std::min(e.min_y, s.y);
    e.max_x = std::max(e.max_x, s.x);
    e.max_y = std::max(e.max_y, s.y);
  }
  return e;
}

IntRect CPointList::GetBounds(std::int32_t first, std::int32_t count, double* last_time) const {
  const Range r = Resolve(first, count);
  // The maxima start at 0, so the right and bottom edges never fall below 0.
  const Extremes e = ExtremesOf(r, 0.0);
  if (last_time && r.end > r.begin) *last_time = samples_[r.end - 1].time;
  // Adding just under 1 before the floor rounds up: 5.2 becomes 6 while 5.0 stays 5.
  return {FloorTo<std::int32_t>(e.min_x), FloorTo<std::int32_t>(e.min_y), FloorTo<std::int32_t>(e.max_x + 0.9999999999),
          FloorTo<std::int32_t>(e.max_y + 0.9999999999)};
}

CPointListPtr CPointList::GetBoundsOutline(std::int32_t first, std::int32_t count) const {
  // A count of -1 takes the whole list, whatever first is. The maxima start low so that negative
  // coordinates count; an empty range gives an inverted box, from 32767 down to -32767.
  const Extremes e = ExtremesOf(Resolve(count == -1 ? 0 : first, count), -32767.0);
  CPointListPtr outline(CreatePointList());
  outline->Append({e.min_x, e.min_y}, 0.0, 0.0);
  outline->Append({e.max_x, e.min_y}, 0.0, 0.0);
  outline->Append({e.max_x, e.max_y}, 0.0, 0.0);
  outline->Append({e.min_x, e.max_y}, 0.0, 0.0);
  return outline;
}

CPointListPtr CPointList::CopyRange(std::int32_t first, std::int32_t count) const {
  const Range r = Resolve(first, count);
  CPointListPtr copy(CreatePointList());
  // The copy takes its final capacity at once: growing a large list step by
  // step makes and frees a block per step, which is slow where big blocks go
  // back to the system.
  static_cast<CPointList&>(*copy).GrowTo(static_cast<std::int32_t>(r.end - r.begin));
  for (std::size_t k = r.begin; k < r.end; ++k) {
    const Sample& s = samples_[k];
    copy->Append({s.x, s.y}, s.time, s.pressure);
  }
  return copy;
}

CPointListPtr CPointList::Rasterize(std::int32_t first, std::int32_t count, std::int32_t step) const {
  const Range r = Resolve(first, count);
  CPointListPtr out(CreatePointList());
  if (r.begin == r.end) return out;
  const Sample* previous = &samples_[r.begin];
  IntPoint previous_position = IntegerPosition(previous->x, previous->y);
  out->Append(RealPoint(previous_position), previous->time, previous->pressure);
  bool pen_down = true;
  for (std::size_t k = r.begin + 1; k < r.end; ++k) {
    const Sample& s = samples_[k];
    // A pen-up sample is dropped itself and breaks the line: the next sample with pressure 0 or
    // more is appended as a lone point from which the walk resumes.
    if (s.pressure < 0.0) {
      pen_down = false;
      continue;
    }
    const IntPoint position = IntegerPosition(s.x, s.y);
    if (pen_down) {
      StepAlongLine(previous_position, position, *out, previous->time, previous->pressure, s.time, s.pressure, step);
    } else {
      out->Append(RealPoint(position), s.time, s.pressure);
    }
    previous = &s;
    previous_position = position;
    pen_down = true;
  }
  return out;
}

bool CPointList::StepAlongSegment(std::int32_t i, std::int32_t& steps, IntPoint& position, double& time,
                                  double& pressure) const {
  if (i < 0 || i >= GetCount() || steps < 0) return false;
  const Sample& a = samples_[static_cast<std::size_t>(i)];
  const IntPoint from = IntegerPosition(a.x, a.y);
  if (steps == 0) {
    position = from;
    time = a.time;
    pressure = a.pressure;
    return true;
  }
  if (i + 1 >= GetCount()) return false;
  const Sample& b = samples_[static_cast<std::size_t>(i) + 1];
  const Walk w = WalkBetween(from, IntegerPosition(b.x, b.y));
  // The steps left over go back to the caller, to be used from the next sample: 13 steps on a
  // segment of 10 return false with 3 left, and exactly 10 leave 0, the next sample itself. A
  // segment within one pixel has n = 0 and ends here, so the divisions below are valid.
  if (steps >= w.n) {
    steps -= static_cast<std::int32_t>(w.n);
    return false;
  }
  // Along the major axis one pixel per step; the minor axis is rounded.
  const std::int64_t major = steps;
  const std::int64_t minor_magnitude = w.adx < w.ady ? w.adx : w.ady;
  // For a move of (10, 4) and 3 steps this is (4 * 3 + 3) / 10 = 1, so the position is 3 along x
  // and 1 along y.
  const std::int64_t minor = (minor_magnitude * major + (w.n - minor_magnitude + 1) / 2) / w.n;
  if (w.adx < w.ady) {
    position = {static_cast<std::int32_t>(from.x + w.sx * minor), static_cast<std::int32_t>(from.y + w.sy * major)};
  } else {
    position = {static_cast<std::int32_t>(from.x + w.sx * major), static_cast<std::int32_t>(from.y + w.sy * minor)};
  }
  // The share of the segment is added to what the caller passed, while zero steps above assign the
  // sample's own values; passing those of sample i gives the interpolated ones.
  time += (b.time - a.time) / static_cast<double>(w.n) * steps;
  pressure += (b.pressure - a.pressure) / static_cast<double>(w.n) * steps;
  return true;
}

void CPointList::Offset(RealPoint offset, double time_delta, double pressure_delta) {
  if (NearlyEqual(offset.x, 0.0, kRealTolerance) && NearlyEqual(offset.y, 0.0, kRealTolerance) &&
      NearlyEqual(time_delta, 0.0, kRealTolerance) && NearlyEqual(pressure_delta, 0.0, kRealTolerance)) {
    return;
  }
  for (Sample& s : samples_) {
    s.x += offset.x;
    s.y += offset.y;
    s.time += time_delta;
    s.pressure += pressure_delta;
  }
}

void CPointList::Scale(RealPoint factors) {
  if (NearlyEqual(factors.x, 1.0, kRealTolerance) && NearlyEqual(factors.y, 1.0, kRealTolerance)) return;
  for (Sample& s : samples_) {
    s.x *= factors.x;
    s.y *= factors.y;
  }
}

void CPointList::RotateInPerspective(double ax, double ay, double distance, RealPoint position,
                                     RealPoint frame_size) {
  const bool no_x = NearlyEqual(ax, 0.0, kRealTolerance);
  const bool no_y = NearlyEqual(ay, 0.0, kRealTolerance);
  if (no_x && no_y) return;
  const double sin_x = no_x ? 0.0 : std::sin(ax), cos_x = no_x ? 1.0 : std::cos(ax);
  const double sin_y = no_y ? 0.0 : std::sin(ay), cos_y = no_y ? 1.0 : std::cos(ay);
  const RealPoint centre(0.5 * frame_size.x - position.x, 0.5 * frame_size.y - position.y);
  // Holding the depth at or above -0.9 of the distance keeps the divisor at a tenth of it or more.
  // At distance 320 a depth of -400 becomes -288, and the factor is 320 / 32 = 10; a depth of 320
  // gives a factor of 0.5.
  const double depth_limit = -0.9 * distance;
  for (Sample& s : samples_) {
    const double y1 = s.y * cos_x;
    const double z = s.y * sin_x;
    const double x1 = z * sin_y + s.x * cos_y;
    const double z1 = z * cos_y - s.x * sin_y;
    const double depth = std::max(-z1, depth_limit);
    const double factor = distance / (depth + distance);
    s.x = centre.x + (x1 - centre.x) * factor;
    s.y = centre.y + (y1 - centre.y) * factor;
  }
}

void CPointList::Rotate(double angle) {
  if (NearlyEqual(angle, 0.0, kRealTolerance)) return;
  const double c = std::cos(angle), s = std::sin(angle);
  for (Sample& p : samples_) {
    // Both results are worked out before either is stored, since each needs the old x and y. A
    // quarter turn takes (1, 0) to (0, 1).
    const double x = p.x * c - p.y * s;
    const double y = p.y * c + p.x * s;
    p.x = x;
    p.y = y;
  }
}

// A run of samples at the same x is a vertical step of the curve: the later
// sample's y is taken there rather than dividing by zero.
double CPointList::InterpolateY(double x) const {
  if (samples_.empty()) return 0.0;
  if (samples_.size() == 1) return samples_[0].y;
  for (std::size_t i = 1; i < samples_.size(); ++i) {
    const Sample& b = samples_[i];
    // The search relies on samples in rising x. With (0, 0) and (10, 20), x = 5 gives 10; x = -5
    // lies before the first sample and continues the first segment to -10; x = 12 lies past the
    // last and gives 0.
    if (b.x < x - kRealTolerance) continue;
    const Sample& a = samples_[i - 1];
    if (b.x == a.x) return b.y;
    return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
  }
  return 0.0;
}

double CPointList::SegmentLength(const Sample& a, const Sample& b) {
  return (RealPoint(b.x, b.y) - RealPoint(a.x, a.y)).Length();
}

RealPoint CPointList::PointAtFraction(double fraction) const {
  if (samples_.empty()) return {};
  if (samples_.size() == 1) return {samples_[0].x, samples_[0].y};
  double total = 0.0;
  for (std::size_t i = 1; i < samples_.size(); ++i) {
    total += SegmentLength(samples_[i - 1], samples_[i]);
  }
  const double target = fraction * total;
  double running = 0.0;
  for (std::size_t i = 1; i < samples_.size(); ++i) {
    const Sample& a = samples_[i - 1];
    const Sample& b = samples_[i];
    const double length = SegmentLength(a, b);
    // On (0, 0), (10, 0), (10, 10) a fraction of 0.75 targets 15 of 20, so the second segment is
    // entered at t = 0.5 and gives (10, 5).
    if (running + length >= target) {
      // Repeated points make a segment of length 0, which must not be divided by.
      const double t = length == 0.0 ? 0.0 : (target - running) / length;
      return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
    }
    running += length;
  }
  return {samples_.back().x, samples_.back().y};
}

std::int32_t CPointList::FindNearest(IntPoint point) const {
  if (samples_.size() < 2) return 0;
  std::int32_t best = 0;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i < samples_.size(); ++i) {
    const double dx = samples_[i].x - point.x, dy = samples_[i].y - point.y;
    const double d = dx * dx + dy * dy;
    // The strict comparison keeps the lowest index among equal distances; squared distances order
    // the same as real ones, so no root is taken.
    if (d < best_distance) {
      best_distance = d;
      best = static_cast<std::int32_t>(i);
    }
  }
  return best;
}

}  // namespace mosaro

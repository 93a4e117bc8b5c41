#pragma once
// IPointList: the growable list of pen samples that paths, strokes and curves
// are made of. A sample is four doubles: x and y in image coordinates, the time
// in milliseconds since the stroke began and the pen pressure (0 to 1; a
// negative pressure is a pen-up, which breaks the path into pieces).
//
// The list holds at most kPointListMaxSamples samples: it grows by half its
// capacity at a time (10, 15, 22, 33, ... 21079, 31618) within a 16-bit
// capacity, and an Append past the last step raises CMemoryException and
// leaves the list as it was. Archives and macro files are bounded by the same
// figure.
//
// Indexes must lie in 0..count - 1 and ranges inside the list; a count of -1
// means to the end. An index or range outside the list raises
// COleException(E_INVALIDARG) and changes nothing.
//
// Integer positions are RealPoint::FloorToPoint of a sample (floor of each
// coordinate plus 1e-10).

#include <cstdint>

#include "core/com_ptr.h"
#include "core/int_rect.h"
#include "core/real_point.h"

namespace mosaro {

inline constexpr std::int32_t kPointListMaxSamples = 31618;

class IPointList : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("0785e8a0-27e8-101b-8f22-04021c007002");

  virtual void Append(RealPoint point, double time, double pressure) = 0;
  virtual void SetAt(std::int32_t i, RealPoint point, double time, double pressure) = 0;
  // The later samples move down by one.
  virtual void RemoveAt(std::int32_t i) = 0;
  // Count 0; the storage is kept.
  virtual void RemoveAll() = 0;
  virtual std::int32_t GetCount() const = 0;
  virtual RealPoint GetPoint(std::int32_t i) const = 0;
  virtual double GetTime(std::int32_t i) const = 0;
  virtual double GetPressure(std::int32_t i) const = 0;

  // The integer bounds of the samples of a range: floor of the minima and
  // floor of the maxima + 0.9999999999, the minima starting at 32767 and the
  // maxima at 0 (so an empty range gives (32767, 32767, 0, 0), and samples
  // all left of 0 still reach 0 on the right). When last_time is given and
  // the range is not empty, the time of its last sample is stored there.
  virtual IntRect GetBounds(std::int32_t first, std::int32_t count, double* last_time) const = 0;
  IntRect GetBounds(double* last_time = nullptr) const { return GetBounds(0, -1, last_time); }
  // A new list of the four corners (min x, min y), (max x, min y),
  // (max x, max y), (min x, max y) of a range, time and pressure 0. The maxima
  // start at -32767 here. A count of -1 means the whole list, whatever first.
  virtual ComPtr<IPointList> GetBoundsOutline(std::int32_t first, std::int32_t count) const = 0;
  // A new list with copies of the samples of a range.
  virtual ComPtr<IPointList> CopyRange(std::int32_t first, std::int32_t count) const = 0;
  // A new list of integer positions every step pixels along a range, time and
  // pressure interpolated: the first sample's position, then the first pixel
  // after each sample and every step-th pixel from there, and each sample's
  // own position. A pen-up sample breaks the path: the next pen-down sample
  // is appended directly, without the pixels in between.
  virtual ComPtr<IPointList> Rasterize(std::int32_t first, std::int32_t count, std::int32_t step) const = 0;
  // One position steps pixels along the segment from sample i to i + 1, for
  // stamping along a path: steps 0 gives sample i itself (its time and
  // pressure stored); a position on the segment adds the interpolated change
  // of time and pressure to the values passed in. True when the position lies
  // on the segment; otherwise, when the segment is shorter than steps, steps
  // is reduced by its length for the next segment. False also for an i
  // outside the list (or without a next sample) or negative steps.
  virtual bool StepAlongSegment(std::int32_t i, std::int32_t& steps, IntPoint& position, double& time,
                                double& pressure) const = 0;

  // Adds the point to every position and the deltas to every time and
  // pressure; nothing when all four are within 1e-10 of 0.
  virtual void Offset(RealPoint offset, double time_delta, double pressure_delta) = 0;
  // Multiplies every position by x and y factors; nothing when both are within
  // 1e-10 of 1.
  virtual void Scale(RealPoint factors) = 0;
  // Rotates every position about the x axis by ax and the y axis by ay and
  // projects it from the viewing distance about the centre 0.5 × frame_size -
  // position (the frame's centre in the samples' own coordinates), the depth
  // held at no less than -0.9 × distance. Nothing when both angles are within
  // 1e-10 of 0.
  virtual void RotateInPerspective(double ax, double ay, double distance, RealPoint position,
                                   RealPoint frame_size) = 0;
  // Rotates every position about the origin; nothing within 1e-10 of 0.
  virtual void Rotate(double angle) = 0;

  // The list read as a curve y(x) with increasing x, linear between samples
  // (and before the first): 0 for an empty list or an x past the last
  // sample, the y of a single sample.
  virtual double InterpolateY(double x) const = 0;
  // The point at that fraction of the polyline's length: a single sample
  // gives its point, a fraction past the end the last point; an empty list
  // gives the unset point.
  virtual RealPoint PointAtFraction(double fraction) const = 0;
  // The index of the first sample nearest to the point; 0 for lists of fewer
  // than two samples.
  virtual std::int32_t FindNearest(IntPoint point) const = 0;

 protected:
  ~IPointList() = default;
};

using CPointListPtr = ComPtr<IPointList>;

}  // namespace mosaro

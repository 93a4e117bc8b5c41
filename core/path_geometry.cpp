/*
 * Builds shapes as point lists, samples smooth curves and transforms points in place. Polygons and
 * stars share one path: Place turns the two given points into a centre, radii and start angle, and
 * AroundCentre walks the vertices from there. SampleCurve first has ComputeHermiteTangents fill
 * two tangent lists, one entry per control point, then blends points and tangents with weights
 * worked out once for all segments.
 */
#include "core/path_geometry.h"

#include <cmath>
#include <numbers>
#include <vector>

#include "core/interfaces/object_instance.h"
#include "core/interfaces/shaper.h"
#include "core/point_list.h"
#include "core/real_math.h"

namespace mosaro {
namespace {

constexpr double kViewingDistance = 320.0;

CPointListPtr NewList() { return CPointListPtr(CreatePointList()); }

void AppendPoint(IPointList& list, RealPoint p) { list.Append(p, 0.0, 0.0); }

// Weights of a segment's two end points (h1, h2) and of the tangents there (h3, h4). Halfway along
// they are 0.5, 0.5, 0.125 and -0.125.
struct HermiteWeights {
  double h1, h2, h3, h4;
};

// Vertices on an ellipse about centre with radii, from start in equal steps.
CPointListPtr AroundCentre(RealPoint centre, RealPoint radii, double start, double step, std::int32_t n,
                           double inner_factor) {
  CPointListPtr list = NewList();
  for (std::int32_t k = 0; k < n; ++k) {
    const double angle = start + k * step;
    // Odd vertices are drawn in by the factor; a factor of 1 leaves a plain polygon.
    const double f = k % 2 == 1 ? inner_factor : 1.0;
    AppendPoint(*list, {centre.x + radii.x * f * std::cos(angle), centre.y + radii.y * f * std::sin(angle)});
  }
  return list;
}

// Centre, radii and start angle of a polygon or star: about p1 towards p2, or
// inscribed in the box of p1 and p2 with the first vertex at the top.
struct Placement {
  RealPoint centre, radii;
  double start;
};

Placement Place(RealPoint p1, RealPoint p2, bool from_centre) {
  if (from_centre) {
    const RealPoint d = p2 - p1;
    const double radius = d.Length();
    return {p1, {radius, radius}, std::atan2(d.y, d.x)};
  }
  // For p1 (0, 0) and p2 (10, 6) the centre is (5, 3), the radii are (5, 3) and the first vertex
  // falls at (5, 0).
  const RealPoint centre(p1.x + 0.5 * (p2.x - p1.x), p1.y + 0.5 * (p2.y - p1.y));
  return {centre, p2 - centre, -std::numbers::pi / 2};
}

}  // namespace

CPointListPtr SampleCurve(const IPointList& control, bool closed, double tension, double continuity, double bias,
                          std::int32_t count) {
  const std::int32_t n = control.GetCount();
  if (closed ? n < 3 : n < 2) return control.CopyRange(0, -1);

  std::vector<HermiteWeights> weights;
  double s = 0.0;
  for (std::int32_t k = 0; k < count; ++k) {
    const double s2 = s * s, s3 = s2 * s;
    weights.push_back({1.0 + (2.0 * s3 - 3.0 * s2), 3.0 * s2 - 2.0 * s3, s + (s3 - 2.0 * s2), s3 - s2});
    s += 1.0 / count;
  }
  // All tangents are needed before sampling, since a segment uses the incoming tangent of its far
  // point, and a closed curve's last segment ends at point 0.
  CPointListPtr incoming = NewList(), outgoing = NewList();
  for (std::int32_t i = 0; i < n; ++i) {
    ComputeHermiteTangents(control, *incoming, *outgoing, i, closed, tension, continuity, bias);
  }

  CPointListPtr out = NewList();
  const std::int32_t segments = closed ? n : n - 1;
  for (std::int32_t j = 0; j < segments; ++j) {
    if (control.GetPressure(j) < 0.0) continue;
    const std::int32_t next = (j + 1) % n;
    const RealPoint p0 = control.GetPoint(j), p1 = control.GetPoint(next);
    const RealPoint t0 = outgoing->GetPoint(j), t1 = incoming->GetPoint(next);
    for (const HermiteWeights& w : weights) {
      AppendPoint(*out, {w.h1 * p0.x + w.h2 * p1.x + w.h3 * t0.x + w.h4 * t1.x,
                         w.h1 * p0.y + w.h2 * p1.y + w.h3 * t0.y + w.h4 * t1.y});
    }
  }
  return out;
}

void ComputeHermiteTangents(const IPointList& control, IPointList& incoming, IPointList& outgoing, std::int32_t i,
                            bool closed, double tension, double continuity, double bias) {
  const std::int32_t n = control.GetCount();
  // The zero entries keep both lists in step with the control points, so SampleCurve can index
  // them by point number.
  if (!closed && (i == 0 || i == n - 1)) {
    AppendPoint(incoming, {0.0, 0.0});
    AppendPoint(outgoing, {0.0, 0.0});
    return;
  }
  const std::int32_t prev = i == 0 ? n - 1 : i - 1;
  const std::int32_t next = (i + 1) % n;
  const RealPoint here = control.GetPoint(i);
  const RealPoint d_in = here - control.GetPoint(prev);
  const RealPoint d_out = control.GetPoint(next) - here;
  const double t = 1.0 - tension;
  // With tension, continuity and bias all 0 the four weights are 0.5, and both tangents are the
  // mean of the two neighbouring differences: (10, 0) in and (0, 10) out give (5, 5).
  const double in_out = t * (1.0 - bias) * (1.0 + continuity) / 2.0;
  const double in_in = t * (1.0 + bias) * (1.0 - continuity) / 2.0;
  const double out_out = t * (1.0 - bias) * (1.0 - continuity) / 2.0;
  const double out_in = t * (1.0 + bias) * (1.0 + continuity) / 2.0;
  AppendPoint(incoming, {in_out * d_out.x + in_in * d_in.x, in_out * d_out.y + in_in * d_in.y});
  AppendPoint(outgoing, {out_out * d_out.x + out_in * d_in.x, out_out * d_out.y + out_in * d_in.y});
}

bool IsPointNearSegment(RealPoint p, RealPoint a, RealPoint b, std::int32_t r) {
  using Wide = __int128;
  const auto whole = [](double v) { return Wide{FloorTo<std::int32_t>(v)}; };
  const Wide dx = whole(b.x - a.x), dy = whole(b.y - a.y);
  const Wide ex = whole(p.x - a.x), ey = whole(p.y - a.y);
  const Wide len2 = dx * dx + dy * dy;
  const Wide cross = ex * dy - ey * dx;
  const Wide dot = ex * dx + ey * dy;
  // Comparing squares avoids a root and a division. For A (0, 0), B (10, 0), P (5, 3) and r = 3,
  // cross is -30 and 900 <= 9 * 100 holds, while dot = 50 lies between 0 and 100. The squared
  // cross product can near 2^126, hence the 128-bit type.
  return cross * cross <= Wide{r} * r * len2 && dot > 0 && dot < len2;
}

CPointListPtr MakeRectanglePoints(double x1, double y1, double x2, double y2) {
  const double left = std::min(x1, x2), right = std::max(x1, x2);
  const double top = std::min(y1, y2), bottom = std::max(y1, y2);
  CPointListPtr list = NewList();
  AppendPoint(*list, {left, top});
  AppendPoint(*list, {right, top});
  AppendPoint(*list, {right, bottom});
  AppendPoint(*list, {left, bottom});
  return list;
}

CPointListPtr MakeLinePoints(RealPoint a, RealPoint b) {
  CPointListPtr list = NewList();
  AppendPoint(*list, a);
  AppendPoint(*list, b);
  return list;
}

CPointListPtr MakeEllipsePoints(RealPoint corner1, RealPoint corner2, std::int32_t n) {
  // The halves keep their sign, so angle 0 falls on the side of corner2 whichever way the box was
  // drawn.
  const RealPoint half(0.5 * (corner2.x - corner1.x), 0.5 * (corner2.y - corner1.y));
  CPointListPtr list = NewList();
  for (std::int32_t k = 0; k < n; ++k) {
    const double angle = k * 2.0 * std::numbers::pi / n;
    AppendPoint(*list, {corner1.x + half.x + half.x * std::cos(angle), corner1.y + half.y + half.y * std::sin(angle)});
  }
  return list;
}

CPointListPtr MakeRegularPolygonPoints(RealPoint p1, RealPoint p2, std::int32_t n, bool from_centre) {
  const Placement place = Place(p1, p2, from_centre);
  return AroundCentre(place.centre, place.radii, place.start, 2.0 * std::numbers::pi / n, n, 1.0);
}

CPointListPtr MakeStarPoints(RealPoint p1, RealPoint p2, std::int32_t n, double steepness, bool from_centre) {
  const Placement place = Place(p1, p2, from_centre);
  // The 2n vertices are half a polygon step apart: n = 5 gives 10 at 36 degrees, and a steepness
  // of 40 puts the inner ones at 0.4 of the radii.
  return AroundCentre(place.centre, place.radii, place.start, std::numbers::pi / n, 2 * n, steepness * 0.01);
}

RealPoint GetBoundsCentre(const IPointList& list) {
  const CPointListPtr outline = list.GetBoundsOutline(0, -1);
  // Corners 0 and 2 of the outline are the minimum and the maximum. For an empty list they are
  // (32767, 32767) and (-32767, -32767), which gives (0, 0).
  const RealPoint c0 = outline->GetPoint(0), c2 = outline->GetPoint(2);
  return {c0.x + 0.5 * (c2.x - c0.x), c2.y - 0.5 * (c2.y - c0.y)};
}

void TransformPoint3(const std::array<double, 9>& m, double& x, double& y, double& z) {
  const double ox = x, oy = y, oz = z;
  x = m[0] * ox + m[1] * oy + m[2] * oz;
  y = m[3] * ox + m[4] * oy + m[5] * oz;
  z = m[6] * ox + m[7] * oy + m[8] * oz;
}

void TransformPointList(IPointList& list, RealPoint scale, double x_rotation, double y_rotation, double z_rotation,
                        RealPoint position, RealPoint frame_size) {
  list.Scale(scale);
  list.Rotate(z_rotation);
  // The points are still relative to the object's own origin here, so the position is passed to
  // place the frame's centre; the offset must therefore come last.
  list.RotateInPerspective(x_rotation, y_rotation, kViewingDistance, position, frame_size);
  list.Offset(position, 0.0, 0.0);
}

RealPoint GetPositionOnPath(IObjectInstance* object, double time) {
  IShaper* shaper = object ? object->GetShaper() : nullptr;
  return shaper ? shaper->ProgressAlongPath(object, time, nullptr) : RealPoint{0.0, 0.0};
}

}  // namespace mosaro

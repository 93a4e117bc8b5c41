#pragma once
// Geometry over point lists: the standard shapes as lists, a smooth curve
// sampled through control points, the near-a-segment test and the object
// transform of the shapes. Every routine that builds a list returns a new one
// whose samples carry time 0 and pressure 0.

#include <array>
#include <cstdint>

#include "core/interfaces/point_list.h"

namespace mosaro {

class IObjectInstance;

// Samples the tension-continuity-bias (Kochanek-Bartels) spline through the
// control points: count samples per segment at the parameters 0, 1/count, ...
// (the parameter accumulating 1/count per sample), n - 1 segments for an open
// list of n points and n for a closed one. A segment whose first control point
// is a pen-up (negative pressure) gets no samples. The parameter never reaches
// 1, so each segment's end is the next one's first sample, and the end point
// of an open curve is not among the samples. An open list of fewer than two
// points, or a closed one of fewer than three, gives a plain copy.
CPointListPtr SampleCurve(const IPointList& control, bool closed, double tension, double continuity, double bias,
                          std::int32_t count);

// Appends the incoming and outgoing tangents of control point i to the two
// lists. The end points of an open curve have zero tangents.
void ComputeHermiteTangents(const IPointList& control, IPointList& incoming, IPointList& outgoing, std::int32_t i,
                            bool closed, double tension, double continuity, double bias);

// True when P lies within r of the segment AB: the differences from A are
// taken as whole pixels (floor), P's distance from the line through A and B is
// at most r, and its foot lies strictly between A and B (a point level with A
// or B is not near; a segment of zero length never matches). The products are
// taken wide enough that no coordinate can overflow them.
bool IsPointNearSegment(RealPoint p, RealPoint a, RealPoint b, std::int32_t r);

// The corners (min x, min y), (max x, min y), (max x, max y), (min x, max y):
// clockwise from the top-left on screen.
CPointListPtr MakeRectanglePoints(double x1, double y1, double x2, double y2);
CPointListPtr MakeLinePoints(RealPoint a, RealPoint b);
// n points of the ellipse inscribed in the box of the two corners, from angle
// 0 in steps of 2π / n.
CPointListPtr MakeEllipsePoints(RealPoint corner1, RealPoint corner2, std::int32_t n);
// n vertices. From the centre: about p1 with the first vertex towards p2. In
// a box: inscribed in the box of p1 and p2, the first vertex at the top.
CPointListPtr MakeRegularPolygonPoints(RealPoint p1, RealPoint p2, std::int32_t n, bool from_centre);
// 2n vertices alternating outer and inner, starting with an outer one, placed
// as the regular polygon's; the inner radius is steepness percent of the
// outer one.
CPointListPtr MakeStarPoints(RealPoint p1, RealPoint p2, std::int32_t n, double steepness, bool from_centre);

// The centre of the bounding box of the list's points.
RealPoint GetBoundsCentre(const IPointList& list);

// (x, y, z) becomes the row-major 3 × 3 matrix times (x, y, z).
void TransformPoint3(const std::array<double, 9>& matrix, double& x, double& y, double& z);

// The object transform of the shapes, in place and in this order: scale by
// the factors, rotation about the origin by z_rotation, rotation about the x
// and y axes in perspective from a viewing distance of 320 about the frame's
// centre, then the offset by the position. Angles are in radians; time and
// pressure are kept.
void TransformPointList(IPointList& list, RealPoint scale, double x_rotation, double y_rotation, double z_rotation,
                        RealPoint position, RealPoint frame_size);

// The object's position on its own path at the time, as its shaper answers
// it; (0, 0) for an object without a shaper.
RealPoint GetPositionOnPath(IObjectInstance* object, double time);

}  // namespace mosaro

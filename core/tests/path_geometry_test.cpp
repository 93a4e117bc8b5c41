#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/path_geometry.h"
#include "core/point_list.h"

namespace mosaro {
namespace {

CPointListPtr Points(const std::vector<RealPoint>& points, double pressure = 0.0) {
  CPointListPtr list(CreatePointList());
  for (RealPoint p : points) list->Append(p, 0.0, pressure);
  return list;
}

void ExpectPoints(IPointList& list, const std::vector<RealPoint>& expected, double tolerance = 1e-9) {
  ASSERT_EQ(list.GetCount(), static_cast<std::int32_t>(expected.size()));
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const RealPoint p = list.GetPoint(static_cast<std::int32_t>(k));
    EXPECT_NEAR(p.x, expected[k].x, tolerance) << "point " << k;
    EXPECT_NEAR(p.y, expected[k].y, tolerance) << "point " << k;
    EXPECT_EQ(list.GetTime(static_cast<std::int32_t>(k)), 0.0);
    EXPECT_EQ(list.GetPressure(static_cast<std::int32_t>(k)), 0.0);
  }
}

TEST(SampleCurveTest, OpenSegmentSamplesAtHermiteFractionsWithoutTheEndPoint) {
  CPointListPtr control = Points({{0, 0}, {100, 200}});
  CPointListPtr curve = SampleCurve(*control, false, 0, 0, 0, 4);
  ExpectPoints(*curve, {{0, 0}, {15.625, 31.25}, {50, 100}, {84.375, 168.75}});
}

TEST(SampleCurveTest, ClosedTrianglePassesThroughItsVertices) {
  const std::vector<RealPoint> vertices = {{0, 0}, {100, 0}, {50, 80}};
  CPointListPtr curve = SampleCurve(*Points(vertices), true, 0, 0, 0, 10);
  ASSERT_EQ(curve->GetCount(), 30);
  for (std::size_t j = 0; j < vertices.size(); ++j) {
    EXPECT_EQ(curve->GetPoint(static_cast<std::int32_t>(10 * j)), vertices[j]);
  }
  // Between the vertices the closed curve bulges outwards from the triangle.
  EXPECT_LT(curve->GetPoint(5).y, 0.0);
}

TEST(SampleCurveTest, SmallListsAreCopiedAndPenUpsLeaveSegmentsOut) {
  CPointListPtr two = Points({{1, 2}, {3, 4}}, 0.5);
  CPointListPtr copy = SampleCurve(*two, true, 0, 0, 0, 10);
  ASSERT_EQ(copy->GetCount(), 2);
  EXPECT_EQ(copy->GetPressure(1), 0.5);
  EXPECT_EQ(SampleCurve(*Points({{1, 2}}), false, 0, 0, 0, 10)->GetCount(), 1);

  CPointListPtr control = Points({{0, 0}, {10, 0}, {20, 0}, {30, 0}}, 1.0);
  control->SetAt(1, {10, 0}, 0, -1);
  CPointListPtr curve = SampleCurve(*control, false, 0, 0, 0, 5);
  ASSERT_EQ(curve->GetCount(), 10);  // the segment from the pen-up is left out
  EXPECT_EQ(curve->GetPoint(5), RealPoint(20, 0));
}

TEST(SampleCurveTest, TangentsFollowTensionContinuityAndBias) {
  CPointListPtr control = Points({{0, 0}, {10, 0}, {10, 20}});
  struct Case {
    double t, c, b;
    RealPoint in, out;
  };
  // d_in = (10, 0), d_out = (0, 20) at the middle point.
  const Case cases[] = {
      {0, 0, 0, {5, 10}, {5, 10}},
      {1, 0, 0, {0, 0}, {0, 0}},
      {0, 0, 1, {10, 0}, {10, 0}},
      {0, 0, -1, {0, 20}, {0, 20}},
      {0, 1, 0, {0, 20}, {10, 0}},
      {0.5, -1, 0, {5, 0}, {0, 10}},
  };
  for (const Case& c : cases) {
    CPointListPtr in(CreatePointList()), out(CreatePointList());
    ComputeHermiteTangents(*control, *in, *out, 1, false, c.t, c.c, c.b);
    EXPECT_EQ(in->GetPoint(0), c.in) << c.t << " " << c.c << " " << c.b;
    EXPECT_EQ(out->GetPoint(0), c.out) << c.t << " " << c.c << " " << c.b;
    ComputeHermiteTangents(*control, *in, *out, 0, false, c.t, c.c, c.b);
    EXPECT_EQ(in->GetPoint(1), RealPoint(0, 0));
  }
  // Closed: the first point's neighbours wrap around.
  CPointListPtr in(CreatePointList()), out(CreatePointList());
  ComputeHermiteTangents(*control, *in, *out, 0, true, 0, 0, 0);
  EXPECT_EQ(in->GetPoint(0), RealPoint(0, -10));  // (d_out (10, 0) + d_in (-10, -20)) / 2
}

TEST(IsPointNearSegmentTest, Table) {
  struct Case {
    RealPoint p, a, b;
    std::int32_t r;
    bool near;
  };
  const Case cases[] = {
      {{150, 2}, {0, 0}, {300, 0}, 3, true},
      {{0, 0}, {0, 0}, {300, 0}, 3, false},    // level with A
      {{300, 1}, {0, 0}, {300, 0}, 3, false},  // level with B
      {{150, 4}, {0, 0}, {300, 0}, 3, false},
      {{150, 3}, {0, 0}, {300, 0}, 3, true},   // on the radius
      {{150, 300}, {0, 0}, {300, 0}, 3, false},  // cross² = 8.1e9, beyond 32 bits
      {{20000, 20003}, {0, 0}, {30000, 30000}, 3, true},
      {{20000, 20010}, {0, 0}, {30000, 30000}, 3, false},
      {{5, 5}, {5, 5}, {5, 5}, 10, false},     // zero length
      // Differences are floored: e = (1, 0), d = (3, -1), cross² = 1.
      {{1.9, 0.9}, {0.2, 0.1}, {4, 0}, 1, true},
      {{1.9, 0.9}, {0.2, 0.1}, {4, 0}, 0, false},
      // r² × len2 = 3.6e19 needs more than 64 bits.
      {{5e8, 1}, {-1e9, 0}, {1e9, 0}, 3, true},
      {{5e8, 4}, {-1e9, 0}, {1e9, 0}, 3, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPointNearSegment(c.p, c.a, c.b, c.r), c.near) << c.p.x << "," << c.p.y;
  }
}

TEST(ShapeBuildersTest, RectangleLineAndEllipse) {
  ExpectPoints(*MakeRectanglePoints(10, 20, 0, 5), {{0, 5}, {10, 5}, {10, 20}, {0, 20}});
  ExpectPoints(*MakeLinePoints({1, 2}, {3, 4}), {{1, 2}, {3, 4}});
  ExpectPoints(*MakeEllipsePoints({0, 0}, {100, 50}, 4), {{100, 25}, {50, 50}, {0, 25}, {50, 0}});
  // Signed radii: corners given the other way round start on the other side.
  ExpectPoints(*MakeEllipsePoints({100, 50}, {0, 0}, 2), {{0, 25}, {100, 25}});
}

TEST(ShapeBuildersTest, RegularPolygon) {
  ExpectPoints(*MakeRegularPolygonPoints({0, 0}, {100, 100}, 4, false), {{50, 0}, {100, 50}, {50, 100}, {0, 50}});
  // From the centre the first vertex points at the second point.
  ExpectPoints(*MakeRegularPolygonPoints({10, 10}, {10, 20}, 4, true), {{10, 20}, {0, 10}, {10, 0}, {20, 10}});
  CPointListPtr triangle = MakeRegularPolygonPoints({0, 0}, {0, -10}, 3, true);
  EXPECT_NEAR(triangle->GetPoint(1).x, 10 * std::cos(-std::numbers::pi / 2 + 2 * std::numbers::pi / 3), 1e-9);
}

TEST(ShapeBuildersTest, Star) {
  // Steepness 100: the inner vertices lie on the outer circle.
  CPointListPtr full = MakeStarPoints({0, 0}, {10, 0}, 5, 100, true);
  ASSERT_EQ(full->GetCount(), 10);
  for (std::int32_t k = 0; k < 10; ++k) EXPECT_NEAR(full->GetPoint(k).Length(), 10, 1e-9) << k;
  // Steepness 0: on the centre.
  CPointListPtr flat = MakeStarPoints({3, 4}, {13, 4}, 5, 0, true);
  for (std::int32_t k = 1; k < 10; k += 2) EXPECT_EQ(flat->GetPoint(k), RealPoint(3, 4)) << k;
  EXPECT_EQ(flat->GetPoint(0), RealPoint(13, 4));
  // In a box: outer at the top, inner radii scaled per axis.
  ExpectPoints(*MakeStarPoints({0, 0}, {100, 40}, 2, 50, false), {{50, 0}, {75, 20}, {50, 40}, {25, 20}});
}

TEST(PathTransformTest, BoundsCentreAndMatrix) {
  EXPECT_EQ(GetBoundsCentre(*Points({{0, 0}, {10, 4}, {-2, 8}})), RealPoint(4, 4));
  double x = 1, y = 2, z = 3;
  TransformPoint3({1, 0, 0, 0, 1, 0, 0, 0, 1}, x, y, z);
  EXPECT_EQ(RealPoint(x, y), RealPoint(1, 2));
  TransformPoint3({0, 1, 0, 2, 0, 0, 1, 1, 1}, x, y, z);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
  EXPECT_EQ(z, 6);
}

TEST(PathTransformTest, TransformPointListWithPerspective) {
  CPointListPtr list(CreatePointList());
  list->Append({10, 0}, 7, 0.5);
  // Scale (2, 1): (20, 0); z by π/2: (0, 20); about x by π/2 the point tips to
  // depth -20 and is projected from 320 about the centre (100, 50) - (30, 40);
  // then moved by (30, 40).
  TransformPointList(*list, {2, 1}, std::numbers::pi / 2, 0, std::numbers::pi / 2, {30, 40}, {200, 100});
  const double f = 320.0 / 300.0;
  EXPECT_NEAR(list->GetPoint(0).x, 70 - 70 * f + 30, 1e-9);
  EXPECT_NEAR(list->GetPoint(0).y, 10 - 10 * f + 40, 1e-9);
  EXPECT_EQ(list->GetTime(0), 7);
  EXPECT_EQ(list->GetPressure(0), 0.5);

  // Without rotations or scale only the offset applies.
  CPointListPtr plain = Points({{1, 2}});
  TransformPointList(*plain, {1, 1}, 0, 0, 0, {5, 6}, {200, 100});
  EXPECT_EQ(plain->GetPoint(0), RealPoint(6, 8));
}

}  // namespace
}  // namespace mosaro

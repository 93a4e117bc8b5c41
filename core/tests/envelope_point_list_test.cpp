#include <gtest/gtest.h>

#include "core/envelope_point_list.h"
#include "core/exceptions.h"
#include "core/point_list.h"

namespace mosaro {
namespace {

TEST(EnvelopePointListTest, EvaluatesPiecewiseLinearly) {
  const CEnvelopePointList peak{{0.0, 0.0}, {0.5, 1.0}, {1.0, 0.0}};
  struct Case {
    double x;
    float y, next_x, next_y;
  };
  const Case cases[] = {
      {0.25, 0.5f, 0.5f, 1.0f},
      {0.75, 0.5f, 1.0f, 0.0f},
      {0.5, 1.0f, 1.0f, 0.0f},
      {0.0, 0.0f, 0.5f, 1.0f},
      // From the last point the line goes on with slope 1; it is its own end.
      {1.0, 0.0f, 1.0f, 0.0f},
      {1.5, 0.5f, 1.0f, 0.0f},
      // Left of every point the first segment is extended.
      {-0.25, -0.5f, 0.5f, 1.0f},
  };
  for (const Case& c : cases) {
    float next_x = -1.0f, next_y = -1.0f;
    EXPECT_FLOAT_EQ(peak.Evaluate(c.x, &next_y, &next_x), c.y) << "x = " << c.x;
    EXPECT_FLOAT_EQ(next_x, c.next_x) << "x = " << c.x;
    EXPECT_FLOAT_EQ(next_y, c.next_y) << "x = " << c.x;
  }
}

TEST(EnvelopePointListTest, EmptyListAndSegmentsOfNoWidthAnswerFiniteValues) {
  float next_y = 7.0f;
  EXPECT_EQ(CEnvelopePointList().Evaluate(0.5, &next_y), 0.0f);
  EXPECT_EQ(next_y, 7.0f);

  // x left of two points at the same x: the first segment has no width.
  const CEnvelopePointList step{{0.5, 0.25}, {0.5, 0.75}, {1.0, 1.0}};
  EXPECT_FLOAT_EQ(step.Evaluate(0.25), 0.25f);
  // At the shared x the segment starts at the later point.
  EXPECT_FLOAT_EQ(step.Evaluate(0.5), 0.75f);
}

TEST(EnvelopePointListTest, PointListRoundTripAndCopy) {
  const CEnvelopePointList curve{{0.0, 0.0}, {0.25, 0.0625}, {1.0, 1.0}};
  CPointListPtr list = curve.ToPointList();
  ASSERT_EQ(list->GetCount(), 3);
  EXPECT_EQ(list->GetPoint(1), RealPoint(0.25, 0.0625));
  EXPECT_EQ(list->GetTime(1), 0.0);
  EXPECT_EQ(list->GetPressure(1), 0.0);

  CEnvelopePointList back{{0.5, 0.5}};
  back.FromPointList(*list);  // appends
  EXPECT_EQ(back.GetCount(), 4);
  EXPECT_EQ(back.GetAt(3), CEnvelopePoint(1.0, 1.0));

  CEnvelopePointList copy{{0.3, 0.3}};
  CEnvelopePointList::Copy(curve, copy);
  EXPECT_EQ(copy, curve);
}

TEST(EnvelopePointListTest, IndexesOutsideTheListChangeNothing) {
  CEnvelopePointList curve{{0.0, 0.0}, {1.0, 1.0}};
  EXPECT_THROW(curve.InsertAt(3, {0.5, 0.5}), COleException);
  EXPECT_THROW(curve.RemoveAt(2), COleException);
  EXPECT_THROW(curve.RemoveAt(-1), COleException);
  EXPECT_EQ(curve, (CEnvelopePointList{{0.0, 0.0}, {1.0, 1.0}}));
  curve.InsertAt(1, {0.5, 0.25});
  curve.RemoveAt(0);
  EXPECT_EQ(curve, (CEnvelopePointList{{0.5, 0.25}, {1.0, 1.0}}));
}

}  // namespace
}  // namespace mosaro

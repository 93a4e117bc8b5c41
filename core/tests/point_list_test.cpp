/*
 * Tests the list of points with time and pressure behind IPointList, from storage and its limit to
 * bounds, range copies, rasterizing, transforms in place and lookups along the path. Make builds a
 * list from plain samples, and tables then pair arguments with expected results. Some conventions
 * recur: a count of -1 means up to the end, a negative pressure marks a pen-up that breaks the
 * line, and offsets or angles as small as 5e-11 count as none.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <vector>

#include "core/point_list.h"

namespace mosaro {
namespace {

struct Sample {
  double x, y, time, pressure;
};

CPointListPtr Make(const std::vector<Sample>& samples) {
  CPointListPtr list(CreatePointList());
  for (const Sample& s : samples) list->Append({s.x, s.y}, s.time, s.pressure);
  return list;
}

std::vector<IntPoint> Positions(IPointList& list) {
  std::vector<IntPoint> out;
  for (std::int32_t i = 0; i < list.GetCount(); ++i) out.push_back(list.GetPoint(i).FloorToPoint());
  return out;
}

// Holds only for lists from CreatePointList, as the downcast is unchecked.
std::int32_t CapacityOf(IPointList& list) { return static_cast<CPointList&>(list).Capacity(); }

void ExpectSample(IPointList& list, std::int32_t i, Sample expected) {
  EXPECT_EQ(list.GetPoint(i), RealPoint(expected.x, expected.y)) << "sample " << i;
  EXPECT_DOUBLE_EQ(list.GetTime(i), expected.time) << "sample " << i;
  EXPECT_DOUBLE_EQ(list.GetPressure(i), expected.pressure) << "sample " << i;
}

TEST(PointListTest, GrowsByHalfItsCapacity) {
  CPointListPtr list(CreatePointList());
  EXPECT_EQ(CapacityOf(*list), 10);
  std::vector<std::int32_t> capacities;
  for (std::int32_t i = 0; i < 1900; ++i) {
    list->Append({double(i), 0}, i, 1);
    // Each growth adds half the capacity, rounded down: 15 + 7 = 22, 22 + 11 = 33. The 1852nd
    // sample no longer fits in 1851 and brings the last step, to 2776.
    if (capacities.empty() || capacities.back() != CapacityOf(*list)) capacities.push_back(CapacityOf(*list));
  }
  EXPECT_EQ(capacities, (std::vector<std::int32_t>{10, 15, 22, 33, 49, 73, 109, 163, 244, 366, 549, 823, 1234, 1851, 2776}));
  ExpectSample(*list, 1899, {1899, 0, 1899, 1});

  CPointListPtr eleven = Make(std::vector<Sample>(11, Sample{1, 2, 3, 4}));
  EXPECT_EQ(CapacityOf(*eleven), 15);
}

TEST(PointListTest, SampleLimitIsReportedAsMemoryAndKeepsTheList) {
  CPointListPtr list(CreatePointList());
  for (std::int32_t i = 0; i < kPointListMaxSamples; ++i) list->Append({double(i), 1}, 2, 3);
  EXPECT_EQ(CapacityOf(*list), kPointListMaxSamples);
  // The list is full with no spare capacity, so this Append would have to grow past the limit. It
  // must throw before it changes anything, which the next three checks confirm.
  EXPECT_THROW(list->Append({0, 0}, 0, 0), CMemoryException);
  EXPECT_EQ(list->GetCount(), kPointListMaxSamples);
  EXPECT_EQ(CapacityOf(*list), kPointListMaxSamples);
  ExpectSample(*list, kPointListMaxSamples - 1, {kPointListMaxSamples - 1, 1, 2, 3});
  // Room made by a removal can be used again.
  list->RemoveAt(0);
  list->Append({-1, -1}, 0, 0);
  EXPECT_EQ(list->GetCount(), kPointListMaxSamples);
}

TEST(PointListTest, EditsAndIndexChecks) {
  CPointListPtr list = Make({{0, 0, 0, 1}, {1, 1, 10, 1}, {2, 2, 20, 1}});
  list->SetAt(1, {5, 6}, 7, 0.5);
  ExpectSample(*list, 1, {5, 6, 7, 0.5});
  list->RemoveAt(0);
  EXPECT_EQ(list->GetCount(), 2);
  ExpectSample(*list, 0, {5, 6, 7, 0.5});
  ExpectSample(*list, 1, {2, 2, 20, 1});
  // Two samples are left, so 2 is the first index past the end; 40000 also lies beyond a signed
  // 16-bit index.
  for (std::int32_t bad : {-1, 2, 40000}) {
    EXPECT_THROW(list->GetPoint(bad), COleException) << bad;
    EXPECT_THROW(list->GetTime(bad), COleException) << bad;
    EXPECT_THROW(list->SetAt(bad, {0, 0}, 0, 0), COleException) << bad;
    EXPECT_THROW(list->RemoveAt(bad), COleException) << bad;
  }
  EXPECT_EQ(list->GetCount(), 2);
  try {
    list->CopyRange(1, 2);
    ADD_FAILURE() << "range past the end accepted";
  } catch (const COleException& e) {
    EXPECT_EQ(e.GetStatus(), E_INVALIDARG);
  }
  // Brings the count to 22 and the capacity above the initial 10, so that RemoveAll is seen to
  // keep the storage.
  for (int i = 0; i < 20; ++i) list->Append({0, 0}, 0, 0);
  const std::int32_t capacity = CapacityOf(*list);
  list->RemoveAll();
  EXPECT_EQ(list->GetCount(), 0);
  EXPECT_EQ(CapacityOf(*list), capacity);
  EXPECT_TRUE(QueryAs<IPointList>(list.get()));
}

struct BoundsCase {
  const char* name;
  std::vector<Sample> samples;
  IntRect expected;
};

TEST(PointListTest, BoundsTable) {
  // Minima are rounded down and maxima up: y from 2.75 to 9.01 gives 2 and 10. The minima start at
  // 32767 and the maxima at 0, and an empty list returns just these.
  const BoundsCase cases[] = {
      {"empty", {}, {32767, 32767, 0, 0}},
      {"single fractional", {{2.5, 3.0, 0, 1}}, {2, 3, 3, 3}},
      {"fractional", {{1.25, 7.5, 0, 1}, {4.0, 2.75, 0, 1}, {3.5, 9.01, 0, 1}}, {1, 2, 4, 10}},
      // The maxima start at 0: samples left of and above 0 still reach it.
      {"negative", {{-3.5, -2.2, 0, 1}, {-1.5, -0.1, 0, 1}}, {-4, -3, 0, 0}},
      // A hair above an integer does not push the maximum out.
      {"near integer", {{1, 1, 0, 1}, {5.00000000001, 6, 0, 1}}, {1, 1, 5, 6}},
  };
  for (const BoundsCase& c : cases) {
    CPointListPtr list = Make(c.samples);
    double last = -1;
    EXPECT_EQ(list->GetBounds(&last), c.expected) << c.name;
    EXPECT_DOUBLE_EQ(last, c.samples.empty() ? -1 : 0) << c.name;  // an empty list leaves it alone
  }
  CPointListPtr timed = Make({{0, 0, 5, 1}, {10, 10, 42, 1}, {20, 0, 99, 1}});
  double last = 0;
  EXPECT_EQ(timed->GetBounds(0, 2, &last), (IntRect{0, 0, 10, 10}));
  EXPECT_DOUBLE_EQ(last, 42);
  EXPECT_EQ(timed->GetBounds(), (IntRect{0, 0, 20, 10}));
}

TEST(PointListTest, BoundsOutlineCorners) {
  CPointListPtr list = Make({{1, 5, 3, 1}, {4, 2, 4, 1}, {-2, 8, 5, 1}});
  // The start of 7 lies past the three samples but does not matter with a count of -1. The corners
  // run from the smallest x and y along the top edge and round, with time and pressure 0.
  CPointListPtr outline = list->GetBoundsOutline(7, -1);  // -1: the whole list
  ASSERT_EQ(outline->GetCount(), 4);
  ExpectSample(*outline, 0, {-2, 2, 0, 0});
  ExpectSample(*outline, 1, {4, 2, 0, 0});
  ExpectSample(*outline, 2, {4, 8, 0, 0});
  ExpectSample(*outline, 3, {-2, 8, 0, 0});
  CPointListPtr part = list->GetBoundsOutline(1, 1);
  ExpectSample(*part, 0, {4, 2, 0, 0});
  ExpectSample(*part, 2, {4, 2, 0, 0});
  // An empty range keeps the starting extremes.
  CPointListPtr none = list->GetBoundsOutline(3, 0);
  // The maxima start at -32767 here, unlike the 0 of GetBounds.
  ExpectSample(*none, 2, {-32767, -32767, 0, 0});
}

TEST(PointListTest, CopyRangeTable) {
  CPointListPtr list = Make({{0, 0, 0, 1}, {1, 1, 1, 0.5}, {2, 2, 2, -1}, {3, 3, 3, 1}});
  struct Case {
    std::int32_t first, count;
    std::vector<double> xs;
  };
  // A start equal to the number of samples is allowed and gives an empty copy, as {4, -1} shows.
  const Case cases[] = {{0, -1, {0, 1, 2, 3}}, {1, 2, {1, 2}}, {2, -1, {2, 3}}, {4, -1, {}}, {0, 0, {}}, {3, 1, {3}}};
  for (const Case& c : cases) {
    CPointListPtr copy = list->CopyRange(c.first, c.count);
    ASSERT_EQ(copy->GetCount(), static_cast<std::int32_t>(c.xs.size())) << c.first << "," << c.count;
    for (std::size_t k = 0; k < c.xs.size(); ++k) {
      const auto i = static_cast<std::int32_t>(k);
      const auto source = static_cast<std::int32_t>(c.first + k);
      EXPECT_EQ(copy->GetPoint(i), RealPoint(c.xs[k], c.xs[k]));
      EXPECT_EQ(copy->GetTime(i), list->GetTime(source));
      EXPECT_EQ(copy->GetPressure(i), list->GetPressure(source));
    }
  }
  // Refused in turn: a start past the end, a negative start, 2 + 3 = 5 beyond four samples, and a
  // negative count other than -1.
  for (auto [first, count] : {std::pair{5, -1}, {-1, 1}, {2, 3}, {0, -2}}) {
    EXPECT_THROW(list->CopyRange(first, count), COleException) << first << "," << count;
  }
  // The copy is independent of its source.
  CPointListPtr copy = list->CopyRange(0, -1);
  copy->SetAt(0, {9, 9}, 9, 9);
  EXPECT_EQ(list->GetPoint(0), RealPoint(0, 0));
}

struct RasterCase {
  const char* name;
  std::vector<Sample> samples;
  std::int32_t step;
  std::vector<IntPoint> expected;
};

class RasterizeTest : public ::testing::TestWithParam<RasterCase> {};

TEST_P(RasterizeTest, Positions) {
  const RasterCase& c = GetParam();
  CPointListPtr raster = Make(c.samples)->Rasterize(0, -1, c.step);
  EXPECT_EQ(Positions(*raster), c.expected);
}

// The walk moves pixel by pixel along the longer axis. The pixel after the start is kept whatever
// the step, and from there every step-th one: from x = 0 to 5, step 2 keeps 1, 3 and 5, step 3
// keeps 1 and 4. On this segment y already becomes 1 at x = 1, where StepAlongSegment still gives
// 0, so the two are not interchangeable.
INSTANTIATE_TEST_SUITE_P(
    Table, RasterizeTest,
    ::testing::Values(
        RasterCase{"step1", {{0, 0, 0, 1}, {5, 2, 0, 1}}, 1, {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        RasterCase{"step2", {{0, 0, 0, 1}, {5, 2, 0, 1}}, 2, {{0, 0}, {1, 1}, {3, 1}, {5, 2}}},
        // The end point is appended when the steps miss it.
        RasterCase{"step3", {{0, 0, 0, 1}, {5, 2, 0, 1}}, 3, {{0, 0}, {1, 1}, {4, 2}, {5, 2}}},
        RasterCase{"y major backwards", {{0, 0, 0, 1}, {-2, -4, 0, 1}}, 1, {{0, 0}, {-1, -1}, {-1, -2}, {-2, -3}, {-2, -4}}},
        // Positions are floored with the 1e-10 nudge.
        RasterCase{"floored", {{0.9, 0.99999999999, 0, 1}, {2.2, 1.5, 0, 1}}, 1, {{0, 1}, {1, 1}, {2, 1}}},
        // A pen-up between two pen-down samples: the second is appended directly.
        RasterCase{"pen up", {{0, 0, 0, 1}, {3, 0, 0, -1}, {6, 0, 0, 1}}, 1, {{0, 0}, {6, 0}}},
        RasterCase{"pen up then down",
                   {{0, 0, 0, 1}, {9, 9, 0, -1}, {4, 0, 0, 1}, {6, 0, 0, 1}},
                   1,
                   {{0, 0}, {4, 0}, {5, 0}, {6, 0}}},
        // Repeated positions add nothing; the first is kept whatever its pressure.
        RasterCase{"repeat", {{1, 1, 0, -1}, {1.5, 1.2, 0, 1}}, 1, {{1, 1}}}),
    [](const auto& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so spaces are
      // replaced.
      std::string name = info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

TEST(PointListTest, RasterizeInterpolatesTimeAndPressureAndTakesARange) {
  CPointListPtr list = Make({{100, 100, 0, 0}, {0, 0, 0, 1}, {4, 0, 40, 0.5}});
  // Leaves out sample 0. One pixel of four is a quarter of the way: time 40 / 4 = 10, pressure 1 -
  // 0.5 / 4 = 0.875.
  CPointListPtr raster = list->Rasterize(1, 2, 1);
  ASSERT_EQ(raster->GetCount(), 5);
  ExpectSample(*raster, 0, {0, 0, 0, 1});
  ExpectSample(*raster, 1, {1, 0, 10, 0.875});
  ExpectSample(*raster, 4, {4, 0, 40, 0.5});
  EXPECT_EQ(list->Rasterize(3, -1, 1)->GetCount(), 0);
}

TEST(PointListTest, StepAlongSegmentTable) {
  CPointListPtr list = Make({{0, 0, 0, 0}, {5, 2, 50, 1}, {5, 10, 60, 1}});
  // steps goes in as the number of pixels to advance from sample i. When the segment is too short,
  // its length is taken off and false is returned, so a caller can go on at i + 1 with the rest: 7
  // - 5 = 2. Without a next sample, or with an invalid argument, steps stays as it was.
  struct Case {
    std::int32_t i, steps;
    bool result;
    std::int32_t steps_after;
    IntPoint position;
    double time;
  };
  const Case cases[] = {
      {0, 0, true, 0, {0, 0}, 0},     // sample i itself
      {0, 1, true, 1, {1, 0}, 10},    // (2 × 1 + 2) / 5 = 0
      {0, 2, true, 2, {2, 1}, 20},    // (2 × 2 + 2) / 5 = 1
      {0, 4, true, 4, {4, 2}, 40},
      {0, 5, false, 0, {}, 0},        // the whole segment: go on with the next
      {0, 7, false, 2, {}, 0},        // two steps left over
      {1, 3, true, 3, {5, 5}, 3.75},  // y major; the change is added
      {1, 0, true, 0, {5, 2}, 50},
      {2, 1, false, 1, {}, 0},        // no next sample
      {2, 0, true, 0, {5, 10}, 60},
      {3, 0, false, 0, {}, 0},        // outside the list
      {-1, 0, false, 0, {}, 0},
      {0, -1, false, -1, {}, 0},
  };
  for (const Case& c : cases) {
    std::int32_t steps = c.steps;
    IntPoint position{};
    double time = c.steps == 0 ? -1 : 0;  // steps 0 overwrites, others add
    double pressure = 0;
    EXPECT_EQ(list->StepAlongSegment(c.i, steps, position, time, pressure), c.result) << c.i << "/" << c.steps;
    EXPECT_EQ(steps, c.steps_after) << c.i << "/" << c.steps;
    if (c.result) {
      EXPECT_EQ(position, c.position) << c.i << "/" << c.steps;
      EXPECT_DOUBLE_EQ(time, c.time) << c.i << "/" << c.steps;
    }
  }
  // Time and pressure are added to what the caller passes.
  std::int32_t steps = 1;
  IntPoint position;
  double time = 100, pressure = 0.25;
  ASSERT_TRUE(list->StepAlongSegment(0, steps, position, time, pressure));
  EXPECT_DOUBLE_EQ(time, 110);
  // One of five pixels adds a fifth of the pressure change from 0 to 1: 0.25 + 0.2.
  EXPECT_DOUBLE_EQ(pressure, 0.45);
}

TEST(PointListTest, TransformsInPlace) {
  CPointListPtr list = Make({{1, 2, 3, 0.5}, {-4, 0, 6, -1}});
  list->Offset({0, 0}, 0, 0);
  list->Offset({0, 5e-11}, 5e-11, 0);  // within the tolerance: untouched
  ExpectSample(*list, 0, {1, 2, 3, 0.5});
  list->Offset({1, -1}, 10, 0.25);
  ExpectSample(*list, 0, {2, 1, 13, 0.75});
  ExpectSample(*list, 1, {-3, -1, 16, -0.75});
  list->Scale({1 + 5e-11, 1});
  ExpectSample(*list, 0, {2, 1, 13, 0.75});
  list->Scale({2, -3});
  ExpectSample(*list, 0, {4, -3, 13, 0.75});
  list->Rotate(5e-11);
  ExpectSample(*list, 0, {4, -3, 13, 0.75});
  list->Rotate(std::numbers::pi / 2);
  // A positive quarter turn maps (x, y) to (-y, x), so (4, -3) becomes (3, 4).
  EXPECT_NEAR(list->GetPoint(0).x, 3, 1e-12);
  EXPECT_NEAR(list->GetPoint(0).y, 4, 1e-12);
  EXPECT_DOUBLE_EQ(list->GetTime(0), 13);
}

TEST(PointListTest, RotateInPerspectiveProjectsAboutTheFrameCentre) {
  // Frame 200 × 100 at position (0, 0): the centre is (100, 50).
  CPointListPtr list = Make({{0, 10, 7, 1}, {0, 1000, 8, 1}, {30, 40, 9, 1}});
  list->RotateInPerspective(std::numbers::pi / 2, 0, 320, {0, 0}, {200, 100});
  // (0, 10) tips to depth -10: scaled by 320 / 310 about the centre.
  EXPECT_NEAR(list->GetPoint(0).x, 100 - 100 * 320.0 / 310, 1e-9);
  EXPECT_NEAR(list->GetPoint(0).y, 50 - 50 * 320.0 / 310, 1e-9);
  // (0, 1000) would reach depth -1000: held at -288, a factor of 10.
  EXPECT_NEAR(list->GetPoint(1).x, -900, 1e-9);
  // The factor is 320 / (320 - 288) = 10, so y = 50 + (0 - 50) × 10. Without the hold the divisor
  // would be 320 - 1000, below zero, and throw the point to the other side of the centre.
  EXPECT_NEAR(list->GetPoint(1).y, -450, 1e-9);
  EXPECT_DOUBLE_EQ(list->GetTime(2), 9);

  CPointListPtr side = Make({{10, 0, 0, 1}});
  side->RotateInPerspective(0, std::numbers::pi / 2, 320, {50, 0}, {100, 0});
  // About y: x1 = 0, depth = 10, centre (0, 0).
  EXPECT_NEAR(side->GetPoint(0).x, 0, 1e-9);
  EXPECT_NEAR(side->GetPoint(0).y, 0, 1e-9);

  CPointListPtr still = Make({{3, 4, 0, 1}});
  still->RotateInPerspective(5e-11, -5e-11, 320, {0, 0}, {200, 100});
  EXPECT_EQ(still->GetPoint(0), RealPoint(3, 4));
}

TEST(PointListTest, InterpolateYTable) {
  CPointListPtr list = Make({{10, 0, 0, 0}, {20, 100, 0, 0}, {30, 50, 0, 0}});
  struct Case {
    double x, y;
  };
  // Left of the first sample the first segment is extended: 0 + (5 - 10) × 10 = -50. Right of the
  // last one the result is 0, except within the small tolerance that 30 + 5e-11 stays inside.
  const Case cases[] = {{15, 50}, {10, 0}, {20, 100}, {25, 75}, {30, 50}, {30 + 5e-11, 50}, {31, 0}, {5, -50}};
  for (const Case& c : cases) EXPECT_NEAR(list->InterpolateY(c.x), c.y, 1e-9) << c.x;
  EXPECT_DOUBLE_EQ(Make({{10, 0, 0, 0}, {20, 100, 0, 0}})->InterpolateY(25), 0);
  EXPECT_DOUBLE_EQ(Make({})->InterpolateY(1), 0);
  EXPECT_DOUBLE_EQ(Make({{4, 7, 0, 0}})->InterpolateY(100), 7);
  // Of two samples sharing an x, the end of the earlier segment wins here; when the vertical
  // segment comes first, as in the next line, its end is used.
  EXPECT_DOUBLE_EQ(Make({{0, 0, 0, 0}, {5, 1, 0, 0}, {5, 9, 0, 0}})->InterpolateY(5), 1);
  EXPECT_DOUBLE_EQ(Make({{5, 1, 0, 0}, {5, 9, 0, 0}})->InterpolateY(5), 9);
}

TEST(PointListTest, PointAtFractionTable) {
  CPointListPtr list = Make({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}});
  struct Case {
    double fraction;
    RealPoint expected;
  };
  // The two legs are 10 long each, so 0.75 lies halfway up the second. A fraction above 1 is held
  // at the end.
  const Case cases[] = {{0.5, {10, 0}}, {0, {0, 0}}, {0.25, {5, 0}}, {0.75, {10, 5}}, {1, {10, 10}}, {1.5, {10, 10}}};
  for (const Case& c : cases) EXPECT_EQ(list->PointAtFraction(c.fraction), c.expected) << c.fraction;
  EXPECT_EQ(Make({{3, 4, 0, 0}})->PointAtFraction(0.7), RealPoint(3, 4));
  // An empty list gives the unset point instead of throwing.
  EXPECT_TRUE(Make({})->PointAtFraction(0.5).IsUnset());
  // A zero-length segment gives its start.
  EXPECT_EQ(Make({{1, 1, 0, 0}, {1, 1, 0, 0}})->PointAtFraction(0.5), RealPoint(1, 1));
}

TEST(PointListTest, FindNearestTable) {
  CPointListPtr list = Make({{0, 0, 0, 0}, {10, 0, 0, 0}, {10, 10, 0, 0}, {0, 0, 0, 0}});
  struct Case {
    IntPoint point;
    std::int32_t index;
  };
  // Ties go to the lower index: (5, 0) is 5 away from samples 0 and 1, and samples 0 and 3 share
  // one place.
  const Case cases[] = {{{1, 1}, 0}, {{9, 1}, 1}, {{9, 9}, 2}, {{5, 0}, 0}, {{10, 5}, 1}, {{-3, -3}, 0}};
  for (const Case& c : cases) EXPECT_EQ(list->FindNearest(c.point), c.index) << c.point.x << "," << c.point.y;
  EXPECT_EQ(Make({{5, 5, 0, 0}})->FindNearest({100, 100}), 0);
  // The same answer as for a hit on sample 0, so callers need GetCount to tell an empty list
  // apart.
  EXPECT_EQ(Make({})->FindNearest({1, 1}), 0);
}

}  // namespace
}  // namespace mosaro

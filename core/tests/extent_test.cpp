/*
 * Drives rectangle objects through the IExtent interface. Each parameter row goes through the
 * forms that return a new object and through the in-place forms, which overwrite the receiver, and
 * both must agree. They differ in one point: an empty intersection comes back as null from
 * Intersect but leaves a zero rectangle behind in place. A stub with a fixed rectangle then checks
 * that the argument need not be of the class behind CreateExtent.
 */
#include <gtest/gtest.h>

#include "core/com_object.h"
#include "core/extent.h"

namespace mosaro {
namespace {

CExtentPtr Make(IntRect r) { return CExtentPtr(CreateExtent(r)); }

TEST(ExtentTest, NewExtentIsEmptyAndAnswersItsIds) {
  CExtentPtr e(CreateExtent());
  EXPECT_TRUE(e->IsEmpty());
  EXPECT_EQ(e->Width(), 0);
  EXPECT_EQ(e->Height(), 0);
  EXPECT_EQ(e->GetRect(), IntRect{});
  EXPECT_TRUE(QueryAs<IExtent>(e.get()));
  CUnknownPtr u = QueryAs<IUnknown>(e.get());
  // COM identifies an object by its IUnknown pointer, so the query must return this very one.
  EXPECT_EQ(u.get(), static_cast<IUnknown*>(e.get()));
  // Starts out non-null, so the check below proves that a failed query clears it.
  void* out = &out;
  EXPECT_EQ(e->QueryInterface(Guid::FromText("7c4c7020-2250-101b-98a9-04021c007002"), &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
}

struct CombineCase {
  IntRect a, b;
  IntRect united, intersected;
};

class ExtentCombineTest : public ::testing::TestWithParam<CombineCase> {};

TEST_P(ExtentCombineTest, UnionAndIntersection) {
  const CombineCase& c = GetParam();
  CExtentPtr a = Make(c.a), b = Make(c.b);
  CExtentPtr u = a->Union(*b);
  ASSERT_TRUE(u);
  EXPECT_EQ(u->GetRect(), c.united);
  CExtentPtr i = a->Intersect(*b);
  if (c.intersected.IsEmpty()) {
    EXPECT_FALSE(i);
  } else {
    ASSERT_TRUE(i);
    EXPECT_EQ(i->GetRect(), c.intersected);
  }
  // The sources are untouched; the in-place forms give the same rectangles.
  EXPECT_EQ(a->GetRect(), c.a);
  // Works on a clone so that a keeps its rectangle; each SetRect(c.a) below undoes the previous
  // combination before the next one runs.
  CExtentPtr in_place = a->Clone();
  in_place->UnionWith(*b);
  EXPECT_EQ(in_place->GetRect(), c.united);
  in_place->SetRect(c.a);
  in_place->IntersectWith(*b);
  EXPECT_EQ(in_place->GetRect(), c.intersected);
  in_place->SetRect(c.a);
  in_place->UnionWithRect(c.b);
  EXPECT_EQ(in_place->GetRect(), c.united);
  in_place->SetRect(c.a);
  in_place->IntersectWithRect(c.b);
  EXPECT_EQ(in_place->GetRect(), c.intersected);
}

// With two non-empty rectangles, a union takes the smaller left and top and the larger right and
// bottom; an intersection does the reverse. In the first row that gives (0, 0, 20, 15) and (5, 5,
// 10, 10).
INSTANTIATE_TEST_SUITE_P(
    Rules, ExtentCombineTest,
    ::testing::Values(
        // Overlapping.
        CombineCase{{0, 0, 10, 10}, {5, 5, 20, 15}, {0, 0, 20, 15}, {5, 5, 10, 10}},
        // An empty one is ignored by the union.
        CombineCase{{0, 0, 10, 10}, {5, 5, 5, 5}, {0, 0, 10, 10}, {}},
        CombineCase{{5, 5, 5, 5}, {0, 0, 10, 10}, {0, 0, 10, 10}, {}},
        // Two empty ones unite to (0, 0, 0, 0).
        CombineCase{{3, 3, 3, 9}, {7, 7, 2, 2}, {}, {}},
        // Touching edges do not overlap.
        CombineCase{{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 20, 10}, {}},
        CombineCase{{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 10, 20}, {}},
        // Containment and coordinates beyond 16 bits.
        CombineCase{{-50000, -5, 50000, 5}, {0, -1, 1, 1}, {-50000, -5, 50000, 5}, {0, -1, 1, 1}}));

TEST(ExtentTest, ReversedRectangleIsEmptyWithNegativeWidth) {
  CExtentPtr e = Make({10, 0, 5, 3});
  EXPECT_TRUE(e->IsEmpty());
  // Width is right minus left with no sign correction: 5 - 10 = -5. One such side is enough to
  // make the rectangle empty.
  EXPECT_EQ(e->Width(), -5);
  EXPECT_EQ(e->Height(), 3);
  e->SetEmpty();
  EXPECT_EQ(e->GetRect(), IntRect{});
}

TEST(ExtentTest, CloneIsIndependent) {
  CExtentPtr source = Make({1, 2, 3, 4});
  CExtentPtr copy = source->Clone();
  ASSERT_NE(copy.get(), source.get());
  copy->SetRect({0, 0, 100, 100});
  EXPECT_EQ(source->GetRect(), (IntRect{1, 2, 3, 4}));
}

// Another implementation of the interface combines with the extent through
// its GetRect alone.
class FixedExtent final : public CComObject<IExtent> {
 public:
  void SetEmpty() override {}
  void SetRect(const IntRect&) override {}
  IntRect GetRect() const override { return {2, 2, 4, 4}; }
  // Zero width and height contradict the 2 by 2 rectangle above, so a combination that consulted
  // them would go wrong below.
  std::int32_t Width() const override { return 0; }
  std::int32_t Height() const override { return 0; }
  CExtentPtr Union(const IExtent&) const override { return {}; }
  CExtentPtr Intersect(const IExtent&) const override { return {}; }
  CExtentPtr Clone() const override { return {}; }
  void UnionWith(const IExtent&) override {}
  void UnionWithRect(const IntRect&) override {}
  void IntersectWith(const IExtent&) override {}
  void IntersectWithRect(const IntRect&) override {}
  bool IsEmpty() const override { return false; }
};

TEST(ExtentTest, CombinesWithAnyImplementation) {
  CExtentPtr fixed(NewComObject<FixedExtent>());
  CExtentPtr e = Make({0, 0, 3, 3});
  EXPECT_EQ(e->Union(*fixed)->GetRect(), (IntRect{0, 0, 4, 4}));
  EXPECT_EQ(e->Intersect(*fixed)->GetRect(), (IntRect{2, 2, 3, 3}));
}

}  // namespace
}  // namespace mosaro

// The paintbrush object: its trail over time, the prepared path, bounds and
// transform tests, and what a render stamps and paints.

#include <cmath>

#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "strokes/tests/paintbrush_fixture.h"
#include "strokes/tests/stroke_fixtures.h"

namespace mosaro::test {
namespace {

using Paintbrush = PaintbrushTest;

// Both ends are fractions of the stroke: a section covers the stretch from tail up to head, and -1
// in both marks a section with nothing to show.
struct Window {
  double head, tail;
};

// Both ends start at -7, which no section answers in these tests, so an output left alone can be
// told from a real fraction and from the -1 of an empty section. The cast is unchecked: the shaper
// passed in must be a CPaintbrushShaper.
Window TrailOf(IShaper* shaper, std::int32_t section, double t, IObjectInstance* object) {
  Window w{-7.0, -7.0};
  ComputeTrailWindow(*static_cast<CPaintbrushShaper*>(shaper), section, &w.head, &w.tail, t, object);
  return w;
}

// Two ways of having no trail go through the same checks: frame mode, and time mode with
// paintOverTime off. The time must not matter in either, so t = 0.5 has to answer what t = 0 does.
TEST_F(Paintbrush, FrameModeOrNoPaintOverTimeShowsTheWholeStrokeAsBodyOnly) {
  ComPtr<IShaper> shaper = Shaper();
  for (bool time_mode : {false, true}) {
    CSettingsTablePtr record = StrokeRecord(Row(5, 0, 1), {10, 10}, time_mode, 0.0, 1.0);
    if (time_mode) Set(record, "paintOverTime", CreateShortValue(0));
    auto object = ObjectOf(shaper.get(), record);
    for (double t : {0.0, 0.5}) {
      EXPECT_EQ(TrailOf(shaper.get(), TrailWhole, t, object.get()).head, 1.0);
      EXPECT_EQ(TrailOf(shaper.get(), TrailBody, t, object.get()).tail, 0.0);
      EXPECT_EQ(TrailOf(shaper.get(), TrailBody, t, object.get()).head, 1.0);
      for (std::int32_t fade : {TrailFadeIn, TrailFadeOut}) {
        EXPECT_EQ(TrailOf(shaper.get(), fade, t, object.get()).head, -1.0) << time_mode;
        EXPECT_EQ(TrailOf(shaper.get(), fade, t, object.get()).tail, -1.0) << time_mode;
      }
    }
  }
  // An unknown section leaves the outputs.
  auto object = ObjectOf(shaper.get(), StrokeRecord(Row(5, 0, 1), {10, 10}));
  EXPECT_EQ(TrailOf(shaper.get(), 4, 0.0, object.get()).head, -7.0);
}

// The head is 1/11 + (1 - 1/11) x p, with p running from 0 on the first frame to 1 on the last.
// The first frame thus shows 1/11 of the stroke instead of nothing, and p = 0.5 gives 6/11. With
// no fades the tail stays at 0.
TEST_F(Paintbrush, OverElevenFramesTheHeadMovesFromOneFrameShareToTheEnd) {
  ComPtr<IShaper> shaper = Shaper();
  auto object = ObjectOf(shaper.get(), StrokeRecord(Row(5, 0, 1), {10, 10}, true, 0.0, 1.0));
  const Window first = TrailOf(shaper.get(), TrailWhole, 0.0, object.get());
  EXPECT_DOUBLE_EQ(first.head, 1.0 / 11.0);
  EXPECT_EQ(first.tail, 0.0);
  const Window last = TrailOf(shaper.get(), TrailWhole, 1.0, object.get());
  EXPECT_DOUBLE_EQ(last.head, 1.0);
  EXPECT_EQ(last.tail, 0.0);
  const Window middle = TrailOf(shaper.get(), TrailWhole, 0.5, object.get());
  EXPECT_DOUBLE_EQ(middle.head, 1.0 / 11.0 + (1.0 - 1.0 / 11.0) * 0.5);

  // A segment of one frame is its own last frame.
  auto single = ObjectOf(shaper.get(), StrokeRecord(Row(5, 0, 1), {10, 10}, true, 0.3, 0.3));
  // Start and end are both 0.3, so a progress taken as (t - start) / (end - start) would be 0 / 0.
  // The whole stroke has to come out instead.
  const Window whole = TrailOf(shaper.get(), TrailWhole, 0.3, single.get());
  EXPECT_EQ(whole.head, 1.0);
  EXPECT_EQ(whole.tail, 0.0);
}

// Two fades of 0.6 ask for 1.2 strokes. Each is divided by 1.21, which gives about 0.496, so
// together they take 0.992 and fit. The head then travels on to 1.496, which carries the fade-in
// past the stroke's end by the last frame.
TEST_F(Paintbrush, FadesLongerThanTheStrokeShareItAndAFadeOffIsEmpty) {
  ComPtr<IShaper> shaper = Shaper();
  CSettingsTablePtr record = StrokeRecord(Row(5, 0, 1), {10, 10}, true, 0.0, 1.0);
  Set(record, "paintFadeIn", CreateShortValue(1));
  Set(record, "paintFadeOut", CreateShortValue(1));
  Set(record, "paintFadeInTrailFrac", CreateDoubleValue(0.6));
  Set(record, "paintFadeOutTrailFrac", CreateDoubleValue(0.6));
  auto object = ObjectOf(shaper.get(), record);
  // On the last frame head = 1 + Fin: the fade-out runs from Fin to Fin + Fout.
  const Window out = TrailOf(shaper.get(), TrailFadeOut, 1.0, object.get());
  EXPECT_NEAR(out.tail, 0.6 / 1.21, 1e-12);
  EXPECT_NEAR(out.head, 1.2 / 1.21, 1e-12);
  const Window in = TrailOf(shaper.get(), TrailFadeIn, 0.5, object.get());
  // The head formula used without fades, but ending at 1 + Fin: 0.091 + (1.496 - 0.091) x 0.5 =
  // 0.793. The fade-in is the stretch of length Fin right behind the head, here from 0.298 to
  // 0.793.
  const double head = 1.0 / 11.0 + (1.0 + 0.6 / 1.21 - 1.0 / 11.0) * 0.5;
  EXPECT_NEAR(in.head, head, 1e-12);
  EXPECT_NEAR(in.tail, head - 0.6 / 1.21, 1e-12);

  Set(record, "paintFadeIn", CreateShortValue(0));
  // The record was changed after the object was made from it. The extent is thrown away, so this
  // call counts only for what it does inside the shaper; keep it ahead of the window read below.
  ComPtr<IExtent>(shaper->GetExtent(object.get(), 0.5));
  const Window off = TrailOf(shaper.get(), TrailFadeIn, 0.5, object.get());
  EXPECT_EQ(off.head, -1.0);
  EXPECT_EQ(off.tail, -1.0);
  // Emptied so that the log holds this render's stamps alone. It must not be empty afterwards, or
  // the loop over it would pass without checking anything.
  StampCalls().clear();
  ComPtr<IStroke>(shaper->Render(frame.get(), object.get(), 0.5));
  ASSERT_FALSE(StampCalls().empty());
  for (const StampCall& call : StampCalls()) EXPECT_NE(call.kind, TrailFadeIn);
}

TEST_F(Paintbrush, AnEnvelopeShapesAndClampsTheProgress) {
  ComPtr<IShaper> shaper = Shaper();
  CSettingsTablePtr record = StrokeRecord(Row(5, 0, 1), {10, 10}, true, 0.0, 1.0);
  CPointListPtr curve = Points({{0.0, 0.0}, {1.0, 2.0}});
  Set(record, "action envelope", CreatePointListValue(curve));
  auto object = ObjectOf(shaper.get(), record);
  // y = 2x: half way through, p is 1 already, held there.
  EXPECT_DOUBLE_EQ(TrailOf(shaper.get(), TrailWhole, 0.5, object.get()).head, 1.0);
  // At t = 0.2 the curve gives 0.4, which needs no clamping, so the head is 1/11 + 10/11 x 0.4 =
  // 5/11. This shows the curve's slope, which the held value above cannot.
  EXPECT_DOUBLE_EQ(TrailOf(shaper.get(), TrailWhole, 0.2, object.get()).head,
                   1.0 / 11.0 + (1.0 - 1.0 / 11.0) * 0.4);
}

TEST(PaintbrushSamples, TheRangeRunsFromTheTailToTheFirstSampleAtTheHead) {
  CPointListPtr list(CreatePointList());
  // Position and time both equal the index and run to 10, so a fraction f lies at 10 x f whichever
  // of the two is measured.
  for (int i = 0; i <= 10; ++i) list->Append({double(i), 0.0}, double(i), 1.0);
  struct Case {
    double head, tail;
    std::int32_t first, count;
  };
  // From 0.5 to 0.8 the samples 5, 6, 7 and 8 count, both ends included. A head of 0.05 lies at
  // 0.5, between two samples, so the range goes on to sample 1, the first one past it. An empty
  // stretch at 0 still gives one sample.
  for (const Case& c : {Case{0.8, 0.5, 5, 4}, Case{1.0, 0.0, 0, 11}, Case{0.05, 0.0, 0, 2}, Case{0.0, 0.0, 0, 1}}) {
    const SampleRange r = FindSampleRange(*list, c.head, c.tail);
    EXPECT_EQ(r.first, c.first) << c.head << " " << c.tail;
    EXPECT_EQ(r.count, c.count) << c.head << " " << c.tail;
  }
  const SampleRange r = FindSampleRange(*list, 0.8, 0.5);
  EXPECT_DOUBLE_EQ(r.start_time, 5.0);
  EXPECT_DOUBLE_EQ(r.end_time, 8.0);
  // Samples of one millisecond at the end all belong to a whole stroke.
  CPointListPtr quick = Path({{0, 0, 0.0}, {5, 0, 0.0}, {9, 0, 0.0}});
  // With equal times, a search stopping at the first sample that reaches the head would end at
  // sample 0.
  EXPECT_EQ(FindSampleRange(*quick, 1.0, 0.0).count, 3);
  CPointListPtr none(CreatePointList());
  EXPECT_EQ(FindSampleRange(*none, 1.0, 0.0).count, 0);
}

TEST_F(Paintbrush, APreparedPathIsSharedForTheSameListAndSpacing) {
  CPointListPtr stroke = Path({{0, 0, 0}, {20, 0, 10}, {20, 10, 20}});
  // The checks compare against this starting value, so paths prepared earlier do not disturb them.
  const std::int64_t made = PreparedStrokePathCount();
  CPointListPtr a = PrepareStrokePath(1, 0, 1, stroke.get());
  CPointListPtr b = PrepareStrokePath(1, 0, 1, stroke.get());
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(PreparedStrokePathCount(), made + 1);
  // 20 steps across, 10 down and the starting point make 31; the corner is counted once.
  EXPECT_EQ(a->GetCount(), 31);
  CPointListPtr c = PrepareStrokePath(3, 0, 1, stroke.get());
  EXPECT_NE(c.get(), a.get());
  EXPECT_EQ(PreparedStrokePathCount(), made + 2);
  EXPECT_LT(c->GetCount(), a->GetCount());
  // Another list of the same samples is prepared anew.
  CPointListPtr copy = stroke->CopyRange(0, -1);
  // Sharing goes by the list object, not by its contents, so an equal copy raises the count.
  PrepareStrokePath(3, 0, 1, copy.get());
  EXPECT_EQ(PreparedStrokePathCount(), made + 3);
}

TEST_F(Paintbrush, DistanceSamplingRetimesThePreparedPathAndDabsDropPenUps) {
  CPointListPtr stroke = Path({{0, 0, 0}, {10, 0, 3}, {10, 0, 50, -1.0}, {20, 0, 90}});
  CPointListPtr even = PrepareStrokePath(1, 1, 1, stroke.get());
  const std::int32_t n = even->GetCount();
  const double total = stroke->Rasterize(0, -1, 1)->GetTime(n - 1);
  // The times are spread over n, not n - 1, so the last sample ends one step of total / n short of
  // the total.
  for (std::int32_t i = 0; i < n; ++i) EXPECT_DOUBLE_EQ(even->GetTime(i), i * total / n);
  // Without the continuous flag no points are filled in between: four samples less the pen-up
  // leave three, and (20, 0) moves to index 2 with its own time.
  CPointListPtr dabs = PrepareStrokePath(1, 0, 0, stroke.get());
  ASSERT_EQ(dabs->GetCount(), 3);
  EXPECT_EQ(dabs->GetPoint(2), RealPoint(20, 0));
  EXPECT_DOUBLE_EQ(dabs->GetTime(2), 90.0);
}

TEST(PaintbrushTips, ACircleStampsEveryTenthOfItsSizeOtherTipsEveryPixel) {
  SetStampCacheMaker(&StrokesStampCacheMaker());
  // A tenth of 25 is 2.5, which comes out as a whole spacing of 3.
  ComPtr<IBrushTip> circle = Circle(25, FlatProfile());
  EXPECT_EQ(GetStampSpacing(*circle), 3);
  EXPECT_EQ(GetStampSpacing(*Tip(kBrushTipLine, 20, 30)), 1);
  EXPECT_EQ(GetStampSpacing(*Tip(kBrushTipRectangle, 25, 25)), 1);

  ComPtr<IBrushTip> square = Tip(kBrushTipRectangle, 5, 5);
  CPointListPtr points = Path({{10, 10}, {20, 12}, {-4, 30}});
  EXPECT_EQ(GetStrokeBounds(*points, *square, 0, 0), (IntRect{0, 0, 0, 0}));
  // A count of -1 runs to the end of the list, and the first point is left out. The square reaches
  // 2 pixels before a point and its exclusive edge lies 3 after: x from -4 - 2 to 20 + 3, y from
  // 12 - 2 to 30 + 3.
  EXPECT_EQ(GetStrokeBounds(*points, *square, 1, -1), (IntRect{-6, 10, 23, 33}));
  EXPECT_EQ(GetStrokeBounds(*points, *square, 0, 1), (IntRect{8, 8, 13, 13}));
}

TEST(PaintbrushTransform, OnlyAScaleOrRotationBeyondTheToleranceCounts) {
  struct Case {
    const char* key;
    double value;
    bool differs;
  };
  // A difference of 1e-11 from 1 for a scale, or from 0 for a rotation, is still no transform. The
  // negative angle checks that the size of the difference decides, not its sign. A missing key or
  // a null table counts as identity.
  for (const Case& c : {Case{nullptr, 0, false}, Case{"xScale", 1.00000000001, false}, Case{"yScale", 1.5, true},
                        Case{"xScale", 1.0, false}, Case{"zRotation", 1e-11, false}, Case{"xRotation", 0.1, true},
                        Case{"yRotation", -0.2, true}}) {
    CSettingsTablePtr table(CreateSettingsTable());
    if (c.key) Set(table, c.key, CreateDoubleValue(c.value));
    EXPECT_EQ(HasNonIdentityTransform(table.get()), c.differs) << (c.key ? c.key : "none");
  }
  EXPECT_FALSE(HasNonIdentityTransform(nullptr));
}

// Sensitivity 4 passes the pressure through, while at 0 even no pressure keeps 0.8 of the full
// value, leaving a range of 0.8 to 1.
TEST(PaintbrushPressure, SensitivityMapsThePressureRange) {
  EXPECT_DOUBLE_EQ(PressureScale(0.3, 4.0), 0.3);
  EXPECT_DOUBLE_EQ(PressureScale(0.0, 0.0), 0.8);
  EXPECT_DOUBLE_EQ(PressureScale(1.0, 0.0), 1.0);
}

TEST_F(Paintbrush, ARenderStampsTheBodyOverTheVisibleDabsAndPaintsThroughTheInk) {
  SetSquareTip(3);
  ComPtr<IShaper> shaper = Shaper();
  auto object = ObjectOf(shaper.get(), StrokeRecord(Path({{-10, 0, 0}, {10, 0, 10}}), {30, 20}));
  ComPtr<IStroke> stroke(shaper->Render(frame.get(), object.get(), 0.0));
  EXPECT_NE(stroke, nullptr);
  ASSERT_EQ(StampCalls().size(), 1u);
  EXPECT_EQ(StampCalls()[0].kind, TrailBody);
  EXPECT_EQ(StampCalls()[0].count, 21);
  ASSERT_EQ(ink->rects.size(), 1u);
  // The dabs lie at x 20 to 40 on row 20, and a 3-pixel square adds one pixel on each side. Right
  // and bottom are exclusive, hence 42 and 22.
  EXPECT_EQ(ink->rects[0], (IntRect{19, 19, 42, 22}));
  ASSERT_TRUE(ink->last_settings);
  EXPECT_DOUBLE_EQ(ink->last_settings->Lookup("time")->GetDouble(), 0.0);
  EXPECT_EQ(Grey(frame.get(), 30, 20), 100);
  EXPECT_EQ(Grey(frame.get(), 30, 22), 200);
  EXPECT_EQ(Grey(frame.get(), 18, 20), 200);

  ComPtr<IExtent> extent(shaper->GetExtent(object.get(), 0.0));
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->GetRect(), (IntRect{19, 19, 42, 22}));
  ComPtr<IPointList> points(shaper->GetPointsAt(object.get(), 0.0));
  EXPECT_EQ(points->GetCount(), 21);
  // The points come in the object's own coordinates, without the (30, 20) position that the extent
  // includes.
  EXPECT_EQ(points->GetPoint(0), RealPoint(-10, 0));
  // Outside the object's time there is nothing.
  EXPECT_EQ(ComPtr<IStroke>(shaper->Render(frame.get(), object.get(), 0.5)), nullptr);
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object.get(), 0.5)), nullptr);
  EXPECT_EQ(ComPtr<IPointList>(shaper->GetPointsAt(object.get(), 0.5)), nullptr);
}

TEST_F(Paintbrush, TheMovesBetweenThePartsOfAStrokeSetAreNotStamped) {
  ComPtr<IShaper> shaper = Shaper();
  CPointListPtr stroke = Path({{-10, -10, 0}, {0, -10, 10}, {0, -10, 15, -1.0}, {0, 0, 20, -1.0},
                               {0, 10, 30}, {10, 10, 40}, {10, 10, 45, -1.0}});
  auto object = ObjectOf(shaper.get(), StrokeRecord(stroke.get(), {30, 20}));
  ComPtr<IStroke>(shaper->Render(frame.get(), object.get(), 0.0));
  // Shifted by (30, 20), the first part covers row 10 and the second row 30. The last probe lies
  // on the pen-up move between them and must keep the background's 200.
  EXPECT_EQ(Grey(frame.get(), 25, 10), 100);
  EXPECT_EQ(Grey(frame.get(), 35, 30), 100);
  EXPECT_EQ(Grey(frame.get(), 30, 20), 200);
}

// Scaled, the path spans 20000 x 10000 pixels, so a mask of the stroke's full bounds would be
// enormous. The painted rectangle has to stay within 64 x 48, even though no picture is passed to
// the render.
TEST_F(Paintbrush, AHugeScaleMasksOnlyTheFrame) {
  ComPtr<IShaper> shaper = Shaper();
  CSettingsTablePtr record = StrokeRecord(Path({{-10, -5, 0}, {10, 5, 10}}), {30, 20});
  Set(record, "xScale", CreateDoubleValue(1000.0));
  Set(record, "yScale", CreateDoubleValue(1000.0));
  auto object = ObjectOf(shaper.get(), record);
  ComPtr<IStroke>(shaper->Render(nullptr, object.get(), 0.0));
  ASSERT_EQ(ink->rects.size(), 1u);
  EXPECT_LE(ink->rects[0].Width(), 64);
  EXPECT_LE(ink->rects[0].Height(), 48);
  ASSERT_EQ(StampCalls().size(), 1u);
  // The stamps and the ink must start from the same left edge, or the mask would be painted
  // shifted.
  EXPECT_EQ(StampCalls()[0].clip.left, ink->rects[0].left);
}

TEST_F(Paintbrush, PenUpDabsOnlyOrDamagedSamplesDrawNothing) {
  ComPtr<IShaper> shaper = Shaper();
  CSettingsTablePtr record = StrokeRecord(Path({{0, 0, 0, -1.0}, {5, 0, 10, -1.0}}), {30, 20});
  Set(record, "paintContinuousStroke", CreateShortValue(0));
  auto object = ObjectOf(shaper.get(), record);
  EXPECT_EQ(ComPtr<IStroke>(shaper->Render(frame.get(), object.get(), 0.0)), nullptr);
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(object.get(), 0.0)), nullptr);
  // Within the object's time the answer is an empty list, not null as it is outside that time.
  EXPECT_EQ(ComPtr<IPointList>(shaper->GetPointsAt(object.get(), 0.0))->GetCount(), 0);

  // A single NaN coordinate makes the whole stroke draw nothing, not just the part next to it.
  auto damaged = ObjectOf(shaper.get(), StrokeRecord(Path({{0, 0, 0}, {std::nan(""), 0, 10}}), {30, 20}));
  EXPECT_EQ(ComPtr<IStroke>(shaper->Render(frame.get(), damaged.get(), 0.0)), nullptr);
  EXPECT_EQ(ComPtr<IExtent>(shaper->GetExtent(damaged.get(), 0.0)), nullptr);
  EXPECT_EQ(ink->applied, 0);
}

TEST_F(Paintbrush, OnlyNoNameOrDefaultGiveThePaintbrushTool) {
  ComPtr<IShaper> shaper = Shaper();
  auto edit = QueryAs<IShaperEdit>(shaper.get());
  // The cast gives both list entries the type const char*; a bare nullptr has its own type and the
  // list would not compile.
  for (const char* name : {static_cast<const char*>(nullptr), "default"}) {
    ComPtr<IEditor> editor(edit->CreateEditor(name));
    EXPECT_NE(dynamic_cast<CPaintbrushEditor*>(editor.get()), nullptr);
  }
  ComPtr<IEditor> modify(edit->CreateEditor("modify"));
  EXPECT_EQ(modify, nullptr);
  ComPtr<IEditor> rotate(edit->CreateEditor("rotate"));
  EXPECT_NE(rotate, nullptr);
  EXPECT_EQ(dynamic_cast<CPaintbrushEditor*>(rotate.get()), nullptr);
  EXPECT_STREQ(QueryAs<IShaperInfo>(shaper.get())->GetKindName(), "Paintbrush");
}

}  // namespace
}  // namespace mosaro::test

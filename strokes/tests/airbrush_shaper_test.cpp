// The airbrush object: its trail windows, what a render lays and paints,
// its extent and outline; the splatter's droplets.

#include <optional>

#include "core/interfaces/extent.h"
#include "core/interfaces/object_instance.h"
#include "strokes/airbrush_editor.h"
#include "strokes/tests/airbrush_fixture.h"

namespace mosaro::test {
namespace {

using Airbrush = AirbrushTest;

struct Window {
  double head, tail;
  friend bool operator==(const Window&, const Window&) = default;
};

// Both ends start at -7, so an end that ComputeTrailWindow leaves unwritten shows as -7 and not as
// a stray value. The cast is unchecked: the shaper passed in must really be a CPaintbrushShaper or
// derive from it, as the airbrush has to here.
Window TrailOf(IShaper* shaper, const StrokeKeys& keys, std::int32_t section, double t, IObjectInstance* object) {
  Window w{-7.0, -7.0};
  ComputeTrailWindow(*static_cast<CPaintbrushShaper*>(shaper), keys, section, &w.head, &w.tail, t, object);
  return w;
}

// The coverage of a render at t over the frame.
Rows CoverageAt(IShaper* shaper, IObjectInstance* object, double t, IntRect* rect) {
  // The cast is unchecked too, and the splatter goes through it as well as the airbrush. A render
  // that returns no mask becomes empty Rows, so callers assert that the rows are not empty before
  // they index them. Rows count from rect's top-left corner, not from the frame's.
  auto* kind = static_cast<CAirbrushShaper*>(shaper);
  ComPtr<IPict> mask = kind->RenderStrokeMask(t, object, {0, 0, 64, 48}, rect);
  return mask ? ReadMask(*mask) : Rows{};
}

// Gives both kinds the same fades and lengths under their own key prefixes and expects exactly
// equal windows. The cases are no fades, a fade-in alone, both fades, and a fade-out alone. In the
// third the fractions add up to 1.2, more than the whole trail, so the sharing of a trail that is
// too short is compared as well.
TEST_F(Airbrush, TrailWindowsAreThePaintbrushsWithoutItsEnvelope) {
  ComPtr<IShaper> airbrush = NewAirbrush();
  ComPtr<IShaper> paintbrush = Shaper();
  struct Case {
    std::int16_t fade_in, fade_out;
    double in, out, length;
  } cases[] = {{0, 0, 0.2, 0.2, 1.0}, {1, 0, 0.3, 0.2, 0.8}, {1, 1, 0.6, 0.6, 1.0}, {0, 1, 0.2, 0.5, 0.5}};
  for (const Case& c : cases) {
    CSettingsTablePtr air = AirbrushRecord(Row(6, 0, 1), {10, 10}, true, 0.0, 1.0);
    CSettingsTablePtr paint = StrokeRecord(Row(6, 0, 1), {10, 10}, true, 0.0, 1.0);
    for (auto [table, prefix] : {std::pair{air.get(), "airBrush"}, std::pair{paint.get(), "paint"}}) {
      const std::string p = prefix;
      Set(table, (p + "FadeIn").c_str(), CreateShortValue(c.fade_in));
      Set(table, (p + "FadeOut").c_str(), CreateShortValue(c.fade_out));
      Set(table, (p + "FadeInTrailFrac").c_str(), CreateDoubleValue(c.in));
      Set(table, (p + "FadeOutTrailFrac").c_str(), CreateDoubleValue(c.out));
      Set(table, (p + "FullTrailLength").c_str(), CreateDoubleValue(c.length));
    }
    // An envelope eases the paintbrush's trail only.
    Set(air, "action envelope", CreatePointListValue(Points({{0, 0}, {1, 0}})));
    auto a = ObjectOf(airbrush.get(), air);
    auto b = ObjectOf(paintbrush.get(), paint);
    // The loop steps through the section constants as integers, so it relies on TrailWhole to
    // TrailFadeOut being consecutive values.
    for (std::int32_t section = TrailWhole; section <= TrailFadeOut; ++section)
      for (double t : {0.0, 0.3, 0.6, 1.0})
        EXPECT_EQ(TrailOf(airbrush.get(), AirbrushKeys(), section, t, a.get()),
                  TrailOf(paintbrush.get(), PaintbrushKeys(), section, t, b.get()))
            << section << " at " << t << " fades " << c.fade_in << c.fade_out;
  }
}

TEST_F(Airbrush, FadesLongerThanTheTrailShareItByTheirSumAndAHundredth) {
  ComPtr<IShaper> shaper = NewAirbrush();
  CSettingsTablePtr record = AirbrushRecord(Row(6, 0, 1), {10, 10}, true, 0.0, 1.0);
  Set(record, "airBrushFadeIn", CreateShortValue(1));
  Set(record, "airBrushFadeOut", CreateShortValue(1));
  Set(record, "airBrushFadeInTrailFrac", CreateDoubleValue(0.6));
  Set(record, "airBrushFadeOutTrailFrac", CreateDoubleValue(0.6));
  auto object = ObjectOf(shaper.get(), record);
  // The two fades ask for 0.6 + 0.6 = 1.2 of the trail, so each gets 0.6 / (1.2 + 0.01), about
  // 0.496.
  const double a = 0.6 / 1.21;
  // The head runs from 1/11 at t = 0 to 1 + a at t = 1, past the end by one fade so that the fade
  // can leave the stroke. Halfway that is about 0.793.
  const double head = 1.0 / 11 + (1.0 + a - 1.0 / 11) * 0.5;
  const Window in = TrailOf(shaper.get(), AirbrushKeys(), TrailFadeIn, 0.5, object.get());
  EXPECT_DOUBLE_EQ(in.head, head);
  EXPECT_DOUBLE_EQ(in.tail, head - a);
  const Window body = TrailOf(shaper.get(), AirbrushKeys(), TrailBody, 0.5, object.get());
  EXPECT_DOUBLE_EQ(body.head, head - a);
  // What the two fades leave for the body is 1 - 2 * 0.496, about 0.008. It is compared with a
  // tolerance because subtracting two nearby ends brings in rounding.
  EXPECT_NEAR(body.head - body.tail, 1.0 - 2 * a, 1e-12);
}

TEST_F(Airbrush, OutsideTimeModeEveryFrameShowsTheWholeStrokeAtFullStrength) {
  ComPtr<IShaper> shaper = NewAirbrush();
  // Three samples 10 pixels apart, fades on: in frame mode only the body
  // is laid, one full dab each.
  CSettingsTablePtr record = AirbrushRecord(Row(3, -10, 10), {30, 20});
  Set(record, "airBrushFadeIn", CreateShortValue(1));
  Set(record, "airBrushFadeOut", CreateShortValue(1));
  auto object = ObjectOf(shaper.get(), record);
  IntRect rect;
  const Rows rows = CoverageAt(shaper.get(), object.get(), 0.0, &rect);
  // Tip 3: each dab covers x - 1 .. x + 1.
  EXPECT_EQ(rect, (IntRect{19, 19, 42, 22}));
  ASSERT_FALSE(rows.empty());
  // rows[1] is frame row 20, since rect starts at row 19. A value of 32 is the level of one dab,
  // so this also shows that no sample was stamped twice, for instance once by a fade and once by
  // the body.
  for (std::int32_t x : {20, 30, 40}) EXPECT_EQ(rows[1][x - rect.left], 32) << x;
  EXPECT_EQ(CountNonZero(rows), 3 * 9) << "three flat dabs of 3 x 3";
}

TEST_F(Airbrush, AnEmptyFadeStampsNothingAtTheStrokesStart) {
  // Time mode over 11 frames, a trail of a third, no fades: in the middle
  // of the segment the stroke's first sample is behind the trail.
  ComPtr<IShaper> shaper = NewAirbrush();
  CSettingsTablePtr record = AirbrushRecord(Row(6, -25, 10), {30, 20}, true, 0.0, 1.0);
  Set(record, "airBrushFullTrailLength", CreateDoubleValue(0.3));
  auto object = ObjectOf(shaper.get(), record);
  IntRect rect;
  const Rows rows = CoverageAt(shaper.get(), object.get(), 0.8, &rect);
  ASSERT_FALSE(rows.empty());
  // A dab at x = 5 would cover columns 4 .. 6 and put rect.left at 4.
  EXPECT_GT(rect.left, 5 + 1) << "no dab at the first sample (5, 20)";
  // On the last frame the trail's third ends at the stroke's end: the
  // samples at 40 and 50 ms.
  const Rows last = CoverageAt(shaper.get(), object.get(), 1.0, &rect);
  // With the head at the end, a trail of 0.3 reaches back to 0.7 of the 50 ms, which is 35 ms.
  // Only the samples at 40 and 50 ms are left, at x = 45 and 55, and their 3 x 3 dabs do not
  // touch.
  EXPECT_EQ(CountNonZero(last), 2 * 9);
  EXPECT_EQ(rect.left, 30 + 15 - 1);
}

TEST_F(Airbrush, ARenderPaintsTheDabsThroughTheInkAndPenUpsAloneNothing) {
  ComPtr<IShaper> shaper = NewAirbrush();
  auto object = ObjectOf(shaper.get(), AirbrushRecord(Path({{0, 0, 0}, {0, 0, 20}}).get(), {30, 20}));
  // The two samples share one place and differ only in time, so their levels add up in a single
  // pixel. The ink is still applied once for the whole render, not once per dab.
  ComPtr<IStroke> stroke(shaper->Render(frame, object, 0.0));
  EXPECT_EQ(ink->applied, 1);
  // Two dabs of 32 on one place: 64, the ink darkens by half of it.
  EXPECT_EQ(Grey(frame, 30, 20), 200 - 200 * 64 / 510);
  // The 3 pixel tip reaches column 31 only, so column 32 keeps the frame's grey of 200.
  EXPECT_EQ(Grey(frame, 32, 20), 200);

  // A pressure of -1 marks a pen-up. With no pen-down sample the render returns null before it
  // gets to the ink, so the count stays at 1, and the extent is null as well.
  auto pen_ups = ObjectOf(shaper.get(), AirbrushRecord(Path({{0, 0, 0, -1}, {5, 0, 20, -1}}).get(), {30, 20}));
  ComPtr<IStroke> none(shaper->Render(frame, pen_ups, 0.0));
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(ink->applied, 1);
  ComPtr<IExtent> no_extent(shaper->GetExtent(pen_ups, 0.0));
  EXPECT_EQ(no_extent, nullptr);
}

// The variance works as two bits, tried here at pressure 0.5: bit 1 scales the size, which takes
// the dab from 69 pixels to 21, and bit 2 scales the level, from 32 to 16. Value 3 does both and 0
// ignores the pressure.
TEST_F(Airbrush, PressureScalesTheDabsLevelAndSize) {
  ComPtr<IShaper> shaper = NewAirbrush();
  SetAirbrushTip(9);
  struct Case {
    std::int16_t variance;
    std::uint8_t centre;
    std::int32_t pixels;
  } cases[] = {{0, 32, 69}, {2, 16, 69}, {1, 32, 21}, {3, 16, 21}};
  for (const Case& c : cases) {
    CSettingsTablePtr record = AirbrushRecord(Path({{0, 0, 0, 0.5}}).get(), {30, 20});
    Set(record, "airBrushPressureVariance", CreateShortValue(c.variance));
    auto object = ObjectOf(shaper.get(), record);
    IntRect rect;
    const Rows rows = CoverageAt(shaper.get(), object.get(), 0.0, &rect);
    ASSERT_FALSE(rows.empty());
    // The rect shrinks with the dab, so the sample's frame position (30, 20) has to be shifted by
    // rect's corner to find its centre.
    EXPECT_EQ(rows[20 - rect.top][30 - rect.left], c.centre) << c.variance;
    EXPECT_EQ(CountNonZero(rows), c.pixels) << c.variance;
  }
}

TEST_F(Airbrush, TheExtentCoversTheDabsAndNothingOutsideTheObjectsTime) {
  ComPtr<IShaper> shaper = NewAirbrush();
  auto object = ObjectOf(shaper.get(), AirbrushRecord(Row(3, -10, 10), {30, 20}, true, 0.2, 0.6));
  // The object lives from 0.2 to 0.6. Its last instant still counts as inside and shows all three
  // samples, while 0.1 lies before the start and gives no extent.
  ComPtr<IExtent> extent(shaper->GetExtent(object, 0.6));
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->GetRect(), (IntRect{19, 19, 42, 22}));
  ComPtr<IExtent> before(shaper->GetExtent(object, 0.1));
  EXPECT_EQ(before, nullptr);
}

TEST(AirbrushOutline, APenUpSplitsTheOutlineAndIsNotDrawn) {
  CPointListPtr samples = Path({{0, 0}, {5, 0}, {5, 5, 0, -1}, {0, 9}, {5, 9}, {6, 9, 0, -1}, {7, 7}});
  // A run is a first index and a count. The pen-ups at 2 and 5 end the runs 0 .. 1 and 3 .. 4 and
  // belong to neither, and the lone sample 6 makes no run.
  const auto runs = PenDownRuns(*samples);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0], (std::pair<std::int32_t, std::int32_t>{0, 2}));
  EXPECT_EQ(runs[1], (std::pair<std::int32_t, std::int32_t>{3, 2}));
}

TEST_F(Airbrush, KindNamesKeysAndEditors) {
  ComPtr<IShaper> air = NewAirbrush();
  ComPtr<IShaper> splatter = NewSplatter();
  EXPECT_STREQ(QueryAs<IShaperInfo>(air.get())->GetKindName(), "Airbrush");
  EXPECT_STREQ(QueryAs<IShaperInfo>(splatter.get())->GetKindName(), "Splatter");
  IStringList* env = QueryAs<IShaperInfo>(splatter.get())->GetEnvironmentKeys();
  EXPECT_EQ(env->GetAt(env->GetCount() - 1), "action envelope");
  ComPtr<IEditor> editor(QueryAs<IShaperEdit>(air.get())->CreateEditor(nullptr));
  EXPECT_NE(dynamic_cast<CAirbrushEditor*>(editor.get()), nullptr);
}

// The splatter's droplets.

struct DropletBench {
  // The picture is held open for writing from here until Read. Filling it with a start value lets
  // a test tell a droplet that replaces from one that raises.
  DropletBench(std::int32_t w, std::int32_t h, std::uint8_t start = 0) : picture(NewMask(w, h)) {
    plane = OpenMaskPlane(*picture, kPictAccessWrite);
    plane.access->FillRect(0, 0, w, h, start, start, start, start);
  }
  // rows was built on plane, so it goes first, and both are let go before the picture is read
  // back. Target must not be called after this, because plane is then empty.
  Rows Read() {
    rows.reset();
    plane = {};
    return ReadMask(*picture);
  }
  // The rows are made on the first call and handed out again later, so several droplets land in
  // the same picture.
  CoverageRows& Target() {
    if (!rows) rows.emplace(plane);
    return *rows;
  }
  ComPtr<IPict> picture;
  MaskPlane plane;
  std::optional<CoverageRows> rows;
};

TEST(SplatterDroplets, DiscsBySizeAndTheirEdgeRule) {
  // Size 0 is a single pixel and size 1 a block of 2 x 2 that lies up and left of the centre,
  // while sizes 2 and 3 draw nothing. At cx = 0 the block would need column -1, and (9, 9) is
  // outside a 9 x 9 picture.
  struct Case {
    std::int32_t r, cx, cy, pixels;
  } cases[] = {{0, 4, 4, 1}, {1, 4, 4, 4}, {2, 4, 4, 0}, {3, 4, 4, 0}, {1, 0, 4, 0}, {0, 9, 9, 0}};
  for (const Case& c : cases) {
    DropletBench bench(9, 9);
    DropDisc(bench.Target(), c.cx, c.cy, c.r, 9);
    const Rows rows = bench.Read();
    EXPECT_EQ(CountNonZero(rows), c.pixels) << "r " << c.r << " at " << c.cx;
    if (c.r == 1 && c.pixels == 4) {
      EXPECT_EQ(rows[3][3] + rows[3][4] + rows[4][3] + rows[4][4], 36);
    }
  }
  // r = 8: radius 3, every pixel within the square 7 x 7 round the centre,
  // and not drawn where it would cross the edge.
  DropletBench bench(20, 20);
  DropDisc(bench.Target(), 10, 10, 8, 9);
  // A radius of 3 round column 7 would need only columns 4 .. 10, yet nothing is expected of this
  // disc. That fits an edge rule that measures by r and not by the radius drawn: 7 - 8 is below 0,
  // while 10 - 8 is not.
  DropDisc(bench.Target(), 7, 10, 8, 9);
  const Rows rows = bench.Read();
  EXPECT_EQ(rows[10][10], 9);
  EXPECT_EQ(rows[10][4], 0);
  EXPECT_EQ(rows[4][10], 0);
  EXPECT_GT(CountNonZero(rows), 20);
  for (std::int32_t y = 0; y < 20; ++y)
    for (std::int32_t x = 0; x < 20; ++x)
      if (rows[y][x]) {
        EXPECT_TRUE(std::abs(x - 10) <= 3 && std::abs(y - 10) <= 3) << x << "," << y;
      }
}

TEST(SplatterDroplets, DiscsReplaceAndBrushDropletsRaise) {
  DropletBench disc(9, 9, 200);
  DropDisc(disc.Target(), 4, 4, 0, 128);
  EXPECT_EQ(disc.Read()[4][4], 128);

  DabTip tip;
  tip.width = tip.height = 1;
  tip.mask = {200};
  CRandom15 random;
  // The tip's one pixel holds 200: it raises 100 to 200 but leaves 220 alone. A scale of 0.5 makes
  // it 100, which still raises 50.
  for (auto [start, expected] : {std::pair{100, 200}, std::pair{220, 220}}) {
    DropletBench bench(1, 1, static_cast<std::uint8_t>(start));
    random.Seed(0);
    StampBrushDroplet(bench.Target(), {0, 0}, 1, tip, 1.0, true, random);
    EXPECT_EQ(bench.Read()[0][0], expected) << start;
  }
  DropletBench half(1, 1, 50);
  random.Seed(0);
  StampBrushDroplet(half.Target(), {0, 0}, 1, tip, 0.5, true, random);
  EXPECT_EQ(half.Read()[0][0], 100);
}

// A splatter shaper of discs of diameter 10 for a row of samples 30 apart.
class SplatterSamples : public AirbrushTest {
 protected:
  Rows Stamp(IPointList& samples, std::int32_t section, std::int16_t flags, std::int32_t first, std::int32_t count,
             std::int32_t width = 400) {
    shaper = NewSplatter();
    auto* kind = static_cast<CSplatterShaper*>(shaper.get());
    CSettingsTablePtr style(CreateSettingsTable());
    Set(style, "splatterBrushStyle", CreateShortValue(1));
    Set(style, "splatterBrushSize", CreateShortValue(size));
    // The style and size are taken from the table here, so this has to come before StampSamples. A
    // test that wants another diameter sets size before it calls Stamp.
    kind->ReadStyle(style);
    DropletBench bench(width, 60);
    kind->StampSamples(bench.Target(), {0, 0}, samples, DabTip{}, section, flags, first, count);
    return bench.Read();
  }
  ComPtr<IShaper> shaper;
  std::int16_t size = 10;
};

TEST_F(SplatterSamples, ASampleThrowsTheSameDropletWhateverPartIsShown) {
  CPointListPtr row = Row(12, 15, 30);
  for (std::int32_t i = 0; i < 12; ++i) row->SetAt(i, {15.0 + 30 * i, 30.0}, 10.0 * i, 1.0);
  const Rows all = Stamp(*row, TrailBody, 0, 0, 12);
  const Rows later = Stamp(*row, TrailBody, 0, 5, 7);
  // Columns of samples 5 .. 11 agree; the earlier ones are empty.
  EXPECT_GT(CountNonZero(all), 12);
  for (std::int32_t y = 0; y < 60; ++y)
    for (std::int32_t x = 0; x < 400; ++x) {
      // Samples are 30 apart, so each owns the 15 columns on either side. Sample 5 stands at 165
      // and its columns begin at 150. For these to agree, samples 0 .. 4 must use up their random
      // draws even when they are not shown.
      if (x >= 15 + 30 * 5 - 15) {
        ASSERT_EQ(later[y][x], all[y][x]) << x << "," << y;
      } else {
        ASSERT_EQ(later[y][x], 0) << x << "," << y;
      }
    }
}

TEST_F(SplatterSamples, HalfPressureSpraysWithinHalfTheDiameter) {
  size = 50;
  CPointListPtr one = Path({{100, 30, 0, 0.5}});
  const Rows sprayed = Stamp(*one, TrailBody, 1, 0, 1);
  DropletBench bench(400, 60);
  CRandom15 random;
  random.Seed(0);
  // Flag 1 lets the pressure scale the size, so 50 * 0.5 gives a diameter of 25, while the level
  // stays at 255. The same seed of 0 must then give the same pixels.
  SprayDroplet(bench.Target(), {100, 30}, 25, 255, true, random);
  EXPECT_EQ(CountDifferent(sprayed, bench.Read()), 0);
}

TEST_F(SplatterSamples, AFadedSampleOfNoDiameterStillConsumesItsDraws) {
  // The tail's oldest sample has level 0 and throws nothing; the next ones
  // throw what the body throws for them.
  CPointListPtr row(CreatePointList());
  for (std::int32_t i = 0; i < 4; ++i) row->Append({20.0 + 40 * i, 30.0}, 10.0 * i, 1.0);
  size = 30;
  const Rows tail = Stamp(*row, TrailFadeOut, 0, 0, 4);
  DropletBench bench(400, 60);
  CRandom15& random = ProgramRandom();
  // Stamp has already run by now; seeding just before the loop makes the expected droplets start
  // from a known state.
  random.Seed(0);
  for (std::int32_t i = 0; i < 4; ++i) {
    // For samples 0 .. 3 the diameters are 0, 8, 15 and 23 and the levels 0, 64, 128 and 191.
    // Sample 0 passes false for drawing but is still called, since leaving it out would shift the
    // random numbers of the samples after it.
    const auto d = static_cast<std::int32_t>(std::trunc(30.0 * i / 4 + 0.5));
    SprayDroplet(bench.Target(), {20 + 40 * i, 30}, d, static_cast<std::uint8_t>(std::trunc(255.0 * i / 4 + 0.5)),
                 d != 0, random);
  }
  const Rows expected = bench.Read();
  EXPECT_EQ(CountDifferent(tail, expected), 0);
  for (std::int32_t y = 0; y < 60; ++y)
    for (std::int32_t x = 0; x < 20 + 20; ++x) EXPECT_EQ(tail[y][x], 0);
}

TEST_F(Airbrush, TheSplattersRenderStaysWithinItsBoundsAndRepeats) {
  ComPtr<IShaper> shaper = NewSplatter();
  CPointListPtr row(CreatePointList());
  for (std::int32_t i = 0; i < 8; ++i) row->Append({-20.0 + 5 * i, 0.0}, 10.0 * i, 1.0);
  CSettingsTablePtr record = AirbrushRecord(row.get(), {32, 24}, true, 0.0, 1.0, "splatter");
  Set(record, "splatterBrushStyle", CreateShortValue(1));
  Set(record, "splatterBrushSize", CreateShortValue(12));
  auto object = ObjectOf(shaper.get(), record);
  IntRect a, b;
  // Rendering the same object twice at the same time must give the same droplets, or a still frame
  // would flicker. The extent has to match the rendered rect exactly, not just contain it.
  const Rows first = CoverageAt(shaper.get(), object.get(), 1.0, &a);
  const Rows again = CoverageAt(shaper.get(), object.get(), 1.0, &b);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(a, b);
  EXPECT_EQ(CountDifferent(first, again), 0);
  ComPtr<IExtent> extent(shaper->GetExtent(object, 1.0));
  ASSERT_NE(extent, nullptr);
  EXPECT_EQ(extent->GetRect(), a);
}

}  // namespace
}  // namespace mosaro::test

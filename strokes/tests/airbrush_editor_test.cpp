// The airbrush and splatter tools on a view double: spraying held still on
// the timer, distance sampling, pen-ups, pressure, the record, live spray
// against the render, and the magnet.

#include <QImage>

#include "core/interfaces/object_instance.h"
#include "platform/ui/device_context.h"
#include "strokes/airbrush_editor.h"
#include "strokes/splatter_editor.h"
#include "strokes/tests/airbrush_fixture.h"

namespace mosaro::test {
namespace {

class AirbrushTool : public AirbrushTest {
 protected:
  AirbrushTool() { Renew(); }
  // Ends the edit while the view still exists. The view is also declared before the editor, so it
  // is destroyed after it.
  ~AirbrushTool() override {
    if (editor) editor->EndEdit(0);
  }
  CAirbrushEditor& Tool() { return *static_cast<CAirbrushEditor*>(editor.get()); }
  void Down(IntPoint p, double pressure = 1.0) { editor->OnButtonDown(p, kKeyLeftButton, 0, pressure); }
  // The clock moves on before the event is sent, so the tool sees the event at its new time. With
  // ms left at 0 the move falls at the same moment as the event before it.
  void Move(IntPoint p, double pressure = 1.0, std::uint32_t ms = 0) {
    clock += ms;
    editor->OnMouseMove(p, kKeyLeftButton, pressure);
  }
  void Tick(std::uint32_t ms) {
    clock += ms;
    editor->OnTimer();
  }
  void Up(IntPoint p) { editor->OnButtonUp(p, 0); }
  // Reads 0 when there is no coverage picture yet, so an expected 0 also holds before anything has
  // been sprayed.
  std::uint8_t CoverageAt(IntPoint p) {
    IPict* coverage = Tool().Coverage();
    if (!coverage) return 0;
    return ReadMask(*coverage)[p.y][p.x];
  }
  // Gives null when the action, its parameters or the stroke value is absent; the tests check for
  // it before they read the samples.
  IPointList* RecordedStroke(std::size_t n = 0) {
    ISettingsTable* p = n < actions.size() ? actions[n]->GetParameters() : nullptr;
    ISettingValue* value = p ? p->Lookup("stroke") : nullptr;
    return value ? value->GetPointList() : nullptr;
  }
  // Releases at the point and compares the stroke's coverage as sprayed
  // with the render of the record the release made.
  void ExpectRecordRendersLiveSpray(IntPoint release, std::int16_t continuous) {
    // The copy must be taken before the release, so that it holds the live spray and not whatever
    // the end of the stroke leaves behind.
    ComPtr<IPict> live;
    ASSERT_EQ(Tool().Coverage()->Clone(live.Out()), S_OK);
    Up(release);
    ASSERT_EQ(actions.size(), 1u);
    CSettingsTablePtr record = AirbrushRecord(RecordedStroke(), {0, 0});
    Set(record, "airBrushContinuousStroke", CreateShortValue(continuous));
    ISettingsTable* p = actions[0]->GetParameters();
    const double cx = p->Lookup("center point x")->GetShort(), cy = p->Lookup("center point y")->GetShort();
    // The record was built at (0, 0); its path is replaced by the centre that the release
    // recorded, since the samples are placed relative to it.
    Set(record, "path", CreatePointListValue(Points({{cx, cy}, {cx, cy}})));
    ComPtr<IShaper> shaper = NewAirbrush();
    auto object = ObjectOf(shaper.get(), record);
    IntRect rect;
    ComPtr<IPict> rendered =
        static_cast<CAirbrushShaper*>(shaper.get())->RenderStrokeMask(0.0, object, {0, 0, 64, 48}, &rect);
    ASSERT_NE(rendered, nullptr);
    const Rows a = ReadMask(*live), b = ReadMask(*rendered);
    for (std::int32_t y = 0; y < 48; ++y)
      for (std::int32_t x = 0; x < 64; ++x) {
        // The render covers only rect, so its pixels are read at an offset from the page position.
        // Outside rect the live spray must be 0, which catches dabs the render left out.
        const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
        ASSERT_EQ(a[y][x], inside ? b[y - rect.top][x - rect.left] : 0) << x << "," << y;
      }
  }
  // Ends any editor in use before making the next one. Whatever BeginEdit is to find, such as an
  // active object, has to be set before this call.
  void Renew(bool splatter = false) {
    if (editor) editor->EndEdit(1);
    editor.Reset(splatter ? CreateSplatterEditor() : CreateAirbrushEditor());
    editor->BeginEdit(view.get());
  }

  ComPtr<RecordingViewSite> view{NewComObject<RecordingViewSite>(document.get(), 0.0)};
  ComPtr<IEditor> editor;
};

TEST_F(AirbrushTool, HeldStillItSpraysADabOnEveryTickUntilFull) {
  Down({10, 10});
  EXPECT_EQ(view->timer_ms, 20);
  EXPECT_EQ(CoverageAt({10, 10}), 32) << "the press sprays at once";
  Tick(10);
  EXPECT_EQ(CoverageAt({10, 10}), 32) << "sooner than the sample time: nothing";
  // The first tick of the loop brings the wait to 20 ms after the 10 already spent, and later ones
  // wait the full 20. Coverage goes 64, 96 and so on up to 224, then 255 in place of 256.
  for (int i = 2; i <= 8; ++i) {
    Tick(10 + (i == 2 ? 0 : 10));
    EXPECT_EQ(CoverageAt({10, 10}), std::min(255, 32 * i)) << i;
  }
  // The live spray is the frame painted from the frame at the press.
  EXPECT_EQ(Grey(ink->last_target, 0, 0), 200 - 200 * 255 / 510);
  Up({10, 10});
  EXPECT_EQ(view->timer_ms, 0);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]->GetId(), 2);
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  // The press and seven ticks that were due; the early tick and the release at the same point add
  // no sample.
  EXPECT_EQ(stroke->GetCount(), 8);
  for (std::int32_t i = 0; i < stroke->GetCount(); ++i) EXPECT_EQ(stroke->GetPressure(i), 1.0) << "no pen-up at the end";
}

// The clock stands still between press and release, so the 20 ms between the two samples is
// supplied by the tool and not measured.
TEST_F(AirbrushTool, AClickRecordsTwoSamplesTwentyMillisecondsApart) {
  Down({10, 10});
  Up({10, 10});
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(stroke->GetCount(), 2);
  EXPECT_EQ(stroke->GetPoint(0), stroke->GetPoint(1));
  EXPECT_DOUBLE_EQ(stroke->GetTime(1) - stroke->GetTime(0), 20.0);
}

// The sample distance is 10, measured from the last sample taken and not from the last move: 15 is
// refused, and 22 is compared with 10. Shift held at the release keeps the stroke open for another
// part.
TEST_F(AirbrushTool, DistanceSamplingIgnoresShortMovesButAPenComingDown) {
  Environment("airBrushSampleType", CreateShortValue(1));
  Down({10, 10});
  Move({15, 10}, 1.0, 5);  // 5 pixels: nothing
  EXPECT_EQ(CoverageAt({15, 10}), 0);
  Move({22, 10}, 1.0, 5);  // 12 from (10, 10)
  EXPECT_EQ(CoverageAt({22, 10}), 32);
  editor->SetModifierKeys(kModifierShift);
  Up({22, 10});
  editor->OnMouseMove({40, 10}, 0, 1.0);
  // The pen comes down 3 pixels from the last (pen-up) sample: taken, but
  // no dab at it or towards it.
  Down({43, 10});
  EXPECT_EQ(CoverageAt({43, 10}), 0);
  EXPECT_EQ(CoverageAt({41, 10}), 0);
  editor->SetModifierKeys(0);
  Move({55, 10}, 1.0, 5);
  EXPECT_EQ(CoverageAt({55, 10}), 32);
  Up({55, 10});
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  std::int32_t pen_ups = 0;
  for (std::int32_t i = 0; i < stroke->GetCount(); ++i) pen_ups += stroke->GetPressure(i) < 0.0 ? 1 : 0;
  EXPECT_EQ(pen_ups, 1);
  // Two samples from the first part, the pen-up at (40, 10), then the samples at 43 and 55.
  EXPECT_EQ(stroke->GetCount(), 2 + pen_ups + 2);
}

TEST_F(AirbrushTool, AContinuousStrokeWalksFromTheLastSampleButNotFromAPenUp) {
  Environment("airBrushContinuousStroke", CreateShortValue(1));
  Environment("airBrushSampleType", CreateShortValue(0));
  Down({10, 10});
  Move({20, 10}, 1.0, 5);
  // Dabs of size 3 overlap along the walk and add up, so 32 is only the least value here.
  for (std::int32_t x = 10; x < 20; ++x) EXPECT_GE(CoverageAt({x, 10}), 32) << x;
  editor->SetModifierKeys(kModifierShift);
  Up({20, 10});
  editor->OnMouseMove({30, 10}, 0, 1.0);
  Tick(30);  // the button is up: a tick lays nothing
  Down({40, 10});
  Move({45, 10}, 1.0, 5);
  // The first part reaches x = 21 and the second starts no earlier than 39, so any coverage at 30
  // or 35 would come from a walk across the gap.
  EXPECT_EQ(CoverageAt({30, 10}), 0);
  EXPECT_EQ(CoverageAt({35, 10}), 0);
  EXPECT_GE(CoverageAt({42, 10}), 32);
  editor->SetModifierKeys(0);
  Up({45, 10});
}

// Pressure changes the size here but not the level: the one pixel still gets the full 32. Without
// the lower bound the size would round to 0 and the dab would paint nothing.
TEST_F(AirbrushTool, VaryingTheSizeByNoPressureShrinksTheDabToAFourThousandth) {
  SetAirbrushTip(250);
  Environment("airBrushPressureVariance", CreateShortValue(1));
  Environment("airBrushSampleType", CreateShortValue(0));
  Down({30, 20}, 0.0);
  IPict* coverage = Tool().Coverage();
  ASSERT_NE(coverage, nullptr);
  EXPECT_EQ(CountNonZero(ReadMask(*coverage)), 1) << "250 x 0.004 = 1 pixel";
  EXPECT_EQ(CoverageAt({30, 20}), 32);
  Up({30, 20});
}

TEST_F(AirbrushTool, TheRecordRendersWhatWasSprayedLive) {
  SetAirbrushTip(5);
  for (std::int16_t continuous : {0, 1}) {
    SCOPED_TRACE(continuous);
    // Emptied for each pass because the comparison expects exactly one action.
    actions.clear();
    Renew();
    Environment("airBrushContinuousStroke", CreateShortValue(continuous));
    // Held still, moved, held again, moved with the samples further apart
    // than the walk's step.
    Down({20, 20});
    Tick(20);
    Move({24, 21}, 1.0, 20);
    Tick(20);
    Move({40, 30}, 0.6, 20);
    Tick(20);
    ExpectRecordRendersLiveSpray({40, 30}, continuous);
  }
}

// Both ticks fall due while the pen is up, yet the record must hold a single pen-up for the gap.
TEST_F(AirbrushTool, AStrokeSetsGapBreaksTheRecordWhereTheSprayStopped) {
  // Time sampling: the gap's quick moves give no samples, its tick a pen-up.
  SetAirbrushTip(5);
  Environment("airBrushContinuousStroke", CreateShortValue(1));
  Down({10, 10});
  Move({20, 10}, 1.0, 20);
  editor->SetModifierKeys(kModifierShift);
  Up({20, 10});
  editor->OnMouseMove({40, 30}, 0, 1.0);  // sooner than the sample time
  Tick(20);
  Tick(20);
  // Makes the press due under time sampling.
  clock += 20;
  Down({40, 30});
  editor->SetModifierKeys(0);
  Move({50, 30}, 1.0, 20);
  IPict* live = Tool().Coverage();
  ASSERT_NE(live, nullptr);
  // Row 20, column 30 is the midpoint between (20, 10), where the first part ends, and (40, 30),
  // where the second begins.
  EXPECT_EQ(ReadMask(*live)[20][30], 0) << "nothing between the parts";
  ExpectRecordRendersLiveSpray({50, 30}, 1);
  std::int32_t pen_ups = 0;
  IPointList* stroke = RecordedStroke();
  for (std::int32_t i = 0; i < stroke->GetCount(); ++i) pen_ups += stroke->GetPressure(i) < 0.0 ? 1 : 0;
  EXPECT_EQ(pen_ups, 1);
}

// The press and two ticks give three samples. The droplets are scattered, so the pictures match
// only if the live tool and the render place them alike.
TEST_F(AirbrushTool, TheSplatterSpraysOneDropletPerSampleAsItsRenderThrowsThem) {
  Renew(true);
  Environment("splatterBrushSize", CreateShortValue(12));
  Down({30, 24});
  Tick(20);
  Tick(20);
  ComPtr<IPict> live;
  ASSERT_EQ(Tool().Coverage()->Clone(live.Out()), S_OK);
  Up({30, 24});
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(stroke->GetCount(), 3);
  CSettingsTablePtr record = AirbrushRecord(stroke, {30, 24}, false, 0.0, 1.0, "splatter");
  Set(record, "splatterBrushStyle", CreateShortValue(1));
  // The size differs from the fixture's 10, so it has to be set both in the environment for the
  // live tool and in the record for the render.
  Set(record, "splatterBrushSize", CreateShortValue(12));
  ComPtr<IShaper> shaper = NewSplatter();
  auto object = ObjectOf(shaper.get(), record);
  IntRect rect;
  ComPtr<IPict> rendered = static_cast<CAirbrushShaper*>(shaper.get())->RenderStrokeMask(0.0, object, {0, 0, 64, 48}, &rect);
  ASSERT_NE(rendered, nullptr);
  const Rows a = ReadMask(*live), b = ReadMask(*rendered);
  std::int32_t covered = 0;
  for (std::int32_t y = 0; y < 48; ++y)
    for (std::int32_t x = 0; x < 64; ++x) {
      const bool inside = x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
      ASSERT_EQ(a[y][x], inside ? b[y - rect.top][x - rect.left] : 0) << x << "," << y;
      covered += a[y][x] != 0;
    }
  // Two blank pictures would also match, so some coverage is required.
  EXPECT_GT(covered, 0);
}

// The magnet on an active airbrush stroke of five samples at x = -20 .. 20,
// placed at (30, 20).
TEST_F(AirbrushTool, TheMagnetPressedOnASampleMovesTheWholeStroke) {
  CPointListPtr stroke(CreatePointList());
  // Samples are stored relative to the centre: sample 1 at (-10, 0) is drawn at (20, 20), which is
  // where the press lands.
  for (std::int32_t i = 0; i < 5; ++i) stroke->Append({-20.0 + 10 * i, 0.0}, 10.0 * i, 1.0);
  CSettingsTablePtr record = AirbrushRecord(stroke.get(), {30, 20});
  ComPtr<IShaper> shaper = NewAirbrush();
  engine->active_object = ObjectOf(shaper.get(), record);
  Renew();
  QImage image(64, 48, QImage::Format_RGB32);
  ui::DeviceContext dc(&image);
  // Drawn before the press because the highlight is checked at this point, ahead of the drag.
  editor->Draw(dc);
  ASSERT_TRUE(Tool().HasHighlight());
  Down({20, 20});  // on sample 1
  Move({23, 24});
  Up({23, 24});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]->GetId(), 1);
  IPointList* bent = RecordedStroke();
  ASSERT_NE(bent, nullptr);
  // The drag from (20, 20) to (23, 24) must shift every sample by (3, 4), not just the one that
  // was pressed.
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(bent->GetPoint(i), stroke->GetPoint(i) + RealPoint(3, 4)) << i;
}

}  // namespace
}  // namespace mosaro::test

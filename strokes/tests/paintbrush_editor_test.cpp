// The paintbrush tool on a view double: sampling by event, distance and time
// on a fake clock, the record it makes, live painting, stroke sets, the
// outside-the-segment question, failures, and the magnet.

#include <QImage>

#include "core/interfaces/object_instance.h"
#include "core/ui_services.h"
#include "platform/ui/device_context.h"
#include "strokes/tests/paintbrush_fixture.h"
#include "strokes/tests/stroke_fixtures.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::test {
namespace {

// Drives a live editor through the same calls a view makes. The base fixture is built first, so
// its clock, host and ink exist when editing begins; on the way out EndEdit runs before the base
// takes the clock away.
class PaintbrushTool : public PaintbrushTest {
 protected:
  PaintbrushTool() {
    editor.Reset(CreatePaintbrushEditor());
    editor->BeginEdit(view.get());
  }
  ~PaintbrushTool() override {
    if (editor) editor->EndEdit(0);
  }
  CPaintbrushEditor& Tool() { return *static_cast<CPaintbrushEditor*>(editor.get()); }
  void Down(IntPoint p, double pressure = 1.0) { editor->OnButtonDown(p, kKeyLeftButton, 0, pressure); }
  // The clock moves before the event, so the editor sees this move ms later than the previous
  // event. With the default of 0, time stands still.
  void Move(IntPoint p, double pressure = 1.0, std::uint32_t ms = 0) {
    clock += ms;
    editor->OnMouseMove(p, kKeyLeftButton, pressure);
  }
  void Hover(IntPoint p) { editor->OnMouseMove(p, 0, 1.0); }
  void Up(IntPoint p) { editor->OnButtonUp(p, 0); }
  // The parameters of the n-th action executed.
  ISettingsTable* Parameters(std::size_t n = 0) {
    return n < actions.size() ? actions[n]->GetParameters() : nullptr;
  }
  // Gives null when there is no n-th action or it has no stroke, so tests assert on it before
  // reading. The pointer is borrowed from the action kept in actions; clearing that list ends its
  // use.
  IPointList* RecordedStroke(std::size_t n = 0) {
    ISettingsTable* p = Parameters(n);
    ISettingValue* value = p ? p->Lookup("stroke") : nullptr;
    return value ? value->GetPointList() : nullptr;
  }
  // A new editor for the next use, as the view makes one after an action.
  void Renew() {
    // The old editor must end before the new one begins on the same view. Actions are kept, so the
    // next stroke is found at the next index.
    editor->EndEdit(1);
    editor.Reset(CreatePaintbrushEditor());
    editor->BeginEdit(view.get());
  }

  ComPtr<RecordingViewSite> view{NewComObject<RecordingViewSite>(document.get(), 0.0)};
  ComPtr<IEditor> editor;
};

// Sampling type 0, set by the fixture, closes a stroke with a sample of pressure -1, which marks
// the pen as lifted.
TEST_F(PaintbrushTool, AClickTakesThePressAndAPenUpAtTheRelease) {
  Down({10, 10});
  EXPECT_TRUE(Tool().IsDrawing());
  EXPECT_TRUE(view->captured);
  Up({10, 10});
  EXPECT_FALSE(view->captured);
  ASSERT_EQ(actions.size(), 1u);
  // A newly painted stroke comes as action 2, a stroke bent with the magnet as action 1.
  EXPECT_EQ(actions[0]->GetId(), 2);
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(stroke->GetCount(), 2);
  EXPECT_EQ(stroke->GetPressure(0), 1.0);
  EXPECT_EQ(stroke->GetPressure(1), -1.0);
}

// In this sampling type the release adds no pen-up sample: a lone point is repeated with its own
// pressure. The setting is changed after BeginEdit, so the editor has to read it at the press or
// later.
TEST_F(PaintbrushTool, DistanceSamplingDoublesALoneSampleAndSpacesTheTimesEvenly) {
  Environment("paintSampleType", CreateShortValue(1));
  Down({10, 10});
  Up({10, 10});
  IPointList* lone = RecordedStroke();
  ASSERT_NE(lone, nullptr);
  ASSERT_EQ(lone->GetCount(), 2);
  EXPECT_EQ(lone->GetPoint(0), lone->GetPoint(1));
  EXPECT_EQ(lone->GetPressure(1), 1.0);
  // Sample i gets i * total / count: with a total of 20 and two samples, the second lies at 10.
  EXPECT_DOUBLE_EQ(lone->GetTime(1), 20.0 * 1 / 2);

  Renew();
  Down({10, 10});
  Move({12, 10}, 1.0, 3);   // shorter than 4 pixels: no sample
  Move({15, 10}, 1.0, 40);  // 5 from (10, 10)
  Move({25, 10}, 1.0, 7);
  Move({40, 10}, 1.0, 100);
  Up({40, 10});
  IPointList* stroke = RecordedStroke(1);
  ASSERT_NE(stroke, nullptr);
  ASSERT_EQ(stroke->GetCount(), 4);
  // The moves add 3 + 40 + 7 + 100 ms. Four samples then lie at 0, 37.5, 75 and 112.5, whatever
  // the real gaps between them were.
  const double total = 150.0;
  // Recorded points are relative to the stroke's centre, so differences are compared and not
  // positions.
  EXPECT_EQ(stroke->GetPoint(1).x - stroke->GetPoint(0).x, 5.0);
  for (std::int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(stroke->GetTime(i), i * total / 4) << i;
}

TEST_F(PaintbrushTool, TimeSamplingTakesSamplesAtLeastTheIntervalApart) {
  Environment("paintSampleType", CreateShortValue(2));
  Down({5, 5});
  // At 7 ms a move, the third one, 21 ms after the press, is the first to reach the 20 ms
  // interval.
  for (int i = 1; i <= 12; ++i) Move({5 + i, 5}, 1.0, 7);
  Up({20, 5});
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  // The loop below would pass without comparing anything on a stroke of one sample.
  ASSERT_GE(stroke->GetCount(), 3);
  for (std::int32_t i = 1; i < stroke->GetCount(); ++i)
    EXPECT_GE(stroke->GetTime(i) - stroke->GetTime(i - 1), 20.0) << i;
}

TEST_F(PaintbrushTool, PressureIsRemappedOnlyWithVarianceAndNeverForPenUps) {
  struct Case {
    std::int16_t variance, sensitivity;
    double pressure, recorded;
  };
  // Variance 0 records even a pressure of 0 as it is. With variance on, sensitivity 100 keeps 0.3,
  // while sensitivity 0 lifts 0 to 0.8 and leaves full pressure at 1.
  for (const Case& c : {Case{0, 0, 0.0, 0.0}, Case{1, 100, 0.3, 0.3}, Case{1, 0, 0.0, 0.8}, Case{2, 0, 1.0, 1.0}}) {
    // Emptied so that index 0 is this case's stroke and not the first case's.
    actions.clear();
    Renew();
    Environment("paintPressureVariance", CreateShortValue(c.variance));
    Environment("paintPressureSensitivity", CreateShortValue(c.sensitivity));
    Down({10, 10}, c.pressure);
    Up({10, 10});
    IPointList* stroke = RecordedStroke();
    ASSERT_NE(stroke, nullptr);
    EXPECT_NEAR(stroke->GetPressure(0), c.recorded, 1e-12) << c.variance << " " << c.sensitivity;
    EXPECT_EQ(stroke->GetPressure(1), -1.0);
  }
}

TEST_F(PaintbrushTool, TheRecordIsCentredOnTheStrokeWithItsPathAtTheCentre) {
  Down({10, 20});
  Move({30, 20});
  Move({30, 40});
  Up({30, 40});
  ISettingsTable* p = Parameters();
  ASSERT_NE(p, nullptr);
  // Bounds (10, 20) - (30, 40): the centre is (20, 30).
  EXPECT_EQ(p->Lookup("center point x")->GetShort(), 20);
  EXPECT_EQ(p->Lookup("center point y")->GetShort(), 30);
  EXPECT_EQ(p->Lookup("origin point x")->GetShort(), 10);
  EXPECT_EQ(p->Lookup("origin point y")->GetShort(), 20);
  EXPECT_DOUBLE_EQ(p->Lookup("frameDuration")->GetDouble(), 0.1);
  EXPECT_DOUBLE_EQ(p->Lookup("xScale")->GetDouble(), 1.0);
  EXPECT_DOUBLE_EQ(p->Lookup("zRotation")->GetDouble(), 0.0);
  IPointList* stroke = RecordedStroke();
  // Stored points are the image point minus the centre: (10, 20) - (20, 30) = (-10, -10), and (30,
  // 40) gives (10, 10). Adding a path point puts them back on the image.
  EXPECT_EQ(stroke->GetPoint(0), RealPoint(-10, -10));
  EXPECT_EQ(stroke->GetPoint(2), RealPoint(10, 10));
  IPointList* path = p->Lookup("path")->GetPointList();
  ASSERT_EQ(path->GetCount(), 2);
  EXPECT_EQ(path->GetPoint(0), RealPoint(20, 30));
  EXPECT_EQ(path->GetPoint(1), RealPoint(20, 30));
}

// Compares live painting with rendering of the recorded object. Within one stroke the darkening
// starts from the frame before the stroke, so crossing a place again changes nothing; a second
// stroke starts from the result of the first.
TEST_F(PaintbrushTool, OverAPlaceTwiceInOneStrokeAddsNothingButTwoStrokesBuildUp) {
  Down({10, 20});
  Move({40, 20});
  Move({10, 20});
  // Only the newest part is painted each time, inside the frame.
  for (const IntRect& r : ink->rects) EXPECT_LE(r.Width(), 32);
  ASSERT_TRUE(ink->last_target);
  const IntRect last = ink->rects.back();
  // The live target holds just the painted rectangle, so the frame position is shifted by that
  // rectangle's corner. Full cover halves 200 to 100, while the frame itself still has 200.
  EXPECT_EQ(Grey(ink->last_target.get(), 25 - last.left, 20 - last.top), 100);
  EXPECT_EQ(Grey(frame.get(), 25, 20), 200);
  Up({10, 20});
  ASSERT_EQ(actions.size(), 1u);
  // What the stroke painted live (the ink's last target) and what its
  // object renders agree: half as bright, once.
  ComPtr<IShaper> shaper = Shaper();
  // The record is layered from the frame-mode values, the host's settings and the action's
  // parameters, giving the object both the brush settings and the recorded stroke.
  auto object = ObjectOf(shaper.get(), [&] {
    CSettingsTablePtr record = FrameModeTable(0.0);
    record->CopyFrom(host->settings.get(), nullptr, nullptr);
    record->CopyFrom(Parameters(), nullptr, nullptr);
    return record;
  }());
  ComPtr<IStroke>(shaper->Render(frame.get(), object.get(), 0.0));
  EXPECT_EQ(Grey(frame.get(), 25, 20), 100);

  Renew();
  Down({10, 20});
  Move({40, 20});
  Up({40, 20});
  ASSERT_EQ(actions.size(), 2u);
  auto second = ObjectOf(shaper.get(), [&] {
    CSettingsTablePtr record = FrameModeTable(0.0);
    record->CopyFrom(host->settings.get(), nullptr, nullptr);
    record->CopyFrom(Parameters(1), nullptr, nullptr);
    return record;
  }());
  ComPtr<IStroke>(shaper->Render(frame.get(), second.get(), 0.0));
  // The frame was already at 100 here, and the second stroke halves it again to 50.
  EXPECT_EQ(Grey(frame.get(), 25, 20), 50);
}

TEST_F(PaintbrushTool, EachPartPaintsOnlyWhereTheCoverageGrew) {
  Down({10, 20});
  Move({40, 20});
  // One application for the press and one for the move. The tip is a single pixel, so the press
  // covered column 10 and the move adds 11 to 40.
  ASSERT_EQ(ink->applied, 2);
  // The second part: right of the dab at the press.
  EXPECT_EQ(ink->rects[1], (IntRect{11, 20, 41, 21}));
  // Back over the painted part: nothing grows, nothing is painted.
  Move({10, 20});
  EXPECT_EQ(ink->applied, 2);
  // Each application of the ink must be matched by a Finish, also when a later move paints
  // nothing.
  EXPECT_EQ(ink->finished, ink->applied);
  ASSERT_TRUE(ink->last_settings);
  EXPECT_EQ(ink->last_settings->Lookup("is partial stroke")->GetShort(), 1);
  Up({10, 20});
}

// Shift held at the release keeps the stroke open: no action is executed, and moves without the
// button are recorded as pen-ups until the next press.
TEST_F(PaintbrushTool, AStrokeSetIsOneObjectWithPenUpsBetweenItsParts) {
  Down({10, 10});
  Move({20, 10});
  editor->SetModifierKeys(kModifierShift);
  Up({20, 10});
  EXPECT_TRUE(Tool().IsDrawing());
  EXPECT_TRUE(actions.empty());
  const int painted = ink->applied;
  editor->OnMouseMove({30, 30}, 0, 1.0);
  editor->OnMouseMove({35, 30}, 0, 1.0);
  EXPECT_EQ(ink->applied, painted);  // pen-up moves are not painted
  Down({40, 30});
  // Shift let go with the button down: the press is what is applied again,
  // not the last move of the gap.
  editor->SetModifierKeys(0);
  Move({50, 30});
  Up({50, 30});
  ASSERT_EQ(actions.size(), 1u);
  IPointList* stroke = RecordedStroke();
  ASSERT_NE(stroke, nullptr);
  const std::int32_t n = stroke->GetCount();
  std::int32_t press = -1, pen_ups = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    pen_ups += stroke->GetPressure(i) < 0 ? 1 : 0;
    // The second press was at x = 40 and the last point at 50, so it is found as the painted
    // sample 10 to the left of the end. Only differences survive the centring.
    if (stroke->GetPressure(i) >= 0 && stroke->GetPoint(i).x == stroke->GetPoint(n - 1).x - 10) press = i;
  }
  // The gap's moves and the closing release alone account for three.
  EXPECT_GE(pen_ups, 3);
  ASSERT_GE(press, 0);
  for (std::int32_t i = press; i < n - 1; ++i) EXPECT_GE(stroke->GetPressure(i), 0.0) << i;
  EXPECT_LT(stroke->GetPressure(n - 1), 0.0);
}

TEST_F(PaintbrushTool, ReleasingShiftWhileTheSetIsOpenEndsTheStrokeThere) {
  Down({10, 10});
  Move({20, 10});
  editor->SetModifierKeys(kModifierShift);
  Up({20, 10});
  editor->OnMouseMove({30, 12}, 0, 1.0);
  EXPECT_TRUE(actions.empty());
  // The modifier change itself completes the stroke and executes the action; no button event
  // follows.
  editor->SetModifierKeys(0);
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_FALSE(Tool().IsDrawing());
  EXPECT_FALSE(view->captured);
  IPointList* stroke = RecordedStroke();
  const std::int32_t n = stroke->GetCount();
  // The closing sample is where the pointer was, as an image point.
  const RealPoint centre(Parameters()->Lookup("center point x")->GetShort(),
                         Parameters()->Lookup("center point y")->GetShort());
  EXPECT_EQ(stroke->GetPoint(n - 1) + centre, RealPoint(30, 12));
}

TEST_F(PaintbrushTool, AStrokeOutsideTheSegmentAsksAndCancelMakesNothing) {
  ScriptedUi ui;
  ScopedUi scoped(&ui);
  // The view stands at time 0 while the segment covers 0.5 to 1, which puts the stroke outside it.
  engine->time_mode = 1;
  engine->segment_start = 0.5;
  engine->segment_end = 1.0;
  ui.Answer(kIdCancel);
  Down({10, 10});
  Move({20, 10});
  Up({20, 10});
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].text, "A stroke has been painted outside the time segment.\nMove the stroke within the segment?");
  EXPECT_TRUE(actions.empty());
  EXPECT_FALSE(Tool().IsDrawing());
  EXPECT_FALSE(view->captured);
  EXPECT_EQ(Grey(frame.get(), 15, 10), 200);

  // With the other answer the stroke is recorded, which also shows that the cancelled one left the
  // editor ready for use.
  ui.Answer(kIdOk);
  Down({10, 10});
  Up({10, 10});
  EXPECT_EQ(actions.size(), 1u);
}

// An error from the ink leaves OnMouseMove as an exception, but only after the stroke has been
// dropped and the mouse released. The late button-up must then do nothing, and the same editor
// must take a new stroke.
TEST_F(PaintbrushTool, AFailureInsideAStrokeEndsItAndRecordsNothing) {
  Down({10, 10});
  ink->fail = true;
  EXPECT_THROW(Move({30, 10}), CException);
  EXPECT_FALSE(Tool().IsDrawing());
  EXPECT_FALSE(view->captured);
  Up({30, 10});
  EXPECT_TRUE(actions.empty());
  ink->fail = false;
  Down({10, 10});
  Up({10, 10});
  EXPECT_EQ(actions.size(), 1u);
}

// The magnet on the active object: five samples along a row at x = -20 ..
// 20 (stroke coordinates), placed at (30, 20).
class PaintbrushMagnet : public PaintbrushTool {
 protected:
  void MakeActive(std::int32_t samples, bool time_mode = false) {
    CPointListPtr stroke(CreatePointList());
    for (std::int32_t i = 0; i < samples; ++i) stroke->Append({-20.0 + 10 * i, 0.0}, 10.0 * i, 1.0);
    CSettingsTablePtr record = StrokeRecord(stroke.get(), {30, 20}, time_mode, 0.0, 1.0);
    record->SetValueAndRelease("shaper", CreateStringValue("Paintbrush"), nullptr);
    shaper_ = Shaper();
    engine->active_object = ObjectOf(shaper_.get(), record);
    engine->time_mode = time_mode ? 1 : 0;
    // The editor is replaced once the active object and time mode are in place, so it begins with
    // them, and is then drawn once, as a view would do, before a test looks at the highlight or
    // presses the button.
    editor->EndEdit(0);
    editor.Reset(CreatePaintbrushEditor());
    editor->BeginEdit(view.get());
    // Declared before the device context, so it outlives the context drawing on it.
    QImage image(64, 48, QImage::Format_RGB32);
    ui::DeviceContext dc(&image);
    editor->Draw(dc);
  }
  IPointList* ActiveStroke() {
    return engine->active_object->GetSettings()->Lookup("stroke")->GetPointList();
  }
  ComPtr<IShaper> shaper_;
};

TEST_F(PaintbrushMagnet, TheNearestSampleFollowsAndOneTwiceAsFarMovesAQuarter) {
  MakeActive(5);
  ASSERT_TRUE(Tool().HasHighlight());
  Down({0, 20});  // stroke (-30, 0): sample 0 at 10, sample 1 at 20
  EXPECT_TRUE(Tool().IsMagnetDragging());
  Move({3, 24});
  Up({3, 24});
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]->GetId(), 1);
  IPointList* bent = RecordedStroke();
  ASSERT_NE(bent, nullptr);
  EXPECT_EQ(bent->GetPoint(0), RealPoint(-17, 4));
  // The share is the square of the distance ratio: (10 / 20)^2 = 1/4 of the drag (3, 4), which is
  // (0.75, 1). The nearest sample takes the whole drag, from (-20, 0) to (-17, 4).
  EXPECT_EQ(bent->GetPoint(1), RealPoint(-10 + 0.75, 1));
  EXPECT_DOUBLE_EQ(bent->GetTime(1), 10.0);
  // The bend is made on a copy. The active object keeps its points, since the host here only
  // stores the action.
  EXPECT_EQ(ActiveStroke()->GetPoint(0), RealPoint(-20, 0));
}

TEST_F(PaintbrushMagnet, APressOnASampleMovesItAloneAndAClickRecordsTheSameStroke) {
  MakeActive(5);
  // Image (20, 20) is stroke (-10, 0), exactly sample 1. At distance 0 the others get no share,
  // and sample 1 moves by the whole (2, 5) to (-8, 5).
  Down({20, 20});
  Move({22, 25});
  Up({22, 25});
  IPointList* bent = RecordedStroke();
  ASSERT_NE(bent, nullptr);
  for (std::int32_t i = 0; i < 5; ++i)
    EXPECT_EQ(bent->GetPoint(i), i == 1 ? RealPoint(-8, 5) : ActiveStroke()->GetPoint(i)) << i;

  MakeActive(5);
  Down({33, 21});
  Up({33, 21});
  ASSERT_EQ(actions.size(), 2u);
  IPointList* same = RecordedStroke(1);
  for (std::int32_t i = 0; i < 5; ++i) EXPECT_EQ(same->GetPoint(i), ActiveStroke()->GetPoint(i)) << i;
}

// Five samples can be bent, four cannot. The press is on a sample, and still it neither drags nor
// starts a new stroke.
TEST_F(PaintbrushMagnet, AStrokeOfFourSamplesIsNotBent) {
  MakeActive(4);
  Down({20, 20});
  EXPECT_FALSE(Tool().IsMagnetDragging());
  EXPECT_FALSE(view->captured);
  Move({22, 25});
  Up({22, 25});
  EXPECT_TRUE(actions.empty());
}

TEST_F(PaintbrushMagnet, OnlyTheVisiblePartOfTheTrailIsHighlighted) {
  // Set before MakeActive, which begins the editor and draws it at this time.
  view->time = 0.0;
  MakeActive(5, true);
  ASSERT_TRUE(Tool().HasHighlight());
  // The first of eleven frames: the head is at 1/11 of the 40 ms of the
  // path prepared every pixel, the samples up to the first at or after it.
  const IPointList* shown = Tool().HighlightPoints();
  ASSERT_NE(shown, nullptr);
  // The path runs from x = -20 to 20, giving 41 points 1 ms apart. The head is at 40 / 11 = 3.6
  // ms, so points 0 to 4 are shown, the last at 4 ms.
  EXPECT_EQ(shown->GetCount(), 5);
  EXPECT_EQ(shown->GetPoint(0), RealPoint(10, 20));

  view->time = 1.0;
  MakeActive(5, true);
  EXPECT_EQ(Tool().HighlightPoints()->GetCount(), 41);
}

}  // namespace
}  // namespace mosaro::test

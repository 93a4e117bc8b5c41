/*
 * Checks the time side of CEditEngine: converting times to frames and back, the segment and its
 * moves, the scope that follows from the time mode and the current time, and the undo items the
 * setters leave. Movie attaches a TestEngine to three layer doubles, and the tests drive its
 * setters and read the outcome through its getters. The stored scope is seen through UpdateScope,
 * which tells "both" from a single keyframe only in time mode with the current time on a segment
 * bound. A null recorder sets up state without undo, while a CUndoStep collects items that
 * RollBack applies newest first. The closing view tests build their own engine, because they need
 * a document and a host.
 */
#include "model/edit_engine.h"

#include <gtest/gtest.h>

#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "actions/undo_step.h"
#include "core/exceptions.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_view_site.h"

namespace mosaro {
namespace {

using test::RecordingAppHost;
using test::RecordingAviLayer;
using test::RecordingMovieDocument;
using test::RecordingObjectInstance;
using test::RecordingViewSite;

// The engine with an active object the test sets directly, so that the time
// tests need no shaper.
class TestEngine : public CEditEngine {
 public:
  IObjectInstance* GetActiveObject() override { return active_object; }
  // This and the two overrides below answer as if there were no object, even while active_object
  // is set. Tests can therefore switch the object on and off without supplying a number, extents
  // or a reader for it.
  std::int16_t GetActiveObjectNumber() override { return 0; }
  IKeyTrack* GetActiveObjectExtents() override { return nullptr; }
  ITimeEdit* GetTimeEdit() override { return nullptr; }
  ComPtr<IObjectInstance> active_object;
};

// Takes the step back newest first, as a roll-back does.
void RollBack(CUndoStep& step) {
  while (IUndoItem* raw = step.RemoveFirstItem()) ComPtr<IUndoItem>(raw)->Apply();
}

// An engine attached to a movie of `frames` frames of duration d, with no
// document.
struct Movie {
  // The three layers share one size, frame count and duration, so a test can't tell from the times
  // which layer the engine read them from. Tests that care compare the layer pointers instead.
  Movie(std::int32_t frames, double d)
      : image(NewComObject<RecordingAviLayer>(320, 240, frames, d)),
        selection(NewComObject<RecordingAviLayer>(320, 240, frames, d)),
        mask(NewComObject<RecordingAviLayer>(320, 240, frames, d)),
        engine(NewComObject<TestEngine>()) {
    engine->Attach(nullptr, image, selection, mask);
  }
  // The engine, with its segment set to start..end.
  CEditEngine& WithSegment(double start, double end) {
    // Both bounds pass through the engine's snapping, so a literal such as 0.6 is stored as 6 x
    // 0.1, which is not the same double. A current time set to frame 6 goes through the same
    // product and so compares equal to the bound.
    engine->SetSegmentStart(start, nullptr);
    engine->SetSegmentEnd(end, nullptr);
    return *engine;
  }
  ComPtr<RecordingAviLayer> image;
  ComPtr<RecordingAviLayer> selection;
  ComPtr<RecordingAviLayer> mask;
  ComPtr<TestEngine> engine;
};

// One conversion: with frames of duration d, the given time must land on the given frame.
struct ConversionCase {
  double d;
  double time;
  std::int32_t frame;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of the
// type. Without it a failure would show the raw bytes of the struct, and this suite has no name
// generator to identify the case otherwise.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << "d=" << c.d << " t=" << c.time; }

class TimeToFrameTest : public testing::TestWithParam<ConversionCase> {};

// The rule is trunc(time / d + 0.5). It differs from floor below zero: -0.1 / 0.125 + 0.5 is -0.3,
// which truncates to 0, where floor would give -1.
TEST_P(TimeToFrameTest, RoundsHalvesUpAndTruncatesTowardZero) {
  Movie movie(100, GetParam().d);
  EXPECT_EQ(movie.engine->TimeToFrame(GetParam().time), GetParam().frame);
}

// The 0.125 cases are exact in binary at the halves, so 0.1875 gives 1.5 + 0.5 = 2. With 0.1 the
// quotient of 0.15 comes out just under 1.5 and that of 0.35 just under 3.5, so they give 1 and 3.
// An added tolerance in the conversion would break these two.
INSTANTIATE_TEST_SUITE_P(Durations, TimeToFrameTest,
                         testing::Values(ConversionCase{0.125, 0.0, 0}, ConversionCase{0.125, 0.1874, 1},
                                         ConversionCase{0.125, 0.1875, 2},  // exactly 1.5 frames
                                         ConversionCase{0.125, 0.0625, 1},  // exactly half a frame
                                         ConversionCase{0.125, 0.0624, 0}, ConversionCase{0.125, -0.1, 0},
                                         ConversionCase{0.125, -0.2, -1},
                                         ConversionCase{0.125, -0.0625, 0},  // -0.5 + 0.5 = 0
                                         ConversionCase{0.125, -0.1875, -1}, ConversionCase{0.1, 0.15, 1},
                                         ConversionCase{0.1, 0.35, 3}, ConversionCase{0.1, 1.0, 10}));

TEST(EditEngineTime, FrameToTimeSnapOffsetAndAdd) {
  Movie eighth(100, 0.125);
  CEditEngine& e = *eighth.engine;
  EXPECT_EQ(e.FrameToTime(3), 0.375);
  EXPECT_EQ(e.FrameToTime(-2), -0.25);
  // 0.3 is 2.4 frames, so it snaps to frame 2. Below, -0.2 is -1.6 frames, and -1.6 + 0.5 = -1.1
  // truncates to frame -1.
  EXPECT_EQ(e.SnapTime(0.3), 0.25);
  EXPECT_EQ(e.SnapTime(-0.2), -0.125);
  // The time is snapped before the frames are added: 0.3 becomes frame 2, and 2 - 2 = 0 while 2 +
  // 3 = 5, or 0.625. Without the snap the results would be 0.05 and 0.675.
  EXPECT_EQ(e.OffsetTimeByFrames(0.3, -2), 0.0);
  EXPECT_EQ(e.OffsetTimeByFrames(0.3, 3), 0.625);
  // Each 0.1 is 0.8 frames and the sum 0.2 is 1.6 frames, so rounding before or after the addition
  // gives 2 frames, 0.25.
  EXPECT_EQ(e.AddTimes(0.1, 0.1), 0.25);
  Movie tenth(100, 0.1);
  // The expected value is written as a product because 0.1 * 3 is not the double 0.3, and the
  // comparison is exact.
  EXPECT_EQ(tenth.engine->FrameToTime(3), 0.1 * 3);
  EXPECT_EQ(tenth.engine->SnapTime(0.15), 0.1);
  EXPECT_EQ(tenth.engine->OffsetTimeByFrames(0.15, 1), 0.2);
}

TEST(EditEngineTime, AttachCoversTheWholeMovie) {
  Movie movie(10, 0.125);
  CEditEngine& e = *movie.engine;
  EXPECT_EQ(e.GetSegmentStart(), 0.0);
  // The segment end is the start time of the last frame, 9 x 0.125 = 1.125. The movie length
  // counts that frame's duration too and is 1.25.
  EXPECT_EQ(e.GetSegmentEnd(), 9 * 0.125);
  EXPECT_EQ(e.GetCurrentTime(), 0.0);
  EXPECT_EQ(e.GetTimeMode(), kFrameMode);
  EXPECT_EQ(e.GetMovieLength(), 1.25);
  EXPECT_EQ(e.GetFrameSize(), (FrameSize{320, 240}));
  EXPECT_EQ(e.GetImageLayer(), movie.image.get());
  EXPECT_EQ(e.GetSelectionLayer(), movie.selection.get());
  EXPECT_EQ(e.GetMaskLayer(), movie.mask.get());
  // Numbers start at 1 and go up by one with each call, so asking for a number uses it up.
  EXPECT_EQ(e.NewObjectNumber(), 1);
  EXPECT_EQ(e.NewObjectNumber(), 2);
  EXPECT_EQ(e.NewObjectNumber(), 3);
}

TEST(EditEngineTime, AttachRefusesALayerWithoutAPositiveFrameDuration) {
  // NaN is in the list because it compares false with everything: a check written as d <= 0 would
  // let it through, while !(d > 0) refuses it.
  for (double d : {0.0, -0.1, std::numeric_limits<double>::quiet_NaN()}) {
    ComPtr<RecordingAviLayer> layer(NewComObject<RecordingAviLayer>(8, 8, 10, d));
    ComPtr<TestEngine> engine(NewComObject<TestEngine>());
    EXPECT_THROW(engine->Attach(nullptr, layer, layer, layer), CNotSupportedException) << d;
    // A refused Attach leaves the engine as it was before the call, with no layer and a zero
    // length.
    EXPECT_EQ(engine->GetImageLayer(), nullptr);
    EXPECT_EQ(engine->GetMovieLength(), 0.0);
    // The one reference left is the test's own, so the engine released whatever it took on the way
    // to the exception.
    EXPECT_EQ(layer->RefCountForTesting(), 1);
  }
}

TEST(EditEngineTime, UnattachedEngineAnswersWithoutDividingByZero) {
  ComPtr<TestEngine> engine(NewComObject<TestEngine>());
  EXPECT_EQ(engine->GetMovieLength(), 0.0);
  EXPECT_EQ(engine->GetFrameDuration(), 0.0);
  // The frame duration is 0 here, so a plain division would be 0 / 0, and converting the resulting
  // NaN to an integer is undefined behavior. The engine must answer 0 before dividing.
  EXPECT_EQ(engine->TimeToFrame(0.0), 0);
  EXPECT_EQ(engine->SnapTime(1.0), 0.0);
}

// One segment, first..last inclusive, in a movie of the given number of frames. If a move is not
// possible, the expected bounds after it equal the bounds before it.
struct SegmentCase {
  std::string name;
  std::int32_t frames;
  std::int32_t first;
  std::int32_t last;
  bool can_forward;
  bool can_back;
  std::int32_t forward_first, forward_last;  // after MoveSegmentForward
  std::int32_t back_first, back_last;        // after MoveSegmentBack
};

void PrintTo(const SegmentCase& c, std::ostream* out) { *out << c.name; }

class SegmentMoveTest : public testing::TestWithParam<SegmentCase> {};

// Checks that the two Can methods agree with what the moves do: a move that is refused must leave
// both bounds alone rather than clamp them.
TEST_P(SegmentMoveTest, FitOrStayPut) {
  const SegmentCase& c = GetParam();
  const double d = 0.1;
  for (bool forward : {true, false}) {
    // A new movie for each direction, since the first move would otherwise change the segment the
    // second one starts from.
    Movie movie(c.frames, d);
    CEditEngine& e = movie.WithSegment(c.first * d, c.last * d);
    EXPECT_EQ(e.CanMoveSegmentForward(), c.can_forward);
    EXPECT_EQ(e.CanMoveSegmentBack(), c.can_back);
    if (forward) {
      e.MoveSegmentForward(nullptr);
      // The bounds are compared as frame numbers, so the rounding in products such as 8 x 0.1
      // doesn't matter.
      EXPECT_EQ(e.TimeToFrame(e.GetSegmentStart()), c.forward_first);
      EXPECT_EQ(e.TimeToFrame(e.GetSegmentEnd()), c.forward_last);
    } else {
      e.MoveSegmentBack(nullptr);
      EXPECT_EQ(e.TimeToFrame(e.GetSegmentStart()), c.back_first);
      EXPECT_EQ(e.TimeToFrame(e.GetSegmentEnd()), c.back_last);
    }
  }
}

// A move shifts the segment by its own length, so that the old end becomes the new start or the
// reverse: 0..4 goes to 4..8, and 5..9 goes back to 1..5. The expected values refuse a move that
// would reach the first or last frame: 0..4 of nine would end on frame 8, and 4..8 of ten would go
// back to 0. A one-frame segment has length 0, so it stays where it is even when a move is
// allowed.
INSTANTIATE_TEST_SUITE_P(
    Segments, SegmentMoveTest,
    testing::Values(SegmentCase{"FirstHalfOfTen", 10, 0, 4, true, false, 4, 8, 0, 4},
                    SegmentCase{"FirstHalfOfNine", 9, 0, 4, false, false, 0, 4, 0, 4},
                    SegmentCase{"SecondHalfOfTen", 10, 5, 9, false, true, 5, 9, 1, 5},
                    SegmentCase{"FourToEightOfTen", 10, 4, 8, false, false, 4, 8, 4, 8},
                    SegmentCase{"OneFrameInside", 10, 3, 3, true, true, 3, 3, 3, 3},
                    SegmentCase{"OneFrameAtTheEnd", 10, 9, 9, false, true, 9, 9, 9, 9},
                    SegmentCase{"OneFrameAtTheStart", 10, 0, 0, true, false, 0, 0, 0, 0}),
    [](const testing::TestParamInfo<SegmentCase>& info) { return info.param.name; });

TEST(EditEngineSegment, BoundsAreSnappedAndAMovedBoundLeavesBothKeyframes) {
  Movie movie(10, 0.1);
  CEditEngine& e = *movie.engine;
  e.SetScope(kScopeFirstKeyframe, nullptr);
  e.SetSegmentStart(0.0 + 5e-11, nullptr);  // not moved
  EXPECT_EQ(e.GetSegmentStart(), 0.0);
  // In frame mode the answer is kScopeFrame whatever is stored.
  EXPECT_EQ(e.UpdateScope(), kScopeFrame);
  e.SetTimeMode(kTimeMode, nullptr);
  // This must come after SetTimeMode, because entering time mode stores "both" and would overwrite
  // it.
  e.SetScope(kScopeFirstKeyframe, nullptr);
  e.SetSegmentEnd(0.44, nullptr);
  // 0.44 is 4.4 frames, which snaps to frame 4.
  EXPECT_EQ(e.GetSegmentEnd(), 0.4);
  // The current time is still 0.0, on the segment start, where a stored first keyframe would show
  // as 1. The answer "both" therefore comes from the moved end.
  EXPECT_EQ(e.UpdateScope(), kScopeBothKeyframes);
}

// The scopes are plain numbers here: 0 is the frame, 1 the first keyframe, 2 the second and 3
// both.
struct ScopeCase {
  std::string name;
  std::int16_t mode;
  std::int16_t stored_scope;
  std::int32_t current_frame;  // the segment is frames 2..6
  std::int16_t expected;
};

void PrintTo(const ScopeCase& c, std::ostream* out) { *out << c.name; }

class UpdateScopeTest : public testing::TestWithParam<ScopeCase> {};

TEST_P(UpdateScopeTest, FollowsTheCurrentTime) {
  const ScopeCase& c = GetParam();
  Movie movie(10, 0.1);
  CEditEngine& e = movie.WithSegment(0.2, 0.6);
  e.SetCurrentTime(c.current_frame * 0.1, nullptr);
  e.SetTimeMode(c.mode, nullptr);
  // Set last, since the setters before it can store a scope of their own.
  e.SetScope(c.stored_scope, nullptr);
  EXPECT_EQ(e.UpdateScope(), c.expected);
  EXPECT_EQ(e.UpdateScope(), c.expected);  // settled: asking again gives the same
}

// In time mode a stored 3 wins over the position. Any other stored value shown here gives way to
// the current time: frame 2 gives 1, frame 6 gives 2, and frame 4 between them gives 3.
INSTANTIATE_TEST_SUITE_P(
    Scopes, UpdateScopeTest,
    testing::Values(ScopeCase{"FrameModeIgnoresFirst", kFrameMode, 1, 2, 0},
                    ScopeCase{"FrameModeIgnoresSecond", kFrameMode, 2, 6, 0},
                    ScopeCase{"FrameModeIgnoresBoth", kFrameMode, 3, 4, 0},
                    ScopeCase{"OnTheStart", kTimeMode, 0, 2, 1}, ScopeCase{"OnTheEnd", kTimeMode, 1, 6, 2},
                    ScopeCase{"BetweenTheKeyframes", kTimeMode, 1, 4, 3},
                    ScopeCase{"BothStaysBothOnTheStart", kTimeMode, 3, 2, 3},
                    ScopeCase{"BothStaysBothOnTheEnd", kTimeMode, 3, 6, 3}),
    [](const testing::TestParamInfo<ScopeCase>& info) { return info.param.name; });

TEST(EditEngineScope, EnteringTimeModeSetsBothKeyframes) {
  Movie movie(10, 0.1);
  CEditEngine& e = *movie.engine;
  e.SetScope(kScopeFirstKeyframe, nullptr);
  e.SetTimeMode(kTimeMode, nullptr);
  EXPECT_EQ(e.UpdateScope(), kScopeBothKeyframes);
  // 0.0 and 0.9 are the bounds of the whole-movie segment, where a stored scope other than "both"
  // would show as 1 or 2. With no active object the moves between them leave the stored scope
  // alone.
  for (double t : {0.0, 0.5, 0.9}) {
    e.SetCurrentTime(t, nullptr);
    EXPECT_EQ(e.UpdateScope(), kScopeBothKeyframes) << t;
  }
  e.SetTimeMode(kFrameMode, nullptr);
  EXPECT_EQ(e.UpdateScope(), kScopeFrame);
}

// One move of the current time from from_frame to to_time, with the scope that UpdateScope reports
// afterwards.
struct CurrentTimeScopeCase {
  std::string name;
  bool active_object;
  std::int32_t from_frame;
  std::int16_t stored_scope;
  double to_time;
  std::int16_t expected;
};

void PrintTo(const CurrentTimeScopeCase& c, std::ostream* out) { *out << c.name; }

class CurrentTimeScopeTest : public testing::TestWithParam<CurrentTimeScopeCase> {};

// The segment is frames 2..6, in time mode. UpdateScope shows whether the
// stored scope is 3 (it then stays 3) or was set to a keyframe.
TEST_P(CurrentTimeScopeTest, ScopeFollowsOnlyWithAnActiveObject) {
  const CurrentTimeScopeCase& c = GetParam();
  Movie movie(10, 0.1);
  CEditEngine& e = movie.WithSegment(0.2, 0.6);
  e.SetCurrentTime(c.from_frame * 0.1, nullptr);
  e.SetTimeMode(kTimeMode, nullptr);
  e.SetScope(c.stored_scope, nullptr);
  if (c.active_object) movie.engine->active_object.Reset(NewComObject<RecordingObjectInstance>());
  e.SetCurrentTime(c.to_time, nullptr);
  EXPECT_EQ(e.UpdateScope(), c.expected);
}

// With an object the move onto a bound stores that keyframe, so 3 becomes 1 or 2; without one the
// 3 remains. The last case is already on the start and moves by 5e-11, which counts as the same
// time, so its scope is kept although an object is active.
INSTANTIATE_TEST_SUITE_P(
    Moves, CurrentTimeScopeTest,
    testing::Values(CurrentTimeScopeCase{"ObjectOntoTheStart", true, 4, 3, 0.2, 1},
                    CurrentTimeScopeCase{"ObjectOntoTheEnd", true, 4, 3, 0.6, 2},
                    CurrentTimeScopeCase{"NoObjectOntoTheStart", false, 4, 3, 0.2, 3},
                    CurrentTimeScopeCase{"NoObjectOntoTheEnd", false, 4, 3, 0.6, 3},
                    CurrentTimeScopeCase{"ObjectSameTimeKeepsTheScope", true, 2, 3, 0.2 + 5e-11, 3}),
    [](const testing::TestParamInfo<CurrentTimeScopeCase>& info) { return info.param.name; });

TEST(EditEngineScope, ObjectMovedBetweenTheKeyframesTakesBoth) {
  Movie movie(10, 0.1);
  CEditEngine& e = movie.WithSegment(0.2, 0.6);
  e.SetTimeMode(kTimeMode, nullptr);
  e.SetScope(kScopeFirstKeyframe, nullptr);
  movie.engine->active_object.Reset(NewComObject<RecordingObjectInstance>());
  // UpdateScope would answer 3 at this time for a stored 1 as well, so a check here would prove
  // nothing. Only back on a bound does the stored value show.
  e.SetCurrentTime(0.4, nullptr);
  // Without the object the move back to the start leaves the scope alone, so
  // the start shows 3 (both) rather than 1.
  movie.engine->active_object = nullptr;
  e.SetCurrentTime(0.2, nullptr);
  EXPECT_EQ(e.UpdateScope(), kScopeBothKeyframes);
}

TEST(EditEngineCurrentTime, SnapsCommitsFirstAndRecords) {
  Movie movie(10, 0.1);
  CEditEngine& e = *movie.engine;
  CUndoStepPtr step(CreateUndoStep());
  // An impossible count, so that the later comparison with 0 fails if the commit callback didn't
  // run.
  std::size_t items_at_commit = 99;
  movie.image->on_commit = [&](IUndoStep* recorder) {
    EXPECT_EQ(recorder, step.get());
    items_at_commit = step->GetItemCount();
  };
  e.SetCurrentTime(0.33, step);
  EXPECT_EQ(e.GetCurrentTime(), 0.30000000000000004);  // 3 x 0.1
  // The commit comes before the time item is recorded. On a newest-first roll-back the time is
  // thus restored before anything the commit itself recorded.
  EXPECT_EQ(items_at_commit, 0u);
  ASSERT_EQ(movie.image->commits.size(), 1u);
  // The commit carries the old time, 0.0: what was edited belongs to the frame being left, not to
  // the one being entered.
  EXPECT_EQ(movie.image->commits[0].time, 0.0);
  ASSERT_EQ(step->GetItemCount(), 1);
  EXPECT_EQ(step->GetMemorySize(), 44u + 1u + 8u);  // one item of 1 byte
  EXPECT_EQ(step->GetDiskSize(), 0u);
  // The same time again still records an item.
  e.SetCurrentTime(0.3 + 5e-11, step);
  EXPECT_EQ(step->GetItemCount(), 2);
  EXPECT_TRUE(movie.selection->commits.empty());
}

// One change to roll back and the number of items it must record. The change is a plain function
// pointer, so its lambda can't capture anything.
struct UndoCase {
  std::string name;
  void (*change)(CEditEngine&, IUndoStep*);
  std::size_t items;
};

void PrintTo(const UndoCase& c, std::ostream* out) { *out << c.name; }

// What the time setters change, as the interface shows it.
struct TimeState {
  // Compared exactly, without a tolerance: rolling back has to return the very same doubles.
  double current, start, end;
  std::int16_t mode;
  friend bool operator==(const TimeState&, const TimeState&) = default;
};

class SetterUndoTest : public testing::TestWithParam<UndoCase> {};

TEST_P(SetterUndoTest, RollingBackRestoresTheValue) {
  Movie movie(20, 0.1);
  // Frames 6..10 of twenty leave room both ways, forward to 10..14 and back to 2..6, so neither
  // move case is refused.
  CEditEngine& e = movie.WithSegment(0.6, 1.0);
  e.SetCurrentTime(0.8, nullptr);
  const TimeState before{e.GetCurrentTime(), e.GetSegmentStart(), e.GetSegmentEnd(), e.GetTimeMode()};
  CUndoStepPtr step(CreateUndoStep());
  GetParam().change(e, step);
  const TimeState changed{e.GetCurrentTime(), e.GetSegmentStart(), e.GetSegmentEnd(), e.GetTimeMode()};
  // Guards the test itself: a change that did nothing would make the comparison after the
  // roll-back pass trivially.
  EXPECT_NE(changed, before);
  const auto items = static_cast<std::uint32_t>(GetParam().items);
  EXPECT_EQ(step->GetItemCount(), static_cast<int>(items));
  // The size grows by 9 for each item over a fixed 44, so four items give 80.
  EXPECT_EQ(step->GetMemorySize(), 44u + items * (1u + 8u));
  EXPECT_EQ(step->GetDiskSize(), 0u);
  RollBack(*step);
  const TimeState after{e.GetCurrentTime(), e.GetSegmentStart(), e.GetSegmentEnd(), e.GetTimeMode()};
  EXPECT_EQ(after, before);
  EXPECT_EQ(step->GetItemCount(), 0);  // applying recorded nothing
}

// A segment move sets both bounds and so records two items. The last case sets the current time
// twice: applied newest first, its items go from 1.1 to 1.0 to 0.8, while the opposite order would
// end on 1.0.
INSTANTIATE_TEST_SUITE_P(
    Setters, SetterUndoTest,
    testing::Values(
        UndoCase{"CurrentTime", [](CEditEngine& e, IUndoStep* r) { e.SetCurrentTime(0.9, r); }, 1},
        UndoCase{"SegmentStart", [](CEditEngine& e, IUndoStep* r) { e.SetSegmentStart(0.1, r); }, 1},
        UndoCase{"SegmentEnd", [](CEditEngine& e, IUndoStep* r) { e.SetSegmentEnd(1.5, r); }, 1},
        UndoCase{"TimeMode", [](CEditEngine& e, IUndoStep* r) { e.SetTimeMode(kTimeMode, r); }, 1},
        UndoCase{"MoveForward", [](CEditEngine& e, IUndoStep* r) { e.MoveSegmentForward(r); }, 2},
        UndoCase{"MoveBack", [](CEditEngine& e, IUndoStep* r) { e.MoveSegmentBack(r); }, 2},
        UndoCase{"SeveralInOneStep",
                 [](CEditEngine& e, IUndoStep* r) {
                   e.SetCurrentTime(1.0, r);
                   e.SetSegmentEnd(1.2, r);
                   e.SetCurrentTime(1.1, r);
                   e.SetTimeMode(kTimeMode, r);
                 },
                 4}),
    [](const testing::TestParamInfo<UndoCase>& info) { return info.param.name; });

TEST(EditEngineUndo, ScopeItemRestoresTheScope) {
  Movie movie(10, 0.1);
  CEditEngine& e = movie.WithSegment(0.2, 0.6);
  // On the segment start, so that UpdateScope can show the difference between a stored 1 and 3.
  e.SetCurrentTime(0.2, nullptr);
  e.SetTimeMode(kTimeMode, nullptr);  // scope 3
  CUndoStepPtr step(CreateUndoStep());
  e.SetScope(kScopeFirstKeyframe, step);
  EXPECT_EQ(e.UpdateScope(), kScopeFirstKeyframe);
  RollBack(*step);
  EXPECT_EQ(e.UpdateScope(), kScopeBothKeyframes);
}

// The setters move the scope as a side effect; rolling a change back puts
// back the scope it began with, not the one its rule picks for the old
// value. (Time 0.2 and frames 2..6 in time mode, with an active object.)
struct ScopeUndoCase {
  std::string name;
  std::int16_t scope;
  void (*change)(CEditEngine&, IUndoStep*);
};

void PrintTo(const ScopeUndoCase& c, std::ostream* out) { *out << c.name; }

class ScopeUndoTest : public testing::TestWithParam<ScopeUndoCase> {};

TEST_P(ScopeUndoTest, RollingBackRestoresTheScope) {
  const ScopeUndoCase& c = GetParam();
  Movie movie(10, 0.1);
  CEditEngine& e = movie.WithSegment(0.2, 0.6);
  e.SetCurrentTime(0.2, nullptr);
  e.SetTimeMode(kTimeMode, nullptr);
  movie.engine->active_object.Reset(NewComObject<RecordingObjectInstance>());
  // Stored after the setup, as entering time mode would replace it with "both".
  e.SetScope(c.scope, nullptr);
  CUndoStepPtr step(CreateUndoStep());
  c.change(e, step);
  RollBack(*step);
  // The time is back on the start, where 1 and 3 are told apart. An undo that simply called the
  // setter with the old time would store 1 there and fail the cases that began with 3.
  EXPECT_EQ(e.UpdateScope(), c.scope);
  EXPECT_EQ(e.GetCurrentTime(), 0.2);
}

// The scope passes through other values before the roll-back. TimeBetween goes from 1 to 3, and
// SeveralInOneStep goes from 3 to 2 at the end, to 3 when the end moves, then to 1 back on the
// start.
INSTANTIATE_TEST_SUITE_P(
    Setters, ScopeUndoTest,
    testing::Values(
        // On the start with both keyframes, to the end (2) and back (1).
        ScopeUndoCase{"TimeToTheEnd", kScopeBothKeyframes, [](CEditEngine& e, IUndoStep* r) { e.SetCurrentTime(0.6, r); }},
        ScopeUndoCase{"TimeBetween", kScopeFirstKeyframe, [](CEditEngine& e, IUndoStep* r) { e.SetCurrentTime(0.4, r); }},
        ScopeUndoCase{"SegmentStart", kScopeFirstKeyframe, [](CEditEngine& e, IUndoStep* r) { e.SetSegmentStart(0.1, r); }},
        ScopeUndoCase{"SegmentEnd", kScopeFirstKeyframe, [](CEditEngine& e, IUndoStep* r) { e.SetSegmentEnd(0.8, r); }},
        ScopeUndoCase{"FrameModeAndBack", kScopeFirstKeyframe,
                      [](CEditEngine& e, IUndoStep* r) {
                        e.SetTimeMode(kFrameMode, r);
                        e.SetTimeMode(kTimeMode, r);
                      }},
        ScopeUndoCase{"SeveralInOneStep", kScopeBothKeyframes,
                      [](CEditEngine& e, IUndoStep* r) {
                        e.SetCurrentTime(0.6, r);
                        e.SetSegmentEnd(0.7, r);
                        e.SetCurrentTime(0.2, r);
                      }}),
    [](const testing::TestParamInfo<ScopeUndoCase>& info) { return info.param.name; });

// Three switches leave time mode on, so the roll-back has to undo all three to reach the original
// frame mode.
TEST(EditEngineUndo, TimeModeItemRestoresFrameMode) {
  Movie movie(10, 0.1);
  CEditEngine& e = *movie.engine;
  CUndoStepPtr step(CreateUndoStep());
  e.SetTimeMode(kTimeMode, step);
  e.SetTimeMode(kFrameMode, step);
  e.SetTimeMode(kTimeMode, step);
  RollBack(*step);
  EXPECT_EQ(e.GetTimeMode(), kFrameMode);
  EXPECT_EQ(e.UpdateScope(), kScopeFrame);
}

// expected_sets lists the times the view must be given, in order; an empty list means the view
// must be left alone.
struct ViewCase {
  std::string name;
  bool active_is_this_document;
  bool has_view;
  double view_time;
  std::vector<double> expected_sets;
};

void PrintTo(const ViewCase& c, std::ostream* out) { *out << c.name; }

class ActiveViewTest : public testing::TestWithParam<ViewCase> {};

TEST_P(ActiveViewTest, FollowsTheCurrentTime) {
  const ViewCase& c = GetParam();
  ComPtr<RecordingAppHost> host(NewComObject<RecordingAppHost>());
  ComPtr<RecordingMovieDocument> document(NewComObject<RecordingMovieDocument>("this", "", false));
  ComPtr<RecordingMovieDocument> other(NewComObject<RecordingMovieDocument>("other", "", false));
  // Created even when the case has no active view, so that the test can still check that nothing
  // was sent to it.
  ComPtr<RecordingViewSite> view(NewComObject<RecordingViewSite>(document.get(), c.view_time));
  document->host = host;
  if (c.has_view) document->active_view = view;
  host->active_document = c.active_is_this_document ? static_cast<IMovieDocument*>(document.get()) : other.get();
  ComPtr<RecordingAviLayer> layer(NewComObject<RecordingAviLayer>(8, 8, 10, 0.1));
  ComPtr<TestEngine> engine(NewComObject<TestEngine>());
  engine->Attach(document, layer, layer, layer);
  engine->SetCurrentTime(0.52, nullptr);
  // An assertion that stops the test, because the loop below indexes times_set by the expected
  // size.
  ASSERT_EQ(view->times_set.size(), c.expected_sets.size());
  for (std::size_t i = 0; i < c.expected_sets.size(); ++i) EXPECT_EQ(view->times_set[i], c.expected_sets[i]);
}

// 0.52 snaps to 0.5, and the view gets the snapped time. It is told only if this document is the
// host's active one, it is the active view, and its time differs: a view at 0.5 + 5e-11 counts as
// already there.
INSTANTIATE_TEST_SUITE_P(Views, ActiveViewTest,
                         testing::Values(ViewCase{"ActiveViewOfThisDocument", true, true, 0.0, {0.5}},
                                         ViewCase{"ViewAlreadyThere", true, true, 0.5 + 5e-11, {}},
                                         ViewCase{"ActiveViewOfAnotherDocument", false, true, 0.0, {}},
                                         ViewCase{"NoActiveView", true, false, 0.0, {}}),
                         [](const testing::TestParamInfo<ViewCase>& info) { return info.param.name; });

}  // namespace
}  // namespace mosaro

/*
 * Drives the notifier that runs render strokes in idle time and checks when views are repainted,
 * which queued frame starts next and when entries leave the queue. A stroke enters through
 * TakeRender, each OnIdle call advances the current one by a slice, and the areas gather until 500
 * ms have passed or the stroke ends. RequestFrame tells a caller whether to wait in the queue
 * (true) or to start rendering now (false). The strokes follow a script of slices and time is a
 * plain field, so each test decides exactly what a step returns and how late it comes.
 */
#include "views/view_update_notifier.h"

#include <gtest/gtest.h>

#include "core/com_ptr.h"
#include "core/interfaces/pict.h"
#include "core/ui_services.h"
#include "tests/support/recording_document.h"
#include "tests/support/recording_shaper.h"
#include "tests/support/recording_time_edit.h"
#include "tests/support/recording_view_site.h"
#include "tests/support/scripted_ui.h"

namespace mosaro::views {
namespace {

using test::RecordingMovieDocument;
using test::RecordingStroke;
using test::RecordingViewSite;
using Slice = RecordingStroke::Slice;

// Each slice scripts one step: its result, the area it drew and, optionally, a flag that makes it
// throw. S_OK means more is to come and S_FALSE means the stroke is finished.
ComPtr<RecordingStroke> MakeStroke(std::vector<Slice> slices) {
  ComPtr<RecordingStroke> stroke(NewComObject<RecordingStroke>());
  stroke->slices = std::move(slices);
  return stroke;
}

// A notifier on a fake clock over a document with one view at 1.0 and one
// at 2.0.
class NotifierTest : public ::testing::Test {
 protected:
  NotifierTest() : document(NewComObject<RecordingMovieDocument>("a.avi")) {
    document->views = {&at_one, &at_two};
    // The callbacks read the fixture's fields at each call, so a test changes the clock or the
    // window order by plain assignment.
    notifier = CreateViewUpdateNotifier({[this] { return now; }, [this] { return windows; }, {}});
  }

  ComPtr<RecordingMovieDocument> document;
  RecordingViewSite at_one{nullptr, 1.0};
  RecordingViewSite at_two{nullptr, 2.0};
  std::uint32_t now = 1000;
  std::vector<IMovieViewSite*> windows;
  ComPtr<IViewUpdateNotifier> notifier;
  test::ScriptedUi ui;
  ScopedUi scoped{&ui};
};

TEST_F(NotifierTest, SlicesWithinTheIntervalGiveOneRepaintOfTheirUnion) {
  // The union spans from the least left and top, (0, 0), to the greatest right and bottom, (51,
  // 51), though the areas do not touch.
  ComPtr<RecordingStroke> stroke = MakeStroke({{S_OK, {0, 0, 4, 4}}, {S_OK, {10, 10, 12, 12}},
                                               {S_OK, {2, 20, 3, 30}}, {S_OK, {50, 50, 51, 51}}});
  notifier->TakeRender(document.get(), 1.0, stroke.get());
  EXPECT_TRUE(notifier->OnIdle());  // starts the interval
  now += 200;
  EXPECT_TRUE(notifier->OnIdle());
  now += 200;
  EXPECT_TRUE(notifier->OnIdle());
  // Only 400 ms have passed here, so three areas are pending and nothing has been painted.
  EXPECT_TRUE(at_one.invalidated.empty());
  now += 150;  // 550 ms after the first slice
  EXPECT_TRUE(notifier->OnIdle());
  ASSERT_EQ(at_one.invalidated.size(), 1u);
  EXPECT_EQ(at_one.invalidated[0], (IntRect{0, 0, 51, 51}));
  EXPECT_TRUE(at_two.invalidated.empty()) << "a view at another time is never repainted";
}

TEST_F(NotifierTest, TheFirstSliceAfterARepaintStartsANewInterval) {
  ComPtr<RecordingStroke> stroke =
      MakeStroke({{S_OK, {0, 0, 1, 1}}, {S_OK, {0, 0, 2, 2}}, {S_OK, {5, 5, 6, 6}}, {S_OK, {7, 7, 8, 8}}});
  notifier->TakeRender(document.get(), 1.0, stroke.get());
  notifier->OnIdle();
  // At 600 ms the second slice passes the limit, so its area and the first one's are painted
  // together and the pending area becomes empty.
  now += 600;
  notifier->OnIdle();
  ASSERT_EQ(at_one.invalidated.size(), 1u);
  now += 600;
  notifier->OnIdle();  // long after, but the rectangle was empty: a new interval
  EXPECT_EQ(at_one.invalidated.size(), 1u);
  // With the next step these cover both sides of the limit: 499 ms is too early and exactly 500 ms
  // is enough.
  now += 499;
  notifier->OnIdle();
  EXPECT_EQ(at_one.invalidated.size(), 1u);
  now += 1;
  notifier->OnIdle();
  ASSERT_EQ(at_one.invalidated.size(), 2u);
  // Holds the third and fourth areas only. The first two were painted earlier and must not come
  // back.
  EXPECT_EQ(at_one.invalidated[1], (IntRect{5, 5, 8, 8}));
}

TEST_F(NotifierTest, AnEndingStrokeRepaintsItsRestAtOnceAndLeavesTheQueue) {
  ComPtr<RecordingStroke> stroke =
      MakeStroke({{S_OK, {0, 0, 1, 1}}, {S_OK, {0, 0, 2, 2}}, {S_OK, {3, 3, 9, 9}}, {S_FALSE, {}}});
  notifier->TakeRender(document.get(), 1.0, stroke.get());
  notifier->OnIdle();
  now += 600;
  notifier->OnIdle();
  ASSERT_EQ(at_one.invalidated.size(), 1u);
  EXPECT_TRUE(notifier->OnIdle());  // a new interval: no repaint of (3, 3, 9, 9) yet...
  EXPECT_EQ(at_one.invalidated.size(), 1u);
  now += 100;
  // False tells the idle loop that no work is left, because this was the last entry.
  EXPECT_FALSE(notifier->OnIdle());  // ...but the end repaints it at once, 100 ms later
  ASSERT_EQ(at_one.invalidated.size(), 2u);
  EXPECT_EQ(at_one.invalidated[1], (IntRect{3, 3, 9, 9}));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));
  // The one reference left is the test's own pointer.
  EXPECT_EQ(stroke->RefCountForTesting(), 1u) << "the entry's reference is released";
}

TEST_F(NotifierTest, AFailingOrThrowingStrokeEndsItsEntry) {
  struct Case {
    Slice slice;
    std::size_t boxes;
  };
  // A failing result ends the entry silently, while an exception is caught inside the idle step
  // and shown to the user.
  for (const Case& c : {Case{{E_FAIL, {}}, 0u}, Case{{S_OK, {}, true}, 1u}}) {
    ui.shown.clear();
    // The good second slice is there as a probe: if the entry survived its first step, a later one
    // could reach it.
    ComPtr<RecordingStroke> stroke = MakeStroke({c.slice, {S_OK, {0, 0, 1, 1}}});
    notifier->TakeRender(document.get(), 1.0, stroke.get());
    EXPECT_FALSE(notifier->OnIdle());
    EXPECT_EQ(stroke->steps, 1);
    EXPECT_EQ(ui.shown.size(), c.boxes) << "a throwing step is reported once";
    EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));
    EXPECT_EQ(stroke->RefCountForTesting(), 1u) << "the entry's reference is released";
  }
}

TEST_F(NotifierTest, AStrokeForAnotherFrameRepaintsTheCurrentOnesPendingArea) {
  ComPtr<RecordingStroke> first = MakeStroke({{S_OK, {0, 0, 4, 4}}, {S_OK, {4, 4, 6, 6}}});
  notifier->TakeRender(document.get(), 1.0, first.get());
  notifier->OnIdle();
  // The clock has not moved, so both areas, (0, 0, 4, 4) and (4, 4, 6, 6), are still waiting to be
  // painted.
  notifier->OnIdle();
  EXPECT_TRUE(at_one.invalidated.empty());
  ComPtr<RecordingStroke> second = MakeStroke({{S_OK, {1, 1, 2, 2}}});
  // Taking another frame's stroke makes that one current. The area pending for the old one is
  // painted now, because it would otherwise wait until that stroke had its turn again.
  notifier->TakeRender(document.get(), 2.0, second.get());
  ASSERT_EQ(at_one.invalidated.size(), 1u);
  EXPECT_EQ(at_one.invalidated[0], (IntRect{0, 0, 6, 6}));
  notifier->OnIdle();
  EXPECT_EQ(second->steps, 1) << "the new entry is the current one";
  EXPECT_EQ(first->steps, 2);
}

TEST_F(NotifierTest, AnEntryWithAStrokeKeepsItsOwn) {
  ComPtr<RecordingStroke> own = MakeStroke({{S_OK, {}}});
  ComPtr<RecordingStroke> other = MakeStroke({{S_OK, {}}});
  notifier->TakeRender(document.get(), 1.0, own.get());
  // The entry for this document and time already has a stroke, so the second one is neither run
  // nor kept.
  notifier->TakeRender(document.get(), 1.0, other.get());
  notifier->OnIdle();
  EXPECT_EQ(own->steps, 1);
  EXPECT_EQ(other->steps, 0);
  EXPECT_EQ(other->RefCountForTesting(), 1u);
}

TEST_F(NotifierTest, RequestFrameQueuesOnlyBehindARunningStroke) {
  // False leaves the start to the caller, and no entry is made for it. The entry comes later, when
  // the caller hands over its stroke.
  EXPECT_FALSE(notifier->RequestFrame(document.get(), 1.0)) << "empty queue: start now";
  EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));

  ComPtr<RecordingStroke> running = MakeStroke({{S_OK, {}}, {S_OK, {}}});
  notifier->TakeRender(document.get(), 1.0, running.get());
  EXPECT_TRUE(notifier->RequestFrame(document.get(), 1.0)) << "its stroke runs";
  EXPECT_TRUE(notifier->RequestFrame(document.get(), 2.0));
  EXPECT_TRUE(notifier->HasFrame(document.get(), 2.0));
  // An entry can wait without a stroke, so having a frame and having a stroke are separate
  // questions.
  EXPECT_FALSE(notifier->HasStroke(document.get(), 2.0));
  EXPECT_TRUE(notifier->HasStroke(document.get(), 1.0));
  // Every paint of the waiting frame asks again; it stays queued once.
  EXPECT_TRUE(notifier->RequestFrame(document.get(), 2.0));
  notifier->ForgetFrames(document.get(), 2.0, 2.0);
  EXPECT_FALSE(notifier->HasFrame(document.get(), 2.0)) << "one entry only";
}

TEST_F(NotifierTest, AQueuedFrameStartsOnIdleAfterTheRunningOne) {
  // This stroke ends at its first step, so the same idle call is free to go on to the queued
  // frame.
  ComPtr<RecordingStroke> running = MakeStroke({{S_FALSE, {}}});
  notifier->TakeRender(document.get(), 1.0, running.get());
  ASSERT_TRUE(notifier->RequestFrame(document.get(), 2.0));
  // The render of the queued frame, as the time-edit companion does it.
  ComPtr<RecordingStroke> queued = MakeStroke({{S_OK, {}}, {S_FALSE, {}}});
  int renders = 0;
  // The notifier starts a queued frame by asking the time edit for its picture. The null return is
  // accepted here, as what counts is the stroke handed over during the call.
  struct StartingTimeEdit : test::RecordingTimeEdit {
    std::function<void(double)> render;
    IPict* GetFrameInto(double time, IPict*) override {
      render(time);
      return nullptr;
    }
  };
  ComPtr<StartingTimeEdit> starter(NewComObject<StartingTimeEdit>());
  starter->render = [&](double time) {
    ++renders;
    // While the queued frame is being started, its own request must answer false. If it answered
    // true, the render would go back to waiting and no stroke would ever be taken.
    if (!notifier->RequestFrame(document.get(), time)) notifier->TakeRender(document.get(), time, queued.get());
  };
  document->engine->time_edit = starter.get();
  // One idle call does three things: it ends the running stroke, starts the queued render and
  // takes that stroke's first step.
  EXPECT_TRUE(notifier->OnIdle());
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(queued->steps, 1);
  EXPECT_FALSE(notifier->OnIdle());
  EXPECT_EQ(queued->steps, 2);
  EXPECT_FALSE(notifier->HasFrame(document.get(), 2.0));
  // The document outlives this test body, so it lets go of a time edit whose callback refers to
  // locals here.
  document->engine->time_edit = nullptr;
}

TEST_F(NotifierTest, AQueuedFrameNoRenderStartsForIsDropped) {
  ComPtr<RecordingStroke> running = MakeStroke({{S_FALSE, {}}});
  notifier->TakeRender(document.get(), 1.0, running.get());
  ASSERT_TRUE(notifier->RequestFrame(document.get(), 2.0));
  EXPECT_FALSE(notifier->OnIdle());  // no time edit: nothing starts
  // Dropping the entry matters, since a frame that cannot start would otherwise hold up the queue.
  EXPECT_FALSE(notifier->HasFrame(document.get(), 2.0));
}

TEST_F(NotifierTest, TheTopWindowDecidesWhichQueuedFrameMayStart) {
  // Queue: 2.0 and 4.0, both waiting without a stroke.
  ComPtr<RecordingStroke> running = MakeStroke({{S_OK, {}}});
  notifier->TakeRender(document.get(), 1.0, running.get());
  ASSERT_TRUE(notifier->RequestFrame(document.get(), 2.0));
  ASSERT_TRUE(notifier->RequestFrame(document.get(), 4.0));
  // The running stroke was needed only to make the two requests queue. Finishing it leaves both
  // entries waiting with nothing current.
  notifier->FinishNow(document.get(), 1.0);
  RecordingViewSite shows_four(document.get(), 4.0);
  RecordingViewSite shows_two(document.get(), 2.0);
  // The list runs from the top window down, so the view at 4.0 is on top and its frame goes first,
  // although 2.0 was queued earlier.
  windows = {&shows_four, &shows_two};
  EXPECT_TRUE(notifier->RequestFrame(document.get(), 2.0)) << "the top window shows another queued frame";
  EXPECT_FALSE(notifier->RequestFrame(document.get(), 4.0));
  windows = {&shows_two, &shows_four};
  EXPECT_FALSE(notifier->RequestFrame(document.get(), 2.0));
  windows = {};
  EXPECT_FALSE(notifier->RequestFrame(document.get(), 2.0)) << "without windows the head may start";
  // The frame at 4.0 stands behind 2.0, and without a window to prefer it, it keeps its place.
  EXPECT_TRUE(notifier->RequestFrame(document.get(), 4.0));
  EXPECT_TRUE(notifier->HasFrame(document.get(), 4.0));
}

TEST_F(NotifierTest, FinishNowCompletesTheStrokeAndAnswersItsResult) {
  EXPECT_EQ(notifier->FinishNow(document.get(), 1.0), 0) << "no entry";
  ComPtr<RecordingStroke> stroke = MakeStroke({{S_OK, {0, 0, 1, 1}}});
  // Finishing reports one more area. Joined with the (0, 0, 1, 1) already pending, it gives a
  // single repaint of (0, 0, 5, 5).
  stroke->finish_rect = {2, 2, 5, 5};
  stroke->result = 42;
  notifier->TakeRender(document.get(), 1.0, stroke.get());
  notifier->OnIdle();
  EXPECT_EQ(notifier->FinishNow(document.get(), 1.0), 42);
  EXPECT_EQ(stroke->finishes, 1);
  ASSERT_EQ(at_one.invalidated.size(), 1u);
  EXPECT_EQ(at_one.invalidated[0], (IntRect{0, 0, 5, 5}));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));
  EXPECT_FALSE(notifier->OnIdle());
  // Still the one step taken before the finish, so a completed stroke is not advanced again.
  EXPECT_EQ(stroke->steps, 1);
}

TEST_F(NotifierTest, ForgetFramesIsInclusiveWithinTheTolerance) {
  // Its slices are never asked for, as no idle call follows. It is there because requests queue
  // only behind a running stroke.
  ComPtr<RecordingStroke> running = MakeStroke({});
  notifier->TakeRender(document.get(), 0.5, running.get());
  for (double t : {1.0, 2.0, 3.0, 3.5}) notifier->RequestFrame(document.get(), t);
  // Both bounds lie 5e-11 inside the outer frames, so an exact comparison would keep 1.0 and 3.0.
  // They go because times that close count as equal.
  notifier->ForgetFrames(document.get(), 1.0 + 5e-11, 3.0 - 5e-11);
  EXPECT_TRUE(notifier->HasFrame(document.get(), 0.5));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 2.0));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 3.0));
  EXPECT_TRUE(notifier->HasFrame(document.get(), 3.5));
}

TEST_F(NotifierTest, ShiftFramesDropsTheRemovedSpanAndMovesTheRest) {
  ComPtr<RecordingStroke> running = MakeStroke({{S_OK, {}}});
  notifier->TakeRender(document.get(), 4.5, running.get());
  for (double t : {2.5, 3.0, 5.0}) notifier->RequestFrame(document.get(), t);
  // Removing two units from 3.0 drops what lies from there up to 5.0, here 3.0 and 4.5. The entry
  // at 5.0 moves down to 3.0, and 2.5, before the span, stays.
  notifier->ShiftFrames(document.get(), 3.0, -2.0);
  EXPECT_TRUE(notifier->HasFrame(document.get(), 2.5));
  EXPECT_TRUE(notifier->HasFrame(document.get(), 3.0)) << "5.0 moved to 3.0";
  EXPECT_FALSE(notifier->HasFrame(document.get(), 5.0));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 4.5));
  EXPECT_FALSE(notifier->HasStroke(document.get(), 3.0)) << "the moved entry is the one without a stroke";
  EXPECT_EQ(running->RefCountForTesting(), 1u) << "the dropped current entry released its stroke";
  // The remaining frames have no stroke and there is no time edit to start one, so this call drops
  // them and reports no work.
  EXPECT_FALSE(notifier->OnIdle());
  EXPECT_EQ(running->steps, 0);
}

TEST_F(NotifierTest, AClosingDocumentLeavesNoEntry) {
  ComPtr<RecordingStroke> running = MakeStroke({{S_OK, {}}});
  notifier->TakeRender(document.get(), 1.0, running.get());
  notifier->RequestFrame(document.get(), 2.0);
  // The negated maximum is the lower end because min() for a double is the smallest positive
  // normal value, which would miss times at or below zero.
  notifier->InvalidateTimes(document.get(), -std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::max());
  EXPECT_FALSE(notifier->HasFrame(document.get(), 1.0));
  EXPECT_FALSE(notifier->HasFrame(document.get(), 2.0));
  EXPECT_FALSE(notifier->OnIdle());
  EXPECT_EQ(running->steps, 0);
}

TEST_F(NotifierTest, InvalidateTimesRedrawsTheViewsAtThoseTimes) {
  // The upper bound is inclusive, so the view at 2.0 is redrawn and the one at 1.0 is not.
  notifier->InvalidateTimes(document.get(), 1.5, 2.0);
  EXPECT_TRUE(at_one.redraws.empty());
  ASSERT_EQ(at_two.redraws.size(), 1u);
  // The view is told the start of the changed range, 1.5, and not its own time.
  EXPECT_EQ(at_two.redraws[0].first, 1.5);
}

}  // namespace
}  // namespace mosaro::views

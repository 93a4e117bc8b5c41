/*
 * Tests undo and redo in two ways. The first fixture runs scripted actions through road_, so that
 * execution, size limits and the redo list act together with the history, and log_ shows which
 * items and calls were applied. The second builds a history of its own and appends entries by
 * hand, which lets a test choose depth, step and modifying flag without running an action.
 * Expected numbers start at 2, and expected sizes count 44 bytes for a step and 8 for each record
 * on top of its item.
 */
#include "actions/undo_history.h"

#include <gtest/gtest.h>

#include "actions/tests/road_fixture.h"
#include "core/interface_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "core/undo_sizes.h"

namespace mosaro {
namespace {

using test::RecordCall;
using test::RecordItem;
using Strings = std::vector<std::string>;

class UndoTest : public test::RoadTest {
 protected:
  // Runs action id with parameters {key: value string} when a key is given.
  ActionStatus RunWith(std::uint16_t id, const char* key, const char* value) {
    CSettingsTablePtr params(CreateSettingsTable());
    params->SetValueAndRelease(key, CreateStringValue(value), nullptr);
    CActionPtr action(CreateAction(id, nullptr, 0, params));
    return road_.Execute(action);
  }
  // Fills a document's history with n undoable steps of one item of the size.
  void FillSteps(test::RecordingMovieDocument* doc, int n, std::uint32_t memory) {
    // The action is scripted once and run n times, so the steps are equal in size: 152 bytes each
    // for an item of 100.
    Records(4, kActionDone, memory);
    for (int i = 0; i < n; ++i) Run(4, doc);
  }
};

// Undoing a group lowers the counter by the entries it erases, so after 2 is undone the next
// action is 2 again and the one after it 3.
TEST_F(UndoTest, SequenceNumbersStartAtTwoAndAreReusedAfterUndo) {
  Records(4);
  Run(4);
  EXPECT_EQ(History().GetNewestSequence(), 2u);
  road_.Undo();
  Run(4);
  EXPECT_EQ(History().GetNewestSequence(), 2u);
  Run(4);
  EXPECT_EQ(History().GetNewestSequence(), 3u);
  EXPECT_EQ(History().GetOldestSequence(), 2u);
}

// One Undo takes back all three runs of action 1 and stops at action 4, whose group counts as
// modifying.
TEST_F(UndoTest, SettingChangesWithoutAnObjectUndoTogetherDownToAModifyingGroup) {
  Records(4);
  Records(1);
  Run(4);
  Run(1);
  Run(1);
  Run(1);
  road_.Undo();
  EXPECT_EQ(log_, (Strings{"item 1", "item 1", "item 1"}));
  EXPECT_TRUE(History().CanUndo());
  EXPECT_EQ(History().GetUndoGroupAction()->GetId(), 4);
  EXPECT_EQ(app_.Count("refresh after action"), 3);
}

// Entries 2 and 3 exist but neither counts as undoable, so Undo answers done, applies no item and
// leaves both numbers in place.
TEST_F(UndoTest, OnlySettingChangesLeaveNothingToUndo) {
  Records(1);
  Run(1);
  Run(1);
  EXPECT_FALSE(History().CanUndo());
  EXPECT_EQ(road_.Undo(), kActionDone);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(History().GetNewestSequence(), 3u);
}

// With an object active, a single Undo takes back the three runs of action 5, writes a log line
// for each and leaves action 2 as the next group.
TEST_F(UndoTest, RunsOfTimeChangesOnAnObjectUndoTogether) {
  OpenLog();
  doc_->engine->SetActiveObject(true);
  Records(2);
  Records(5);
  Run(2);
  Run(5);
  Run(5);
  Run(5);
  road_.Undo();
  EXPECT_EQ(log_, (Strings{"item 5", "item 5", "item 5"}));
  EXPECT_EQ(History().GetUndoGroupAction()->GetId(), 2);
  EXPECT_TRUE(LogText().ends_with("Undoing.\r\nUndoing.\r\nUndoing.\r\n"));
}

// The two undos put 9 and then 4 on the redo list, so the first Redo runs 4 and leaves 9. The
// macro notes the redo but no second action 4, which would make a replay do the step twice.
TEST_F(UndoTest, RedoRecordsNothingAndKeepsTheRestOfTheRedoList) {
  app_.recording = true;
  Records(4);
  Records(9);
  Run(4);
  Run(9);
  road_.Undo();
  road_.Undo();
  EXPECT_EQ(road_.Redo(), kActionDone);
  EXPECT_EQ(log_, (Strings{"item 9", "item 4"}));
  EXPECT_TRUE(History().CanRedo());
  EXPECT_EQ(History().CountUndoable(), 1);
  EXPECT_EQ(app_.macro->records, (Strings{"note a.avi", "action 4", "action 9", "undo", "undo", "redo"}));
  EXPECT_FALSE(road_.IsRedoing());
  EXPECT_EQ(road_.Redo(), kActionDone);
  EXPECT_FALSE(History().CanRedo());
}

TEST_F(UndoTest, AFailingRedoneActionStaysRedoable) {
  Records(4);
  Run(4);
  road_.Undo();
  // The scripts are emptied so that the rerun meets just the failing one. The action must then
  // still be on the redo list, and the redoing flag must be cleared.
  app_.handler->scripts.clear();
  app_.Handle(4, [](IAction*, IUndoStep*, IInterfaceList*) { return kActionFailed; });
  EXPECT_EQ(road_.Redo(), kActionFailed);
  EXPECT_TRUE(History().CanRedo());
  EXPECT_FALSE(road_.IsRedoing());
}

TEST_F(UndoTest, RedoSharesTheParameterTable) {
  app_.Handle(5, [](IAction* a, IUndoStep*, IInterfaceList*) {
    a->GetParameters()->SetValueAndRelease("time", CreateDoubleValue(0.7), nullptr);
    return kActionDone;
  });
  doc_->engine->SetActiveObject(true);
  CSettingsTablePtr params(CreateSettingsTable());
  CActionPtr action(CreateAction(5, nullptr, 0, params));
  road_.Execute(action);
  // With the table emptied here, the final lookup succeeds only if Redo runs the stored action on
  // this same table and its handler writes the time again. A copied table would leave the lookup
  // null.
  params->RemoveAll();
  road_.Undo();
  road_.Redo();
  ASSERT_NE(params->Lookup("time"), nullptr);
}

// Limits of zero ask for everything to go, yet each document keeps one step: three shrink to one
// in both, so the last action can still be undone.
TEST_F(UndoTest, ZeroLimitsLeaveOneStepInEveryDocument) {
  test::RecordingMovieDocument* other = AddDocument("b.avi", "/m/b.avi");
  FillSteps(doc_, 3, 10);
  FillSteps(other, 3, 10);
  road_.SetUndoLimits(0, 0);
  EXPECT_EQ(History(doc_).CountUndoable(), 1);
  EXPECT_EQ(History(other).CountUndoable(), 1);
  std::uint64_t limit_memory = 9, limit_disk = 9;
  road_.GetUndoLimits(limit_memory, limit_disk);
  EXPECT_EQ(limit_memory, 0u);
}

TEST_F(UndoTest, AStepThatGrowsAfterItsActionIsCountedAtTheNextOne) {
  // A step whose item grows later, as a frame snapshot does when a later
  // write-back fills it (and notes it, as such items do).
  ComPtr<test::RecordingUndoItem> late(NewComObject<test::RecordingUndoItem>(&log_, "late", 10));
  app_.Handle(4, [&late](IAction*, IUndoStep* recorder, IInterfaceList*) {
    recorder->AddItem(late.get());
    return kActionDone;
  });
  Records(5, kActionDone, 1);
  ASSERT_EQ(Run(4, doc_), kActionDone);
  late->memory = 5000;
  // The step was measured with the item at 10 bytes. Remeasure skips its walk while the generation
  // is unchanged, so a growing item has to note it or the totals would keep the old figure.
  NoteUndoSizesChanged();
  ASSERT_EQ(Run(5, doc_), kActionDone);
  std::uint64_t memory = 0, disk = 0, fresh_memory = 0, fresh_disk = 0;
  History().GetSizes(memory, disk);
  History().MeasureSizes(fresh_memory, fresh_disk);
  EXPECT_EQ(memory, fresh_memory);
  EXPECT_GT(memory, 5000u);
  // The limits see it too: the grown step goes when it no longer fits.
  road_.SetUndoLimits(1000, 0);
  // The grown step is the oldest and goes first, which leaves the 53 bytes of action 5's step (44
  // + 8 + 1), well below 1000.
  EXPECT_EQ(History().CountUndoable(), 1);
}

// The totals follow a grown step whatever the next action answers: a failed
// one (whose roll-back can change what older steps keep) and one done
// without the limit check measure again too.
TEST_F(UndoTest, AStepThatGrowsIsCountedAfterAFailedOrUncheckedActionToo) {
  ComPtr<test::RecordingUndoItem> late(NewComObject<test::RecordingUndoItem>(&log_, "late", 10));
  app_.Handle(4, [&late](IAction*, IUndoStep* recorder, IInterfaceList*) {
    recorder->AddItem(late.get());
    return kActionDone;
  });
  Records(5, kActionFailed, 1);
  Records(6, kActionDoneNoLimitCheck, 1);
  ASSERT_EQ(Run(4, doc_), kActionDone);
  for (std::uint16_t next : {5, 6}) {
    // The item grows again in each round, to 5010 and then 10010, so the second action cannot pass
    // on totals measured after the first.
    late->memory += 5000;
    NoteUndoSizesChanged();
    Run(next, doc_);
    std::uint64_t memory = 0, disk = 0, fresh_memory = 0, fresh_disk = 0;
    History().GetSizes(memory, disk);
    History().MeasureSizes(fresh_memory, fresh_disk);
    EXPECT_EQ(memory, fresh_memory) << next;
    EXPECT_EQ(disk, fresh_disk) << next;
  }
}

// Undo and Redo measure again too: taking a newer step back (a movie's undo
// level dropped) can change what an older one keeps, and the totals are
// shown where the history is, before any next action.
TEST_F(UndoTest, AStepThatGrowsIsCountedAfterUndoAndRedo) {
  ComPtr<test::RecordingUndoItem> late(NewComObject<test::RecordingUndoItem>(&log_, "late", 10));
  app_.Handle(4, [&late](IAction*, IUndoStep* recorder, IInterfaceList*) {
    recorder->AddItem(late.get());
    return kActionDone;
  });
  Records(9, kActionDone, 100);
  ASSERT_EQ(Run(4, doc_), kActionDone);
  ASSERT_EQ(Run(9, doc_), kActionDone);
  // Compares the running totals with a fresh walk over the steps; the two differ when a grown step
  // was not measured again.
  const auto expect_fresh = [this](const char* after) {
    std::uint64_t memory = 0, disk = 0, fresh_memory = 0, fresh_disk = 0;
    History().GetSizes(memory, disk);
    History().MeasureSizes(fresh_memory, fresh_disk);
    EXPECT_EQ(memory, fresh_memory) << after;
    EXPECT_EQ(disk, fresh_disk) << after;
  };
  // The late item sits in the older step, which undoing action 9 neither applies nor drops, so its
  // growth can reach the totals just by a new measurement.
  late->memory += 5000;
  NoteUndoSizesChanged();
  ASSERT_EQ(road_.Undo(), kActionDone);
  ASSERT_EQ(History().CountUndoable(), 1);
  expect_fresh("undo");
  late->memory += 5000;
  NoteUndoSizesChanged();
  ASSERT_EQ(road_.Redo(), kActionDone);
  ASSERT_EQ(History().CountUndoable(), 2);
  expect_fresh("redo");
}

TEST_F(UndoTest, TheInactiveDocumentLosesStepsFirst) {
  test::RecordingMovieDocument* other = AddDocument("b.avi", "/m/b.avi");
  app_.documents = {other, doc_};
  FillSteps(doc_, 3, 100);
  FillSteps(other, 3, 100);
  std::uint64_t memory = 0, disk = 0;
  road_.GetUndoTotals(memory, disk);
  // Each step takes 44 bytes plus 8 for the record and 100 for its item, so six steps make 912.
  EXPECT_EQ(memory, 6u * (44 + 108));
  // Each discard frees 100 bytes; three are needed, the inactive one has two to give.
  road_.SetUndoLimits(memory - 300, 0);
  // The limit is 612. Three discards reach it when each counts as the 100 bytes it reports; at the
  // full 152 bytes a step, two would have been enough.
  EXPECT_EQ(History(other).CountUndoable(), 1);
  EXPECT_EQ(History(doc_).CountUndoable(), 2);
}

TEST_F(UndoTest, InactiveDocumentsLoseOneStepPerPass) {
  test::RecordingMovieDocument* b = AddDocument("b.avi", "/m/b.avi");
  test::RecordingMovieDocument* c = AddDocument("c.avi", "/m/c.avi");
  for (auto* d : {doc_, b, c}) FillSteps(d, 3, 100);
  std::uint64_t memory = 0, disk = 0;
  road_.GetUndoTotals(memory, disk);
  road_.SetUndoLimits(memory - 300, 0);
  // The three discards are handed out in turn as b, c, b, so the active document keeps its three
  // steps.
  EXPECT_EQ(History(b).CountUndoable(), 1);
  EXPECT_EQ(History(c).CountUndoable(), 2);
  EXPECT_EQ(History(doc_).CountUndoable(), 3);
}

TEST_F(UndoTest, ADiscardedEntryOnlyMovesItsActionToRedo) {
  Records(4);
  Run(4);
  Run(4);
  // Entry 2 loses its step here and entry 3 keeps its own. The first Undo applies that one item;
  // the second has nothing to apply for entry 2, yet still moves its action to the redo list.
  road_.SetUndoLimits(0, 0);
  road_.Undo();
  road_.Undo();
  EXPECT_EQ(log_, (Strings{"item 4"}));
  EXPECT_TRUE(History().CanRedo());
  EXPECT_EQ(History().GetNewestSequence(), 2u);  // not undoable, so it stays
  EXPECT_EQ(History().FindGroupStart(2), 2u);
}

TEST_F(UndoTest, RestoringRefreshesBetweenActionsAndAfterTheLast) {
  doc_->engine->SetActiveObject(true);
  app_.Handle(4, [this](IAction*, IUndoStep* recorder, IInterfaceList* calls) {
    RecordItem(recorder, &log_, "outer");
    CActionPtr nested(CreateAction(3, nullptr, 0, nullptr));
    app_.host->Execute(nested);
    RecordCall(calls, &log_, "frames");
    return kActionDone;
  });
  Records(3);
  Run(4);
  doc_->engine->active_object->settings->SetValueAndRelease("extent", CreateShortValue(1), nullptr);
  app_.events.clear();
  // The label changes after the action ran, so now+now shows that both halves of the extent were
  // read during the undo: one before the items were applied, one at the refresh.
  doc_->engine->extents_label = "now";
  road_.Undo();
  // One refresh between the nested and the outer item, none after the last.
  EXPECT_EQ(app_.Count("invalidate brush tip"), 1);
  EXPECT_EQ(log_, (Strings{"item 3", "outer", "call frames now+now"}));
  EXPECT_EQ(doc_->engine->active_object->settings->Lookup("extent"), nullptr);
}

// A single item leaves no pair of sequence numbers to compare, so the refresh comes after the
// loop. The extent read beforehand and the one read then make object+object.
TEST_F(UndoTest, ASingleItemStepRefreshesOnceWhenFramesChanged) {
  doc_->engine->SetActiveObject(true);
  app_.Handle(4, [this](IAction*, IUndoStep* recorder, IInterfaceList* calls) {
    RecordItem(recorder, &log_, "only");
    RecordCall(calls, &log_, "frames");
    return kActionDone;
  });
  Run(4);
  app_.events.clear();
  road_.Undo();
  EXPECT_EQ(app_.Count("invalidate brush tip"), 1);
  EXPECT_EQ(log_, (Strings{"only", "call frames object+object"}));
}

// Works on a history apart from the one road_ uses; its entry numbers count from 2 as well.
class UndoHistoryTest : public test::RoadTest {
 protected:
  // Appends an entry by hand: depth 0 entries get a step with one item.
  void Append(std::uint16_t id, std::int32_t depth, bool modifies = true, const char* shaper = nullptr) {
    CSettingsTablePtr params(CreateSettingsTable());
    if (shaper) params->SetValueAndRelease("shaper", CreateStringValue(shaper), nullptr);
    CActionPtr action(CreateAction(id, nullptr, 0, params));
    // A nested entry goes on with the step and call list of the last outer one, so a test has to
    // begin with an entry of depth 0.
    if (depth == 0) {
      step_.Reset(CreateUndoStep());
      calls_.Reset(CreateInterfaceList());
    }
    history_.Append(action, depth, modifies, step_, calls_);
    // Append stamps the step with the new number, so the item has to be added after it to belong
    // to this entry. Append also measured the step before the item was in it, which is why
    // MeasureStep follows.
    RecordItem(step_, &log_, "item " + std::to_string(history_.GetNewestSequence()));
    history_.MeasureStep(step_);
  }

  CUndoHistory history_{doc_, app_};
  CUndoStepPtr step_;
  CInterfaceListPtr calls_;
};

TEST_F(UndoHistoryTest, GroupsAndNestedCounts) {
  Append(4, 0);  // 2
  Append(3, 1);  // 3
  Append(1, 2);  // 4
  Append(4, 0);  // 5
  // The walk back from 4 passes depths 2 and 1 and ends at entry 2. The nested count comes from
  // the next outer entry: 5 - 1 - 2 = 2.
  EXPECT_EQ(history_.FindGroupStart(4), 2u);
  EXPECT_EQ(history_.CountNested(2), 2u);
  EXPECT_EQ(history_.CountNested(5), 0u);
  int first = 0, last = 0;
  CUndoStep* step = nullptr;
  // Entry 3 has one nested entry, so the range runs from the items of 4 to those of 3. From the
  // head the step lists 4, 3, 2.
  history_.FindNestedItemRange(3, step, first, last);
  EXPECT_EQ(step, history_.FindEntry(2)->step.get());
  EXPECT_EQ(first, 0);  // the item of entry 4
  EXPECT_EQ(last, 1);   // the item of entry 3
  std::int32_t depth = -1;
  EXPECT_EQ(history_.GetEntryAction(4, depth)->GetId(), 1);
  EXPECT_EQ(depth, 2);

  history_.RemoveEntryAndNested(3);
  EXPECT_EQ(history_.FindEntry(3), nullptr);
  EXPECT_EQ(history_.FindEntry(4), nullptr);
  EXPECT_NE(history_.FindEntry(5), nullptr);
  EXPECT_EQ(history_.CountNested(2), 2u);  // missing numbers count
}

TEST_F(UndoHistoryTest, RemoveFailedEntriesStopsAtTheOuterOne) {
  Append(4, 0);
  Append(9, 0);
  Append(3, 1);
  // Entries 4 and 3 go, and the loop stops once it has removed 3, which has depth 0. Entry 2
  // belongs to an earlier action and has to survive.
  history_.RemoveFailedEntries();
  EXPECT_EQ(history_.GetNewestSequence(), 2u);
  EXPECT_EQ(history_.CountUndoable(), 1);
}

TEST_F(UndoHistoryTest, LastEditWasRenderSkipsSettingsAndANewestFloat) {
  EXPECT_FALSE(history_.LastEditWasRender());
  Append(4, 0);
  Append(1, 0, false);
  Append(5, 0, false);
  Append(17, 0);
  // From the newest back, 17 is skipped as a newest float, 5 and 1 as settings or view changes,
  // and 4 is the render. The create action appended next is none of these, so the walk then ends
  // there with false.
  EXPECT_TRUE(history_.LastEditWasRender());
  Append(2, 0, true, "Rectangle");
  EXPECT_FALSE(history_.LastEditWasRender());
}

TEST_F(UndoHistoryTest, ANestedRenderCountsWhileItsGroupHasItsStep) {
  Append(9, 0);
  Append(4, 1);
  // The render is nested and has no step of its own, so the answer rests on the step of entry 2.
  // Once DiscardOldest has taken that, the same render no longer counts.
  EXPECT_TRUE(history_.LastEditWasRender());
  road_.SetUndoLimits(0, 0);
  std::uint32_t m = 0, d = 0;
  history_.DiscardOldest(m, d);
  EXPECT_FALSE(history_.LastEditWasRender());
}

TEST_F(UndoHistoryTest, RepeatableCreatesSkipTheFloatingSelection) {
  Append(2, 0, true, "Floating Selection");
  EXPECT_FALSE(history_.HasCreatedObject());
  Append(2, 0, true, "Star");
  // The newest create action is again a floating selection, so the search has to look past it to
  // reach the Star.
  Append(2, 0, true, "Floating Selection");
  EXPECT_TRUE(history_.HasCreatedObject());
  IAction* last = history_.LastCreateAction();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(std::string(last->GetParameters()->Lookup("shaper")->GetString()), "Star");
}

TEST_F(UndoHistoryTest, RunningTotalsFollowEveryChange) {
  auto expect_fresh_sum = [this] {
    std::uint64_t memory = 0, disk = 0, fresh = 0;
    history_.GetSizes(memory, disk);
    // An empty history gives 0 as its oldest number, and the test on s then ends the loop at once.
    for (std::uint32_t s = history_.GetOldestSequence(); s && s <= history_.GetNewestSequence(); ++s) {
      CUndoHistory::Entry* e = history_.FindEntry(s);
      if (e && e->step && e->modifies) fresh += e->step->GetMemorySize();
    }
    EXPECT_EQ(memory, fresh);
  };
  Append(4, 0);
  Append(3, 1);
  Append(1, 0, false);
  Append(4, 0);
  expect_fresh_sum();
  std::uint32_t m = 0, d = 0;
  history_.DiscardOldest(m, d);
  EXPECT_EQ(m, 2u);  // two items of one byte each
  expect_fresh_sum();
  // A null item of 16 bytes takes the place of the detached one. The history does not see this
  // change of size, so the step has to be measured again by hand.
  ComPtr<IUndoItem> detached(history_.FindEntry(5)->step->DetachItem(0));
  history_.MeasureStep(history_.FindEntry(5)->step);
  expect_fresh_sum();
  history_.UndoGroup(true);
  expect_fresh_sum();
  // Entry 2 has lost its step, entry 4 does not modify and entry 5 was just undone.
  EXPECT_EQ(history_.CountUndoable(), 0);
}

}  // namespace
}  // namespace mosaro

/*
 * Drives the two prompts with scripted answers and checks which dialog appears, what is executed
 * or erased, and where the answer is kept. The fixture acts as the prompt host, so a test switches
 * to replay or redo by setting a flag. A live answer is stored in the outer action's parameters,
 * and the selection answer also in the profile; a replayed or redone action takes its stored
 * answer instead of asking. Once settled, the selection question stays settled until its handled
 * flag is cleared, so tests that ask twice must clear it in between.
 */
#include "actions/recordable_prompts.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "platform/profile/profile.h"
#include "tests/support/recording_app.h"
#include "tests/support/recording_document.h"
#include "tests/support/scripted_ui.h"

namespace mosaro {
namespace {

constexpr double kFrame = 0.1;

// A track of selection rectangles known only by its first and last key.
class SpanTrack final : public test::RecordingKeyTrack {
 public:
  SpanTrack(double first, double last) : RecordingKeyTrack("selection"), first_(first), last_(last) {}
  double GetFirstKeyTime() override { return first_; }
  double GetLastKeyTime() override { return last_; }
  std::int32_t GetKeyCount() override { return 2; }

 private:
  double first_, last_;
};

class RecordingEraser final : public ISelectionEraser {
 public:
  void ClearSelection(IMovieDocument* document, IUndoStep* recorder, IInterfaceList*, double from,
                      double to) override {
    // Spans are kept in call order, so a test can tell the part before the segment from the part
    // after it.
    cleared.push_back({from, to});
    EXPECT_NE(document, nullptr);
    last_recorder = recorder;
  }
  std::vector<std::pair<double, double>> cleared;
  IUndoStep* last_recorder = nullptr;
};

class PromptTest : public ::testing::Test, public PromptHost {
 protected:
  PromptTest() : doc(NewComObject<test::RecordingMovieDocument>("a")), profile(Profile::Parse("")) {
    doc->host = app.host.get();
    app.Activate(doc);
    engine().frame_duration = kFrame;
    engine().segment_start = 0.3;
    engine().segment_end = 0.6;
    engine().current_time = 0.4;
    app.host->execute = [this](IAction* action) {
      executed.push_back(action->GetId());
      // The mode change is carried out for real on the engine, so whatever the prompt does next
      // sees time mode. The segment change is only noted down; a segment of -1, -1 means none was
      // requested.
      if (action->GetId() == kActionChangeTimeMode) engine().time_mode = kTimeMode;
      if (action->GetId() == kActionChangeSegment) {
        segment = {action->GetParameters()->Lookup("startTime")->GetDouble(),
                   action->GetParameters()->Lookup("endTime")->GetDouble()};
      }
      arguments.push_back(action->GetArgument());
      return kActionDone;
    };
    // The eraser is a global hook. The previous one is kept and put back in the destructor, since
    // otherwise later code would call into a destroyed fixture.
    previous_eraser_ = SetSelectionEraser(&eraser);
    // This action's parameters are where answers are recorded and where replay and redo look for
    // them.
    outer.Reset(CreateAction(11, doc, 0, nullptr));
  }
  ~PromptTest() override { SetSelectionEraser(previous_eraser_); }

  bool IsReplaying() override { return replaying; }
  bool IsRedoing() override { return redoing; }
  IAction* GetCurrentOuterAction() override { return outer; }
  Profile* GetPromptProfile() override { return &profile; }

  test::RecordingEditEngine& engine() { return *doc->engine; }
  void Selection(double first, double last) { engine().selection_extents.Reset(NewComObject<SpanTrack>(first, last)); }
  ActionStatus Ask() { return prompts->PromptSelectionOutOfSegment(doc, nullptr, nullptr); }
  // An absent key gives nullopt, which keeps "no answer stored" apart from the valid answer 0.
  std::optional<std::int16_t> Stored(const char* key) {
    ISettingValue* value = outer->GetParameters()->Lookup(key);
    if (!value) return std::nullopt;
    return value->GetShort();
  }

  test::ScriptedUi ui;
  // The scope refers to ui, so ui has to be declared before it and thus outlive it.
  ScopedUi scope{&ui};
  test::RecordingApplication app;
  ComPtr<test::RecordingMovieDocument> doc;
  Profile profile;
  RecordingEraser eraser;
  ComPtr<CRecordablePrompts> prompts{NewComObject<CRecordablePrompts>(this)};
  CActionPtr outer;
  bool replaying = false;
  bool redoing = false;
  std::vector<std::uint16_t> executed;
  std::vector<std::int16_t> arguments;
  std::pair<double, double> segment{-1, -1};

 private:
  ISelectionEraser* previous_eraser_;
};

TEST_F(PromptTest, ASelectionInsideTheRangeAsksNothing) {
  struct Inside {
    std::int16_t mode;
    double first, last;
  };
  // In time mode the range is the segment, with enough tolerance to absorb 1e-11 at either end. In
  // frame mode it is the current frame alone, here 0.4 to 0.4.
  for (const Inside& c : {Inside{kTimeMode, 0.3 - 1e-11, 0.6 + 1e-11}, Inside{kFrameMode, 0.4, 0.4}}) {
    engine().time_mode = c.mode;
    Selection(c.first, c.last);
    // The first pass leaves the flag set, and the second would then return without looking at the
    // selection.
    prompts->ClearSelectionPromptHandled();
    EXPECT_EQ(Ask(), kActionDone);
    EXPECT_TRUE(prompts->IsSelectionPromptHandled());
    EXPECT_TRUE(ui.choices_shown.empty());
    EXPECT_FALSE(Stored("selectionPromptValue"));
  }
}

TEST_F(PromptTest, NoSelectionAsksNothingAndLeavesTheFlagClear) {
  EXPECT_EQ(Ask(), kActionDone);
  EXPECT_FALSE(prompts->IsSelectionPromptHandled());
  EXPECT_TRUE(ui.choices_shown.empty());
}

TEST_F(PromptTest, FrameModeAsksTheFrameDialogFromTheProfilesAnswer) {
  // The stored 2 must come up as the preset of dialog 307, and the user's 0 must then replace it
  // in the profile.
  profile.WriteString("Dialog Variables", "selectionOutOfSegment", "2");
  Selection(0.4, 0.5);
  ui.choice_answers.push_back(0);
  EXPECT_EQ(Ask(), kActionDone);
  EXPECT_EQ(ui.choices_shown, (std::vector<std::pair<int, int>>{{307, 2}}));
  EXPECT_EQ(profile.GetInt("Dialog Variables", "selectionOutOfSegment", -1), 0);
  EXPECT_EQ(Stored("selectionPromptValue"), 0);
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(eraser.cleared.empty());

  // Settled for the rest of the action; asked again after it.
  EXPECT_EQ(Ask(), kActionDone);
  EXPECT_EQ(ui.choices_shown.size(), 1u);
  prompts->ClearSelectionPromptHandled();
  engine().time_mode = kTimeMode;
  Selection(0.1, 0.5);
  // Only the dialog matters here, so the result is ignored. Time mode uses dialog 309, and its
  // preset is the 0 given to the frame dialog: both share one profile entry.
  Ask();
  EXPECT_EQ(ui.choices_shown.back(), (std::pair<int, int>{309, 0}));
}

TEST_F(PromptTest, ExtendingInFrameModeGoesToTimeModeThenCoversEverything) {
  Selection(0.1, 0.5);
  ui.choice_answers.push_back(1);
  EXPECT_EQ(Ask(), kActionDone);
  // The order matters: the switch to time mode has to come before the segment change. The new
  // segment is 0.1 to 0.5, so the old end of 0.6 is not kept.
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{kActionChangeTimeMode, kActionChangeSegment}));
  EXPECT_DOUBLE_EQ(segment.first, 0.1);
  EXPECT_DOUBLE_EQ(segment.second, 0.5);
  EXPECT_EQ(Stored("selectionPromptValue"), 1);
}

TEST_F(PromptTest, DeselectingTakesTheFramesOutsideTheSegmentAway) {
  engine().time_mode = kTimeMode;
  Selection(0.0, 0.9);
  ui.choice_answers.push_back(2);
  EXPECT_EQ(prompts->PromptSelectionOutOfSegment(doc, nullptr, nullptr), kActionDone);
  ASSERT_EQ(eraser.cleared.size(), 2u);
  EXPECT_DOUBLE_EQ(eraser.cleared[0].first, 0.0);
  // The first span stops one frame before the segment, 0.3 - 0.1 = 0.2, and the second starts one
  // frame after it, 0.6 + 0.1 = 0.7. These sums carry rounding error and need a tolerance; the
  // outer ends are passed through unchanged.
  EXPECT_NEAR(eraser.cleared[0].second, 0.2, 1e-12);
  EXPECT_NEAR(eraser.cleared[1].first, 0.7, 1e-12);
  EXPECT_DOUBLE_EQ(eraser.cleared[1].second, 0.9);
  EXPECT_TRUE(executed.empty());
}

TEST_F(PromptTest, AReplayedAnswerIsTakenWithoutAskingAndTheProfileStays) {
  profile.WriteString("Dialog Variables", "selectionOutOfSegment", "1");
  engine().time_mode = kTimeMode;
  Selection(0.0, 0.4);
  replaying = true;
  outer->GetParameters()->SetValueAndRelease("selectionPromptValue", CreateShortValue(2), nullptr);
  EXPECT_EQ(Ask(), kActionDone);
  EXPECT_TRUE(ui.choices_shown.empty());
  // The selection, 0.0 to 0.4, sticks out only before the segment, so one span is erased. The
  // profile still holds 1 although the replayed answer was 2.
  ASSERT_EQ(eraser.cleared.size(), 1u);
  EXPECT_EQ(profile.GetInt("Dialog Variables", "selectionOutOfSegment", -1), 1);
}

TEST_F(PromptTest, AReplayedAnswerOutOfRangeIsAskedFor) {
  // One value has the right type but no matching choice, the other has the right digit but is a
  // string. Both must lead to the dialog. Had "2" been accepted as a number, frames would have
  // been erased.
  for (ISettingValue* bad : {CreateShortValue(7), CreateStringValue("2")}) {
    Selection(0.4, 0.5);
    replaying = true;
    outer->GetParameters()->SetValueAndRelease("selectionPromptValue", bad, nullptr);
    prompts->ClearSelectionPromptHandled();
    ui.choice_answers.push_back(0);
    EXPECT_EQ(Ask(), kActionDone);
  }
  EXPECT_EQ(ui.choices_shown.size(), 2u);
  EXPECT_TRUE(eraser.cleared.empty());
}

TEST_F(PromptTest, CancelFailsSilentlyAndStoresNothing) {
  Selection(0.4, 0.5);
  ui.choice_answers.push_back(std::nullopt);
  // Resetting the id first ensures that the cancel code seen below was set by this call and not
  // left from an earlier test.
  SetActionErrorId(0);
  EXPECT_EQ(Ask(), kActionFailed);
  EXPECT_EQ(GetActionErrorId(), kActionCancelledByUser);
  EXPECT_FALSE(Stored("selectionPromptValue"));
  // A cancelled question is not settled, so the next call can ask it again.
  EXPECT_FALSE(prompts->IsSelectionPromptHandled());
}

TEST_F(PromptTest, AutoRenderWithoutAnObjectDoesNothing) {
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  EXPECT_TRUE(executed.empty());
  EXPECT_TRUE(ui.choices_shown.empty());
}

TEST_F(PromptTest, AutoRenderRendersOrDeletesTheObjectItNumbers) {
  // The active object has number 7, which is the argument expected in the delete action. Answer 0
  // renders the object and answer 1 deletes it.
  engine().SetActiveObject(true);
  ui.choice_answers.push_back(1);
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{kActionDeleteObject}));
  EXPECT_EQ(arguments, (std::vector<std::int16_t>{7}));
  EXPECT_EQ(Stored("autoRenderPrompt"), 1);
  // The last answer is the next preset; a replayed one asks nothing.
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  EXPECT_EQ(ui.choices_shown, (std::vector<std::pair<int, int>>{{339, 0}, {339, 1}}));
  replaying = true;
  outer->GetParameters()->SetValueAndRelease("autoRenderPrompt", CreateShortValue(0), nullptr);
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  EXPECT_EQ(executed.back(), kActionRenderObject);
  // The count is still 2, so the replayed 0 was taken without a third dialog.
  EXPECT_EQ(ui.choices_shown.size(), 2u);

  replaying = false;
  ui.choice_answers.push_back(std::nullopt);
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionFailed);
  EXPECT_EQ(GetActionErrorId(), kActionCancelledByUser);
}

// Redo runs an action again with the parameters it ran with: the answers
// given then are taken without asking, and the profile stays as it was.
TEST_F(PromptTest, RedoTakesTheRecordedAnswersWithoutAsking) {
  // Replaying stays false, so redo alone must be enough to use the recorded answers.
  redoing = true;
  engine().SetActiveObject(true);
  outer->GetParameters()->SetValueAndRelease("autoRenderPrompt", CreateShortValue(1), nullptr);
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  EXPECT_EQ(executed, (std::vector<std::uint16_t>{kActionDeleteObject}));

  Selection(0.1, 0.4);
  outer->GetParameters()->SetValueAndRelease("selectionPromptValue", CreateShortValue(2), nullptr);
  EXPECT_EQ(Ask(), kActionDone);
  EXPECT_EQ(eraser.cleared.size(), 1u);
  EXPECT_TRUE(ui.choices_shown.empty());
  // The -1 is the fallback passed to GetInt, so the key was not written at all.
  EXPECT_EQ(profile.GetInt("Dialog Variables", "selectionOutOfSegment", -1), -1);

  // Without a recorded answer (the step ran with nothing floating) Redo
  // asks as any action does.
  outer.Reset(CreateAction(11, doc, 0, nullptr));
  EXPECT_EQ(prompts->PromptAutoRender(doc), kActionDone);
  // The preset is 1 although no dialog was shown before: the answer redone in the first call has
  // become the next preset.
  EXPECT_EQ(ui.choices_shown, (std::vector<std::pair<int, int>>{{339, 1}}));
}

}  // namespace
}  // namespace mosaro

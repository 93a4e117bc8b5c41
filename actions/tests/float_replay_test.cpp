/*
 * Tests the Float operation, which goes back through the history to the last render, drops it and
 * runs the later actions again, and the repeat of the last drawing. The handlers are scripts that
 * write to a log when they act and when their undo items are applied, so the order of undoing and
 * replaying can be read as a list of strings. The tests first build a history through the road,
 * then clear the log and call Float or RepeatLastCreate. They compare the status, the log and what
 * is left in the history and its redo list.
 */
#include "actions/float_replay.h"

#include <gtest/gtest.h>

#include <functional>

#include "actions/action_ids.h"
#include "actions/tests/road_fixture.h"
#include "core/setting_value.h"
#include "core/settings_table.h"
#include "tests/support/recording_time_edit.h"

namespace mosaro {
namespace {

using Strings = std::vector<std::string>;

// An undo item that runs a function.
class CallbackItem final : public CComObject<IUndoItem> {
 public:
  explicit CallbackItem(std::function<void()> apply) : apply_(std::move(apply)) {}
  void Apply() override { apply_(); }
  std::uint32_t GetMemorySize(int) override { return 1; }
  std::uint32_t GetDiskSize(int) override { return 0; }

 private:
  std::function<void()> apply_;
};

// The road with a real float replay: a render (4) takes the engine's object
// away and gives it back on undo; a create (2) makes one; settings (1) and
// time (5) changes log what they do and undo.
class FloatReplayTest : public test::RoadTest {
 protected:
  FloatReplayTest() {
    // Members with initialisers are built before the constructor body runs, so replay_ and
    // time_edit_ already hold their objects here.
    app_.float_replay_in_force = replay_.get();
    doc_->engine->time_edit = time_edit_.get();
    app_.Handle(kActionRenderObject, [this](IAction*, IUndoStep* recorder, IInterfaceList*) {
      // With no object there is nothing to render, and nothing may be recorded either.
      if (!Engine().active_object) return kActionNotHandled;
      Engine().SetActiveObject(false);
      Add(recorder, [this] {
        log_.push_back("unrender");
        Engine().SetActiveObject(true);
      });
      return kActionDone;
    });
    app_.Handle(kActionCreateObject, [this](IAction*, IUndoStep* recorder, IInterfaceList*) {
      Engine().SetActiveObject(true);
      Add(recorder, [this] { Engine().SetActiveObject(false); });
      return kActionDone;
    });
    for (std::uint16_t id : {kActionChangeSettings, kActionChangeTime}) {
      app_.Handle(id, [this](IAction* a, IUndoStep* recorder, IInterfaceList*) {
        const std::string name = a->GetId() == kActionChangeSettings ? "colour" : "time";
        log_.push_back("do " + name);
        Add(recorder, [this, name] { log_.push_back("undo " + name); });
        // The status is read when the handler runs, so a test can let an action succeed at first
        // and change its result for the replay. The undo item is added before that, which means
        // that even a failing time change leaves something to take back.
        return a->GetId() == kActionChangeTime ? time_status_ : kActionDone;
      });
    }
  }
  test::RecordingEditEngine& Engine() { return *doc_->engine; }
  void Add(IUndoStep* recorder, std::function<void()> apply) {
    ComPtr<IUndoItem> item(NewComObject<CallbackItem>(std::move(apply)));
    // Without a recorder the item is simply dropped when the local pointer goes.
    if (recorder) recorder->AddItem(item);
  }
  ActionStatus Float(ISettingsTable* parameters = nullptr) {
    CActionPtr action(CreateAction(kActionFloat, nullptr, 0, parameters));
    return road_.Execute(action);
  }
  // The ids of the history's entries, oldest first.
  std::vector<std::uint16_t> Entries() {
    std::vector<std::uint16_t> ids;
    // An oldest sequence of 0 stands for an empty history, which gives an empty list.
    for (std::uint32_t s = History().GetOldestSequence(); s != 0 && s <= History().GetNewestSequence(); ++s) {
      std::int32_t depth = 0;
      if (IAction* a = History().GetEntryAction(s, depth)) ids.push_back(a->GetId());
    }
    return ids;
  }
  // The first script for the id, before those the fixture set.
  void HandleFirst(std::uint16_t id, test::HandlerScript script) {
    // Placed in front because the fixture's own script for the same id would otherwise get the
    // action.
    app_.handler->scripts.insert(app_.handler->scripts.begin(), {id, std::move(script)});
  }
  // Expects a refusal with exactly one message. The empty log is the strong part: it shows that
  // nothing was undone and redone on the way to the refusal. The caller must leave the engine
  // without an active object, as the last check expects none.
  void ExpectNothingChangedBy(ISettingsTable* parameters) {
    const std::vector<std::uint16_t> entries = Entries();
    log_.clear();
    ui_.shown.clear();
    EXPECT_EQ(Float(parameters), kActionFailed);
    ASSERT_EQ(ui_.shown.size(), 1u);
    EXPECT_EQ(ui_.shown[0].text, "Cannot complete Float operation.\nCanceling Float attempt.");
    EXPECT_EQ(Entries(), entries);
    EXPECT_TRUE(log_.empty());
    EXPECT_FALSE(Engine().active_object);
  }
  // Draws an object and renders it.
  void DrawAndRender() {
    Run(kActionCreateObject);
    Run(kActionRenderObject);
  }

  ComPtr<CFloatReplay> replay_{NewComObject<CFloatReplay>(app_, road_)};
  ComPtr<test::RecordingTimeEdit> time_edit_{NewComObject<test::RecordingTimeEdit>()};
  ActionStatus time_status_ = kActionDone;
};

// The history is create, render, colour, time. Float undoes time, colour and render, newest first,
// then replays colour and time in their old order. Create, colour and time remain, and the render
// is not left behind as something to redo.
TEST_F(FloatReplayTest, FloatAfterRenderColourAndTimeFloatsAndReplaysBoth) {
  DrawAndRender();
  Run(kActionChangeSettings);
  Run(kActionChangeTime);
  log_.clear();

  EXPECT_EQ(Float(), kActionDone);
  EXPECT_TRUE(Engine().active_object);
  EXPECT_EQ(log_, (Strings{"undo time", "undo colour", "unrender", "do colour", "do time"}));
  EXPECT_EQ(Entries(), (std::vector<std::uint16_t>{kActionCreateObject, kActionChangeSettings, kActionChangeTime}));
  EXPECT_FALSE(History().CanRedo());
  EXPECT_EQ(time_edit_->notices.size(), 2u);
  EXPECT_GE(app_.Count("refresh after action"), 1);

  log_.clear();
  // One undo takes back the time change alone, so the replayed actions were recorded as separate
  // entries and not as one step.
  road_.Undo();
  EXPECT_EQ(log_, (Strings{"undo time"}));
}

TEST_F(FloatReplayTest, FloatAfterADrawingChangesNothing) {
  DrawAndRender();
  Run(kActionCreateObject);
  // Takes the object away without an action, so the newest history entry is still the drawing, and
  // it lies between Float and the render.
  Engine().SetActiveObject(false);
  ExpectNothingChangedBy(nullptr);
}

TEST_F(FloatReplayTest, FloatOfADeleteAfterARenderChangesNothing) {
  DrawAndRender();
  Run(kActionChangeSettings);
  ComPtr<ISettingsTable> parameters(CreateSettingsTable());
  // A render followed by a colour change can be floated otherwise; this entry is what makes Float
  // refuse.
  parameters->SetValueAndRelease("delete", CreateShortValue(1), nullptr);
  ExpectNothingChangedBy(parameters);
}

TEST_F(FloatReplayTest, ARenderThatRecordedNothingIsNotTakenBack) {
  // Takes the object away but adds no undo item, so undoing this render could not bring the object
  // back.
  HandleFirst(kActionRenderObject, [this](IAction*, IUndoStep*, IInterfaceList*) {
    Engine().SetActiveObject(false);
    return kActionDone;
  });
  DrawAndRender();
  Run(kActionChangeSettings);
  ExpectNothingChangedBy(nullptr);
}

TEST_F(FloatReplayTest, AReplayedActionDoneWithoutTheLimitCheckLetsTheReplayGoOn) {
  DrawAndRender();
  Run(kActionChangeTime);
  Run(kActionChangeSettings);
  // Set after the first run, so only the replay sees this status. It must count as success, or "do
  // colour" would be missing from the log.
  time_status_ = kActionDoneNoLimitCheck;
  log_.clear();
  EXPECT_EQ(Float(), kActionDone);
  EXPECT_EQ(log_, (Strings{"undo colour", "undo time", "unrender", "do time", "do colour"}));
}

// The replay runs time first, which fails, and its recorded item is undone at once. Colour is
// never tried. Both actions stay in the redo list, the failed one at its head.
TEST_F(FloatReplayTest, AFailedReplayStopsAndKeepsTheRestRedoable) {
  DrawAndRender();
  Run(kActionChangeTime);
  Run(kActionChangeSettings);
  time_status_ = kActionFailed;
  log_.clear();
  EXPECT_EQ(Float(), kActionFailed);
  EXPECT_EQ(log_, (Strings{"undo colour", "undo time", "unrender", "do time", "undo time"}));
  ASSERT_TRUE(History().CanRedo());
  CActionPtr next(History().RemoveRedoHead());
  EXPECT_EQ(next->GetId(), kActionChangeTime);
  // The first call took the head off the list, so this one gives the entry behind it.
  next.Reset(History().RemoveRedoHead());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetId(), kActionChangeSettings);
}

TEST_F(FloatReplayTest, RepeatRunsTheNewestDrawingWithItsOwnTable) {
  EXPECT_EQ(replay_->RepeatLastCreate(nullptr), kActionFailed);
  EXPECT_EQ(GetActionErrorId(), 60023u);

  ComPtr<ISettingsTable> floating(CreateSettingsTable());
  floating->SetValueAndRelease("shaper", CreateStringValue("Floating Selection"), nullptr);
  // A create whose shaper is "Floating Selection" does not count as a drawing to repeat, so the
  // next call fails just as it did on an empty history.
  CActionPtr paste(CreateAction(kActionCreateObject, nullptr, 0, floating));
  road_.Execute(paste);
  EXPECT_EQ(replay_->RepeatLastCreate(nullptr), kActionFailed);

  ComPtr<ISettingsTable> rectangle(CreateSettingsTable());
  rectangle->SetValueAndRelease("shaper", CreateStringValue("Rectangle"), nullptr);
  CActionPtr draw(CreateAction(kActionCreateObject, nullptr, 0, rectangle));
  road_.Execute(draw);
  ISettingsTable* seen = nullptr;
  // Stands in for the drawing handler, notes which table the repeated action carries and writes
  // into it. The same address and the new key seen through rectangle prove that the table is
  // shared and not copied.
  HandleFirst(kActionCreateObject, [&seen](IAction* a, IUndoStep*, IInterfaceList*) {
    seen = a->GetParameters();
    a->GetParameters()->SetValueAndRelease("written", CreateShortValue(1), nullptr);
    return kActionDone;
  });
  EXPECT_EQ(replay_->RepeatLastCreate(nullptr), kActionDone);
  EXPECT_EQ(seen, rectangle.get());
  EXPECT_TRUE(rectangle->Lookup("written"));
}

}  // namespace
}  // namespace mosaro

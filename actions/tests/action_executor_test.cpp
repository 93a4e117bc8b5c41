/*
 * Exercises the host's Execute, and Undo where it matters, through scripted handlers that stand in
 * for real actions. Handlers record named undo items and deferred calls, which write to log_ when
 * they are rolled back or run, so the order of that log shows what was unwound and when. The tests
 * then compare the history, the messages shown, the text log, the macro and the document's
 * modified flag. LowMemoryTest adds a handler that runs out of memory a set number of times.
 */
#include "actions/action_executor.h"

#include <gtest/gtest.h>

#include "actions/tests/road_fixture.h"
#include "core/exceptions.h"
#include "core/interface_list.h"
#include "core/setting_value.h"
#include "core/settings_table.h"

namespace mosaro {
namespace {

using test::RecordCall;
using test::RecordItem;
using Strings = std::vector<std::string>;

class ExecuteTest : public test::RoadTest {};

// Action 4 executes action 3 from inside its handler. The text log gets one description, for the
// outer action, and the history counts one undoable step.
TEST_F(ExecuteTest, ANestedActionJoinsTheOuterLineStepAndUndo) {
  OpenLog();
  app_.Handle(4, [this](IAction*, IUndoStep* recorder, IInterfaceList*) {
    RecordItem(recorder, &log_, "render");
    CActionPtr nested(CreateAction(3, nullptr, 0, nullptr));
    EXPECT_EQ(app_.host->Execute(nested), kActionDone);
    return kActionDone;
  });
  Records(3);
  EXPECT_EQ(Run(4), kActionDone);
  EXPECT_EQ(LogText(),
            "Beginning Mosaro Studio log...\r\n\r\nDocument /m/a.avi is active.\r\nRendering object.\r\n");
  EXPECT_EQ(History().CountUndoable(), 1);
  EXPECT_EQ(History().GetNewestSequence(), 3u);
  // The group of the newest entry begins at an earlier sequence number, which is what lets one
  // Undo take back the outer and the nested work together.
  EXPECT_EQ(History().FindGroupStart(3), 2u);
  EXPECT_EQ(app_.Count("refresh view"), 1);  // outer only
  EXPECT_EQ(app_.Count("refresh tools"), 2);

  EXPECT_EQ(road_.Undo(), kActionDone);
  // Items are undone newest first: the nested item was recorded after "render", so it comes back
  // before it.
  EXPECT_EQ(log_, (Strings{"item 3", "render"}));
  EXPECT_FALSE(History().CanUndo());
  EXPECT_EQ(History().GetNewestSequence(), 0u);
  EXPECT_TRUE(LogText().ends_with("Rendering object.\r\nUndoing.\r\n"));
}

TEST_F(ExecuteTest, OuterActionsClearPendingTextsAndTheErrorSlot) {
  app_.Handle(9, [](IAction*, IUndoStep*, IInterfaceList*) {
    SetActionErrorId(60013);
    return kActionFailed;
  });
  // This handler sets no error id. Its general message below shows that the id left by action 9
  // was cleared; a stale id would repeat the redo message.
  app_.Handle(8, [](IAction*, IUndoStep*, IInterfaceList*) { return kActionFailed; });
  Run(9);
  Run(8);
  ASSERT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.shown[0].text, "There is no redoable action.\nCanceling attempt to redo.");
  EXPECT_EQ(ui_.shown[1].text, "An internal error occurred.\nCanceling current action.");
  EXPECT_EQ(doc_->pending_calls, (std::vector<std::pair<int, int>>{{-1, -1}, {-1, -1}}));
  // One clear for each outer action, which is what allows the selection question to be asked again
  // in the next one.
  EXPECT_EQ(app_.prompt->clears, 2);
}

TEST_F(ExecuteTest, Status3ClearsRedoWithoutTrimmingAndStatus1DoesBoth) {
  Records(4);
  Records(9, kActionDoneNoLimitCheck);
  Run(4);
  Run(4);
  road_.Undo();
  // Setting limits of zero does not trim by itself: the one undoable step and the redoable one are
  // both still there.
  road_.SetUndoLimits(0, 0);
  EXPECT_EQ(History().CountUndoable(), 1);
  ASSERT_TRUE(History().CanRedo());

  EXPECT_EQ(Run(9), kActionDoneNoLimitCheck);
  EXPECT_FALSE(History().CanRedo());
  // The older step plus the new one: status 3 skipped the limits that would have cut this down.
  EXPECT_EQ(History().CountUndoable(), 2);

  road_.Undo();
  ASSERT_TRUE(History().CanRedo());
  EXPECT_EQ(Run(4), kActionDone);
  EXPECT_FALSE(History().CanRedo());
  // The undo above left one step and this run added another, but the limits of zero apply after
  // status 1. One step is still kept.
  EXPECT_EQ(History().CountUndoable(), 1);
}

// Roll-back on every way an outer action can fail: items newest first, then
// the call list, then the entry is gone.
TEST_F(ExecuteTest, FailedOuterActionsRollBackRunTheirCallsAndLeaveNoEntry) {
  enum class Ending { kNotHandled, kFailed, kThrows };
  for (Ending ending : {Ending::kNotHandled, Ending::kFailed, Ending::kThrows}) {
    SCOPED_TRACE(static_cast<int>(ending));
    log_.clear();
    // Drops the script of the previous pass, so that action 9 is handled by the lambda for this
    // ending alone.
    app_.handler->scripts.clear();
    app_.Handle(9, [this, ending](IAction*, IUndoStep* recorder, IInterfaceList* calls) -> ActionStatus {
      RecordItem(recorder, &log_, "a");
      RecordCall(calls, &log_, "frames");
      RecordItem(recorder, &log_, "b");
      if (ending == Ending::kThrows) throw CFileException(CFileException::kFileNotFound);
      return ending == Ending::kFailed ? kActionFailed : kActionNotHandled;
    });
    if (ending == Ending::kThrows) {
      // The handler throws a file exception, but the caller receives CUserException, which marks a
      // failure the user has already been told about.
      EXPECT_THROW(Run(9), CUserException);
    } else {
      EXPECT_EQ(Run(9), ending == Ending::kFailed ? kActionFailed : kActionNotHandled);
    }
    // The call is recorded between the two items yet runs after both are rolled back, so deferred
    // calls see the restored state.
    EXPECT_EQ(log_, (Strings{"b", "a", "call frames "}));
    EXPECT_EQ(History().GetNewestSequence(), 0u);
    EXPECT_FALSE(History().CanUndo());
    // No step may stay open, or the next pass of the loop would run as a nested action.
    EXPECT_EQ(road_.GetCurrentStep(), nullptr);
  }
  EXPECT_EQ(ui_.shown.back().text, "File could not be found.");
}

// Action 3 throws inside action 4. The exception passes through the outer handler, so its return
// statement is never reached and both levels roll back, the nested items first.
TEST_F(ExecuteTest, ANestedExceptionIsReportedOnceAndUnwindsTheOuterAction) {
  app_.Handle(4, [this](IAction*, IUndoStep* recorder, IInterfaceList*) {
    RecordItem(recorder, &log_, "outer");
    CActionPtr nested(CreateAction(3, nullptr, 0, nullptr));
    app_.host->Execute(nested);
    return kActionDone;
  });
  app_.Handle(3, [this](IAction*, IUndoStep* recorder, IInterfaceList*) -> ActionStatus {
    RecordItem(recorder, &log_, "nested");
    throw CArchiveException(CArchiveException::kEndOfFile);
  });
  EXPECT_THROW(Run(4), CUserException);
  EXPECT_EQ(log_, (Strings{"nested", "outer"}));
  // Both levels handle the failure, but the message appears once, from the nested one.
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Encountered an unexpected end of file while reading an archive.");
  EXPECT_EQ(History().GetNewestSequence(), 0u);
  EXPECT_EQ(app_.Count("refresh after action"), 1);  // the outer one sees the user exception
  Records(8);
  EXPECT_EQ(Run(8), kActionDone);  // the road is idle again
  EXPECT_EQ(History().CountUndoable(), 1);
}

class LowMemoryTest : public test::RoadTest {
 protected:
  // Two finished steps give the history something to discard when memory runs out.
  void SetUp() override {
    Records(4);
    Run(4);
    Run(4);
    app_.Handle(9, [this](IAction*, IUndoStep* recorder, IInterfaceList*) -> ActionStatus {
      ++attempts_;
      // Recorded before the throw, so that a failed attempt leaves an item whose rollback can be
      // seen in log_.
      RecordItem(recorder, &log_, "attempt " + std::to_string(attempts_));
      if (attempts_ <= failures_) throw CMemoryException();
      return kActionDone;
    });
  }
  int attempts_ = 0;
  // How many attempts fail before one succeeds: with 1 the first throws and the retry completes,
  // with 2 the retry throws as well.
  int failures_ = 1;
};

TEST_F(LowMemoryTest, OkDiscardsAllUndoAndRunsTheActionOnceMore) {
  ui_.Answer(kIdOk);
  EXPECT_EQ(Run(9), kActionDone);
  EXPECT_EQ(attempts_, 2);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text,
            "There is not enough memory to complete that operation.\nDiscard all Undo information and retry?");
  EXPECT_EQ(ui_.shown[0].style, kMbOkCancel);
  EXPECT_EQ(log_, (Strings{"attempt 1"}));  // the first attempt was rolled back
  // There were two older steps. The discard removes one, and the retried action adds its own: 2 -
  // 1 + 1 = 2.
  EXPECT_EQ(History().CountUndoable(), 2);  // the newest older step and the retried one
}

TEST_F(LowMemoryTest, CancelReportsTheMemoryFailure) {
  ui_.Answer(kIdCancel);
  EXPECT_THROW(Run(9), CUserException);
  ASSERT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.shown[1].text, "Insufficient memory available to complete operation.");
  // Both older steps survive, since nothing is discarded unless the user agrees.
  EXPECT_EQ(History().CountUndoable(), 2);
}

TEST_F(LowMemoryTest, ASecondFailureDuringTheRetryIsReportedPlainly) {
  failures_ = 2;
  ui_.Answer(kIdOk);
  EXPECT_THROW(Run(9), CUserException);
  EXPECT_EQ(attempts_, 2);
  // The question and then the plain report: a failure during the retry must not ask again, or the
  // action could loop.
  ASSERT_EQ(ui_.shown.size(), 2u);
  EXPECT_EQ(ui_.shown[1].text, "Insufficient memory available to complete operation.");
  ui_.Answer(kIdCancel);
  // Resetting the counters makes the next run fail on its first attempt, as a new action would.
  // The question returning as the third message shows that the retry state ended with the earlier
  // action.
  attempts_ = 0;
  failures_ = 1;
  EXPECT_THROW(Run(9), CUserException);  // offered again on the next action
  EXPECT_EQ(ui_.shown[2].style, kMbOkCancel);
}

TEST_F(ExecuteTest, ChangesMarkTheDocumentOnlyWhenTheyCountAndChangedFrames) {
  app_.Handle(1, [this](IAction*, IUndoStep* recorder, IInterfaceList* calls) {
    RecordItem(recorder, &log_, "setting");
    RecordCall(calls, &log_, "frames");
    return kActionDone;
  });
  Run(1);
  // A call that changed frames is not enough for action 1 while no object is active.
  EXPECT_FALSE(doc_->modified);
  doc_->engine->SetActiveObject(true);
  Run(1);
  EXPECT_TRUE(doc_->modified);

  // Reset by hand so that the next checks start from an unmodified document. The object stays
  // active, so the false below also shows that an active object alone does not mark the document.
  doc_->modified = false;
  Records(4);
  Run(4);
  EXPECT_FALSE(doc_->modified);  // nothing changed frames or the movie
  doc_->engine->image_layer->cached_frame = true;
  Run(4);
  EXPECT_TRUE(doc_->modified);
}

TEST_F(ExecuteTest, ADocumentSwitchIsLoggedBeforeTheNextDescription) {
  OpenLog();
  test::RecordingMovieDocument* other = AddDocument("Untitled2", "");
  Records(4);
  Run(4);
  Run(4, other);
  // A second run on the same document adds its description but no new "is active" line; that line
  // marks a switch and is not repeated.
  Run(4, other);
  EXPECT_EQ(LogText(),
            "Beginning Mosaro Studio log...\r\n\r\n"
            "Document /m/a.avi is active.\r\nRendering object.\r\n"
            "Document Untitled2 is active.\r\nIn document , Rendering object.\r\n"
            "In document , Rendering object.\r\n");
  // Each document has its own history: the run on the first document is not counted here.
  EXPECT_EQ(History(other).CountUndoable(), 2);
}

TEST_F(ExecuteTest, RecordsSucceededOuterActionsIntoTheMacro) {
  app_.recording = true;
  // Held for the whole test because the macro stub and the comparison below use the raw pointer.
  CSettingsTablePtr relative(CreateSettingsTable());
  app_.macro->relative = relative.get();
  Records(4);
  app_.Handle(9, [](IAction*, IUndoStep*, IInterfaceList*) { return kActionFailed; });
  Run(4);
  Run(9);
  // The document note precedes the action, and the failed action 9 leaves no trace in the macro.
  EXPECT_EQ(app_.macro->records, (Strings{"note a.avi", "action 4"}));
  EXPECT_EQ(app_.macro->appended_changes, (std::vector<ISettingsTable*>{relative.get()}));
}

// No handler is scripted for action 17, so Execute falls back to the float replay. Its failure is
// then treated like that of a handler: the error id picks the message and the history stays empty.
TEST_F(ExecuteTest, AnUnhandledFloatGoesToTheFloatReplay) {
  app_.float_replay->replay = [] {
    SetActionErrorId(60022);
    return kActionFailed;
  };
  EXPECT_EQ(Run(17), kActionFailed);
  ASSERT_EQ(app_.float_replay->calls.size(), 1u);
  EXPECT_TRUE(app_.float_replay->calls[0].no_parameters);
  EXPECT_EQ(app_.float_replay->calls[0].document, doc_);
  ASSERT_EQ(ui_.shown.size(), 1u);
  EXPECT_EQ(ui_.shown[0].text, "Cannot complete Float operation.\nCanceling Float attempt.");
  EXPECT_EQ(History().GetNewestSequence(), 0u);
}

}  // namespace
}  // namespace mosaro

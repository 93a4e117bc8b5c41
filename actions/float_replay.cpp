/*
 * Turns entries of a document's undo history back into live work. The float path runs in two
 * phases: a search that changes nothing, then the removal of the newest entry, the undo of the
 * groups after the target, the undo of the target's own items and a replay through the host. The
 * number of groups counted by the search drives both the undo and the replay, so the two stay in
 * step. The repeat path copies the last create action and executes the copy.
 */
#include "actions/float_replay.h"

#include <cstdint>

#include "actions/action.h"
#include "actions/action_executor.h"
#include "actions/action_ids.h"
#include "actions/undo_history.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/application.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/time_edit.h"

namespace mosaro {
namespace {

constexpr unsigned kCannotFloat = 60022;
constexpr unsigned kCannotRepeat = 60023;

bool IsDone(ActionStatus s) { return s == kActionDone || s == kActionDoneNoLimitCheck; }

// Sets the executor's redoing flag for a scope, clearing it on every way out.
class Redoing {
 public:
  explicit Redoing(CActionExecutor& executor) : executor_(executor) { executor_.SetRedoing(true); }
  ~Redoing() { executor_.SetRedoing(false); }
  Redoing(const Redoing&) = delete;
  Redoing& operator=(const Redoing&) = delete;

 private:
  CActionExecutor& executor_;
};

// Where the object's extents lie in time: its first and last key, or 0.0.
void Announce(IEditEngine* engine, bool over_segment) {
  ComPtr<IKeyTrack> where(engine->GetActiveObjectExtents());
  double t0 = 0.0;
  double t1 = 0.0;
  // With over_segment set the span is the segment's, whether or not the object has keys.
  if (over_segment) {
    t0 = engine->GetSegmentStart();
    t1 = engine->GetSegmentEnd();
  } else if (where && where->GetKeyCount() > 0) {
    t0 = where->GetFirstKeyTime();
    t1 = where->GetLastKeyTime();
  }
  engine->GetTimeEdit()->FramesChanged(where, t0, t1, nullptr);
}

ActionStatus Fail(unsigned id) {
  SetActionErrorId(id);
  return kActionFailed;
}

}  // namespace

ActionStatus CFloatReplay::ReplayUndoneStepsForFloat(bool no_parameters, IMovieDocument* document) {
  IMovieDocument* doc = document ? document : app_.GetHost()->GetActiveMovieContext();
  CUndoHistory* history = doc ? doc->GetUndoHistory() : nullptr;
  IEditEngine* engine = doc ? doc->GetEditEngine() : nullptr;
  if (!history || !engine) return Fail(kCannotFloat);
  // An object that is already active counts as success, and the history is left alone.
  if (engine->GetActiveObject()) return kActionDone;
  if (!history->LastEditWasRender()) return Fail(kCannotFloat);

  // Find the render, and the groups after it, before changing anything. The
  // newest entry is the Float's own.
  const std::uint16_t target = no_parameters ? kActionRenderObject : kActionDeleteObject;
  const std::uint32_t newest = history->GetNewestSequence();
  const std::uint32_t oldest = history->GetOldestSequence();
  std::uint32_t found = 0;
  int groups = 0;
  // The decrement comes with the test, so the newest entry itself is skipped: newest 12 and oldest
  // 9 visit 11, 10 and 9.
  for (std::uint32_t sequence = newest; sequence-- > oldest;) {
    std::int32_t depth = 0;
    IAction* action = history->GetEntryAction(sequence, depth);
    if (!action) continue;
    if (action->GetId() == target) {
      found = sequence;
      break;
    }
    // Nested entries are undone along with their outer one, so counting depth 0 gives the number
    // of UndoGroup calls needed.
    if (depth == 0) ++groups;
  }
  CUndoStep* step = nullptr;
  int first = -1;
  int last = -1;
  if (found != 0) history->FindNestedItemRange(found, step, first, last);
  if (!step || first < 0) return Fail(kCannotFloat);

  // The Float's own entry must go first, or the first UndoGroup would spend itself on it and leave
  // the oldest group in place.
  history->RemoveEntryAndNested(newest);
  for (int i = 0; i < groups; ++i) history->UndoGroup(true);
  // The step may belong to a group that is now the newest: it stays, with
  // null items where the render's were, so none can be applied twice.
  for (int index = first; index <= last; ++index) {
    ComPtr<IUndoItem> item(step->DetachItem(index));
    if (item) item->Apply();
  }
  history->MeasureStep(step);
  history->RemoveEntryAndNested(found);
  Announce(engine, true);

  {
    Redoing redoing(executor_);
    for (int i = 0; i < groups; ++i) {
      // Groups A then B were undone as B then A, so the head of the redo list is A and the replay
      // keeps the first order.
      CActionPtr undone(history->RemoveRedoHead());
      if (!undone) break;
      // The object number is read again on each pass, because the object now floating is not the
      // one the action first ran on, and a replayed action may change it.
      CActionPtr again(
          CreateAction(undone->GetId(), doc, engine->GetActiveObjectNumber(), undone->GetParameters()));
      const ActionStatus status = app_.GetHost()->Execute(again);
      if (!IsDone(status)) {
        // The failed action goes back to the head, ahead of the later ones still waiting there.
        history->PushRedo(again);
        SetActionErrorId(kCannotFloat);
        return status;
      }
    }
  }
  Announce(engine, false);
  app_.RefreshAfterAction();
  return kActionDone;
}

ActionStatus CFloatReplay::RepeatLastCreate(IMovieDocument* document) {
  IMovieDocument* doc = document ? document : app_.GetHost()->GetActiveMovieContext();
  CUndoHistory* history = doc ? doc->GetUndoHistory() : nullptr;
  if (!app_.HasActiveMovieView() || !history || !history->HasCreatedObject()) return Fail(kCannotRepeat);
  IAction* create = history->LastCreateAction();
  IEditEngine* engine = doc->GetEditEngine();
  // The create action is copied because it still belongs to the history; without an engine the
  // object number is 0.
  CActionPtr again(CreateAction(create->GetId(), doc, engine ? engine->GetActiveObjectNumber() : 0,
                                create->GetParameters()));
  return app_.GetHost()->Execute(again);
}

}  // namespace mosaro

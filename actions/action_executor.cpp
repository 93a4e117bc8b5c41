/*
 * Carries an action from request to finished undo entry, and steps back and forth through those
 * entries. Execute opens one undo step for the outermost action, lets the handler fill it, then
 * keeps the entry or rolls it back; HandleException does the matching clean-up when something
 * throws. Redo goes through Execute again with the redoing flag up, while Undo works on the
 * document's history directly. An open current_step_ is what marks further calls as nested, so an
 * outer action has to close it on its way out.
 */
#include "actions/action_executor.h"

#include <algorithm>
#include <new>
#include <string>

#include "actions/action_ids.h"
#include "actions/action.h"
#include "actions/undo_history.h"
#include "core/exception_reporter.h"
#include "core/exceptions.h"
#include "core/undo_sizes.h"
#include "core/interface_list.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/application.h"
#include "core/interfaces/avi_layer.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/float_replay.h"
#include "core/interfaces/macro_log.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/movie_file.h"
#include "core/interfaces/object_instance.h"
#include "core/interfaces/selection_prompt.h"
#include "core/interfaces/settings.h"
#include "core/message_table.h"
#include "core/ui_services.h"

namespace mosaro {
namespace {

constexpr unsigned kDiscardUndoAndRetry = 60021;
constexpr unsigned kNothingToRedo = 60013;

bool IsDone(ActionStatus s) { return s == kActionDone || s == kActionDoneNoLimitCheck; }
bool IsTimeOrSegment(std::uint16_t id) { return id == kActionChangeTime || id == kActionChangeSegment; }

// Pairs the begin and end calls on every exit. Undo returns early while one is alive and also
// calls itself inside one, so the pairs can nest.
class WaitCursor {
 public:
  WaitCursor() { Ui().BeginWaitCursor(); }
  ~WaitCursor() { Ui().EndWaitCursor(); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};

// Clears the redoing flag on every way out.
class RedoingScope {
 public:
  explicit RedoingScope(CActionExecutor& executor) : executor_(executor) { executor_.SetRedoing(true); }
  ~RedoingScope() { executor_.SetRedoing(false); }
  RedoingScope(const RedoingScope&) = delete;
  RedoingScope& operator=(const RedoingScope&) = delete;

 private:
  CActionExecutor& executor_;
};

// Subtracts without wrapping below zero: 250 less 100 is 150, but 100 less 250 is 0. A wrapped
// total would look enormous and make the limit loops go on discarding.
std::uint64_t LessFreed(std::uint64_t total, std::uint64_t freed) { return total > freed ? total - freed : 0; }

// Rethrows the stored exception because its type can only be tested by a catch clause; types
// derived from the two named ones match as well.
bool IsMemoryFailure(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CMemoryException&) {
    return true;
  } catch (const std::bad_alloc&) {
    return true;
  } catch (...) {
    return false;
  }
}

bool IsUserException(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const CUserException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

CActionExecutor::CActionExecutor(IApplication& app) : app_(app) {}

ActionStatus CActionExecutor::Execute(IAction* action) {
  IAppHost* host = app_.GetHost();
  ComPtr<ISettingsTable> relative_changes;
  IMovieDocument* doc = action->GetTarget() ? action->GetTarget() : host->GetActiveMovieContext();
  IMacroLog* macro = app_.GetRecordingMacroLog();
  // Written only when the document differs from the last one logged: actions on A, A and B give
  // two lines. Nested actions take part in this test too.
  if (doc != last_logged_document_) {
    if (macro) macro->NoteDocument(doc);
    log_.WriteDocumentActiveLine(doc);
    last_logged_document_ = doc;
  }

  const bool outer = !current_step_;
  if (outer) {
    SetActionErrorId(0);
    if (doc) doc->SetPendingProgressText(-1, -1);
    log_.DescribeAction(action, host->GetActiveMovieContext());
    current_outer_action_ = action;
    current_step_.Reset(CreateUndoStep());
    current_call_list_.Reset(CreateInterfaceList());
    // Built before the handler runs, because handlers can store values in the action's parameter
    // table.
    if (macro) relative_changes.Reset(macro->BuildRelativeSettings(action));
  }
  ++action_depth_;
  // Decided before the action runs, so it reflects the active object as it was on entry and not
  // one the action creates or closes.
  const bool modifies = ActionModifiesDocument(action);
  CUndoHistory* history = doc ? doc->GetUndoHistory() : nullptr;
  std::uint32_t outer_sequence = 0;
  ActionStatus status = kActionNotHandled;
  try {
    if (history) {
      history->Append(action, action_depth_, modifies, current_step_, current_call_list_);
      if (outer) outer_sequence = history->GetNewestSequence();
    }
    status = RunAction(action);
  } catch (...) {
    return HandleException(std::current_exception(), action, outer, history, outer_sequence);
  }
  --action_depth_;
  if (!outer) return status;

  // Only the outer status decides this. A nested action that fails has already returned its status
  // to the handler that called it, and its undo items stay in the shared step until this point.
  if (!IsDone(status)) RollBack();
  bool changed = current_call_list_->GetFlag() || (doc && MovieHasChanges(doc));
  if (doc && modifies && changed) doc->SetModifiedFlag(true);
  // Moving the step out leaves no step open, so actions executed by the float replay below count
  // as outer ones. The local pointer keeps the step alive for MeasureStep.
  CUndoStepPtr step = std::move(current_step_);
  CloseOuterAction();
  // An action that was not handled is still recorded; only a failed one is left out. Redone
  // actions are skipped because Redo writes its own marker.
  if (macro && status != kActionFailed && !redoing_) macro->AppendAction(action, relative_changes);

  IFloatReplay* float_replay = app_.GetFloatReplay();
  if (status == kActionNotHandled && action->GetId() == kActionFloat && float_replay) {
    ISettingsTable* params = action->GetParameters();
    status = float_replay->ReplayUndoneStepsForFloat(!params || params->GetCount() == 0, doc);
    if (status == kActionFailed) ReportActionError();
  }
  if (history) {
    if (IsDone(status)) {
      history->MeasureStep(step);
    } else {
      DropOuterEntry(action, history, outer_sequence);
    }
  }
  if (status == kActionDone) {
    EnforceUndoLimits(false);
  } else if (history) {
    // No limits to enforce, but the totals stay true: a roll-back, or the
    // action itself, can change what older steps keep.
    history->Remeasure();
  }
  // While redoing, the list has to survive, since Redo is still taking its remaining actions from
  // it.
  if (!redoing_ && IsDone(status) && history) history->ClearRedo();
  return status;
}

// Takes over the exit from Execute, including lowering the depth. It returns normally only when
// the user accepts the retry and the retry succeeds in returning a status; otherwise it throws.
// The roll-back comes first because CloseOuterAction drops the step it needs.
ActionStatus CActionExecutor::HandleException(std::exception_ptr error, IAction* action, bool outer,
                                              CUndoHistory* history, std::uint32_t outer_sequence) {
  if (outer) {
    RollBack();
    if (history) {
      if (CUndoHistory::Entry* entry = history->FindEntry(outer_sequence)) history->RestoreEntry(*entry);
      history->RemoveFailedEntries();
      history->Remeasure();
    }
    CloseOuterAction();
    if (IsUserException(error)) app_.RefreshAfterAction();
    if (IsMemoryFailure(error) && !retrying_after_low_memory_) {
      const std::string text(LoadMessageText(kDiscardUndoAndRetry));
      if (Ui().MessageBox(text, {}, kMbOkCancel) == kIdOk) {
        EnforceUndoLimits(true);
        // Stops a second offer if memory runs out again. Should the retry throw, the inner call
        // clears the flag itself, because the reset after Execute is then skipped.
        retrying_after_low_memory_ = true;
        // Execute raises the depth again, so it is lowered first: the retry runs at depth 0 like
        // the first attempt.
        --action_depth_;
        const ActionStatus status = Execute(action);
        retrying_after_low_memory_ = false;
        return status;
      }
    }
  }
  retrying_after_low_memory_ = false;
  --action_depth_;
  ReportException(error);
  // Whatever was caught, the caller sees a CUserException, so a nested failure reaches the outer
  // action in that form.
  throw CUserException();
}

ActionStatus CActionExecutor::RunAction(IAction* action) {
  const ActionStatus status = app_.GetActionHandler()->ExecuteAction(action, current_step_, current_call_list_);
  if (status == kActionFailed) ReportActionError();
  app_.RefreshToolSettings();
  // The depth starts at -1 and Execute raises it before calling here, so 0 means the outer action.
  if (action_depth_ == 0) app_.RefreshActiveView();
  return status;
}

bool CActionExecutor::ActionModifiesDocument(IAction* action) {
  if (!app_.HasActiveMovieView()) return false;
  switch (action->GetId()) {
    case kActionChangeSettings:
    case kActionChangeTime:
    case kActionChangeSegment:
    case kActionChangeTimeMode:
    case kActionChangeTool: {
      IMovieDocument* active = app_.GetHost()->GetActiveMovieContext();
      IEditEngine* engine = active ? active->GetEditEngine() : nullptr;
      return engine && engine->GetActiveObject();
    }
    default:
      return true;
  }
}

// Each item leaves the step before it is applied, and the loop ends when the step has no more to
// give. It needs current_step_ to be open still.
void CActionExecutor::RollBack() {
  while (ComPtr<IUndoItem> item{current_step_->RemoveFirstItem()}) item->Apply();
}

void CActionExecutor::DropOuterEntry(IAction* action, CUndoHistory* history, std::uint32_t outer_sequence) {
  // The float replay may have taken the entry out and reused its number.
  CUndoHistory::Entry* entry = history->FindEntry(outer_sequence);
  if (!entry || entry->action.get() != action) return;
  history->RestoreEntry(*entry);
  history->RemoveEntryAndNested(outer_sequence);
}

// Clearing the step is what makes the next Execute an outer action again.
void CActionExecutor::CloseOuterAction() {
  current_step_ = nullptr;
  current_call_list_ = nullptr;
  current_outer_action_ = nullptr;
  if (ISelectionPrompt* prompt = app_.GetSelectionPrompt()) prompt->ClearSelectionPromptHandled();
}

// Without an engine or image layer there is nothing to save. A movie layer that is not a movie
// file can still count through a cached frame.
bool CActionExecutor::MovieHasChanges(IMovieDocument* doc) {
  IEditEngine* engine = doc->GetEditEngine();
  IAviLayer* image = engine ? engine->GetImageLayer() : nullptr;
  if (!image) return false;
  auto file = QueryAs<IMovieFile>(image->GetMovieLayer());
  return (file && file->IsModified()) || image->HasCachedFrame();
}

ActionStatus CActionExecutor::Undo() {
  if (IMacroLog* macro = app_.GetRecordingMacroLog()) macro->AppendUndoMarker();
  log_.WriteHistoryLine("Undoing.\n");
  if (!app_.HasActiveMovieView()) return kActionDone;
  IMovieDocument* doc = app_.GetHost()->GetActiveMovieContext();
  CUndoHistory* history = doc ? doc->GetUndoHistory() : nullptr;
  if (!history) return kActionDone;
  {
    WaitCursor wait;
    // Holds its own reference because the id is read again after the groups have been undone.
    CActionPtr first = CActionPtr::Share(history->GetUndoGroupAction());
    if (!first) return kActionDone;
    bool last_modified = false;
    // Goes on only while both the group just undone and the one now newest leave the movie
    // unmodified. With two such groups on top of a modifying one, the second pass sees m1 true and
    // stops, leaving the modifying group for the next Undo.
    while (true) {
      const bool m0 = history->GetUndoGroupModifies();
      const bool undone = history->UndoGroup(true);
      const bool m1 = history->GetUndoGroupModifies();
      IEditEngine* engine = doc->GetEditEngine();
      if (IObjectInstance* object = engine ? engine->GetActiveObject() : nullptr)
        object->GetSettings()->RemoveValue("extent", nullptr);
      if (undone) app_.RefreshAfterAction();
      last_modified = m0;
      if (!undone || m0 || m1) break;
    }
    IAction* next = history->GetUndoGroupAction();
    // The loop stops after a modifying group, so runs of modifying time or segment changes are
    // joined here by recursion. Three time changes above a settings change are all taken back, and
    // the settings change stays.
    if (IsTimeOrSegment(first->GetId()) && last_modified && next && next->GetId() == first->GetId()) Undo();
  }
  // Taking a step back can change what older steps keep (the movie's undo
  // level below becomes the newest): the totals shown stay true.
  history->Remeasure();
  // This can also clear the flag, when no changed or cached frame is left after the undo.
  doc->SetModifiedFlag(MovieHasChanges(doc));
  return kActionDone;
}

ActionStatus CActionExecutor::Redo() {
  IMovieDocument* doc = app_.GetHost()->GetActiveMovieContext();
  CUndoHistory* history = doc ? doc->GetUndoHistory() : nullptr;
  if (!history || !history->CanRedo()) return kActionDone;
  log_.WriteHistoryLine("Redoing.\n");
  if (IMacroLog* macro = app_.GetRecordingMacroLog()) macro->AppendRedoMarker();

  // Must be in place before Execute is called; otherwise the first redone action would clear the
  // redo list and be added to the macro.
  RedoingScope redoing(*this);
  CActionPtr a(history->RemoveRedoHead());
  if (!a) {
    SetActionErrorId(kNothingToRedo);
    ReportActionError();
    return kActionFailed;
  }
  while (true) {
    const bool mod_a = ActionModifiesDocument(a);
    IEditEngine* engine = doc->GetEditEngine();
    // The new action keeps the id and shares the parameters, but takes the object number that is
    // active now, or 0 without an engine. It is read afresh for each action because the one before
    // may have changed it.
    CActionPtr b(CreateAction(a->GetId(), doc, engine ? engine->GetActiveObjectNumber() : 0, a->GetParameters()));
    ActionStatus status;
    {
      WaitCursor wait;
      status = Execute(b);
    }
    if (!IsDone(status)) {
      // The action was already taken off the list, so it goes back to the head and can be tried
      // again.
      history->PushRedo(a);
      return status;
    }
    if (!history->CanRedo()) return status;
    CActionPtr n(history->RemoveRedoHead());
    const bool mod_n = ActionModifiesDocument(n);
    // For time and segment changes the same id is enough, even if they modify the movie. Of the
    // ids 5, 5 and 1, all modifying, both 5s are redone and the 1 is put back.
    const bool goes_together = (IsTimeOrSegment(a->GetId()) && n->GetId() == a->GetId()) || (!mod_a && !mod_n);
    if (!goes_together) {
      history->PushRedo(n);
      return status;
    }
    // Each step redone here was a command of its own, after which the
    // editor's idle update settled the edit scope at the time it reached;
    // settle it between them too, or a time passed on the way is forgotten
    // and the redo keys another keyframe than the steps did.
    if (IEditEngine* settled = doc->GetEditEngine()) settled->UpdateScope();
    a = std::move(n);
  }
}

void CActionExecutor::GetUndoTotals(std::uint64_t& memory, std::uint64_t& disk) {
  memory = disk = 0;
  for (IMovieDocument* doc : app_.GetOpenDocuments()) {
    CUndoHistory* history = doc->GetUndoHistory();
    if (!history) continue;
    std::uint64_t m = 0, d = 0;
    history->GetSizes(m, d);
    memory += m;
    disk += d;
  }
  // With histories summing to 5 MB and a spill file of 8 MB, the result is 8 MB. A negative count
  // is raised to 0 first, as the cast would turn it into a huge number.
  disk = std::max<std::uint64_t>(disk, static_cast<std::uint64_t>(std::max<std::int64_t>(SpilledBytes(), 0)));
}

void CActionExecutor::GetUndoLimits(std::uint64_t& memory, std::uint64_t& disk) const {
  memory = memory_limit_;
  disk = disk_limit_;
}

void CActionExecutor::SetUndoLimits(std::uint64_t memory, std::uint64_t disk) {
  memory_limit_ = memory;
  disk_limit_ = disk;
  EnforceUndoLimits(false);
}

void CActionExecutor::EnforceUndoLimits(bool discard_all) {
  const std::vector<IMovieDocument*> docs = app_.GetOpenDocuments();
  if (docs.empty()) return;
  // Older steps may have grown since they were measured.
  for (IMovieDocument* doc : docs) {
    if (CUndoHistory* history = doc->GetUndoHistory()) history->Remeasure();
  }
  std::uint64_t memory = 0, disk = 0;
  auto within = [&] { return memory <= memory_limit_ && disk <= disk_limit_; };
  auto discard = [&](CUndoHistory* history) {
    std::uint32_t m = 0, d = 0;
    history->DiscardOldest(m, d);
    memory = LessFreed(memory, m);
    disk = LessFreed(disk, d);
  };
  // With discard_all the totals stay 0 and within() would be true at once, which is why the last
  // loop tests discard_all before asking it.
  if (!discard_all) {
    GetUndoTotals(memory, disk);
    if (within()) return;
    // The inactive documents lose their oldest steps in turn, one per pass.
    IMovieDocument* active = app_.GetHost()->GetActiveMovieContext();
    // Ends when a whole pass finds no inactive document with two steps. Counts of 4 and 2 go to 3
    // and 1, then only the first document shrinks, unless the limits are met sooner.
    for (bool discarded = true; discarded;) {
      discarded = false;
      for (IMovieDocument* doc : docs) {
        CUndoHistory* history = doc->GetUndoHistory();
        if (doc == active || !history || history->CountUndoable() < 2) continue;
        discard(history);
        discarded = true;
        if (within()) return;
      }
    }
  }
  for (IMovieDocument* doc : docs) {
    CUndoHistory* history = doc->GetUndoHistory();
    if (!history) continue;
    // The count is read once, so a history with 5 undoable steps is asked to discard at most 4. In
    // the limited case the inactive documents are already down to one step, and the active one
    // gives way here.
    for (int n = history->CountUndoable(); n > 1; --n) {
      discard(history);
      if (!discard_all && within()) return;
    }
  }
}

}  // namespace mosaro

#pragma once
// The road of an action: the state and operations behind the host's Execute,
// Undo, Redo and the undo limits. The application owns one executor and
// forwards IAppHost::Execute and its Edit commands to it.
//
// Execute decides whether an action is outer (no step open) or nested. An
// outer action is logged, gets a fresh undo step and call list, is appended
// to its document's history and to the macro being recorded; nested actions
// record into the outer one's step, so one Undo takes back everything.
// After the handlers: status 0 or 2 rolls the step back newest first, runs the
// call list and removes the entry (no empty undoable entry stays behind);
// status 1 enforces the undo limits; 1 and 3 clear the redo list. The
// action-error slot is cleared when every outer action starts, so a handler
// that fails without an id shows the default message. Out of memory offers
// once to discard all undo and retry.

#include <cstdint>
#include <exception>

#include "actions/history_log.h"
#include "actions/undo_step.h"
#include "core/com_ptr.h"
#include "core/interfaces/action.h"
#include "core/interfaces/interface_list.h"

namespace mosaro {

class CUndoHistory;
class IApplication;

// The limits until the preferences set them.
inline constexpr std::uint64_t kDefaultMemoryUndoLimit = 4'194'304;
inline constexpr std::uint64_t kDefaultDiskUndoLimit = 10'485'760;

class CActionExecutor {
 public:
  explicit CActionExecutor(IApplication& app);
  CActionExecutor(const CActionExecutor&) = delete;
  CActionExecutor& operator=(const CActionExecutor&) = delete;

  ActionStatus Execute(IAction* action);
  // Hands the action to the application's handler with the current step and
  // call list; reports status 2 and refreshes the tools (and, for an outer
  // action, the view).
  ActionStatus RunAction(IAction* action);
  // Whether the action counts as a change of the active document: always with
  // an active view, except settings, time, segment, mode and tool changes,
  // which count only while there is an active object.
  bool ActionModifiesDocument(IAction* action);

  // Takes back the newest group of the active document (a run of groups that
  // do not modify it goes together, as do runs of time or segment changes).
  ActionStatus Undo();
  // Executes the redo list's head again (runs that go together, likewise).
  ActionStatus Redo();

  // Discards the oldest steps until the totals are within the limits, the
  // inactive documents first; discard_all leaves one step per document.
  void EnforceUndoLimits(bool discard_all);
  // The bytes the histories of the open documents hold; the disk counts
  // everything the spill file holds (the documents' own frames moved there
  // too), when that is more.
  void GetUndoTotals(std::uint64_t& memory, std::uint64_t& disk);
  void GetUndoLimits(std::uint64_t& memory, std::uint64_t& disk) const;
  void SetUndoLimits(std::uint64_t memory, std::uint64_t disk);

  CHistoryLog& HistoryLog() { return log_; }
  // The document the history log's last document line named (not counted).
  IMovieDocument* GetLastLoggedDocument() const { return last_logged_document_; }
  // The outer action being executed (not counted), or null.
  IAction* GetCurrentOuterAction() const { return current_outer_action_; }
  CUndoStep* GetCurrentStep() const { return current_step_.get(); }
  IInterfaceList* GetCurrentCallList() const { return current_call_list_.get(); }
  // Set while Redo or the float replay executes actions again.
  bool IsRedoing() const { return redoing_; }
  void SetRedoing(bool redoing) { redoing_ = redoing; }

 private:
  ActionStatus HandleException(std::exception_ptr error, IAction* action, bool outer, CUndoHistory* history,
                               std::uint32_t outer_sequence);
  void RollBack();
  // Runs the outer entry's undo calls and removes it with its nested entries.
  void DropOuterEntry(IAction* action, CUndoHistory* history, std::uint32_t outer_sequence);
  void CloseOuterAction();
  // The test for the document's modified flag: frames changed in the movie
  // file or a pending frame not yet written back.
  bool MovieHasChanges(IMovieDocument* doc);

  IApplication& app_;
  CHistoryLog log_;
  CUndoStepPtr current_step_;
  CInterfaceListPtr current_call_list_;
  std::int16_t action_depth_ = -1;
  bool redoing_ = false;
  IMovieDocument* last_logged_document_ = nullptr;
  IAction* current_outer_action_ = nullptr;
  bool retrying_after_low_memory_ = false;
  std::uint64_t memory_limit_ = kDefaultMemoryUndoLimit;
  std::uint64_t disk_limit_ = kDefaultDiskUndoLimit;
};

}  // namespace mosaro

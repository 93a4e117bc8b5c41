#pragma once
// Actions: every change a user makes travels as an IAction (what to do, for
// which document, with which parameters) to the host's Execute, which hands
// it to the IActionHandlers of the application, the document and the shaper.

#include <cstdint>

#include "core/interfaces/unknown.h"

namespace mosaro {

class IInterfaceList;
class IMovieDocument;
class ISettingsTable;
class IUndoStep;

// The result of every action handler and of Execute.
using ActionStatus = std::int16_t;
inline constexpr ActionStatus kActionNotHandled = 0;
inline constexpr ActionStatus kActionDone = 1;
// Failed or cancelled; the handler has set the action-error id.
inline constexpr ActionStatus kActionFailed = 2;
// Done, without the undo-limit check.
inline constexpr ActionStatus kActionDoneNoLimitCheck = 3;

class IAction : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("8d58ac60-27cf-101b-8f22-04021c007002");

  // The action id, 1..60 (the history log's table names them).
  virtual std::uint16_t GetId() = 0;
  // The document the action is for; null means the active document when it runs.
  virtual IMovieDocument* GetTarget() = 0;
  // The number of the engine's active object when the action was made, or 0.
  virtual std::int16_t GetArgument() = 0;
  // The parameter table, never null, shared with whoever made the action (no
  // reference added).
  virtual ISettingsTable* GetParameters() = 0;
  // Opaque data the creator attached for the handler (dropped data); not owned.
  virtual void* GetExtra() = 0;
  virtual void ClearExtra() = 0;

 protected:
  ~IAction() = default;
};

// The interface of every object that runs actions. recorder is the current
// undo step (or null: nothing is recorded), call_list the action's list of
// undo calls (or null).
class IActionHandler : public IUnknown {
 public:
  static constexpr Guid kIid = Guid::FromText("82abd300-27cf-101b-8f22-04021c007002");

  // By default hands the action to DispatchAction.
  virtual ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
    return DispatchAction(action, recorder, call_list);
  }
  // By default handles nothing.
  virtual ActionStatus DispatchAction(IAction*, IUndoStep*, IInterfaceList*) { return kActionNotHandled; }

 protected:
  ~IActionHandler() = default;
};

}  // namespace mosaro

#pragma once
// Recordable prompts: questions an executor asks in the middle of an action
// whose answers a macro replays. A prompt writes its answer into the
// parameter table of the outer action being executed, so the macro log
// records it; while a macro plays, a prompt that finds its answer there (and
// within the dialog's choices) takes it without asking.
//
// The selection prompt is asked before an operation on the selection when
// selections lie outside the segment (in frame mode, outside the current
// frame): ignore them (0), extend the segment over them (1, switching to time
// mode first in frame mode), or deselect them (2). It is settled at most once
// per outer action; Execute clears that through ClearSelectionPromptHandled.
// Redo re-executes an action with the parameters it ran with, so a redone
// action takes its recorded answer as a replayed one does: Redo never stops
// at a question the user already answered.
// The last answer given in the dialog is kept in the profile, section
// "Dialog Variables", key "selectionOutOfSegment".
//
// The auto-render prompt is asked before an operation that needs the
// floating object out of the way: render it (0) or delete it (1), by a
// nested render (4) or delete (3) action. Its last answer in this run is the
// dialog's preset.
//
// Cancel in either dialog sets the action-error id 60014 and answers 2.

#include <cstdint>

#include "core/com_object.h"
#include "core/interfaces/action.h"
#include "core/interfaces/selection_prompt.h"

namespace mosaro {

class IInterfaceList;
class IMovieDocument;
class IUndoStep;
class Profile;

inline constexpr int kFrameModeSelectionDialog = 307;
inline constexpr int kTimeModeSelectionDialog = 309;
inline constexpr int kAutoRenderDialog = 339;

// What the prompts need of the application.
class PromptHost {
 public:
  // True while a macro plays.
  virtual bool IsReplaying() = 0;
  // True while Redo re-executes actions.
  virtual bool IsRedoing() = 0;
  // The outer action being executed (not counted), or null.
  virtual IAction* GetCurrentOuterAction() = 0;
  // The profile that keeps the selection dialog's last answer, or null.
  virtual Profile* GetPromptProfile() = 0;

 protected:
  ~PromptHost() = default;
};

class CRecordablePrompts final : public CComObject<ISelectionPrompt> {
 public:
  // host may be null: nothing is replaying, there is no outer action to
  // record into and no profile.
  explicit CRecordablePrompts(PromptHost* host = nullptr) : host_(host) {}

  void ClearSelectionPromptHandled() override { handled_ = false; }
  bool IsSelectionPromptHandled() const { return handled_; }

  // 1 to go on, 2 when cancelled. recorder and call list are the caller's,
  // for the deselection.
  ActionStatus PromptSelectionOutOfSegment(IMovieDocument* document, IUndoStep* recorder, IInterfaceList* call_list);
  // 1 with nothing floating, 2 when cancelled, else the status of the render
  // or delete it executed.
  ActionStatus PromptAutoRender(IMovieDocument* document);

 private:
  // The recorded answer of the outer action being replayed or redone, when
  // it lies in 0..maximum.
  bool RecordedAnswer(const char* key, std::int16_t maximum, std::int16_t& answer);
  void StoreAnswer(const char* key, std::int16_t answer);

  PromptHost* host_;
  bool handled_ = false;
  std::int16_t last_auto_render_choice_ = 0;
};

// The prompts in force: the application's once it installs them, else ones
// without a host. SetRecordablePrompts (null: those again) returns the
// previous ones, or null.
CRecordablePrompts& RecordablePrompts();
CRecordablePrompts* SetRecordablePrompts(CRecordablePrompts* prompts);

// The prompts in force, asked.
ActionStatus PromptSelectionOutOfSegment(IMovieDocument* document, IUndoStep* recorder, IInterfaceList* call_list);
ActionStatus PromptAutoRender(IMovieDocument* document);

// What the selection prompt's "deselect" calls: the floating-selection
// operations install theirs. Null while none is; the answer then deselects
// nothing. Returns the previous one.
ISelectionEraser* SetSelectionEraser(ISelectionEraser* eraser);
ISelectionEraser* GetSelectionEraser();

}  // namespace mosaro

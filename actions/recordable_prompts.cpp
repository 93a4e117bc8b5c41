/*
 * Asks the user two questions in the middle of an action and keeps each answer in the outer
 * action's parameters, so that a replay or redo can take it from there without a dialog. Both
 * prompts try RecordedAnswer first, then a dialog, and pass the choice to StoreAnswer; a cancelled
 * dialog fails the action. The free functions forward to the installed prompts object or, without
 * one, to a shared fallback. Deselecting goes through an eraser that is installed separately.
 */
#include "actions/recordable_prompts.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "actions/action.h"
#include "actions/action_ids.h"
#include "actions/setting_commands.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/edit_engine.h"
#include "core/interfaces/key_track.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"
#include "core/real_math.h"
#include "core/setting_value.h"
#include "core/ui_services.h"
#include "platform/profile/profile.h"

namespace mosaro {
namespace {

constexpr double kEps = kRealTolerance;
constexpr const char* kSection = "Dialog Variables";
constexpr const char* kProfileKey = "selectionOutOfSegment";
constexpr const char* kSelectionAnswer = "selectionPromptValue";
constexpr const char* kAutoRenderAnswer = "autoRenderPrompt";

enum SelectionAnswer : std::int16_t { kIgnore = 0, kExtend = 1, kDeselect = 2 };

// Built at the first call and kept until the program ends, so its state carries over between
// calls.
CRecordablePrompts& HostlessPrompts() {
  static CRecordablePrompts prompts;
  return prompts;
}

// Neither pointer is owned here: an installed object must stay alive until another one or null
// replaces it.
CRecordablePrompts* g_prompts = nullptr;
ISelectionEraser* g_eraser = nullptr;

}  // namespace

// On false, answer is left untouched; the selection prompt relies on this to keep the profile's
// value as its preset. maximum is the highest number accepted.
bool CRecordablePrompts::RecordedAnswer(const char* key, std::int16_t maximum, std::int16_t& answer) {
  // In a normal run a stored answer is ignored, so an action whose table still carries an old one
  // asks again.
  if (!host_ || !(host_->IsReplaying() || host_->IsRedoing())) return false;
  IAction* outer = host_->GetCurrentOuterAction();
  ISettingValue* value = outer ? outer->GetParameters()->Lookup(key) : nullptr;
  if (!value || value->GetType() != SettingType::kShort) return false;
  // A hand-edited macro may hold any number: one the dialog does not offer
  // is not taken, and the dialog asks instead.
  if (value->GetShort() < 0 || value->GetShort() > maximum) return false;
  answer = value->GetShort();
  return true;
}

// Without a host or an outer action there is nowhere to record the answer, and it is dropped.
void CRecordablePrompts::StoreAnswer(const char* key, std::int16_t answer) {
  IAction* outer = host_ ? host_->GetCurrentOuterAction() : nullptr;
  if (outer) outer->GetParameters()->SetValueAndRelease(key, CreateShortValue(answer), nullptr);
}

ActionStatus CRecordablePrompts::PromptSelectionOutOfSegment(IMovieDocument* document, IUndoStep* recorder,
                                                            IInterfaceList* call_list) {
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  if (!engine || handled_) return kActionDone;
  Profile* profile = host_ ? host_->GetPromptProfile() : nullptr;
  std::int16_t answer = static_cast<std::int16_t>(profile ? profile->GetInt(kSection, kProfileKey, 0) : 0);
  const bool found = RecordedAnswer(kSelectionAnswer, kDeselect, answer);

  const bool time_mode = engine->GetTimeMode() != kFrameMode;
  // In frame mode the current time stands in for both ends: at time 2.0, keys from 1.0 to 3.0 lie
  // outside on both sides.
  const double start = time_mode ? engine->GetSegmentStart() : engine->GetCurrentTime();
  const double end = time_mode ? engine->GetSegmentEnd() : engine->GetCurrentTime();
  IKeyTrack* track = engine->GetSelectionExtents();
  // handled_ stays false here, so a later call checks again once keys are selected.
  if (!track || track->GetKeyCount() == 0) return kActionDone;
  const double first = track->GetFirstKeyTime();
  const double last = track->GetLastKeyTime();
  const bool before = ExceedsBy(first, start, kEps);
  const bool after = RealGreater(last, end, kEps);
  if (!before && !after) {
    handled_ = true;
    return kActionDone;
  }

  if (!found) {
    // The profile is outside input: a value the dialog does not offer presets
    // the first choice.
    const int preset = answer >= kIgnore && answer <= kDeselect ? int{answer} : int{kIgnore};
    std::optional<int> chosen =
        Ui().ChooseOption(time_mode ? kTimeModeSelectionDialog : kFrameModeSelectionDialog, preset);
    if (!chosen) {
      // Neither handled_ nor the recorded answer is set, so the question comes up again at the
      // next attempt.
      SetActionErrorId(kActionCancelledByUser);
      return kActionFailed;
    }
    answer = static_cast<std::int16_t>(std::clamp(*chosen, int{kIgnore}, int{kDeselect}));
    // Written only for an answer the user gave now; a replayed one does not change the preset.
    if (profile) profile->WriteString(kSection, kProfileKey, std::to_string(answer));
  }

  if (answer == kExtend) {
    IAppHost* host = document->GetHost();
    if (!time_mode && host) ChangeTimeMode(host, kTimeMode);
    // The range only grows: a segment 1.0 to 2.0 with keys from 1.5 to 2.5 becomes 1.0 to 2.5.
    // Coming from frame mode it spans the current time and the keys, since start and end were read
    // before the mode changed.
    ChangeSegment(document, std::min(first, start), std::max(last, end));
  } else if (answer == kDeselect) {
    if (ISelectionEraser* eraser = GetSelectionEraser()) {
      const double d = engine->GetFrameDuration();
      // Clearing stops one frame short of the segment, so keys on its bounds stay selected. With d
      // 0.1, segment 1.0 to 2.0 and keys from 0.5 to 3.0, the ranges are 0.5 to 0.9 and 2.1 to
      // 3.0. When all keys lie on one side, the range ends at the last key or begins at the first
      // instead.
      if (before) eraser->ClearSelection(document, recorder, call_list, first, ExceedsBy(last, start - d, kEps) ? last : start - d);
      if (after) eraser->ClearSelection(document, recorder, call_list, RealGreater(first, end + d, kEps) ? first : end + d, last);
    }
  }
  // Ignoring is recorded too, so a replay does not ask about it.
  StoreAnswer(kSelectionAnswer, answer);
  handled_ = true;
  return kActionDone;
}

ActionStatus CRecordablePrompts::PromptAutoRender(IMovieDocument* document) {
  IEditEngine* engine = document ? document->GetEditEngine() : nullptr;
  if (!engine || !engine->GetActiveObject()) return kActionDone;
  std::int16_t choice = 0;
  if (!RecordedAnswer(kAutoRenderAnswer, 1, choice)) {
    std::optional<int> chosen = Ui().ChooseOption(kAutoRenderDialog, last_auto_render_choice_);
    if (!chosen) {
      SetActionErrorId(kActionCancelledByUser);
      return kActionFailed;
    }
    choice = static_cast<std::int16_t>(std::clamp(*chosen, 0, 1));
  }
  // A replayed answer also becomes the preset of the next dialog.
  last_auto_render_choice_ = choice;
  // Choice 0 renders the active object and 1 deletes it.
  CActionPtr action(CreateAction(choice == 0 ? kActionRenderObject : kActionDeleteObject, document,
                                 engine->GetActiveObjectNumber(), nullptr));
  // Stored before the chosen action runs, so the answer is recorded even when that action fails.
  StoreAnswer(kAutoRenderAnswer, choice);
  IAppHost* host = document->GetHost();
  return host ? host->Execute(action) : kActionNotHandled;
}

CRecordablePrompts& RecordablePrompts() { return g_prompts ? *g_prompts : HostlessPrompts(); }

// Returns the previous object so that the caller can put it back; null brings the fallback into
// use again.
CRecordablePrompts* SetRecordablePrompts(CRecordablePrompts* prompts) { return std::exchange(g_prompts, prompts); }

ActionStatus PromptSelectionOutOfSegment(IMovieDocument* document, IUndoStep* recorder, IInterfaceList* call_list) {
  return RecordablePrompts().PromptSelectionOutOfSegment(document, recorder, call_list);
}

ActionStatus PromptAutoRender(IMovieDocument* document) { return RecordablePrompts().PromptAutoRender(document); }

// Hands back the previous eraser for restoring. While none is installed, a deselect answer clears
// nothing.
ISelectionEraser* SetSelectionEraser(ISelectionEraser* eraser) { return std::exchange(g_eraser, eraser); }

ISelectionEraser* GetSelectionEraser() { return g_eraser; }

}  // namespace mosaro

#pragma once
// Doubles of the helpers the road of an action feeds: the macro being
// recorded, the selection prompt and the float replay. Each records what it
// was told as text lines.

#include <functional>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/interfaces/float_replay.h"
#include "core/interfaces/macro_log.h"
#include "core/interfaces/selection_prompt.h"

namespace mosaro::test {

class RecordingMacroLog : public CComObject<IMacroLog> {
 public:
  void NoteDocument(IMovieDocument* document) override;
  void AppendAction(IAction* action, ISettingsTable* changes) override;
  void AppendUndoMarker() override { records.push_back("undo"); }
  void AppendRedoMarker() override { records.push_back("redo"); }
  void AppendValue(std::uint16_t command) override { records.push_back("value " + std::to_string(command)); }
  // Null unless the test sets a table to hand out (a new reference each time).
  ISettingsTable* BuildRelativeSettings(IAction* action) override;

  std::vector<std::string> records;
  ISettingsTable* relative = nullptr;
  std::vector<ISettingsTable*> appended_changes;
};

class RecordingSelectionPrompt : public CComObject<ISelectionPrompt> {
 public:
  void ClearSelectionPromptHandled() override { ++clears; }
  int clears = 0;
};

class RecordingFloatReplay : public CComObject<IFloatReplay> {
 public:
  ActionStatus ReplayUndoneStepsForFloat(bool no_parameters, IMovieDocument* document) override {
    calls.push_back({no_parameters, document});
    return replay ? replay() : kActionDone;
  }
  ActionStatus RepeatLastCreate(IMovieDocument* document) override {
    repeats.push_back(document);
    return kActionDone;
  }

  struct Call {
    bool no_parameters;
    IMovieDocument* document;
  };
  std::vector<Call> calls;
  std::vector<IMovieDocument*> repeats;
  std::function<ActionStatus()> replay;
};

}  // namespace mosaro::test

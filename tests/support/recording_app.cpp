/*
 * Implements the application doubles on top of state the test fills in: settings are copied out of
 * the host's table and actions are looked up in the handler's script list. The
 * RecordingApplication constructor creates the doubles that its getters hand out, so a test can
 * configure them at once.
 */
#include "tests/support/recording_app.h"

#include <algorithm>

#include "core/interfaces/action.h"
#include "core/settings_table.h"

namespace mosaro::test {

ISettingValue* RecordingAppHost::GetSettingValue(std::string_view name) {
  ISettingValue* value = settings ? settings->Lookup(name) : nullptr;
  // The caller gets its own copy, so changing it leaves the test's table as it was.
  return value ? value->Clone() : nullptr;
}

ISettingsTable* RecordingAppHost::BuildInkBrushSettings(IStringList* keys) {
  ISettingsTable* table = CreateSettingsTable();
  // Without settings the caller still gets a table, an empty one.
  if (settings) table->CopyFrom(settings.get(), nullptr, keys);
  return table;
}

ActionStatus ScriptedActionHandler::ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) {
  // Recorded before the lookup, so ids without a script appear too.
  executed.push_back(action->GetId());
  for (auto& [id, script] : scripts) {
    // The first script registered for an id wins; a later one for the same id does not run.
    if (id == action->GetId()) return script(action, recorder, call_list);
  }
  return kActionNotHandled;
}

RecordingApplication::RecordingApplication()
    : host(NewComObject<RecordingAppHost>()),
      handler(NewComObject<ScriptedActionHandler>()),
      macro(NewComObject<RecordingMacroLog>()),
      prompt(NewComObject<RecordingSelectionPrompt>()),
      float_replay(NewComObject<RecordingFloatReplay>()) {}

// Null takes away the active document and the active view together.
void RecordingApplication::Activate(IMovieDocument* document) {
  host->active_document = document;
  active_view = document != nullptr;
}

int RecordingApplication::Count(const std::string& event) const {
  return static_cast<int>(std::count(events.begin(), events.end(), event));
}

}  // namespace mosaro::test

#pragma once
// Doubles of the application as the road of an action sees it: the
// application object, its host interface and its action handler. The host's
// Execute and the handler's ExecuteAction run scripts the test sets; the
// refresh services count their calls. The host's settings are looked up in a
// table the test fills, and its current ink is whatever the test set.

#include <functional>
#include <string>
#include <vector>

#include "core/com_object.h"
#include "core/com_ptr.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/application.h"
#include "core/interfaces/ink.h"
#include "core/interfaces/settings.h"
#include "tests/support/recording_helpers.h"

namespace mosaro::test {

class RecordingAppHost : public CComObject<IAppHost> {
 public:
  ActionStatus Execute(IAction* action) override { return execute ? execute(action) : kActionNotHandled; }
  INamedObjectRegistry* GetShaperRegistry() override { return registry; }
  IUnknown* GetCurrentShaper() override { return current_shaper.AddRef(); }
  IMovieDocument* GetActiveMovieContext() override { return active_document; }
  // A copy of the entry of settings, or null.
  ISettingValue* GetSettingValue(std::string_view name) override;
  IInkInstance* GetCurrentInk() override { return current_ink.AddRef(); }
  // A table of copies of the listed entries of settings.
  ISettingsTable* BuildInkBrushSettings(IStringList* keys) override;
  ISettingValue* GetSettingObject(std::string_view name) override {
    return settings ? settings->Lookup(name) : nullptr;
  }
  ISettingsTable* GetNestedGlobalTable(std::string_view name) override {
    ISettingValue* value = GetSettingObject(name);
    return value ? value->GetTable() : nullptr;
  }
  IInkRegistry* GetInkRegistry() override { return ink_registry; }
  void SetHostInterface(IUnknown* p) override { host_interface = ComPtr<IUnknown>::Share(p); }
  IUnknown* GetHostInterface() override { return host_interface.get(); }
  IViewUpdateNotifier* GetViewUpdateNotifier() override { return notifier; }
  IThumbnailCache* GetThumbnailCache() override { return thumbnail_cache; }
  ITimeBar* GetTimeBar() override { return time_bar; }

  std::function<ActionStatus(IAction*)> execute;
  INamedObjectRegistry* registry = nullptr;
  CUnknownPtr current_shaper;
  IMovieDocument* active_document = nullptr;
  ComPtr<ISettingsTable> settings;
  ComPtr<IInkInstance> current_ink;
  IInkRegistry* ink_registry = nullptr;
  ComPtr<IUnknown> host_interface;
  IViewUpdateNotifier* notifier = nullptr;
  IThumbnailCache* thumbnail_cache = nullptr;
  ITimeBar* time_bar = nullptr;
};

using HandlerScript = std::function<ActionStatus(IAction*, IUndoStep*, IInterfaceList*)>;

// Runs the script of the action's id; ids without one are not handled.
class ScriptedActionHandler : public CComObject<IActionHandler> {
 public:
  ActionStatus ExecuteAction(IAction* action, IUndoStep* recorder, IInterfaceList* call_list) override;

  std::vector<std::pair<std::uint16_t, HandlerScript>> scripts;
  std::vector<std::uint16_t> executed;
};

class RecordingApplication : public IApplication {
 public:
  RecordingApplication();

  IAppHost* GetHost() override { return host.get(); }
  IActionHandler* GetActionHandler() override { return handler.get(); }
  bool HasActiveMovieView() override { return active_view; }
  std::vector<IMovieDocument*> GetOpenDocuments() override { return documents; }
  void RefreshToolSettings() override { events.push_back("refresh tools"); }
  void RefreshActiveView() override { events.push_back("refresh view"); }
  void RefreshAfterAction() override { events.push_back("refresh after action"); }
  void InvalidateBrushTipPicture() override { events.push_back("invalidate brush tip"); }
  IMacroLog* GetRecordingMacroLog() override {
    if (!recording) return nullptr;
    return recording_log ? recording_log : macro.get();
  }
  ISelectionPrompt* GetSelectionPrompt() override { return prompt.get(); }
  IFloatReplay* GetFloatReplay() override { return float_replay_in_force ? float_replay_in_force : float_replay.get(); }

  // Sets the script of an action id.
  void Handle(std::uint16_t id, HandlerScript script) { handler->scripts.emplace_back(id, std::move(script)); }
  // Makes the document the active one (and the active view present).
  void Activate(IMovieDocument* document);
  int Count(const std::string& event) const;

  ComPtr<RecordingAppHost> host;
  ComPtr<ScriptedActionHandler> handler;
  ComPtr<RecordingMacroLog> macro;
  ComPtr<RecordingSelectionPrompt> prompt;
  ComPtr<RecordingFloatReplay> float_replay;
  // A real float replay to use in place of the recording double.
  IFloatReplay* float_replay_in_force = nullptr;
  bool recording = false;
  // A real log to record into in place of the recording double.
  IMacroLog* recording_log = nullptr;
  bool active_view = false;
  std::vector<IMovieDocument*> documents;
  std::vector<std::string> events;
};

}  // namespace mosaro::test

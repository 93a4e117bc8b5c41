// Macro files from outside: any bytes must load or raise the archive
// exception; a loaded log must store and load again to the same bytes, and
// play through an application with no documents without harm.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "actions/macro_file.h"
#include "actions/macro_log.h"
#include "actions/macro_playback.h"
#include "core/exceptions.h"
#include "core/interfaces/app_host.h"
#include "core/interfaces/command_target.h"

namespace {

using namespace mosaro;

class InertHost : public CComObject<IAppHost>, public IMacroHost, public ICommandTarget {
 public:
  ActionStatus Execute(IAction*) override { return kActionDone; }
  INamedObjectRegistry* GetShaperRegistry() override { return nullptr; }
  IUnknown* GetCurrentShaper() override { return nullptr; }
  IMovieDocument* GetActiveMovieContext() override { return nullptr; }
  ISettingValue* GetSettingValue(std::string_view) override { return nullptr; }
  IInkInstance* GetCurrentInk() override { return nullptr; }
  ISettingsTable* BuildInkBrushSettings(IStringList*) override { return nullptr; }
  ISettingValue* GetSettingObject(std::string_view) override { return nullptr; }
  ISettingsTable* GetNestedGlobalTable(std::string_view) override { return nullptr; }
  IInkRegistry* GetInkRegistry() override { return nullptr; }
  void SetHostInterface(IUnknown*) override {}
  IUnknown* GetHostInterface() override { return nullptr; }
  IViewUpdateNotifier* GetViewUpdateNotifier() override { return nullptr; }
  IThumbnailCache* GetThumbnailCache() override { return nullptr; }
  ITimeBar* GetTimeBar() override { return nullptr; }

  IAppHost* GetHost() override { return this; }
  std::vector<IMovieDocument*> GetOpenDocuments() override { return {}; }
  std::vector<IMovieViewSite*> GetMovieViews(IMovieDocument*) override { return {}; }
  void PinActiveMovieView(IMovieViewSite*) override {}
  void CloseDocumentWindows(IMovieDocument*) override {}
  ICommandTarget& GetApplicationCommands() override { return *this; }
  ICommandTarget& GetDocumentCommands(IMovieDocument*) override { return *this; }
  ActionStatus Undo() override { return kActionDone; }
  ActionStatus Redo() override { return kActionDone; }
  void StopMacroRecording() override {}
  void WriteDocumentActiveLine(IMovieDocument*) override {}
  std::string GetProfileString(std::string_view, std::string_view) override { return {}; }

  bool OnCmdMsg(CommandId, CommandCode, CommandUpdate*) override { return true; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<CMacroLogRecord> records;
  try {
    records = LoadMacroFile(std::span(data, size));
  } catch (const CArchiveException&) {
    return 0;
  }
  const std::vector<std::uint8_t> first = StoreMacroFile(records);
  if (StoreMacroFile(LoadMacroFile(first)) != first) std::abort();

  ComPtr<InertHost> host(NewComObject<InertHost>());
  ComPtr<CMacroLog> log(NewComObject<CMacroLog>(*host));
  log->Records() = std::move(records);
  CActionPtr failed;
  RunMacro(*log, *host, failed);
  return 0;
}

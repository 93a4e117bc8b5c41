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
#include "tests/support/recording_app.h"

namespace {

using namespace mosaro;

// Every action is done and nothing is looked up; playback runs on no document.
class InertHost : public test::RecordingAppHost, public IMacroHost, public ICommandTarget {
 public:
  InertHost() {
    execute = [](IAction*) { return kActionDone; };
  }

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

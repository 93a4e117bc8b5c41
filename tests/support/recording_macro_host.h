#pragma once
// IMacroHost for tests: forwards the host and the open documents to a
// RecordingApplication and records every other request as a text line
// ("pin <view label>", "unpin", "close <title>", "app command <id>",
// "document command <title> <id>", "undo", "redo", "stop recording",
// "active line <title or none>"). Undo and Redo run hooks when set.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/interfaces/command_target.h"
#include "core/interfaces/macro_log.h"
#include "tests/support/recording_app.h"

namespace mosaro::test {

class RecordingMacroHost : public IMacroHost {
 public:
  explicit RecordingMacroHost(RecordingApplication& app);

  IAppHost* GetHost() override { return app_.GetHost(); }
  std::vector<IMovieDocument*> GetOpenDocuments() override { return app_.GetOpenDocuments(); }
  std::vector<IMovieViewSite*> GetMovieViews(IMovieDocument* document) override;
  void PinActiveMovieView(IMovieViewSite* view) override;
  void CloseDocumentWindows(IMovieDocument* document) override;
  ICommandTarget& GetApplicationCommands() override { return app_commands_; }
  ICommandTarget& GetDocumentCommands(IMovieDocument* document) override;
  ActionStatus Undo() override;
  ActionStatus Redo() override;
  void StopMacroRecording() override;
  void WriteDocumentActiveLine(IMovieDocument* document) override;
  std::string GetProfileString(std::string_view section, std::string_view key) override;

  // Views by document, labelled for the "pin" lines.
  void AddView(IMovieDocument* document, IMovieViewSite* view, std::string label);

  std::vector<std::string> events;
  std::function<ActionStatus()> undo;
  std::function<ActionStatus()> redo;
  // "section/key" -> value.
  std::map<std::string, std::string> profile;

 private:
  class Commands : public ICommandTarget {
   public:
    Commands(std::vector<std::string>& events, std::string prefix) : events_(events), prefix_(std::move(prefix)) {}
    bool OnCmdMsg(CommandId id, CommandCode code, CommandUpdate* update) override;
    void SetPrefix(std::string prefix) { prefix_ = std::move(prefix); }

   private:
    std::vector<std::string>& events_;
    std::string prefix_;
  };

  RecordingApplication& app_;
  std::map<IMovieDocument*, std::vector<IMovieViewSite*>> views_;
  std::map<IMovieViewSite*, std::string> labels_;
  Commands app_commands_{events, "app command"};
  Commands document_commands_{events, "document command"};
};

}  // namespace mosaro::test

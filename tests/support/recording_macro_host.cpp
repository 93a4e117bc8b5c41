/*
 * Answers a macro's requests from tables the test fills, and logs the requests that act. Both
 * command targets hold a reference to the host's own event list, so commands and direct calls land
 * there in the order they happened.
 */
#include "tests/support/recording_macro_host.h"

#include "core/interfaces/movie_document.h"

namespace mosaro::test {
namespace {

std::string TitleOf(IMovieDocument* document) { return document ? document->GetTitle() : "none"; }

}  // namespace

RecordingMacroHost::RecordingMacroHost(RecordingApplication& app) : app_(app) {}

bool RecordingMacroHost::Commands::OnCmdMsg(CommandId id, CommandCode code, CommandUpdate*) {
  // Other codes, such as state queries, are reported as unhandled and leave no line.
  if (code != CommandCode::kCommand) return false;
  events_.push_back(prefix_ + " " + std::to_string(id));
  return true;
}

std::vector<IMovieViewSite*> RecordingMacroHost::GetMovieViews(IMovieDocument* document) {
  auto it = views_.find(document);
  return it == views_.end() ? std::vector<IMovieViewSite*>{} : it->second;
}

void RecordingMacroHost::PinActiveMovieView(IMovieViewSite* view) {
  // A view that was never added gets an empty label inserted here and is logged as "pin ".
  events.push_back(view ? "pin " + labels_[view] : "unpin");
}

void RecordingMacroHost::CloseDocumentWindows(IMovieDocument* document) {
  events.push_back("close " + TitleOf(document));
}

ICommandTarget& RecordingMacroHost::GetDocumentCommands(IMovieDocument* document) {
  // One target serves every document and only its prefix changes, so send the command before
  // asking for another document's target; otherwise it is logged under the later title.
  document_commands_.SetPrefix("document command " + TitleOf(document));
  return document_commands_;
}

ActionStatus RecordingMacroHost::Undo() {
  events.push_back("undo");
  // The line goes in first, so whatever the hook records comes after it.
  return undo ? undo() : kActionDone;
}

ActionStatus RecordingMacroHost::Redo() {
  events.push_back("redo");
  return redo ? redo() : kActionDone;
}

void RecordingMacroHost::StopMacroRecording() {
  events.push_back("stop recording");
  app_.recording = false;
}

void RecordingMacroHost::WriteDocumentActiveLine(IMovieDocument* document) {
  events.push_back("active line " + TitleOf(document));
}

std::string RecordingMacroHost::GetProfileString(std::string_view section, std::string_view key) {
  auto it = profile.find(std::string(section) + "/" + std::string(key));
  return it == profile.end() ? std::string() : it->second;
}

void RecordingMacroHost::AddView(IMovieDocument* document, IMovieViewSite* view, std::string label) {
  views_[document].push_back(view);
  labels_[view] = std::move(label);
}

}  // namespace mosaro::test

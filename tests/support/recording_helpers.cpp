/*
 * Fills the macro log's public lists and hands out the table a test has set.
 */
#include "tests/support/recording_helpers.h"

#include "core/interfaces/action.h"
#include "core/interfaces/movie_document.h"
#include "core/interfaces/settings.h"

namespace mosaro::test {

void RecordingMacroLog::NoteDocument(IMovieDocument* document) {
  records.push_back("note " + (document ? document->GetTitle() : std::string("none")));
}

void RecordingMacroLog::AppendAction(IAction* action, ISettingsTable* changes) {
  records.push_back("action " + std::to_string(action->GetId()));
  // One entry per action line, null included, held without a reference: compare the pointer, but
  // don't count on the table still being alive.
  appended_changes.push_back(changes);
}

ISettingsTable* RecordingMacroLog::BuildRelativeSettings(IAction*) {
  if (relative) relative->AddRef();
  return relative;
}

}  // namespace mosaro::test

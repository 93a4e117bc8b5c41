#pragma once
// The workspace of the main window: the open movie windows written to the
// profile when the main window closes, and rebuilt at start-up when the
// preference "LoadMovieOnStartup" is on and the screen has the size the main
// window stored (model/workspace_entries.h holds the entries). A damaged
// list restores nothing; documents already reopened stay open.

namespace mosaro {

class CWispApp;

void SaveWorkspace(CWispApp& app);
void RestoreWorkspace(CWispApp& app);

}  // namespace mosaro

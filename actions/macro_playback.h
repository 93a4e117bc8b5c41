#pragma once
// Playing a macro: the log's records from the head, through the application.
//
// Undo and Redo markers run Edit > Undo and Redo; a document note makes the
// named document's view (the first showing the noted time, else its first
// view) the pinned active view and names the document in the history log;
// File Close closes every window of the active document, File New and Open go
// to the application's commands and every other command to the active
// document's; an action runs again as a new action of the record's id on the
// document it names (else the active one) with the record's parameter table
// itself, so that values its executor stores there carry over to the next
// run. A change of the current time ("timeChangeType") is recomputed first on
// that document's engine: movie start, movie end, segment start, segment end,
// previous frame (the last one before the start), next frame (the first one
// at the end), or the stored time; other types keep the stored time.
//
// The run holds the wait cursor and the mouse for the main window; every way
// out releases both and the pin. A named document that is not open shows
// 60000 and ends the run with status 2; relative changes that cannot be
// applied show 60024 and end it with status 2; an action that ends with a
// status other than 1 and 3 ends the run with that status. failed_action is
// then the action that could not run. A run without an action record gives 1.

#include "actions/action.h"
#include "actions/macro_log.h"

namespace mosaro {

ActionStatus RunMacro(CMacroLog& log, IMacroHost& host, CActionPtr& failed_action);

}  // namespace mosaro

#pragma once
// The file browser in the editor: its document classes over the application
// (opening, the open documents, the thumbnail cache), opening it from the
// main window's commands, and reopening it at start-up when it was visible
// at the last close.

#include "platform/ui/doc_template.h"

namespace mosaro {

class CWispApp;

ui::DocTemplate::Factories FileBrowserClasses(CWispApp& app);
// Opens the browser's window (the main frame's create_browser hook).
void OpenFileBrowser(CWispApp& app);
// At start-up: opens the browser when the last close saved it visible.
void ReopenFileBrowser(CWispApp& app);

}  // namespace mosaro

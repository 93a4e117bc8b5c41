#pragma once
// The Tool Properties window of the running editor: the main frame makes
// it through hooks installed here at start-up, the dialog of a template from
// the dialogs' registry and the template of the current tool (the "shaper"
// setting).

#include <string_view>

namespace mosaro {

class CWispApp;

// The dialog template of a tool (the tool palette's table; 193 for the
// floating selection), 0 for a tool without one.
int ToolPropertiesTemplateOf(std::string_view tool);
void InstallToolPropertiesHooks(CWispApp& app);
void RemoveToolPropertiesHooks();

}  // namespace mosaro

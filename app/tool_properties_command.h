#pragma once
// The tool properties window of the running editor: the dialog of the
// current tool (the "shaper" setting), made through the dialogs' registry.
// Settings > Tool Properties... (Ctrl+T) closes an open window and otherwise
// opens the current tool's, activated; the floating selection's page opens
// only while the active movie has a floating layer. Each idle refresh of the
// panels shows the settings again in the open window.

#include <string_view>

class QWidget;

namespace mosaro {

class CWispApp;

inline constexpr int kToolPropertiesCommand = 30085;

// The dialog template of a tool, 0 for a tool without one.
int ToolPropertiesTemplateOf(std::string_view tool);
void OnToolProperties(CWispApp& app);
// The open tool properties window, or null.
QWidget* OpenToolPropertiesWindow();
void RefreshToolProperties();

}  // namespace mosaro

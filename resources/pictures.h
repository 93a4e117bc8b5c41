#pragma once
// The pictures of the buttons: each command's icon name in the freedesktop
// icon theme the system ships, read at run time from the theme folder (SVG
// through Qt's SVG icon engine). The light theme is used on a light palette,
// its dark variant on a dark one. A command without an entry, or a theme
// that is missing or lacks the icon, gives a null icon: the caller keeps its
// own face for the button.

#include <QIcon>
#include <QString>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/interfaces/command_target.h"

namespace mosaro {

// The table: command id and icon name, movie tool-bar buttons in bar order.
const std::vector<std::pair<CommandId, const char*>>& CommandPictureNames();

// The folder the themes are read from ("/usr/share/icons" unless set).
void SetPictureThemeFolder(const QString& folder);

QIcon CommandPicture(CommandId id);

// The tool palette's pictures: tool command id (34500-34519) and icon name.
const std::vector<std::pair<CommandId, const char*>>& ToolPictureNames();
// The tool's icon, null when the theme or the icon is missing.
QIcon ToolPicture(CommandId id);

// Receives one line for each table icon that cannot be loaded, the first
// time it is asked for (none is set: nothing is reported).
void SetMissingPictureReporter(std::function<void(const std::string& line)> reporter);

}  // namespace mosaro

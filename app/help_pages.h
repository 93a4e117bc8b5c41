#pragma once
// Help as pages of the user guide: a help id (a command, a dialog's template,
// a Help-menu item) names a page of the guide, which opens in the desktop's
// browser. The guide lies in ../share/doc/mosaro from the program's folder in
// an installed copy, or in the source tree's docs/ for a build-tree run.

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace mosaro {

// The page of the guide, with an optional "#anchor", for a help id; ids given
// with the command (0x10000) or dialog (0x20000) offsets are taken as the
// plain id. An id without a page of its own gives the contents page.
std::string HelpPageFor(std::uint32_t help_id);

// Every page the table names, once per row.
std::vector<std::string> AllHelpPages();

// The folder of the guide: the installed one when it holds the contents page,
// else the source tree's; empty when neither does.
QString HelpFolder();

// The file:// URL of a help id's page, or an empty URL without a guide.
QUrl HelpUrlFor(std::uint32_t help_id);

// Opens URLs for help; by default the desktop's browser. Tests record instead.
using HelpUrlOpener = std::function<bool(const QUrl&)>;
void SetHelpUrlOpener(HelpUrlOpener opener);

// Opens the page of a help id; false when there is no guide or it did not open.
bool OpenHelpTopic(std::uint32_t help_id);

}  // namespace mosaro

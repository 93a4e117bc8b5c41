#pragma once
// The message texts of the string table that code below the window tier shows
// (exception reports, action errors, the undo road), by string id. The texts
// are the program's own and are used exactly as written, "%s"-style
// placeholders included.

#include <string_view>

namespace mosaro {

// The text of a string id; empty for an id the table does not hold.
std::string_view LoadMessageText(unsigned id);

}  // namespace mosaro

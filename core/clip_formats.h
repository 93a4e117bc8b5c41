#pragma once
// Registered clipboard formats: each distinct name gets a number from 0xC000
// up for the life of the process; registering a name again gives the same
// number. Names compare case-sensitively.

#include <optional>
#include <string>
#include <string_view>

#include "core/interfaces/clipboard.h"

namespace mosaro {

inline constexpr ClipFormat kFirstRegisteredFormat = 0xC000;

// 0 for an empty name.
ClipFormat RegisterClipboardFormat(std::string_view name);
// The name of a registered format; nullopt for standard or unknown ones.
std::optional<std::string> ClipboardFormatName(ClipFormat format);

}  // namespace mosaro

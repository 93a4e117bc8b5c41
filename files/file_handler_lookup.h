#pragma once
// Which file handler and bit depth a file name stands for.
//
// The extension is the text after the last "." that follows the last "/",
// "\" or ":". "omclip.ini" in the settings folder may name a handler for an
// extension (section "Extensions", key = the extension, value = the handler's
// four characters, optionally followed by the bit depth: "DIB 8"); a depth
// outside 1..32 counts as 0 (unknown). Otherwise the built-in table answers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/interfaces/avi_stream.h"

namespace mosaro {

struct HandlerLookup {
  FourCC handler = 0;  // 0: none
  int bit_depth = 0;   // 0: unknown
};

// The extension of a path, or nullopt when it has none.
std::optional<std::string_view> FindExtension(std::string_view path);
HandlerLookup LookupFileHandler(const std::string& path);

}  // namespace mosaro

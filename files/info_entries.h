#pragma once
// Information entries: the information channel holds one text sample per
// frame, a run of lines separated by CR LF; an entry is a line "key=value".
// Blanks before the key are skipped; the key must be followed directly by
// "="; the value runs to the end of the line without trailing blanks, CR and
// LF. Lines of blanks only are ignored. An empty sample is "\r\n".

#include <optional>
#include <string>
#include <string_view>

namespace mosaro {

// The value of the first line whose key matches; nullopt when none does.
std::optional<std::string> FindInfoEntry(std::string_view sample, std::string_view key);

// The sample with every line of the key dropped and, for a non-empty value,
// "key=value\r\n" appended; nullopt when the value is empty and no line was
// dropped (nothing to write). A sample left empty becomes "\r\n".
std::optional<std::string> SetInfoEntryInSample(std::string_view sample, std::string_view key, std::string_view value);

}  // namespace mosaro

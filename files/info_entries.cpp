/*
 * Looks up and rewrites entries in one text sample. Both public functions split the sample with
 * Lines and test each line with ValueOf, so they agree on what counts as an entry; the split lines
 * are views into the caller's text, and results are copies.
 */
#include "files/info_entries.h"

#include <vector>

namespace mosaro {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The lines of a sample, without their CR LF.
std::vector<std::string_view> Lines(std::string_view sample) {
  std::vector<std::string_view> lines;
  while (!sample.empty()) {
    const std::size_t end = sample.find_first_of("\r\n");
    lines.push_back(sample.substr(0, end));
    if (end == std::string_view::npos) break;
    // A run of CR and LF in any mix is one break, so empty lines between entries vanish.
    std::size_t next = end;
    while (next < sample.size() && (sample[next] == '\r' || sample[next] == '\n')) ++next;
    sample.remove_prefix(next);
  }
  return lines;
}

bool IsBlankLine(std::string_view line) {
  for (char c : line) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

// The value of the line when its key matches, else nullopt.
std::optional<std::string_view> ValueOf(std::string_view line, std::string_view key) {
  std::size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  line.remove_prefix(at);
  // The length test comes first because line[key.size()] must exist. Letter case counts, and
  // "title =x" does not match "title".
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') return std::nullopt;
  std::string_view value = line.substr(key.size() + 1);
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  return value;
}

}  // namespace

std::optional<std::string> FindInfoEntry(std::string_view sample, std::string_view key) {
  for (std::string_view line : Lines(sample)) {
    if (IsBlankLine(line)) continue;
    if (auto value = ValueOf(line, key)) return std::string(*value);
  }
  return std::nullopt;
}

std::optional<std::string> SetInfoEntryInSample(std::string_view sample, std::string_view key, std::string_view value) {
  std::string out;
  bool dropped = false;
  for (std::string_view line : Lines(sample)) {
    if (!IsBlankLine(line) && ValueOf(line, key)) {
      dropped = true;
      // Duplicates go too, and the new entry is appended last, so a changed entry moves to the
      // end.
      continue;
    }
    if (IsBlankLine(line)) continue;
    out.append(line);
    out.append("\r\n");
  }
  // Writing the value an entry already has still returns a sample.
  if (value.empty() && !dropped) return std::nullopt;
  if (!value.empty()) {
    out.append(key);
    out.push_back('=');
    out.append(value);
    out.append("\r\n");
  }
  if (out.empty()) out = "\r\n";
  return out;
}

}  // namespace mosaro

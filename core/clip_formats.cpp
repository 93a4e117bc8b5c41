/*
 * Keeps registered names in one growing list and uses a name's place in it as its format number.
 */
#include "core/clip_formats.h"

#include <vector>

namespace mosaro {
namespace {

std::vector<std::string>& Names() {
  static std::vector<std::string> names;
  return names;
}

}  // namespace

ClipFormat RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  std::vector<std::string>& names = Names();
  // Entries are never removed or moved, so numbers stay valid: the first name is 0xC000, the
  // second 0xC001.
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return kFirstRegisteredFormat + static_cast<ClipFormat>(i);
  }
  names.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<ClipFormat>(names.size() - 1);
}

std::optional<std::string> ClipboardFormatName(ClipFormat format) {
  const std::vector<std::string>& names = Names();
  // The lower bound is tested first, so that the subtraction cannot go below zero.
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= names.size()) return std::nullopt;
  return names[format - kFirstRegisteredFormat];
}

}  // namespace mosaro

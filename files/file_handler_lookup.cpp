/*
 * Resolves a path to a handler code and a bit depth in two stages: LookupFileHandler cuts off the
 * extension, asks the settings file for it, and turns to the built-in table only when that gives
 * no value. The profile is loaded anew for each path that has an extension, so nothing is kept
 * between calls. An unknown or absent extension gives handler 0 and depth 0.
 */
#include "files/file_handler_lookup.h"

#include <charconv>

#include "core/ascii_case.h"
#include "core/exceptions.h"
#include "platform/profile/profile.h"

namespace mosaro {

namespace {

struct BuiltIn {
  std::string_view extension;
  const char* handler;
  int bit_depth;
};
constexpr BuiltIn kBuiltIn[] = {
    {"fli", "AFLI", 8}, {"flc", "AFLC", 8}, {"cel", "DIB ", 8}, {"tga", "DIB ", 24},
    {"jpg", "DIB ", 24}, {"tif", "DIB ", 24}, {"pcx", "DIB ", 8}, {"gif", "DIB ", 8},
    {"bmp", "DIB ", 24}, {"dib", "DIB ", 24}, {"rle", "MRLE", 8},  {"png", "DIB ", 24},
    {"jpeg", "DIB ", 24}, {"tiff", "DIB ", 24},
};

// The profile's value is read into a buffer of this many characters.
constexpr std::size_t kMostValue = 18;

std::optional<std::string> ProfileValue(std::string_view extension) {
  try {
    const Profile profile = Profile::Load(ConfigDirectory() / "omclip.ini");
    std::string value = profile.GetString("Extensions", extension, "");
    if (value.empty()) return std::nullopt;
    if (value.size() > kMostValue) value.resize(kMostValue);
    return value;
  } catch (const CFileException&) {
    return std::nullopt;  // an unreadable file names no handler
  }
}

}  // namespace

std::optional<std::string_view> FindExtension(std::string_view path) {
  const std::size_t separator = path.find_last_of("/\\:");
  const std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = path.rfind('.');
  // In "a.b/c" the last dot stands before the name, so there is no extension; "name." has an empty
  // one, which is not nullopt.
  if (dot == std::string_view::npos || dot < name) return std::nullopt;
  return path.substr(dot + 1);
}

HandlerLookup LookupFileHandler(const std::string& path) {
  const std::optional<std::string_view> extension = FindExtension(path);
  if (!extension) return {};
  if (const std::optional<std::string> value = ProfileValue(*extension)) {
    HandlerLookup found{MakeFourCC(std::string_view(*value).substr(0, 4)), 0};
    if (value->size() > 4) {
      // "DIB 8" splits into "DIB " and "8": the handler's fourth character is the blank itself.
      std::string_view rest = std::string_view(*value).substr(4);
      while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
      // std::from_chars takes no leading plus sign, so it is skipped here.
      if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
      int depth = 0;
      // Text that is no number leaves depth at 0; "8x" gives 8.
      std::from_chars(rest.data(), rest.data() + rest.size(), depth);
      found.bit_depth = depth >= 1 && depth <= 32 ? depth : 0;
    }
    return found;
  }
  for (const BuiltIn& row : kBuiltIn) {
    if (EqualsIgnoringAsciiCase(row.extension, *extension)) return {MakeFourCC(row.handler), row.bit_depth};
  }
  return {};
}

}  // namespace mosaro

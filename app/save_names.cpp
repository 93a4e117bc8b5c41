/*
 * Decides what a saved file is called and which writer its name selects. The rules come from the
 * program's string resources: the filter texts supply patterns, and SaveFileTypes builds from its
 * own strings the table shared by the dialog request, SaveAsTarget and IsKnownSaveExtension.
 * Extensions are passed around in lower case with their leading dot, and an empty one matches no
 * pattern.
 */
#include "app/save_names.h"

#include <algorithm>

#include "core/ascii_case.h"
#include "platform/movie/file_handlers.h"
#include "resources/program_resources.h"

namespace mosaro {
namespace {

constexpr std::string_view kCutCharacters = " #%;/\\";

}  // namespace

// Takes the text between the first opening parenthesis and the next closing one: "Movies
// (*.avi;*.mov)" gives "*.avi;*.mov". If either is missing the result is empty.
std::string FilterPatternOf(std::string_view text) {
  const std::size_t open = text.find('(');
  if (open == std::string_view::npos) return {};
  const std::size_t close = text.find(')', open + 1);
  if (close == std::string_view::npos) return {};
  return std::string(text.substr(open + 1, close - open - 1));
}

std::string GetFilterPattern(int id) {
  const auto text = ProgramResources().Strings().Find(id);
  return text ? FilterPatternOf(*text) : std::string();
}

// "Clip.AVI" gives ".avi", and a name without a dot gives an empty string. Only ASCII letters are
// lowered.
std::string LowerExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string ext(name.substr(dot));
  for (char& c : ext) c = LowerAscii(c);
  return ext;
}

// Compares "*" plus the extension with each whole piece of the pattern. For ".tif" in
// "*.jpg;*.tif" the first piece ends at 5, the search resumes at 6 and the second piece matches.
// Spaces are not trimmed.
bool ExtensionMatchesPattern(std::string_view ext, std::string_view pattern) {
  if (ext.empty()) return false;
  const std::string wanted = std::string("*").append(ext);
  std::size_t start = 0;
  while (start <= pattern.size()) {
    std::size_t end = pattern.find_first_of(",;", start);
    if (end == std::string_view::npos) end = pattern.size();
    if (EqualsIgnoringAsciiCase(pattern.substr(start, end - start), wanted)) return true;
    start = end + 1;
  }
  return false;
}

// Cuts to eight bytes first and then at the first unwanted character: "Holiday Trip" becomes
// "Holiday " and then "Holiday", followed by the extension.
std::string TitleSaveName(std::string_view title, std::string_view filter_extension) {
  std::string name(title.substr(0, 8));
  const std::size_t cut = name.find_first_of(kCutCharacters);
  if (cut != std::string::npos) name.erase(cut);
  return name + std::string(filter_extension);
}

// The order matters, not the numeric value: a position in this list is the dialog's filter index,
// and the first entry is the fallback in SaveAsTarget.
const std::vector<int>& SaveFileTypeIds() {
  static const std::vector<int> ids = {61369, 61370, 61371, 61372, 61373, 61374, 61375, 61376,
                                       61377, 61378, 61379, 61380, 61393, 61381, 61382, 61383};
  return ids;
}

const std::vector<SaveFileType>& SaveFileTypes() {
  static const std::vector<SaveFileType> types = [] {
    std::vector<SaveFileType> list;
    for (int id : SaveFileTypeIds()) {
      std::string text = ProgramResources().Strings().Load(id);
      const std::size_t dot = text.rfind('.');
      // Four characters from the last dot make the pattern, so a text ending in ".avi)" gives
      // "*.avi"; a text without a dot gives "*". This has to happen before text is moved into the
      // entry.
      std::string pattern = dot == std::string::npos ? std::string("*") : std::string("*").append(text, dot, 4);
      list.push_back({id, std::move(text), std::move(pattern)});
    }
    return list;
  }();
  return types;
}

FileDialogRequest SaveAsRequest(std::string name) {
  FileDialogRequest request;
  request.save = true;
  request.title = ProgramResources().Strings().Load(kSaveAsTitle);
  request.default_extension = ".avi";
  request.on_accept = SaveAsTarget;
  request.on_type_change = [](const std::string& shown, int index) {
    const auto& list = SaveFileTypes();
    if (index < 0 || index >= static_cast<int>(list.size())) return shown;
    return RewriteExtensionForType(shown, list[static_cast<std::size_t>(index)].text);
  };
  std::string def_ext = LowerExtension(name);
  if (!def_ext.empty()) def_ext.erase(0, 1);
  const auto& types = SaveFileTypes();
  for (std::size_t i = 0; i < types.size(); ++i) {
    const SaveFileType& type = types[i];
    request.filters.emplace_back(type.text, type.pattern);
    // There is no break, so when several types contain the extension the last one is preselected.
    if (!def_ext.empty() && type.pattern.substr(1).find(def_ext) != std::string::npos)
      request.filter_index = static_cast<int>(i);
  }
  // Reached for a name with no dot or with one at its very end; "clip" and "clip." both become
  // "clip.avi".
  if (def_ext.empty()) {
    if (name.find('.') == std::string::npos) name += '.';
    name += "avi";
  }
  request.initial_path = name;
  return request;
}

// Replaces everything after the first dot of the file name, so dots in folder names do not count:
// "/a.b/clip.old.avi" with a type text containing "*.mov" becomes "/a.b/clip.mov".
std::string RewriteExtensionForType(std::string_view name, std::string_view type_text) {
  const std::size_t type_dot = type_text.find('.');
  if (type_dot == std::string_view::npos) return std::string(name);
  const std::string_view ext = type_text.substr(type_dot + 1, 3);
  const std::size_t slash = name.rfind('/');
  const std::size_t base = slash == std::string_view::npos ? 0 : slash + 1;
  std::string result(name);
  const std::size_t dot = result.find('.', base);
  if (dot == std::string::npos) {
    result += '.';
  } else {
    result.erase(dot + 1);
  }
  return result + std::string(ext);
}

bool IsKnownSaveExtension(std::string_view ext) {
  if (ext.size() < 2 || ext.front() != '.') return false;
  // The handler lookup takes the extension without its dot, while the patterns below are matched
  // with it.
  if (movie::FindFileHandler(ext.substr(1))) return true;
  const auto& types = SaveFileTypes();
  return std::any_of(types.begin(), types.end(), [ext](const SaveFileType& t) { return ExtensionMatchesPattern(ext, t.pattern); });
}

// Keeps a name whose extension is known and otherwise appends the chosen type's: "clip.xyz" with
// "*.avi" becomes "clip.xyz.avi". An index outside the list selects the first type.
std::string SaveAsTarget(std::string_view name, int filter_index) {
  const std::size_t slash = name.rfind('/');
  const std::string_view base = name.substr(slash == std::string_view::npos ? 0 : slash + 1);
  if (base.find('.') != std::string_view::npos && WritesUnderItsName(name)) return std::string(name);
  const auto& types = SaveFileTypes();
  const SaveFileType& chosen = types[filter_index >= 0 && filter_index < static_cast<int>(types.size())
                                         ? static_cast<std::size_t>(filter_index) : 0];
  std::string target(name);
  // A name that ends in its dot takes the extension after it.
  if (!target.empty() && target.back() == '.') target.pop_back();
  return target + chosen.pattern.substr(1);
}

// A name without an extension counts as writable, because the callers add one themselves. Only the
// part after the last slash is examined.
bool WritesUnderItsName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view base = path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  const std::size_t dot = base.rfind('.');
  return dot == std::string_view::npos || IsKnownSaveExtension(base.substr(dot));
}

// ext must be the actual ending of name, since its length is used to cut the stem. A digit before
// it asks for a series: "shot01.jpg" is a series and "shot.jpg" one frame. "anim.gif" with several
// frames is saved as a movie, while "anim1.gif" is still a series.
SaveWriter ChooseSaveWriter(std::string_view name, std::string_view ext, bool allow_macro_file, bool several_frames) {
  if (allow_macro_file && ExtensionMatchesPattern(ext, GetFilterPattern(kMacroFilter))) return SaveWriter::kMacro;
  // The still types, and the longer names of two of them.
  if ((ext.size() == 4 && ExtensionMatchesPattern(ext, GetFilterPattern(kStillPictureFilter))) || ext == ".jpeg" ||
      ext == ".tiff") {
    const std::string_view stem = name.substr(0, name.size() - ext.size());
    const bool digit = !stem.empty() && stem.back() >= '0' && stem.back() <= '9';
    if (!digit && several_frames && ext == ".gif") return SaveWriter::kDocument;
    return digit ? SaveWriter::kStillSeries : SaveWriter::kStillFrame;
  }
  return SaveWriter::kDocument;
}

// An untitled document takes any name. Otherwise the extension must stay the same or be an AVI
// type, and the path must differ: "a.avi" saved as "b.avi" is adopted, while a copy in another
// format is not.
bool SaveAdoptsName(std::string_view document_path, std::string_view name, std::string_view ext) {
  if (document_path.empty()) return true;
  if (ext == LowerExtension(document_path) || ExtensionMatchesPattern(ext, GetFilterPattern(kAviFilter)))
    return name != document_path;
  return false;
}

}  // namespace mosaro

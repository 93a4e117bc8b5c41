/*
 * Asks fontconfig for the installed outline families and turns names into positions in that list
 * and back. ReadOutlineFaceNames does the query, and OutlineFaceNames keeps its result in a static
 * that the lookups share. FindFaceByName lets fontconfig expand a name into candidate families and
 * tries each with FaceNumber.
 */
#include "platform/fonts/font_faces.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "core/ascii_case.h"

namespace mosaro {
namespace {

struct PatternDeleter {
  void operator()(FcPattern* p) const { FcPatternDestroy(p); }
};
struct ObjectSetDeleter {
  void operator()(FcObjectSet* s) const { FcObjectSetDestroy(s); }
};
struct FontSetDeleter {
  void operator()(FcFontSet* s) const { FcFontSetDestroy(s); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

std::vector<std::string> ReadOutlineFaceNames() {
  std::vector<std::string> names;
  PatternPtr pattern(FcPatternCreate());
  FcPatternAddBool(pattern.get(), FC_OUTLINE, FcTrue);
  std::unique_ptr<FcObjectSet, ObjectSetDeleter> objects(FcObjectSetBuild(FC_FAMILY, nullptr));
  std::unique_ptr<FcFontSet, FontSetDeleter> fonts(FcFontList(nullptr, pattern.get(), objects.get()));
  if (!fonts) return names;
  for (int i = 0; i < fonts->nfont; ++i) {
    FcChar8* family = nullptr;
    // A font can carry several family names, so n runs until there is no match. Each is copied, as
    // the strings belong to the font set.
    for (int n = 0; FcPatternGetString(fonts->fonts[i], FC_FAMILY, n, &family) == FcResultMatch; ++n) {
      names.emplace_back(reinterpret_cast<const char*>(family));
    }
  }
  // Sorting comes first because unique drops only adjacent duplicates, which the styles of one
  // family produce.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

int FaceNumber(std::string_view family) {
  const auto& names = OutlineFaceNames();
  // A linear search, since the byte order of the list is not a case-blind order. Of names that
  // differ only in case, the lowest number wins.
  const auto found = std::ranges::find_if(names, [&](const std::string& n) { return EqualsIgnoringAsciiCase(n, family); });
  return found == names.end() ? -1 : static_cast<int>(found - names.begin());
}

}  // namespace

const std::vector<std::string>& OutlineFaceNames() {
  static const std::vector<std::string> names = ReadOutlineFaceNames();
  return names;
}

int FindFaceByName(std::string_view name) {
  if (name.empty()) return -1;
  PatternPtr pattern(FcPatternCreate());
  // A string_view need not end in a zero byte, which fontconfig's string call requires.
  const std::string text(name);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(text.c_str()));
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcValue value;
  FcValueBinding binding;
  for (int n = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, n, &value, &binding) == FcResultMatch; ++n) {
    if (binding == FcValueBindingWeak || value.type != FcTypeString) continue;
    const int face = FaceNumber(reinterpret_cast<const char*>(value.u.s));
    if (face >= 0) return face;
  }
  return -1;
}

bool GetFaceName(int face, std::string* name) {
  const auto& names = OutlineFaceNames();
  if (face < 0 || face >= static_cast<int>(names.size())) return false;
  *name = names[static_cast<std::size_t>(face)];
  return true;
}

int DefaultFaceNumber() {
  // Turns -1 into 0. With an empty face list GetFaceName refuses that 0 too.
  static const int face = std::max(FindFaceByName("Arial"), 0);
  return face;
}

}  // namespace mosaro

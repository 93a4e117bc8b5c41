#pragma once
// The file browser's entries: one per listed file, kept in a list that sorts
// alphabetically, by time last edited or by media type.
//
// Names compare without regard to ASCII case. Every sort is stable. The time
// order reads each file's modification time once per sort and puts newer
// files first; files whose time cannot be read (deleted since the scan) go
// last, by name.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mosaro::ui {
class StringTable;
}

namespace mosaro::browser {

// The sort orders are the ids of their names in the string table.
constexpr int kSortAlphabetical = 61296;
constexpr int kSortTimeLastEdited = 61297;
constexpr int kSortMediaType = 61298;

struct CFileNameEntry {
  CFileNameEntry() = default;
  explicit CFileNameEntry(std::int32_t kind) : kind(kind) {}
  explicit CFileNameEntry(std::string name);
  CFileNameEntry(std::string name, std::string path);

  // Takes the string-table text of `kind` as the name; answers its length.
  int LoadName(const ui::StringTable& strings);

  std::int32_t kind = 0;  // a string-table id, or 0
  std::string name;       // as shown
  std::string path;       // full path
  std::string extension;  // after the name's last ".", upper case; empty without "."
};

// The upper-cased text after the last "." (empty when there is none).
std::string ExtensionOf(std::string_view name);
// <0, 0 or >0 as a is before, equal to or after b, without regard to case.
int CompareNoCase(std::string_view a, std::string_view b);

class FileList {
 public:
  // Nothing when unchanged; the three known orders sort, any other value is
  // only stored.
  void SetSortOrder(int order);
  int GetSortOrder() const { return sort_order_; }
  // Sorts again by the stored order (after a rescan).
  void Resort();

  int Add(std::unique_ptr<CFileNameEntry> entry);
  int Add(std::string name, std::string path) {
    return Add(std::make_unique<CFileNameEntry>(std::move(name), std::move(path)));
  }
  void Clear() { entries_.clear(); }
  int Size() const { return static_cast<int>(entries_.size()); }
  // Null outside 0..Size()-1.
  const CFileNameEntry* At(int index) const;

 private:
  std::vector<std::unique_ptr<CFileNameEntry>> entries_;
  int sort_order_ = kSortAlphabetical;
};

// Whether `name` matches the pattern ("*" any run, "?" one character),
// without regard to case.
bool MatchesPattern(std::string_view pattern, std::string_view name);

// The names of the plain files of the folder matching any of the patterns,
// in alphabetical order. Names starting with "." are hidden; sub-folders,
// devices and pipes are not listed; nothing is run to list. An unreadable
// folder lists nothing.
std::vector<std::string> ListMatchingFiles(const std::filesystem::path& folder,
                                           const std::vector<std::string>& patterns);

}  // namespace mosaro::browser

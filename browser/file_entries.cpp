/*
 * Finds a folder's files by wildcard and keeps the browser's entries in one of three orders.
 * ListMatchingFiles yields bare names, and FileList owns the entries made for them. Adding only
 * appends, so a list filled after its order was set needs Resort. Sorting moves the owning
 * pointers and not the entries: a pointer from At survives a sort, until Clear, while an index may
 * then mean another file.
 */
#include "browser/file_entries.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "platform/ui/resource_set.h"

namespace mosaro::browser {

namespace {

// The cast to unsigned char is required, as tolower is undefined for negative values, which plain
// char can hold for bytes above 127.
char Fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool ByName(const std::unique_ptr<CFileNameEntry>& a, const std::unique_ptr<CFileNameEntry>& b) {
  return CompareNoCase(a->name, b->name) < 0;
}

// The result points into `name` and must not outlive it. "a.tar.gz" gives "gz"; "clip" and "clip."
// both give an empty view.
std::string_view AfterLastDot(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

}  // namespace

std::string ExtensionOf(std::string_view name) {
  std::string ext(AfterLastDot(name));
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// Compares folded bytes as unsigned values. When one text is the start of the other, the shorter
// comes first: "clip" against "CLIP2" gives -1.
int CompareNoCase(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = static_cast<unsigned char>(Fold(a[i]));
    const unsigned char y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// The parameter hides the member and has been moved from, so the extension must be read through
// this->name.
CFileNameEntry::CFileNameEntry(std::string name) : name(std::move(name)) { extension = ExtensionOf(this->name); }

CFileNameEntry::CFileNameEntry(std::string name, std::string path) : name(std::move(name)), path(std::move(path)) {
  extension = ExtensionOf(this->name);
}

// An id missing from the table gives an empty name and extension, and the answer 0.
int CFileNameEntry::LoadName(const ui::StringTable& strings) {
  name = strings.Find(kind).value_or(std::string());
  extension = ExtensionOf(name);
  return static_cast<int>(name.size());
}

// The returned index holds only until the next sort or Clear.
int FileList::Add(std::unique_ptr<CFileNameEntry> entry) {
  entries_.push_back(std::move(entry));
  return Size() - 1;
}

const CFileNameEntry* FileList::At(int index) const {
  return index >= 0 && index < Size() ? entries_[static_cast<std::size_t>(index)].get() : nullptr;
}

void FileList::SetSortOrder(int order) {
  if (order == sort_order_) return;
  sort_order_ = order;
  Resort();
}

void FileList::Resort() {
  switch (sort_order_) {
    case kSortAlphabetical:
      std::stable_sort(entries_.begin(), entries_.end(), ByName);
      break;
    case kSortMediaType:
      std::stable_sort(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
        // Files of equal type fall back to the name, so b.avi, a.mov, a.avi becomes a.avi, b.avi,
        // a.mov. Names without an extension come first.
        const int by_type = CompareNoCase(AfterLastDot(a->name), AfterLastDot(b->name));
        return by_type != 0 ? by_type < 0 : CompareNoCase(a->name, b->name) < 0;
      });
      break;
    case kSortTimeLastEdited: {
      // Each file's time is read once, so a file touched during the sort
      // cannot make the order inconsistent.
      using Time = std::filesystem::file_time_type;
      std::vector<std::pair<std::optional<Time>, std::unique_ptr<CFileNameEntry>>> timed;
      timed.reserve(entries_.size());
      for (auto& entry : entries_) {
        std::error_code error;
        const Time t = std::filesystem::last_write_time(entry->path, error);
        // Moving the entry out leaves a null slot in entries_ until the loop after the sort fills
        // it again; nothing may use the list in between.
        timed.emplace_back(error ? std::nullopt : std::optional<Time>(t), std::move(entry));
      }
      std::stable_sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) {
        if (a.first && b.first) return *a.first > *b.first;
        // With just one time known, that file goes first; this keeps the order consistent when
        // some files cannot be read.
        if (a.first || b.first) return a.first.has_value();
        return CompareNoCase(a.second->name, b.second->name) < 0;
      });
      for (std::size_t i = 0; i < timed.size(); ++i) entries_[i] = std::move(timed[i].second);
      break;
    }
    default:
      break;
  }
}

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // Iterative wildcard match with one back-tracking point for the last "*".
  std::size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || Fold(pattern[p]) == Fold(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (star != std::string_view::npos) {
      // Lets the last star take one more character and tries again. With "*ab" and "aab", the "b"
      // fails on the second "a", so matching restarts from there and succeeds.
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the name must be stars only: "a*" matches "a", but "a?" does not.
  return p == pattern.size();
}

std::vector<std::string> ListMatchingFiles(const std::filesystem::path& folder,
                                           const std::vector<std::string>& patterns) {
  std::vector<std::string> names;
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error), end;
  // Advancing with an error code avoids an exception; a failure midway ends the loop and keeps the
  // names found so far.
  for (; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.empty() || name.front() == '.') continue;
    std::error_code status_error;
    // The test follows symbolic links, so a link to a plain file is listed and a broken one is
    // skipped.
    if (!it->is_regular_file(status_error) || status_error) continue;
    // A name that fits several patterns is added once, and an empty pattern list yields no names.
    if (std::any_of(patterns.begin(), patterns.end(),
                    [&](const std::string& pattern) { return MatchesPattern(pattern, name); })) {
      names.push_back(name);
    }
  }
  std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return CompareNoCase(a, b) < 0; });
  return names;
}

}  // namespace mosaro::browser

#pragma once
// The recently used file list of the File menu: the newest first, at most
// kSize entries, kept in the profile section "Recent File List" under the keys
// "File1" to "File4". Paths are stored absolute and normal; one path is in the
// list once, so opening it again moves it to the top. A path the profile
// cannot hold as it is (a file name with a line break, or ending in a blank)
// never enters the list.

#include <cstddef>
#include <string>
#include <vector>

namespace mosaro {
class Profile;
}

namespace mosaro::ui {

class RecentFileList {
 public:
  static constexpr std::size_t kSize = 4;
  static constexpr std::size_t kMaxDisplayLength = 30;

  // Reads the entries; empty values and entries after the first missing key
  // are skipped, duplicates kept once, relative paths are dropped.
  void Read(const Profile& profile);
  // Writes the entries, emptying the section first so that no stale key
  // comes back; an entry the profile cannot hold is left out.
  void Write(Profile& profile) const;

  // Puts the path at the top; an empty path, or one the profile cannot hold,
  // changes nothing.
  void Add(const std::string& path);
  void Remove(std::size_t index);

  std::size_t Size() const { return paths_.size(); }
  const std::string& operator[](std::size_t index) const { return paths_[index]; }

  // The menu text of an entry: "&1 " and its display name, the file name
  // alone when it lies in `current_folder`, else the path shortened to
  // kMaxDisplayLength characters by putting "..." for leading folders, the
  // file name always whole. Ampersands are doubled.
  std::string MenuText(std::size_t index, const std::string& current_folder) const;

 private:
  std::vector<std::string> paths_;
};

}  // namespace mosaro::ui

/*
 * Keeps the recent files in memory, moves them to and from a profile and words their menu entries.
 * Read and Add bring paths to a normal form before comparing them, so plain string equality is
 * enough to find duplicates. Add and Remove change memory alone; a Write has to follow for the
 * change to last.
 */
#include "platform/ui/recent_file_list.h"

#include <algorithm>
#include <filesystem>

#include "platform/profile/profile.h"

namespace mosaro::ui {
namespace {

constexpr char kSection[] = "Recent File List";

std::string Key(std::size_t index) { return "File" + std::to_string(index + 1); }

// Relative paths are resolved against the current working directory. The clean-up of "." and ".."
// is purely textual: links are not followed and the file need not exist.
std::string Normal(const std::string& path) {
  std::error_code error;
  std::filesystem::path full = std::filesystem::absolute(path, error);
  if (error) full = path;
  return full.lexically_normal().string();
}

std::string DoubleAmpersands(const std::string& text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// "/home/ann/films/walk.avi" -> "/.../films/walk.avi" when it is too long:
// trailing folders are kept while they fit.
std::string Abbreviate(const std::string& path, std::size_t limit) {
  if (path.size() <= limit) return path;
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  const std::string root = p.root_path().string();
  std::string tail = name;
  for (std::filesystem::path folder = p.parent_path(); folder.has_relative_path(); folder = folder.parent_path()) {
    const std::string candidate = folder.filename().string() + "/" + tail;
    // The 4 is the length of ".../". With a limit of 20, "/home/ann/films/walk.avi" keeps
    // "films/walk.avi" (1 + 4 + 14 = 19) but not "ann/films/walk.avi" (23).
    if (root.size() + 4 + candidate.size() > limit) break;
    tail = candidate;
  }
  if (tail == name && root.size() + 4 + name.size() > limit) return name;
  return root + ".../" + tail;
}

}  // namespace

void RecentFileList::Read(const Profile& profile) {
  paths_.clear();
  for (std::size_t i = 0; i < kSize; ++i) {
    const std::string path = profile.GetString(kSection, Key(i));
    // A gap does not end the reading: when File2 is missing, File3 is still read and moves up to
    // second place.
    if (path.empty() || !std::filesystem::path(path).is_absolute()) continue;
    const std::string normal = std::filesystem::path(path).lexically_normal().string();
    if (std::find(paths_.begin(), paths_.end(), normal) == paths_.end()) paths_.push_back(normal);
  }
}

void RecentFileList::Write(Profile& profile) const {
  profile.DeleteSection(kSection);
  std::size_t written = 0;
  for (const std::string& path : paths_) {
    // The counter advances just for entries that are written, so the keys stay consecutive.
    if (Profile::HoldsValue(path)) profile.WriteString(kSection, Key(written++), path);
  }
}

void RecentFileList::Add(const std::string& path) {
  if (path.empty()) return;
  const std::string normal = Normal(path);
  if (!Profile::HoldsValue(normal)) return;
  std::erase(paths_, normal);
  paths_.insert(paths_.begin(), normal);
  if (paths_.size() > kSize) paths_.resize(kSize);
}

void RecentFileList::Remove(std::size_t index) {
  if (index < paths_.size()) paths_.erase(paths_.begin() + static_cast<std::ptrdiff_t>(index));
}

std::string RecentFileList::MenuText(std::size_t index, const std::string& current_folder) const {
  const std::filesystem::path path(paths_.at(index));
  std::string shown;
  std::filesystem::path folder = std::filesystem::path(current_folder).lexically_normal();
  // A folder given as "/films/" has an empty last part after normalising; dropping it gives
  // "/films", the form parent_path() returns.
  if (!folder.has_filename()) folder = folder.parent_path();
  if (!current_folder.empty() && path.parent_path() == folder) {
    shown = path.filename().string();
  } else {
    shown = Abbreviate(path.string(), kMaxDisplayLength);
  }
  std::string text(1, '&');
  text += std::to_string(index + 1);
  text += ' ';
  // Doubled after shortening, so the length limit counts the characters the user sees. The single
  // "&" before the number remains the menu's shortcut mark.
  text += DoubleAmpersands(shown);
  return text;
}

}  // namespace mosaro::ui

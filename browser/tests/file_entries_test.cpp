/*
 * Checks the parts below the file browser's view: splitting a name, ordering a list, matching
 * patterns and reading a folder. Sorting is tested mostly on names alone, with no files behind
 * them. Time order and listing need real files, so those tests build a temporary folder and set
 * modification times by hand.
 */
#include "browser/file_entries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "platform/ui/resource_set.h"
#include "tests/support/temp_files.h"

namespace mosaro::browser {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Names(const FileList& list) {
  std::vector<std::string> names;
  for (int i = 0; i < list.Size(); ++i) names.push_back(list.At(i)->name);
  return names;
}

// With the default empty folder the path is just the name, which is enough for orders that do not
// look at the disk.
FileList ListOf(std::initializer_list<const char*> names, const fs::path& folder = {}) {
  FileList list;
  for (const char* name : names) list.Add(name, (folder / name).string());
  return list;
}

// The stream is a temporary and closes at the end of its statement, so no late write can replace
// the time set next. Explicit ages keep the order independent of how fast the files are made.
void Touch(const fs::path& path, int seconds_ago) {
  std::ofstream(path) << "x";
  fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
}

TEST(FileNameEntry, TakesTheExtensionFromTheName) {
  const struct {
    const char* name;
    // The extension is what follows the last dot, in upper case: a.b.Bmp gives BMP, and a name
    // ending in a dot gives none.
    const char* extension;
  } cases[] = {{"clip.avi", "AVI"}, {"a.b.Bmp", "BMP"}, {"readme", ""}, {"dot.", ""}, {"Two Words.flc", "FLC"}};
  for (const auto& c : cases) {
    EXPECT_EQ(CFileNameEntry(c.name).extension, c.extension) << c.name;
    EXPECT_EQ(CFileNameEntry(c.name, "/x").extension, c.extension) << c.name;
  }
  ui::StringTable strings;
  strings.Set(61296, "Alphabetical");
  // The explicit std::int32_t picks the constructor that takes a string number; the name is filled
  // in by LoadName, which returns its length, 12.
  CFileNameEntry entry(std::int32_t{61296});
  EXPECT_EQ(entry.LoadName(strings), 12);
  EXPECT_EQ(entry.name, "Alphabetical");
  EXPECT_EQ(entry.extension, "");
}

TEST(FileList, SortsByTheChosenOrder) {
  const struct {
    int order;
    std::vector<std::string> expected;
  } cases[] = {
      {kSortAlphabetical, {"a.BMP", "B.avi", "c", "d", "Z.avi"}},
      // AVI before BMP whatever the case; no extension first, by name.
      {kSortMediaType, {"c", "d", "B.avi", "Z.avi", "a.BMP"}},
  };
  for (const auto& c : cases) {
    FileList list = ListOf({"Z.avi", "d", "a.BMP", "c", "B.avi"});
    // Setting the current order does nothing, so the list is first given the other one. Without
    // this the alphabetical case, which is the initial order, would never sort.
    list.SetSortOrder(kSortAlphabetical == c.order ? kSortMediaType : kSortAlphabetical);
    list.SetSortOrder(c.order);
    EXPECT_EQ(Names(list), c.expected) << c.order;
    EXPECT_EQ(list.GetSortOrder(), c.order);
  }
}

TEST(FileList, AnUnchangedOrUnknownOrderDoesNotSort) {
  FileList list = ListOf({"b", "a"});
  list.SetSortOrder(kSortAlphabetical);  // the initial order: nothing happens
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));
  // An unknown order is stored but moves no entry.
  list.SetSortOrder(12345);
  EXPECT_EQ(list.GetSortOrder(), 12345);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "a"}));
}

TEST(FileList, TimeOrderPutsNewestFirstAndUnreadableFilesLastByName) {
  test::TempDir dir;
  Touch(dir.Path() / "old.avi", 3000);
  Touch(dir.Path() / "new.bmp", 10);
  Touch(dir.Path() / "mid.flc", 600);
  FileList list = ListOf({"old.avi", "gone2", "new.bmp", "gone1", "mid.flc"}, dir.Path());
  list.SetSortOrder(kSortTimeLastEdited);
  // The two names without a file have no time to compare, so they follow the dated ones and sort
  // by name between themselves.
  EXPECT_EQ(Names(list), (std::vector<std::string>{"new.bmp", "mid.flc", "old.avi", "gone1", "gone2"}));
}

TEST(FilePatterns, MatchWithoutRegardToCase) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {{"*.bmp", "A.BMP", true},   {"*.bmp", "a.bmp.avi", false}, {"*.*", "noext", false},
               {"*", "noext", true},       {"clip??.bmp", "clip01.bmp", true}, {"clip??.bmp", "clip1.bmp", false},
               {"*a*b*", "xxaxxbxx", true}, {"", "", true},                  {"[ab].bmp", "a.bmp", false}};
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(FilePatterns, ListingTakesPlainVisibleFilesOnly) {
  test::TempDir dir;
  for (const char* name : {"b.avi", "A.BMP", "c.gif", ".hidden.avi", "note.txt"}) Touch(dir.Path() / name, 0);
  // Both of these match *.avi but are not plain files: one is a folder, the other a link that
  // leads to a device.
  fs::create_directory(dir.Path() / "sub.avi");
  fs::create_symlink("/dev/null", dir.Path() / "dev.avi");
  EXPECT_EQ(ListMatchingFiles(dir.Path(), {"*.avi", "*.bmp", "*.gif"}),
            (std::vector<std::string>{"A.BMP", "b.avi", "c.gif"}));
  // A missing folder gives an empty list and no exception.
  EXPECT_TRUE(ListMatchingFiles(dir.Path() / "missing", {"*"}).empty());
}

}  // namespace
}  // namespace mosaro::browser

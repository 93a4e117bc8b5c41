// The recently used file list: order, limit, the profile entries and the
// menu texts.

#include "platform/ui/recent_file_list.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/profile/profile.h"

namespace mosaro::ui {
namespace {

// Copies the list front to back, so that a test can compare its contents and order in a single
// check.
std::vector<std::string> Entries(const RecentFileList& list) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < list.Size(); ++i) out.push_back(list[i]);
  return out;
}

TEST(RecentFileList, NewestFirstOnceEachAtMostFour) {
  RecentFileList list;
  // The fifth path is the first one spelt differently, so it moves /m/a.avi to the front instead
  // of adding a second entry. The list then runs a, c, b; adding d and e pushes b off the end. The
  // empty path changes nothing.
  for (const char* path : {"/m/a.avi", "/m/b.avi", "/m/c.avi", "/m/./a.avi", "/m/d.avi", "/m/e.avi", ""})
    list.Add(path);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/m/e.avi", "/m/d.avi", "/m/a.avi", "/m/c.avi"}));
  list.Remove(1);
  // An index past the end is ignored, so only d, taken out by Remove(1), is gone.
  list.Remove(9);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/m/e.avi", "/m/a.avi", "/m/c.avi"}));
}

TEST(RecentFileList, RelativePathsAreStoredAbsolute) {
  RecentFileList list;
  list.Add("clip.avi");
  ASSERT_EQ(list.Size(), 1u);
  // The expected path is built from the current folder, so the test passes wherever it is run.
  EXPECT_EQ(list[0], (std::filesystem::current_path() / "clip.avi").string());
}

TEST(RecentFileList, ProfileRoundTripLeavesNoStaleKey) {
  // Three old entries against a list of two: Write must overwrite the first two keys and also drop
  // File3.
  Profile profile = Profile::Parse("[Recent File List]\nFile1=/x/old1.avi\nFile2=/x/old2.avi\nFile3=/x/old3.avi\n");
  RecentFileList list;
  list.Add("/films/a, b c.avi");
  list.Add("/films/b.avi");
  list.Write(profile);
  EXPECT_EQ(profile.GetString("Recent File List", "File1"), "/films/b.avi");
  EXPECT_EQ(profile.GetString("Recent File List", "File2"), "/films/a, b c.avi");
  EXPECT_EQ(profile.GetString("Recent File List", "File3", "absent"), "absent");
  RecentFileList again;
  // Going through Text() and Parse() checks the written form, not just the values held in memory.
  // The comma and blanks in the first name have to survive it.
  again.Read(Profile::Parse(profile.Text()));
  EXPECT_EQ(Entries(again), Entries(list));
}

TEST(RecentFileList, NamesTheProfileCannotHoldStayOutAndTheRestIsWritten) {
  Profile profile = Profile::Parse("[Recent File List]\nFile1=/x/old.avi\n");
  RecentFileList list;
  // A line break, a carriage return or a trailing blank keeps a path out when it is added, so
  // Write never meets one.
  for (const char* path : {"/m/a.avi", "/m/line\nbreak.avi", "/m/return\r.avi", "/m/blank.avi ", "/m/b.avi"})
    list.Add(path);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/m/b.avi", "/m/a.avi"}));
  ASSERT_NO_THROW(list.Write(profile));
  RecentFileList again;
  again.Read(Profile::Parse(profile.Text()));
  EXPECT_EQ(Entries(again), Entries(list));
}

TEST(RecentFileList, HandEditedEntriesThatCannotBeOpenedAreSkipped) {
  // The relative and the empty entry are skipped, File4 comes down to the same path as File3, and
  // File9 is not taken up.
  const Profile profile = Profile::Parse(
      "[Recent File List]\nFile1=relative/a.avi\nFile2=\nFile3=/m/b.avi\nFile4=/m/../m/b.avi\nFile9=/m/c.avi\n");
  RecentFileList list;
  list.Read(profile);
  EXPECT_EQ(Entries(list), (std::vector<std::string>{"/m/b.avi"}));
}

TEST(RecentFileList, MenuTexts) {
  struct Case {
    const char* path;
    const char* folder;
    const char* text;
  } cases[] = {
      {"/home/ann/walk.avi", "/home/ann", "&1 walk.avi"},
      {"/home/ann/walk.avi", "/home/ann/", "&1 walk.avi"},
      {"/home/ann/walk.avi", "/tmp", "&1 /home/ann/walk.avi"},
      {"/home/ann/films/2026/dancing/walk.avi", "/tmp", "&1 /.../2026/dancing/walk.avi"},
      {"/a/very-long-folder-name-here/x.avi", "/tmp", "&1 /.../x.avi"},
      {"/a/a-file-name-longer-than-thirty-letters.avi", "/tmp", "&1 a-file-name-longer-than-thirty-letters.avi"},
      {"/films/Tom & Jerry.avi", "/films", "&1 Tom && Jerry.avi"},
  };
  // Leading folders give way to "..." until the text is short enough: keeping "films" would make
  // 32 characters, dropping it leaves 26. A long file name is never cut, and "&" is doubled so
  // that the menu shows it.
  for (const Case& c : cases) {
    RecentFileList list;
    list.Add(c.path);
    EXPECT_EQ(list.MenuText(0, c.folder), c.text) << c.path << " in " << c.folder;
  }
  RecentFileList two;
  two.Add("/m/b.avi");
  two.Add("/m/a.avi");
  // The number follows the position, counted from one, so index 1 gives "&2".
  EXPECT_EQ(two.MenuText(1, "/m"), "&2 b.avi");
}

}  // namespace
}  // namespace mosaro::ui

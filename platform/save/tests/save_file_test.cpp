/*
 * Saves real files in temporary folders and checks the bytes, the mode, the owner and the full
 * listing of the folder, so that a leftover temporary makes a test fail. The SaveFileTest cases
 * run twice, with unnamed and with named temporaries, through switches that are shared by the
 * whole process and reset after each test. Child processes stand in for another user and for saves
 * killed part way. The remaining tests cover the name pattern and the two clean-up functions with
 * files made by hand.
 */
#include "platform/save/save_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sstream>
#include <thread>
#include <vector>

#include "core/process_identity.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, so a comparison with expected bytes fails
// and nothing is thrown.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Hidden names are listed too, which is what makes a forgotten temporary visible to the tests.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// stat follows links, so for a link this is the mode of the file it leads to.
mode_t ModeOf(const fs::path& path) {
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

mode_t Umask() {
  // The mask can be read only by setting it, so it is changed for a moment and put back. It
  // belongs to the whole process, so no other thread should be making files meanwhile.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  return mask;
}

// Every test runs with unnamed files and with the named fallback.
class SaveFileTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    save_testing::ForceNamedTemporary(GetParam());
    // The records get a temporary folder of their own, which keeps them out of the listings of
    // dir_ and out of the user's state folder.
    save_testing::SetRecordFolder(records_.Path() / "saves");
  }
  void TearDown() override {
    // Both settings outlive the fixture object, so without this reset they would reach tests
    // outside this suite.
    save_testing::ForceNamedTemporary(false);
    save_testing::SetRecordFolder({});
  }
  test::TempDir dir_;
  test::TempDir records_;
};

INSTANTIATE_TEST_SUITE_P(Temporaries, SaveFileTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

TEST_P(SaveFileTest, NewFileGetsTheBytesAndTheUsualModeAndNothingElseStays) {
  const fs::path target = dir_.Path() / "movie.avi";
  SaveFile(target, std::string_view("new bytes"));
  EXPECT_EQ(Read(target), "new bytes");
  // With the common umask 022 this is 0644.
  EXPECT_EQ(ModeOf(target), 0666 & ~Umask());
  EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"movie.avi"});
}

TEST_P(SaveFileTest, ReplacedFileKeepsItsMode) {
  // 0444 shows that the target itself need not be writable, since a rename needs permission on the
  // folder alone. The last three modes carry set-user-id or set-group-id bits, which a change of
  // owner or a write can clear.
  for (const mode_t mode : {0600, 0640, 0444, 0755, 02755, 04755, 06750}) {
    const fs::path target = dir_.Path() / "MOSARO.INI";
    Put(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    SaveFile(target, std::string_view("new"));
    EXPECT_EQ(Read(target), "new");
    EXPECT_EQ(ModeOf(target), mode) << std::oct << mode;
    EXPECT_EQ(Names(dir_.Path()).size(), 1u);
  }
}

// A write by a process without the privilege to keep set-id bits clears
// set-group-id; the saved file must have it all the same. Run as nobody when
// the tests run as root (whose writes clear nothing).
TEST_P(SaveFileTest, ReplacedFileKeepsItsSetGroupIdBitWhenAnOrdinaryUserSaves) {
  const fs::path folder = dir_.Path() / "own";
  fs::create_directory(folder);
  const fs::path target = folder / "tool.mac";
  Put(target, "old");
  const bool root = ::geteuid() == 0;
  const uid_t user = root ? 65534 : ::geteuid();
  const gid_t group = root ? 65534 : ::getegid();
  if (root) {
    // The temporary folder may be closed to others; the child needs the execute bits to pass
    // through it to its own folder.
    fs::permissions(dir_.Path(), fs::perms::group_exec | fs::perms::others_exec, fs::perm_options::add);
    ASSERT_EQ(::chown(folder.c_str(), user, group), 0);
    ASSERT_EQ(::chown(target.c_str(), user, group), 0);
  }
  // The mode is set after chown, which may clear the set-group-id bit.
  ASSERT_EQ(::chmod(target.c_str(), 02755), 0);
  const pid_t child = test::ForkChild([&] {
    // The group has to change first, because after setuid the process no longer has the privilege
    // to change it. This happens in a child, so the test process stays root.
    if (root && (::setgid(group) != 0 || ::setuid(user) != 0)) throw std::runtime_error("no user to become");
    SaveFile(target, std::string_view("new, longer bytes"));
  });
  ASSERT_TRUE(test::WaitForChild(child));
  EXPECT_EQ(Read(target), "new, longer bytes");
  EXPECT_EQ(ModeOf(target), 02755u) << std::oct << ModeOf(target);
}

TEST_P(SaveFileTest, ReplacedFileKeepsItsOwner) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of another owner";
  const fs::path target = dir_.Path() / "shared.avi";
  Put(target, "old");
  // The ids need no account behind them, as chown takes plain numbers. They differ from each other
  // so that a mix-up of user and group would show.
  ASSERT_EQ(::chown(target.c_str(), 1234, 5678), 0);
  SaveFile(target, std::string_view("new"));
  struct stat st;
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 5678u);
}

TEST_P(SaveFileTest, SymbolicLinksStayLinksAndTheirTargetIsWritten) {
  const fs::path real = dir_.Path() / "settings" / "MOSARO.INI";
  fs::create_directories(real.parent_path());
  Put(real, "old");
  ::chmod(real.c_str(), 0600);
  // Three ways to reach the same file: a link with an absolute path, one relative to its own
  // folder, and a link to another link, which takes two steps to follow.
  struct Case {
    const char* link;
    fs::path to;
  } cases[] = {
      {"absolute.ini", real},
      {"relative.ini", fs::path("settings") / "MOSARO.INI"},
      {"chain.ini", "absolute.ini"},
  };
  for (const Case& c : cases) fs::create_symlink(c.to, dir_.Path() / c.link);
  for (const Case& c : cases) {
    const fs::path link = dir_.Path() / c.link;
    // Each save writes the name of its link as the content, so the read below proves that this
    // save arrived and not an earlier one.
    SaveFile(link, std::string_view(c.link));
    EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    // The stored path is compared too, since a link that was replaced by a different link would
    // still pass the check above.
    EXPECT_EQ(fs::read_symlink(link), c.to) << c.link;
    EXPECT_EQ(Read(real), c.link);
    EXPECT_EQ(ModeOf(real), 0600u);
  }
  EXPECT_EQ(Names(real.parent_path()), std::set<std::string>{"MOSARO.INI"});
}

// The walk along the links ends at made.avi because nothing exists there, and the save then treats
// it as a new target in the link's folder.
TEST_P(SaveFileTest, DanglingLinkGetsItsTargetMade) {
  const fs::path link = dir_.Path() / "link.avi";
  fs::create_symlink("made.avi", link);
  SaveFile(link, std::string_view("bytes"));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Read(dir_.Path() / "made.avi"), "bytes");
}

TEST_P(SaveFileTest, LinkLoopIsRefusedAndMakesNothing) {
  fs::create_symlink("b", dir_.Path() / "a");
  fs::create_symlink("a", dir_.Path() / "b");
  try {
    SaveFile(dir_.Path() / "a", std::string_view("x"));
    FAIL() << "a loop of links was written through";
  } catch (const SaveError& error) {
    // Following a to b and back stops after 40 links with ELOOP. That happens before a folder or
    // file is opened, so there is nothing to remove.
    EXPECT_EQ(error.Errno(), ELOOP);
    EXPECT_EQ(error.GetCause(), CFileException::kBadPath);
  }
  EXPECT_EQ(Names(dir_.Path()), (std::set<std::string>{"a", "b"}));
}

TEST_P(SaveFileTest, SaveNotCommittedLeavesTheOldFileAndNothingBeside) {
  const fs::path target = dir_.Path() / "movie.avi";
  Put(target, "old bytes");
  {
    FileSave save(target);
    // The 15 bytes are the whole literal without its NUL. Leaving the block destroys the save
    // without Commit, which must drop the new file.
    save.Write("half of the new", 15);
  }
  EXPECT_EQ(Read(target), "old bytes");
  EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"movie.avi"});
}

TEST_P(SaveFileTest, TargetsThatCannotBeWrittenRaiseTheFileErrorAndChangeNothing) {
  fs::create_directories(dir_.Path() / "folder.avi");
  Put(dir_.Path() / "plain", "x");
  // The three cases fail at different points: the missing folder cannot be opened, folder.avi is
  // found to be a directory after the temporary was made, and "plain" is a file used as a folder.
  // The middle one is why the listing is compared afterwards.
  struct Case {
    fs::path target;
    int cause;
  } cases[] = {
      {dir_.Path() / "missing" / "movie.avi", CFileException::kFileNotFound},
      {dir_.Path() / "folder.avi", CFileException::kAccessDenied},
      {dir_.Path() / "plain" / "movie.avi", CFileException::kBadPath},
  };
  const auto before = Names(dir_.Path());
  for (const Case& c : cases) {
    try {
      SaveFile(c.target, std::string_view("x"));
      ADD_FAILURE() << c.target << " was written";
    } catch (const SaveError& error) {
      EXPECT_EQ(error.GetCause(), c.cause) << c.target;
      // The error must carry the path the caller gave and not that of a temporary.
      EXPECT_EQ(error.Path(), c.target.string());
    }
  }
  EXPECT_EQ(Names(dir_.Path()), before);
  EXPECT_TRUE(fs::is_empty(dir_.Path() / "folder.avi"));
}

TEST_P(SaveFileTest, ConcurrentSavesOfOneFileAllSucceedAndOneOfThemIsWhole) {
  const fs::path target = dir_.Path() / "MOSARO.INI";
  std::vector<std::string> texts;
  // Each thread writes 100000 copies of its own letter, so a file mixed from two saves would match
  // none of the texts.
  for (int i = 0; i < 8; ++i) texts.push_back(std::string(100000, static_cast<char>('a' + i)));
  std::vector<std::thread> threads;
  std::atomic<int> failures = 0;
  for (const std::string& text : texts) {
    threads.emplace_back([&, text] {
      try {
        SaveFile(target, std::string_view(text));
      } catch (...) {
        ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  // Which save wins depends on the order of the renames, so any one of the eight texts is
  // accepted.
  EXPECT_NE(std::find(texts.begin(), texts.end(), Read(target)), texts.end());
  EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"MOSARO.INI"});
}

TEST(SaveTemporaryNameTest, KnowsOnlyItsOwnPattern) {
  struct Case {
    const char* name;
    bool ours;
  } cases[] = {
      {".movie.avi.mosaro-save-a1B2c3", true},
      {".x.mosaro-save-zzzzzz", true},
      {"movie.avi.mosaro-save-a1B2c3", false},   // not hidden
      {".movie.avi.mosaro-save-a1B2c", false},   // five letters
      {".movie.avi.mosaro-save-a1B2c3d", false},  // seven
      {".movie.avi.mosaro-save-a1B2-3", false},
      {"..mosaro-save-a1B2c3", false},  // no name
      {"movie.avi.Xa81bc", false},
      {"MOSARO.INI.new", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSaveTemporaryName(c.name), c.ours) << c.name;
}

// Each file left in place fails one condition: it is too young, has an ordinary name, lacks the
// leading dot, or is a folder. With the default age of 24 hours, 25 hours is old enough and 1 hour
// is not.
TEST(RemoveStaleSaveFilesTest, RemovesOnlyOurOldTemporaries) {
  test::TempDir dir;
  const auto aged = [&](const char* name, std::chrono::hours age) {
    const fs::path path = dir.Path() / name;
    Put(path, "x");
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
  };
  aged(".movie.avi.mosaro-save-old111", std::chrono::hours(25));
  aged(".movie.avi.mosaro-save-new111", std::chrono::hours(1));
  aged("movie.avi", std::chrono::hours(100));
  aged("notes.mosaro-save-old111", std::chrono::hours(100));
  fs::create_directory(dir.Path() / ".d.mosaro-save-old222");
  EXPECT_EQ(RemoveStaleSaveFiles(dir.Path()), 1);
  EXPECT_EQ(Names(dir.Path()), (std::set<std::string>{".movie.avi.mosaro-save-new111", "movie.avi",
                                                      "notes.mosaro-save-old111", ".d.mosaro-save-old222"}));
  // A folder that does not exist counts as nothing removed and raises no error.
  EXPECT_EQ(RemoveStaleSaveFiles(dir.Path() / "missing"), 0);
}

// A child process saves a large file and is killed at points spread over the
// save; each time the old file must be there byte for byte, with nothing else
// beside it (with unnamed files) or only a temporary that the clean-up knows.
TEST_P(SaveFileTest, KilledSaveLeavesTheOldFile) {
  const fs::path target = dir_.Path() / "movie.avi";
  const std::string old(1 << 16, 'o');
  constexpr std::uint64_t kBlock = 1 << 20;
  constexpr int kBlocks = 32;
  const auto save = [&] {
    const std::vector<char> block(kBlock, 'n');
    FileSave file(target);
    for (int i = 0; i < kBlocks; ++i) file.Write(block.data(), block.size());
    file.Commit();
  };
  for (int kill = 0; kill < 10; ++kill) {
    Put(target, old);
    // The limit moves in tenths of the 32 MiB: 1 byte for the first kill and 30198989 for the
    // last. It stays below the full 33554432 bytes, so no child can finish its save.
    const pid_t child = test::ForkChildKilledAtFileSize(kBlock * kBlocks * kill / 10 + 1, save);
    // The signal proves that the child died at the size limit; a child that ended in another way
    // would make the checks below meaningless.
    ASSERT_EQ(test::WaitForSignal(child), SIGXFSZ) << "kill " << kill;
    EXPECT_EQ(Read(target), old) << "kill " << kill;
    auto names = Names(dir_.Path());
    names.erase("movie.avi");
    // An unnamed file disappears with the last descriptor on it, so the death of the process is
    // enough to remove it.
    if (!GetParam()) {
      EXPECT_TRUE(names.empty()) << "kill " << kill << ": " << *names.begin();
    }
    for (const std::string& name : names) EXPECT_TRUE(IsSaveTemporaryName(name)) << name;
    // An age of zero takes files written a moment ago, which the default of a day would spare. It
    // also leaves the folder clean for the next round.
    RemoveStaleSaveFiles(dir_.Path(), std::chrono::seconds(0));
    EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"movie.avi"});
  }
}

// A save killed where the folder cannot hold unnamed files leaves its
// temporary beside the target, in a folder nobody cleans; the record of it
// lets the next start remove it, and a save that still runs keeps its own.
TEST_P(SaveFileTest, TemporariesOfKilledSavesAreRemovedFromTheirRecordAtTheNextStart) {
  const fs::path target = dir_.Path() / "movie.avi";
  Put(target, "old");
  const auto save = [&] {
    const std::vector<char> block(1 << 16, 'n');
    FileSave file(target);
    for (int i = 0; i < 8; ++i) file.Write(block.data(), block.size());
    file.Commit();
  };
  // The limit is 196608 bytes, three of the eight blocks, so the child dies while writing and
  // before Commit.
  const pid_t child = test::ForkChildKilledAtFileSize(3 << 16, save);
  ASSERT_EQ(test::WaitForSignal(child), SIGXFSZ);
  auto names = Names(dir_.Path());
  names.erase("movie.avi");
  EXPECT_EQ(names.size(), GetParam() ? 1u : 0u) << "the named fallback leaves its temporary";

  {
    // This save belongs to the test process, which is alive, so with named temporaries there are
    // now two files and two records, and just the child's may go.
    FileSave running(target);
    running.Write("still saving", 12);
    EXPECT_EQ(RemoveRecordedSaveFiles(), GetParam() ? 1 : 0);
    names = Names(dir_.Path());
    names.erase("movie.avi");
    EXPECT_EQ(names.size(), GetParam() ? 1u : 0u) << "the running save keeps its temporary";
  }
  // The end of the block destroyed the running save, which removes its own temporary and record.
  EXPECT_EQ(Names(dir_.Path()), std::set<std::string>{"movie.avi"});
  EXPECT_EQ(Read(target), "old");
  // With unnamed files no record was written, as that happens only in Commit, so the folder may
  // not exist at all.
  EXPECT_TRUE(!fs::exists(records_.Path() / "saves") || fs::is_empty(records_.Path() / "saves"));
}

TEST(RemoveRecordedSaveFilesTest, RemovesOnlyTemporaryNamesOfProcessesThatAreGone) {
  test::TempDir dir, records;
  save_testing::SetRecordFolder(records.Path());
  // A child that ends at once and has been waited for supplies the id of a process that is no
  // longer running.
  const pid_t gone = test::ForkChild([] {});
  ASSERT_TRUE(test::WaitForChild(gone));
  const fs::path temporary = dir.Path() / ".a.avi.mosaro-save-abc123";
  const fs::path precious = dir.Path() / "a.avi";
  const fs::path live_temporary = dir.Path() / ".b.avi.mosaro-save-xyz789";
  for (const fs::path& p : {temporary, precious, live_temporary}) Put(p, "x");
  const auto record = [&](const std::string& owner, const fs::path& path) {
    Put(records.Path() / (owner + "-abcdef.save"), path.string() + "\n");
  };
  record(std::to_string(gone), temporary);
  // The ".1" also gives this record a file name of its own; with the bare id it would overwrite
  // the record before it.
  record(std::to_string(gone) + ".1", precious);  // not a temporary name: kept whatever the record says
  record(IdentityText(ThisProcess()), live_temporary);
  EXPECT_EQ(RemoveRecordedSaveFiles(), 1);
  EXPECT_FALSE(fs::exists(temporary));
  EXPECT_TRUE(fs::exists(precious));
  EXPECT_TRUE(fs::exists(live_temporary));
  // The record of the kept file is gone as well: its process has ended, so the record is dropped
  // although its path was refused.
  EXPECT_EQ(Names(records.Path()), std::set<std::string>{IdentityText(ThisProcess()) + "-abcdef.save"});
  // This test has no fixture to reset the folder, and the temporary one is about to be deleted.
  save_testing::SetRecordFolder({});
}

}  // namespace
}  // namespace mosaro

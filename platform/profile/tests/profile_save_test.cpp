// Saving the profile: what its owner set on the file stays, and saves at the
// same moment run one after the other.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/exceptions.h"
#include "platform/profile/profile.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

// Starts from an empty profile instead of loading the file, so Save replaces whatever was there
// with this one entry.
Profile WithValue(const fs::path& path, const std::string& value) {
  Profile profile(path);
  profile.WriteString("Settings", "Value", value);
  return profile;
}

// Counts what lies in the folder, which would show a temporary or lock file left behind by a save.
int Entries(const fs::path& folder) {
  return static_cast<int>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ProfileSaveTest, APrivateProfileStaysPrivate) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "MOSARO.INI";
  WithValue(path, "old").Save();
  // Set after the first save, so that the second one has a mode to carry over.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  WithValue(path, "new").Save();
  struct stat st;
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file type bits that st_mode also holds.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Profile::Load(path).GetString("Settings", "Value"), "new");
}

// The target lies in another folder under another name, so a save that replaced the link itself
// would leave "old" in the target. The count checks that nothing stays beside the target.
TEST(ProfileSaveTest, ASymlinkedProfileStaysALink) {
  test::TempDir dir;
  const fs::path kept = dir.Path() / "dotfiles" / "mosaro.ini";
  fs::create_directories(kept.parent_path());
  WithValue(kept, "old").Save();
  const fs::path link = dir.Path() / "MOSARO.INI";
  fs::create_symlink(kept, link);
  WithValue(link, "new").Save();
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(Profile::Load(kept).GetString("Settings", "Value"), "new");
  EXPECT_EQ(Entries(kept.parent_path()), 1);
}

// Saves of two processes at the same moment, eleven times: both answer
// success and the file holds one of them whole, with nothing left beside.
TEST(ProfileSaveTest, ConcurrentSavesBothSucceedAndOneIsOnDisk) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "MOSARO.INI";
  // Two different letters make a mixture visible: a file holding parts of both saves would equal
  // neither value.
  const std::string first(20000, 'a');
  const std::string second(20000, 'b');
  // The first pair starts without a file, so a save must make one to lock; later pairs replace an
  // existing file.
  for (int pair = 0; pair < 11; ++pair) {
    const pid_t a = test::ForkChild([&] { WithValue(path, first).Save(); });
    const pid_t b = test::ForkChild([&] { WithValue(path, second).Save(); });
    EXPECT_TRUE(test::WaitForChild(a)) << "pair " << pair;
    EXPECT_TRUE(test::WaitForChild(b)) << "pair " << pair;
    const std::string value = Profile::Load(path).GetString("Settings", "Value");
    EXPECT_TRUE(value == first || value == second) << "pair " << pair;
    EXPECT_EQ(Entries(dir.Path()), 1) << "pair " << pair;
  }
}

// Stands in for another save. An flock lock belongs to one opening of the file, so it also blocks
// a Save in the same process, which opens the file for itself.
class HeldLock {
 public:
  explicit HeldLock(const fs::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    // The file must exist already, since the constructor does not create it and flock fails on
    // descriptor -1.
    EXPECT_EQ(::flock(fd_, LOCK_EX), 0);
  }
  ~HeldLock() { Release(); }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(ProfileSaveTest, ASaveThatCannotTakeTheLockFailsAndChangesNothing) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "MOSARO.INI";
  WithValue(path, "old").Save();
  // Taken after the first save, which would otherwise wait for it too. The second save gives up
  // after about 2 s.
  HeldLock lock(path);
  try {
    WithValue(path, "new").Save();
    FAIL() << "saved while another save held the profile";
  } catch (const CFileException& error) {
    EXPECT_EQ(error.GetCause(), CFileException::kSharingViolation);
    EXPECT_EQ(error.Path(), path.string());
  }
  // Load works while the lock is held, because the lock is advisory and reading does not ask for
  // it.
  EXPECT_EQ(Profile::Load(path).GetString("Settings", "Value"), "old");
  EXPECT_EQ(Entries(dir.Path()), 1);
}

TEST(ProfileSaveTest, ASaveWaitsForTheLockAndThenWrites) {
  test::TempDir dir;
  const fs::path path = dir.Path() / "MOSARO.INI";
  WithValue(path, "old").Save();
  HeldLock lock(path);
  std::thread release([&] {
    // 200 ms is long enough for the save to meet the lock and well below its limit of 2 s.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lock.Release();
  });
  WithValue(path, "new").Save();
  // The thread uses lock by reference, so it must end before lock is destroyed.
  release.join();
  EXPECT_EQ(Profile::Load(path).GetString("Settings", "Value"), "new");
}

// A write that fails (here: past the file size limit, as on a full disk)
// leaves the old profile, or none when there was none, and nothing beside.
TEST(ProfileSaveTest, AFailedWriteLeavesWhatWasThere) {
  test::TempDir dir;
  const fs::path kept = dir.Path() / "kept" / "MOSARO.INI";
  const fs::path fresh = dir.Path() / "fresh" / "MOSARO.INI";
  WithValue(kept, "old").Save();
  // Made beforehand so that the folder can be counted whatever the failed save does.
  fs::create_directories(fresh.parent_path());
  // Runs in a child because the size limit and the ignored signal would otherwise stay in force
  // for the tests that follow. With SIGXFSZ ignored, a write past the limit fails with an error
  // instead of ending the process.
  const pid_t child = test::ForkChild([&] {
    ::signal(SIGXFSZ, SIG_IGN);
    // The value of 5000 characters cannot fit in 1000 bytes, while "old" was saved by the parent
    // before the limit applied.
    const rlimit limit{1000, 1000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    for (const fs::path& path : {kept, fresh}) {
      try {
        // Must throw for both paths; a save that returns ends the child with status 2.
        WithValue(path, std::string(5000, 'x')).Save();
        ::_exit(2);
      } catch (const CFileException&) {
      }
    }
  });
  ASSERT_TRUE(test::WaitForChild(child)) << "a save past the limit answered success";
  EXPECT_EQ(Profile::Load(kept).GetString("Settings", "Value"), "old");
  EXPECT_EQ(Entries(kept.parent_path()), 1);
  // Zero entries show that the empty file made to carry the lock was taken away again.
  EXPECT_EQ(Entries(fresh.parent_path()), 0);
}

}  // namespace
}  // namespace mosaro

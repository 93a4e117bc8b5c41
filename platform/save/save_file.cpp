/*
 * Replaces a file by writing a new one in the same folder and renaming it over the target. The
 * FileSave constructor resolves links, opens the new file and copies the old one's owner and mode;
 * Write appends bytes; Commit syncs, names and renames. Errors found by a FileSave go through
 * Fail, which removes the temporary name before it throws. While such a name is in use, a small
 * record file tells RemoveRecordedSaveFiles where it lies, should the process die.
 */
#include "platform/save/save_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <mutex>
#include <random>
#include <string>

#include "core/process_identity.h"
#include "core/user_folders.h"

namespace mosaro {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTag = ".mosaro-save-";
constexpr int kRandomLetters = 6;
constexpr int kMaxLinks = 40;
// The tries count from 0 and stop when this number is reached, so up to 101 names are tried.
constexpr int kNameTries = 100;

std::atomic<bool> force_named{false};
std::atomic<bool> skip_syncs{false};

// The path a chain of symbolic links ends at; path itself when it is no link
// (or does not exist).
fs::path FollowLinks(const fs::path& path) {
  fs::path at = path;
  for (int hops = 0;; ++hops) {
    struct stat st;
    // A failed lstat also ends the walk, so a dangling link yields the path it points to, and
    // other errors are left to the calls that open the folder or file.
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    if (hops == kMaxLinks) throw SaveError(ELOOP, path.string());
    std::error_code error;
    const fs::path next = fs::read_symlink(at, error);
    if (error) throw SaveError(error.value(), path.string());
    // A relative link counts from the folder that holds the link, not from the current folder:
    // /d/a.ini leading to sub/b.ini gives /d/sub/b.ini.
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
}

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  // The array has 62 letters and digits plus the closing NUL, so sizeof is 63 and the last valid
  // index is 61.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string letters;
  for (int i = 0; i < kRandomLetters; ++i) letters += kLetters[pick(generator)];
  return letters;
}

fs::path TemporaryName(const fs::path& target) {
  // For /d/movie.avi this gives a name like /d/.movie.avi.mosaro-save-a1B2c3. It must stay in the
  // target's folder, because rename cannot move a file to another file system.
  return target.parent_path() / (std::string(".").append(target.filename().string()) + std::string(kTag) + RandomLetters());
}

// A bare file name has an empty parent path, which open would refuse.
fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

constexpr std::string_view kRecordSuffix = ".save";

std::mutex record_mutex;
fs::path record_folder;

fs::path RecordFolder() {
  std::lock_guard lock(record_mutex);
  return record_folder.empty() ? StateHome() / "mosaro" / "saves" : record_folder;
}

// Writes (or rewrites) the record of a temporary name: a file of its own in
// the record folder, named after this process, holding the name's absolute
// path. A record that cannot be written only costs the clean-up.
void WriteRecord(fs::path& record, const fs::path& temporary) {
  std::error_code error;
  // The clean-up may run from another current folder, so a relative path would be of no use to it.
  const fs::path absolute = fs::absolute(temporary, error);
  if (error) return;
  // A retry with a new temporary name rewrites the same record, so one save holds at most one. The
  // identity comes before the first '-', where RemoveRecordedSaveFiles cuts it off.
  if (record.empty()) {
    const fs::path folder = RecordFolder();
    fs::create_directories(folder, error);
    record = folder / (IdentityText(ThisProcess()) + "-" + RandomLetters() + std::string(kRecordSuffix));
  }
  const int fd = ::open(record.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    record.clear();
    return;
  }
  const std::string line = absolute.string() + "\n";
  // A short write counts as a failure, since a path cut off in the middle would name the wrong
  // file.
  const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  ::close(fd);
  if (!written) {
    ::unlink(record.c_str());
    record.clear();
  }
}

void RemoveRecord(fs::path& record) {
  if (!record.empty()) ::unlink(record.c_str());
  record.clear();
}

}  // namespace

FileSave::FileSave(const fs::path& target) : given_(target), target_(FollowLinks(target)) {
  const fs::path folder = FolderOf(target_);
  folder_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder_fd_ < 0) Fail(errno);
  if (!force_named) {
    // On the three errors tested below, fd_ stays -1 and the loop that makes a named file takes
    // over.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    // Any other error is one the named file would meet as well.
    if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(errno);
  }
  for (int tries = 0; fd_ < 0; ++tries) {
    named_ = TemporaryName(target_);
    // The record comes before the file: a kill between the two leaves a record of nothing, which
    // the clean-up just drops, and not a file nobody knows of.
    WriteRecord(record_, named_);
    fd_ = ::open(named_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ >= 0) break;
    const int error = errno;
    // After EEXIST the name belongs to someone else's file, so it is forgotten before Fail could
    // unlink it.
    named_.clear();
    if (error != EEXIST || tries == kNameTries) Fail(error);
  }
  struct stat old;
  if (::stat(target_.c_str(), &old) != 0) {
    // A target that does not exist leaves mode_ empty, and Commit then keeps the mode the file was
    // created with.
    if (errno != ENOENT) Fail(errno);
    return;
  }
  // The rename would put a plain file in the place of a device or pipe, so only regular files are
  // accepted.
  if (!S_ISREG(old.st_mode)) Fail(S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
  struct stat made;
  if (::fstat(fd_, &made) != 0) Fail(errno);
  mode_t mode = old.st_mode & 07777;
  // The owner is set before the mode because a change of owner can clear the set-id bits that
  // fchmod then gives.
  if ((made.st_uid != old.st_uid || made.st_gid != old.st_gid) && ::fchown(fd_, old.st_uid, old.st_gid) != 0) {
    // Another user's file becomes ours: it must not carry their set-id bits.
    mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
  }
  if (::fchmod(fd_, mode) != 0) Fail(errno);
  mode_ = mode;
}

FileSave::~FileSave() {
  if (!committed_) Discard();
  if (fd_ >= 0) ::close(fd_);
  if (folder_fd_ >= 0) ::close(folder_fd_);
}

void FileSave::Write(const void* data, std::size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd_, p, size);
    if (n < 0 && errno == EINTR) continue;
    // A write that returns 0 would make this loop run forever, so it is reported as EIO.
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    p += n;
    size -= static_cast<std::size_t>(n);
  }
}

void FileSave::Commit() {
  if (committed_) return;
  // A write by a process without privilege clears the set-group-id bit:
  // the mode is given again after the last write.
  if (mode_ && ::fchmod(fd_, *mode_) != 0) Fail(errno);
  // The bytes must reach the disk before the rename, or a power loss could leave the target's name
  // on incomplete data.
  if (!skip_syncs && ::fsync(fd_) != 0) Fail(errno);
  if (named_.empty()) {
    // Following this link gives the unnamed file a name. linkat cannot replace an existing file,
    // hence the temporary name first and the rename after it.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    for (int tries = 0;; ++tries) {
      named_ = TemporaryName(target_);
      WriteRecord(record_, named_);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named_.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
      // Without /proc, the descriptor itself (which needs more privilege).
      if (errno == ENOENT && ::linkat(fd_, "", AT_FDCWD, named_.c_str(), AT_EMPTY_PATH) == 0) break;
      const int error = errno;
      named_.clear();
      if (error != EEXIST || tries == kNameTries) Fail(error);
    }
  }
  if (::rename(named_.c_str(), target_.c_str()) != 0) Fail(errno);
  named_.clear();
  RemoveRecord(record_);
  committed_ = true;
  // The file is in place; a folder that cannot be synced (some file systems
  // refuse it) leaves it there all the same.
  if (!skip_syncs) ::fsync(folder_fd_);
}

// May run twice, from Fail and again from the destructor; the second time both paths are empty and
// nothing is removed.
void FileSave::Discard() noexcept {
  if (!named_.empty()) ::unlink(named_.c_str());
  named_.clear();
  RemoveRecord(record_);
}

void FileSave::Fail(int error) {
  Discard();
  throw SaveError(error, given_.string());
}

void SaveFile(const fs::path& target, std::string_view bytes) {
  FileSave save(target);
  save.Write(bytes.data(), bytes.size());
  save.Commit();
}

void SaveFile(const fs::path& target, std::span<const std::uint8_t> bytes) {
  FileSave save(target);
  save.Write(bytes.data(), bytes.size());
  save.Commit();
}

bool IsSaveTemporaryName(std::string_view name) {
  // The shortest match has 21 characters: a dot, one character of a name, the 13 of the tag and 6
  // letters or digits.
  if (name.size() < 2 + kTag.size() + kRandomLetters || name.front() != '.') return false;
  const std::string_view tail = name.substr(name.size() - kRandomLetters);
  for (const char c : tail) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letter) return false;
  }
  return name.substr(name.size() - kRandomLetters - kTag.size(), kTag.size()) == kTag;
}

int RemoveStaleSaveFiles(const fs::path& folder, std::chrono::seconds age) {
  int removed = 0;
  std::error_code error;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (!IsSaveTemporaryName(it->path().filename().string())) continue;
    // Errors on one entry are kept apart from the loop's own, so a file that vanishes meanwhile
    // does not end the scan.
    std::error_code entry;
    if (!it->is_regular_file(entry) || entry) continue;
    const auto changed = it->last_write_time(entry);
    if (entry || now - changed < age) continue;
    if (fs::remove(it->path(), entry) && !entry) ++removed;
  }
  return removed;
}

int RemoveRecordedSaveFiles() {
  int removed = 0;
  std::error_code error;
  const fs::path folder = RecordFolder();
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (name.size() <= kRecordSuffix.size() || !name.ends_with(kRecordSuffix)) continue;
    const std::optional<ProcessIdentity> owner = ParseIdentity(std::string_view(name).substr(0, name.find('-')));
    // A record whose name cannot be parsed is left alone, like one whose process still runs.
    if (!owner || IsRunning(*owner)) continue;
    std::string line;
    std::getline(std::ifstream(it->path()), line);
    const fs::path temporary(line);
    // Only a name of the temporary pattern is removed, whatever the record says.
    std::error_code entry;
    if (temporary.is_absolute() && IsSaveTemporaryName(temporary.filename().string()) &&
        fs::is_regular_file(fs::symlink_status(temporary, entry)) && fs::remove(temporary, entry)) {
      ++removed;
    }
    // The record goes even when its temporary was already gone or was refused, so it is not looked
    // at again.
    fs::remove(it->path(), entry);
  }
  return removed;
}

namespace save_testing {
void ForceNamedTemporary(bool force) { force_named = force; }
void SkipSyncs(bool skip) { skip_syncs = skip; }
void SetRecordFolder(const fs::path& folder) {
  std::lock_guard lock(record_mutex);
  record_folder = folder;
}
}  // namespace save_testing

}  // namespace mosaro

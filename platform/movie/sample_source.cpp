#include "platform/movie/sample_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <random>

#include "core/process_identity.h"
#include "core/undo_sizes.h"
#include "core/user_folders.h"
#include "platform/movie/frame_cache.h"
#include "platform/movie/movie_error.h"

namespace mosaro::movie {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_next_source{1};

std::int64_t ModificationNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// Reads exactly size bytes at offset; false when the file holds fewer.
bool ReadFully(int fd, std::uint64_t offset, std::uint32_t size, std::uint8_t* out, int& error) {
  std::uint32_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? errno : 0;
      return false;
    }
    done += static_cast<std::uint32_t>(n);
  }
  return true;
}

std::mutex g_spill_mutex;
fs::path g_spill_folder;

const char kSpillPrefix[] = "spill-";
const char kSpillSuffix[] = ".tmp";

}  // namespace

SampleSource::SampleSource() : id_(g_next_source++) {}

int OpenRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) throw MovieError(kErrorOpen, "The movie file " + path + " cannot be opened: " + std::strerror(errno) + ".");
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw MovieError(kErrorOpen, "The movie file " + path + " is not a file.");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags != -1) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

FileSource::FileSource(const std::string& path) : path_(path) {
  fd_ = OpenRegularFile(path);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    ::close(fd_);
    throw MovieError(kErrorOpen, "The movie file " + path + " cannot be opened: " + std::strerror(errno) + ".");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  mtime_ns_ = ModificationNs(st);
}

FileSource::~FileSource() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileSource::Check() const {
  if (changed_) return true;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) == size_ && ModificationNs(st) == mtime_ns_) {
    return false;
  }
  NoteChange();
  return true;
}

void FileSource::NoteChange() const {
  if (changed_.exchange(true)) return;
  // What the user has seen stays: the cached samples are kept aside.
  std::lock_guard lock(kept_mutex_);
  ForEachCachedSample(Id(), [&](std::uint64_t offset, const SharedData& data) { kept_.emplace(offset, data); });
}

SharedData FileSource::Kept(std::uint64_t offset) const {
  if (!changed_) return nullptr;
  std::lock_guard lock(kept_mutex_);
  auto it = kept_.find(offset);
  return it == kept_.end() ? nullptr : it->second;
}

void FileSource::ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const {
  const auto changed = [&] {
    return MovieError(kErrorBadFile, "The movie file " + path_ +
                                         " was changed by another program: this frame was not read before and cannot "
                                         "be read now.");
  };
  if (Check()) throw changed();
  int error = 0;
  if (!ReadFully(fd_, offset, size, out, error)) {
    if (Check()) throw changed();
    throw MovieError(kErrorBadFile, "The movie file " + path_ + " cannot be read" +
                                        (error ? std::string(": ") + std::strerror(error) : std::string()) + ".");
  }
  // A change during the read may have mixed old and new bytes.
  if (Check()) throw changed();
}

fs::path DefaultSpillDirectory() {
  return CacheHome() / "mosaro";
}

void SetSpillDirectory(const fs::path& folder) {
  std::lock_guard lock(g_spill_mutex);
  g_spill_folder = folder;
}

fs::path SpillDirectory() {
  std::lock_guard lock(g_spill_mutex);
  return g_spill_folder.empty() ? DefaultSpillDirectory() : g_spill_folder;
}

std::uint64_t SpillDiskFreeBytes() {
  // The folder may not exist yet: its nearest existing parent is on the
  // same disk.
  fs::path folder = SpillDirectory();
  std::error_code error;
  while (!folder.empty() && !fs::exists(folder, error) && folder.has_parent_path() && folder.parent_path() != folder) {
    folder = folder.parent_path();
  }
  struct statvfs figures {};
  if (::statvfs(folder.c_str(), &figures) != 0) return 0;
  return static_cast<std::uint64_t>(figures.f_bavail) * figures.f_frsize;
}

SpillFile::SpillFile() {
  const fs::path folder = SpillDirectory();
  std::error_code ignored;
  fs::create_directories(folder, ignored);
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 generator{std::random_device{}()};
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  for (int tries = 0; fd_ < 0; ++tries) {
    std::string name = kSpillPrefix + IdentityText(ThisProcess()) + "-";
    for (int i = 0; i < 8; ++i) name += kLetters[pick(generator)];
    path_ = folder / (name + kSpillSuffix);
    fd_ = ::open(path_.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0 && (errno != EEXIST || tries > 100)) {
      throw MovieError(kErrorWrite, "The undo file " + path_.string() + " cannot be made: " + std::strerror(errno) + ".");
    }
  }
}

SpillFile::~SpillFile() {
  if (fd_ >= 0) ::close(fd_);
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::uint64_t SpillFile::Append(std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  const std::uint64_t at = end_;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      // What was written of these bytes is given back.
      (void)::ftruncate(fd_, static_cast<off_t>(at));
      throw MovieError(kErrorWrite, "The undo file " + path_.string() + " cannot be written: " + std::strerror(error) + ".");
    }
    done += static_cast<std::size_t>(n);
  }
  end_ += bytes.size();
  AddSpilledBytes(static_cast<std::int64_t>(bytes.size()));
  return at;
}

void SpillFile::Read(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const {
  int error = 0;
  if (!ReadFully(fd_, offset, size, out, error)) {
    throw MovieError(kErrorBadFile, "The undo file " + path_.string() + " cannot be read" +
                                        (error ? std::string(": ") + std::strerror(error) : std::string()) + ".");
  }
}

void SpillFile::Release(std::uint64_t offset, std::uint64_t size) {
  if (size == 0) return;
  AddSpilledBytes(-static_cast<std::int64_t>(size));
  // File systems that cannot punch holes keep the space until the file goes.
  (void)::fallocate(fd_, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                    static_cast<off_t>(size));
}

namespace {
std::mutex g_current_mutex;
std::weak_ptr<SpillFile> g_current;
}  // namespace

std::shared_ptr<SpillFile> CurrentSpillFile() {
  std::lock_guard lock(g_current_mutex);
  return g_current.lock();
}

SpilledSample::SpilledSample(std::span<const std::uint8_t> bytes) : size_(bytes.size()) {
  {
    std::lock_guard lock(g_current_mutex);
    file_ = g_current.lock();
    if (!file_) {
      file_ = std::make_shared<SpillFile>();
      g_current = file_;
    }
  }
  at_ = file_->Append(bytes);
}

SpilledSample::~SpilledSample() { file_->Release(at_, size_); }

void SpilledSample::ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const {
  if (offset + size > size_) throw MovieError(kErrorBadRange, "A spilled sample was read past its end.");
  file_->Read(at_ + offset, size, out);
}

int RemoveStaleSpillFiles(const fs::path& folder) {
  int removed = 0;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().filename().string();
    const std::size_t prefix = sizeof kSpillPrefix - 1, suffix = sizeof kSpillSuffix - 1;
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kSpillPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kSpillSuffix) != 0) {
      continue;
    }
    const std::size_t dash = name.find('-', prefix);
    if (dash == std::string::npos || dash == prefix) continue;
    const std::optional<ProcessIdentity> owner = ParseIdentity(std::string_view(name).substr(prefix, dash - prefix));
    // A process that still runs keeps its file (ours included).
    if (!owner || IsRunning(*owner)) continue;
    std::error_code ignored;
    if (fs::remove(it->path(), ignored)) ++removed;
  }
  return removed;
}

}  // namespace mosaro::movie

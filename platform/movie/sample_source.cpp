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
#include <thread>
#include <vector>
#include <algorithm>
#include <chrono>
#include <fstream>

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

namespace {

std::int64_t ChangeNs(const struct stat& st) {
  return static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
}

// A 64-bit hash of bytes, eight at a time.
std::uint64_t HashBytes(const std::uint8_t* bytes, std::size_t size, std::uint64_t h) {
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + i, 8);
    h = (h ^ word) * 0x9E3779B97F4A7C15ull;
    h ^= h >> 29;
  }
  for (; i < size; ++i) h = (h ^ bytes[i]) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 31);
}

// Of each range read, this many bytes at its start and at its end are
// hashed; at most kMostRanges ranges are kept.
constexpr std::uint32_t kHashedEnd = 4096;
constexpr std::size_t kMostRanges = std::size_t{1} << 16;

std::uint64_t HashOfRange(std::uint32_t size, const std::uint8_t* start, const std::uint8_t* end_part) {
  const std::uint32_t head = std::min(size, kHashedEnd);
  std::uint64_t h = HashBytes(start, head, 0x243F6A8885A308D3ull ^ size);
  if (size > head) {
    const std::uint32_t tail = std::min(size - head, kHashedEnd);
    h = HashBytes(end_part, tail, h);
  }
  return h;
}

std::atomic<bool> g_read_leases{true};

// The lease watcher: the kernel's signal of a lease being broken carries
// the descriptor; the handler hands it over a pipe to a thread that copies
// that file and lets the lease go.
class LeaseWatcher {
 public:
  static LeaseWatcher& The() {
    static LeaseWatcher* watcher = new LeaseWatcher;  // lives as long as the process
    return *watcher;
  }
  // Registers source under fd and asks the kernel for a read lease; false
  // when it grants none.
  bool Lease(int fd, const FileSource* source) {
    if (!ready_) return false;
    {
      std::lock_guard lock(mutex_);
      sources_[fd] = source;
    }
    // The kernel gives the break signal to the thread that took the lease,
    // and to nobody once that thread has ended (files are often opened on a
    // worker thread): the whole process is made its receiver.
    if (::fcntl(fd, F_SETSIG, signal_) == 0 && ::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
      if (::fcntl(fd, F_SETOWN, ::getpid()) == 0) return true;
      (void)::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    Forget(fd);
    return false;
  }
  // Waits for a copy of that source under way.
  void Forget(int fd) {
    std::lock_guard lock(mutex_);
    sources_.erase(fd);
  }

 private:
  LeaseWatcher() {
    signal_ = SIGRTMIN + 4;
    if (::pipe2(pipe_, O_CLOEXEC) != 0) return;
    struct sigaction action {};
    action.sa_sigaction = &LeaseWatcher::OnSignal;
    action.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (::sigaction(signal_, &action, nullptr) != 0) return;
    std::thread([this] { Run(); }).detach();
    ready_ = true;
  }
  static void OnSignal(int, siginfo_t* info, void*) {
    const int saved = errno;
    const int fd = info->si_fd;
    (void)!::write(The().pipe_[1], &fd, sizeof fd);
    errno = saved;
  }
  void Run() {
    for (;;) {
      int fd = -1;
      const ssize_t n = ::read(pipe_[0], &fd, sizeof fd);
      if (n < 0 && errno == EINTR) continue;
      if (n != sizeof fd) return;
      std::lock_guard lock(mutex_);
      auto it = sources_.find(fd);
      if (it != sources_.end()) it->second->CopyBeforeWrite();
    }
  }

  int signal_ = 0;
  int pipe_[2] = {-1, -1};
  bool ready_ = false;
  std::mutex mutex_;
  std::map<int, const FileSource*> sources_;
};

// Seconds the kernel waits for a lease to be let go before it breaks it.
double LeaseBreakSeconds() {
  std::ifstream in("/proc/sys/fs/lease-break-time");
  double seconds = 45;
  in >> seconds;
  return seconds;
}

}  // namespace

void SetReadLeases(bool on) { g_read_leases = on; }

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
  // The lease first: what was written before it counts as the file.
  if (g_read_leases) leased_ = LeaseWatcher::The().Lease(fd_, this);
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    LeaseWatcher::The().Forget(fd_);
    ::close(fd_);
    throw MovieError(kErrorOpen, "The movie file " + path + " cannot be opened: " + std::strerror(errno) + ".");
  }
  size_ = static_cast<std::uint64_t>(st.st_size);
  identity_ = {size_, ModificationNs(st), ChangeNs(st), st.st_nlink, st.st_mode, st.st_uid, st.st_gid};
}

FileSource::~FileSource() {
  LeaseWatcher::The().Forget(fd_);
  if (copy_) copy_->Release(copy_at_, size_);
  if (fd_ >= 0) ::close(fd_);
}

void FileSource::CopyBeforeWrite() const {
  if (!leased_ || copied_) return;
  const auto start = std::chrono::steady_clock::now();
  try {
    std::shared_ptr<SpillFile> file = UsedSpillFile();
    const std::uint64_t at = file->AppendFile(fd_, size_);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::lock_guard lock(mutex_);
    copy_ = std::move(file);
    copy_at_ = at;
    // Past the kernel's wait the lease was broken under the copy: the other
    // program may have written while it was made.
    if (seconds < LeaseBreakSeconds() - 1) {
      copied_ = true;
    } else {
      copy_->Release(copy_at_, size_);
      copy_.reset();
    }
  } catch (const MovieError&) {
    // No room for the copy: the file is watched as one without a lease.
  }
  leased_ = false;
  (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
}

bool FileSource::Check() const {
  if (copied_) return false;
  if (changed_) return true;
  std::lock_guard lock(mutex_);
  if (!CheckLocked()) return false;
  NoteChange();
  return true;
}

bool FileSource::CheckLocked() const {
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return true;
  const Identity now{static_cast<std::uint64_t>(st.st_size), ModificationNs(st), ChangeNs(st), st.st_nlink,
                     st.st_mode, st.st_uid, st.st_gid};
  if (now == identity_) return false;
  if (now.size != identity_.size) return true;
  // While the lease is held nobody has written: only times or attributes moved.
  if (!leased_) {
    // The change time moved and nothing else did but the modification time
    // put back: an overwrite that hid itself.
    const bool attributes_same = now.nlink == identity_.nlink && now.mode == identity_.mode &&
                                 now.uid == identity_.uid && now.gid == identity_.gid;
    if (now.mtime_ns == identity_.mtime_ns && attributes_same) return true;
    if (!BytesAsRead()) return true;
  }
  identity_ = now;
  return false;
}

bool FileSource::BytesAsRead() const {
  std::vector<std::uint8_t> head(kHashedEnd), tail(kHashedEnd);
  for (const ReadRange& r : ranges_) {
    const std::uint32_t first = std::min(r.size, kHashedEnd);
    const std::uint32_t last = r.size > first ? std::min(r.size - first, kHashedEnd) : 0;
    int error = 0;
    if (!ReadFully(fd_, r.offset, first, head.data(), error)) return false;
    if (last > 0 && !ReadFully(fd_, r.offset + r.size - last, last, tail.data(), error)) return false;
    if (HashOfRange(r.size, head.data(), tail.data()) != r.hash) return false;
  }
  return true;
}

void FileSource::NoteRange(std::uint64_t offset, std::uint32_t size, const std::uint8_t* bytes) const {
  if (size == 0) return;
  const std::uint32_t first = std::min(size, kHashedEnd);
  const std::uint32_t last = size > first ? std::min(size - first, kHashedEnd) : 0;
  const std::uint64_t hash = HashOfRange(size, bytes, bytes + size - last);
  std::lock_guard lock(mutex_);
  if (ranges_.size() < kMostRanges) ranges_.push_back({offset, size, hash});
}

void FileSource::NoteChange() const {
  if (changed_.exchange(true)) return;
  // What the user has seen stays: the cached samples are kept aside.
  std::lock_guard lock(kept_mutex_);
  ForEachCachedSample(Id(), [&](std::uint64_t offset, const SharedData& data) { kept_.emplace(offset, data); });
}

SharedData FileSource::Kept(std::uint64_t offset) const {
  if (!changed_ || copied_) return nullptr;
  std::lock_guard lock(kept_mutex_);
  auto it = kept_.find(offset);
  return it == kept_.end() ? nullptr : it->second;
}

bool FileSource::Readable(std::uint64_t offset) const { return !Check() || Kept(offset) != nullptr; }

void FileSource::ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const {
  if (copied_) {
    if (offset + size > size_) throw MovieError(kErrorBadFile, "The movie file " + path_ + " cannot be read.");
    std::shared_ptr<SpillFile> copy;
    std::uint64_t at = 0;
    {
      std::lock_guard lock(mutex_);
      copy = copy_;
      at = copy_at_;
    }
    copy->Read(at + offset, size, out);
    return;
  }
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
  // The copy may have been made during the read: the bytes are the same.
  NoteRange(offset, size, out);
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

std::uint64_t SpillFile::AppendFile(int fd, std::uint64_t size) {
  std::lock_guard lock(mutex_);
  const std::uint64_t at = end_;
  std::uint64_t done = 0;
  std::vector<std::uint8_t> buffer;
  while (done < size) {
    off_t from = static_cast<off_t>(done), to = static_cast<off_t>(at + done);
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, std::uint64_t{1} << 30));
    ssize_t n = buffer.empty() ? ::copy_file_range(fd, &from, fd_, &to, want, 0) : -1;
    if (n < 0 && buffer.empty() && errno == EINTR) continue;
    if (n < 0 && (!buffer.empty() || errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
      // The kernel copies not between these files: through memory.
      buffer.resize(std::size_t{4} << 20);
      const auto chunk = static_cast<std::uint32_t>(std::min<std::uint64_t>(buffer.size(), size - done));
      int error = 0;
      n = -1;
      if (ReadFully(fd, done, chunk, buffer.data(), error) &&
          ::pwrite(fd_, buffer.data(), chunk, static_cast<off_t>(at + done)) == static_cast<ssize_t>(chunk)) {
        n = chunk;
      }
    }
    if (n <= 0) {
      const int error = n < 0 ? errno : ENODATA;
      (void)::ftruncate(fd_, static_cast<off_t>(at));
      throw MovieError(kErrorWrite, "The undo file " + path_.string() + " cannot be written: " + std::strerror(error) + ".");
    }
    done += static_cast<std::uint64_t>(n);
  }
  end_ += size;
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

std::shared_ptr<SpillFile> UsedSpillFile() {
  std::lock_guard lock(g_current_mutex);
  std::shared_ptr<SpillFile> file = g_current.lock();
  if (!file) {
    file = std::make_shared<SpillFile>();
    g_current = file;
  }
  return file;
}

SpilledSample::SpilledSample(std::span<const std::uint8_t> bytes) : file_(UsedSpillFile()), size_(bytes.size()) {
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

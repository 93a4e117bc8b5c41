#pragma once
// Where the bytes of samples that are not held in memory lie: an open movie
// file read on demand, or the spill file that takes edited frames and undo
// history beyond the memory limit. Samples of a source are read with pread
// into buffers of ours (never a memory map: a file cut short by another
// program must give an error, not a signal) and kept in the frame cache
// (frame_cache.h) while they are used.
//
// A movie file is known by its device, inode, size, modification and
// change times, and by the bytes read from it (a hash of the start and the
// end of every range read). Where the kernel grants one, a read lease is
// held on it: before another program may write the file (open it for
// writing, truncate it) the kernel tells us, and the whole file is copied
// into the spill file, from which it is read from then on; the lease is
// then let go. A file replaced by rename or deleted is still read through
// the open descriptor. Without a lease, a change of the times with the size
// and the bytes read the same is no change, but a change time that moved
// while the modification time and the other attributes stayed (an
// overwrite with the old time put back) is one. After a change, the
// samples the cache holds at that moment are kept by the source for its
// whole life (they are what the user has seen), and any other read fails
// with kErrorBadFile. A save that writes over the file renames a new file
// into place (platform/save), so the descriptor keeps the old bytes
// readable and no change is seen.
//
// The spill file lives in DefaultSpillDirectory() under the name
// "spill-<pid>.<start>-<letters>.tmp" (the process's identity,
// core/process_identity.h), is removed when its last sample goes (and so at
// exit), and a stale one (its process gone, or its number now another
// process's) is removed by RemoveStaleSpillFiles at the next start.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace mosaro::movie {

using SharedData = std::shared_ptr<const std::uint8_t>;

class SampleSource {
 public:
  SampleSource();
  virtual ~SampleSource() = default;
  SampleSource(const SampleSource&) = delete;
  SampleSource& operator=(const SampleSource&) = delete;

  // Unique for the process's life: the cache's key.
  std::uint64_t Id() const { return id_; }
  // Reads size bytes at offset into out; MovieError when they cannot be read.
  virtual void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const = 0;
  // A sample kept aside after a change (null when none); sources that are
  // never changed keep none.
  virtual SharedData Kept(std::uint64_t) const { return nullptr; }
  // Whether the sample at offset can still be read (false for a sample of a
  // file changed by another program that was not kept), looked at without
  // reading it.
  virtual bool Readable(std::uint64_t) const { return true; }
  // Whether the bytes are ours on the disk (the spill file), counted as the
  // undo history's disk size.
  virtual bool Spilled() const { return false; }

 private:
  std::uint64_t id_;
};

// Opens path for reading without waiting: what is not a regular file (a
// FIFO or a device, whose open or reads may block for ever) is refused before
// anything is read; the descriptor answered blocks again for the reads.
// MovieError (kErrorOpen) when the file cannot be opened or is no file.
int OpenRegularFile(const std::string& path);

class SpillFile;

class FileSource final : public SampleSource {
 public:
  // Opens path for reading (taking a read lease when read leases are on);
  // MovieError (kErrorOpen) when it cannot be.
  explicit FileSource(const std::string& path);
  ~FileSource() override;

  const std::string& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }
  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override;
  SharedData Kept(std::uint64_t offset) const override;
  bool Readable(std::uint64_t offset) const override;
  // Whether the file was changed by another program since it was opened
  // (looked at now). The first time it answers true, the cached samples are
  // kept aside.
  bool Check() const;
  bool Changed() const { return changed_; }
  // Whether a read lease is held now.
  bool Leased() const { return leased_; }
  // Whether the file's bytes were copied into the spill file before
  // another program wrote it (they are read from there).
  bool Copied() const { return copied_; }

  // The lease watcher's side: another program is about to write the file.
  void CopyBeforeWrite() const;

 private:
  struct Identity {
    std::uint64_t size = 0;
    std::int64_t mtime_ns = 0;
    std::int64_t ctime_ns = 0;
    std::uint64_t nlink = 0;
    std::uint32_t mode = 0, uid = 0, gid = 0;
    bool operator==(const Identity&) const = default;
  };
  // A range read and the hash of its first and last bytes.
  struct ReadRange {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint64_t hash = 0;
  };
  bool CheckLocked() const;
  bool BytesAsRead() const;
  void NoteRange(std::uint64_t offset, std::uint32_t size, const std::uint8_t* bytes) const;
  void NoteChange() const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  mutable std::mutex mutex_;  // guards identity_, ranges_, copy_, copy_at_
  mutable Identity identity_;
  mutable std::vector<ReadRange> ranges_;
  mutable std::shared_ptr<SpillFile> copy_;
  mutable std::uint64_t copy_at_ = 0;
  mutable std::atomic<bool> changed_{false};
  mutable std::atomic<bool> leased_{false};
  mutable std::atomic<bool> copied_{false};
  mutable std::mutex kept_mutex_;
  mutable std::map<std::uint64_t, SharedData> kept_;
};

// Whether new file sources take a read lease (on until set otherwise; tests
// turn it off to see the file as it is without one).
void SetReadLeases(bool on);

// "mosaro" in the user's cache folder (core/user_folders.h).
std::filesystem::path DefaultSpillDirectory();
// The folder new spill files go to (tests point it at a folder of theirs).
void SetSpillDirectory(const std::filesystem::path& folder);
std::filesystem::path SpillDirectory();
// The bytes free for us on the disk that holds SpillDirectory(); 0 when it
// cannot be told.
std::uint64_t SpillDiskFreeBytes();

// The process's spill file: made when the first sample spills, removed
// when the last spilled sample goes.
class SpillFile {
 public:
  // Creates the file in SpillDirectory(); MovieError (kErrorWrite) when it
  // cannot be made.
  SpillFile();
  ~SpillFile();
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  const std::filesystem::path& Path() const { return path_; }
  // Writes the bytes and answers their offset; MovieError (kErrorWrite)
  // when the disk refuses them.
  std::uint64_t Append(std::span<const std::uint8_t> bytes);
  // Copies size bytes of the open file fd from offset 0 to the end and
  // answers where they start; MovieError (kErrorWrite) when they cannot be.
  std::uint64_t AppendFile(int fd, std::uint64_t size);
  void Read(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const;
  // Gives the disk space of a sample that is gone back to the system.
  void Release(std::uint64_t offset, std::uint64_t size);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::mutex mutex_;
  std::uint64_t end_ = 0;
};

// One sample written to the spill file: a source of its own, whose bytes
// are read from offset 0. Its disk space is given back when it goes.
class SpilledSample final : public SampleSource {
 public:
  // Writes the bytes into the process's spill file (made when needed).
  explicit SpilledSample(std::span<const std::uint8_t> bytes);
  ~SpilledSample() override;
  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override;
  bool Spilled() const override { return true; }
  std::uint64_t Size() const { return size_; }
  const std::shared_ptr<SpillFile>& File() const { return file_; }

 private:
  std::shared_ptr<SpillFile> file_;
  std::uint64_t at_ = 0;
  std::uint64_t size_ = 0;
};

// The spill file in use, null when nothing is spilled.
std::shared_ptr<SpillFile> CurrentSpillFile();
// The spill file in use, made when there is none.
std::shared_ptr<SpillFile> UsedSpillFile();

// Removes the spill files in folder whose process no longer runs; answers
// how many went.
int RemoveStaleSpillFiles(const std::filesystem::path& folder);

}  // namespace mosaro::movie

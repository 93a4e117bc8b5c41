#pragma once
// Where the bytes of samples that are not held in memory lie: an open movie
// file read on demand, or the spill file that takes edited frames and undo
// history beyond the memory limit. Samples of a source are read with pread
// into buffers of ours (never a memory map: a file cut short by another
// program must give an error, not a signal) and kept in the frame cache
// (frame_cache.h) while they are used.
//
// A movie file is watched: its size and modification time when it was
// opened are compared with the open descriptor's on every read and on
// Check(). After a change, the samples the cache holds at that moment are
// kept by the source for its whole life (they are what the user has seen),
// and any other read fails with kErrorBadFile. A save that writes over the
// file renames a new file into place (platform/save), so the descriptor
// keeps the old bytes readable and no change is seen.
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

class FileSource final : public SampleSource {
 public:
  // Opens path for reading; MovieError (kErrorOpen) when it cannot be.
  explicit FileSource(const std::string& path);
  ~FileSource() override;

  const std::string& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }
  void ReadInto(std::uint64_t offset, std::uint32_t size, std::uint8_t* out) const override;
  SharedData Kept(std::uint64_t offset) const override;
  bool Readable(std::uint64_t offset) const override { return !Check() || Kept(offset) != nullptr; }
  // Whether the file was changed by another program since it was opened
  // (looked at now). The first time it answers true, the cached samples are
  // kept aside.
  bool Check() const;
  bool Changed() const { return changed_; }

 private:
  void NoteChange() const;

  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::int64_t mtime_ns_ = 0;
  mutable std::atomic<bool> changed_{false};
  mutable std::mutex kept_mutex_;
  mutable std::map<std::uint64_t, SharedData> kept_;
};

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

// Removes the spill files in folder whose process no longer runs; answers
// how many went.
int RemoveStaleSpillFiles(const std::filesystem::path& folder);

}  // namespace mosaro::movie

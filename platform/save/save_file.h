#pragma once
// The one way the program writes a file: every save (movies, the profile,
// macros, masks, pictures, the workspace, thumbnails) goes through FileSave or
// SaveFile, so that a save either replaces the file whole or leaves it as it
// was, and nothing of a save that did not finish stays on the disk.
//
// Rules, in the order a save runs:
// - The target is the file a symbolic link leads to (followed link by link,
//   at most 40 of them), so the link itself stays a link.
// - The new bytes go to an unnamed file in the target's folder (O_TMPFILE).
//   Where the file system cannot make one, they go to a file named
//   ".<name>.mosaro-save-XXXXXX" (six letters or digits) beside the target,
//   made with O_EXCL; IsSaveTemporaryName knows that pattern.
// - An existing target's permission bits and owner are given to the new file
//   before it is complete, and the mode once more after the last write (a
//   write clears the set-group-id bit). When the owner cannot be given (another user's
//   file), the set-user-id and set-group-id bits are left off.
//   A new target gets 0666 less the umask.
// - Commit: fsync of the file, then the unnamed file is linked under a
//   temporary name of that pattern and renamed over the target, then fsync of
//   the folder. A power loss after Commit returns keeps the new file.
// - Any failure, or a FileSave destroyed without Commit, removes the
//   temporary name (an unnamed file vanishes with its descriptor), and the
//   target stays as it was. A process killed during a save leaves no file
//   behind, but for the instant between the link and the rename, or where
//   the named fallback was used. While a temporary name exists it is
//   recorded in the program's state folder ($XDG_STATE_HOME/mosaro/saves, a
//   file "<pid>.<start>-<letters>.save" holding its path), and
//   RemoveRecordedSaveFiles removes, at the next start, the temporaries of
//   processes that are gone, wherever they lie; RemoveStaleSaveFiles cleans
//   up the folders the program itself writes.
// Errors raise SaveError: a CFileException on the path as given (a link's
// name, not its target) that also keeps the errno of the call that failed.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/exceptions.h"

namespace mosaro {

class SaveError : public CFileException {
 public:
  SaveError(int error, std::string path) : CFileException(CauseFromErrno(error), std::move(path)), errno_(error) {}
  int Errno() const { return errno_; }

 private:
  int errno_;
};

class FileSave {
 public:
  // Opens the new file for the target. Raises SaveError when the folder
  // cannot take it.
  explicit FileSave(const std::filesystem::path& target);
  FileSave(const FileSave&) = delete;
  FileSave& operator=(const FileSave&) = delete;
  // Without Commit, nothing of this save stays.
  ~FileSave();

  // The file written: the target with its links followed.
  const std::filesystem::path& Target() const { return target_; }
  // The new file's descriptor, open for reading and writing, for callers
  // that write in their own way; Write is the plain way.
  int Descriptor() const { return fd_; }
  // Writes all the bytes at the current offset (partial writes and EINTR
  // are retried); SaveError on failure.
  void Write(const void* data, std::size_t size);
  void Write(std::span<const std::byte> bytes) { Write(bytes.data(), bytes.size()); }
  // Puts the new file in place of the target, as stated above.
  void Commit();

 private:
  void Discard() noexcept;
  [[noreturn]] void Fail(int error);

  std::filesystem::path given_;
  std::filesystem::path target_;
  std::filesystem::path named_;  // the temporary name, when the file has one
  std::filesystem::path record_;  // its record, while there is one
  int fd_ = -1;
  int folder_fd_ = -1;
  std::optional<mode_t> mode_;  // an existing target's mode, given again at Commit
  bool committed_ = false;
};

// A whole save of bytes already made.
void SaveFile(const std::filesystem::path& target, std::string_view bytes);
void SaveFile(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Whether a file name (no folder) is one of the temporary names above.
bool IsSaveTemporaryName(std::string_view name);

// Removes the temporary files of saves in folder whose last change is older
// than age (a save still running somewhere keeps its file). Returns how many
// went; a folder that cannot be read removes nothing.
int RemoveStaleSaveFiles(const std::filesystem::path& folder,
                         std::chrono::seconds age = std::chrono::hours(24));

// Removes the recorded temporaries of processes that are gone (only names of
// the temporary pattern) and their records; how many temporaries went.
int RemoveRecordedSaveFiles();

namespace save_testing {
// Tests make every save use the named fallback, as on a file system
// without unnamed files.
void ForceNamedTemporary(bool force);
// Benchmarks time a save's own work: Commit then syncs neither the file nor
// its folder (the new file is in place but not yet on the disk).
void SkipSyncs(bool skip);
// Where the records go (empty: the state folder).
void SetRecordFolder(const std::filesystem::path& folder);
}  // namespace save_testing

}  // namespace mosaro

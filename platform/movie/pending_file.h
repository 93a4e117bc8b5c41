#pragma once
// A file being written: its bytes go to a new file beside the target (a
// random name ending the target's) which replaces the target only on Commit.
// A pending file that is destroyed uncommitted is removed, so a failed or
// cancelled write leaves whatever was at the target as it was. Several
// pending files committed one after another make a series appear together.

#include <cstdint>
#include <span>
#include <string>

namespace mosaro::movie {

class PendingFile {
 public:
  // Creates the new file; kErrorWrite (MovieError) when the folder refuses it.
  explicit PendingFile(std::string target);
  ~PendingFile();
  PendingFile(PendingFile&& other) noexcept;
  PendingFile& operator=(PendingFile&&) = delete;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Appends bytes; kErrorWrite when the disk refuses them.
  void Write(const void* data, std::size_t size);
  void Write(std::span<const std::uint8_t> bytes) { Write(bytes.data(), bytes.size()); }
  // Closes the new file with the usual permissions and renames it over the
  // target; kErrorWrite on failure (the new file is then removed).
  void Commit();

  const std::string& Target() const { return target_; }
  // The new file's descriptor, for writers that write it themselves.
  int Fd() const { return fd_; }

 private:
  [[noreturn]] void Fail(int error) const;

  std::string target_;
  std::string temp_;
  int fd_ = -1;
};

}  // namespace mosaro::movie

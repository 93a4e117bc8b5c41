#pragma once
// Files for tests: a temporary folder removed with everything in it at the
// end of the test, and the output of the installed media tools run on the
// files a test writes.

#include <filesystem>
#include <string>

namespace mosaro::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  // The path of a name inside the folder.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Standard output of a shell command.
std::string RunTool(const std::string& command);

}  // namespace mosaro::test

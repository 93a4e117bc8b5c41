#pragma once
// A private plug-in directory for tests: a fresh folder under the working one,
// named after the running test, holding copies of the given files with the
// modes of a trusted install (directory 0755, files 0644), whatever the umask.

#include <string>
#include <vector>

namespace mosaro::test {

class PluginDirectory {
 public:
  // Copies each path in files into the directory under its own file name.
  explicit PluginDirectory(const std::vector<std::string>& files);

  const std::string& Path() const { return path_; }
  // The copy of the file with that name.
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace mosaro::test

/*
 * Gives a test its own folder under the system's temporary directory and collects what a shell
 * command prints.
 */
#include "tests/support/temp_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace mosaro::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "mosaro-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
  // real path.
  if (!::mkdtemp(pattern.data())) throw std::filesystem::filesystem_error("mkdtemp", std::error_code(errno, std::generic_category()));
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code form keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

}  // namespace mosaro::test

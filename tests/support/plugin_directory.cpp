/*
 * Builds the directory by clearing the path derived from the running test and copying the files
 * into it. It must be constructed inside a test, since current_test_info() is null outside one,
 * and a second instance in the same test wipes the first one's files.
 */
#include "tests/support/plugin_directory.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace mosaro::test {

PluginDirectory::PluginDirectory(const std::vector<std::string>& files) {
  namespace fs = std::filesystem;
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  fs::path dir = fs::current_path() / "plugin_directories" / test->test_suite_name() / test->name();
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms(0755));
  for (const std::string& file : files) {
    fs::path copy = dir / fs::path(file).filename();
    // copy_file throws when the target exists, so two inputs with the same file name fail here.
    fs::copy_file(file, copy);
    fs::permissions(copy, fs::perms(0644));
  }
  path_ = dir.string();
}

}  // namespace mosaro::test

// The journeys make their own application object per test, as the program does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QByteArray>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's caches (thumbnails, spill files) go to a folder of this
  // run, not the user's own, and go with it.
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("mosaro_test_cache_" + std::to_string(getpid()));
  qputenv("XDG_CACHE_HOME", cache.string().c_str());
  const int result = RUN_ALL_TESTS();
  std::error_code error;
  std::filesystem::remove_all(cache, error);
  return result;
}

// One Qt application for the whole test program, as in the editor.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <QApplication>

#include "dialogs/dialog_controls.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The program's caches (thumbnails, spill files) go to a folder of this
  // run, not the user's own, and go with it.
  const std::filesystem::path cache =
      std::filesystem::temp_directory_path() / ("mosaro_test_cache_" + std::to_string(getpid()));
  qputenv("XDG_CACHE_HOME", cache.string().c_str());
  QApplication app(argc, argv);
  mosaro::dialogs::RegisterDialogControls();
  const int result = RUN_ALL_TESTS();
  std::error_code error;
  std::filesystem::remove_all(cache, error);
  return result;
}

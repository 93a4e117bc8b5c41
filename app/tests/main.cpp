// One Qt application for the whole test program, as in the editor.
#include <gtest/gtest.h>

#include <QApplication>

#include "dialogs/dialog_controls.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  mosaro::dialogs::RegisterDialogControls();
  return RUN_ALL_TESTS();
}

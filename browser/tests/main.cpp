// One application object for the whole test program, as in the editor.
#include <gtest/gtest.h>

#include "platform/ui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  mosaro::ui::Application app(argc, argv);
  return RUN_ALL_TESTS();
}

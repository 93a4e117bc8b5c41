// One application object for the whole test program, as in the editor.
#include <gtest/gtest.h>

#include "platform/ui/tests/test_app.h"

namespace mosaro::ui::test {
TestApp* g_app = nullptr;
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  mosaro::ui::test::TestApp app(argc, argv);
  mosaro::ui::test::g_app = &app;
  return RUN_ALL_TESTS();
}

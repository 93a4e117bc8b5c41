// One application object for the whole test program, as in the editor.
#include <gtest/gtest.h>

#include "dialogs/dialog_controls.h"
#include "resources/program_resources.h"
#include "platform/ui/application.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Test discovery runs the program outside ctest's environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  mosaro::ui::Application app(argc, argv);
  mosaro::dialogs::RegisterDialogControls();
  return RUN_ALL_TESTS();
}

// The journeys make their own application object per test, as the program does.
#include <gtest/gtest.h>

#include <QByteArray>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  return RUN_ALL_TESTS();
}

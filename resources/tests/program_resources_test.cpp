/*
 * Checks that the embedded resource texts load and their strings are found by number.
 */
#include <gtest/gtest.h>

#include "resources/program_resources.h"

namespace mosaro {
namespace {

TEST(ProgramResourcesTest, EmbeddedTextsAreRead) {
  const ui::ResourceSet& r = ProgramResources();
  // The same address shows the second call reuses the set already read.
  EXPECT_EQ(&r, &ProgramResources());
  EXPECT_EQ(r.Strings().Load(11), "\nmovie\nmovie Document\nWindows AVI (*.avi)\n.avi\nmovie.Document\nmovie Document");
  EXPECT_TRUE(r.Strings().Find(22));
}

}  // namespace
}  // namespace mosaro

// Opening a module of the program: its entry when it is there, else a
// sentence saying what is wrong (and the same on stderr).

#include "core/optional_module.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_files.h"

namespace mosaro {
namespace {

using Answer = int (*)();
const std::filesystem::path kModules = MOSARO_TEST_MODULES;

TEST(OptionalModule, FindsTheEntryOfAModule) {
  testing::internal::CaptureStderr();
  // A leftover text here shows that success clears the error.
  std::string error = "unchanged";
  const auto answer = OpenModule<Answer>(kModules, "answer.so", "MosaroTestAnswer", "nothing works", &error);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // Fatal on failure, since the next line calls through the pointer.
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(error, "");
}

TEST(OptionalModule, SaysWhyAModuleCannotBeHad) {
  test::TempDir folder;
  // The temporary stream closes at the end of the statement, so the text is written out before the
  // module is opened.
  std::ofstream(folder / "text.so") << "not a shared object\n";
  std::ofstream(folder / "empty.so");
  struct Case {
    std::filesystem::path folder;
    const char* file;
    const char* entry;
    std::string says;
  };
  // says holds just the start of the message, because the loader's own reason after the bracket
  // depends on the system. The last row has an empty folder, which is refused and not taken as the
  // current directory.
  const Case cases[] = {
      {folder.Path(), "absent.so", "MosaroTestAnswer", (folder.Path() / "absent.so").string() + " is missing"},
      {folder.Path(), "text.so", "MosaroTestAnswer", (folder.Path() / "text.so").string() + " cannot be loaded ("},
      {folder.Path(), "empty.so", "MosaroTestAnswer", (folder.Path() / "empty.so").string() + " cannot be loaded ("},
      {kModules, "answer.so", "MosaroOtherEntry",
       (kModules / "answer.so").string() + " is not a module of this program (it has no MosaroOtherEntry)"},
      {{}, "answer.so", "MosaroTestAnswer", "the module folder of answer.so is not known"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_EQ(OpenModule<Answer>(c.folder, c.file, c.entry, "answers are not given", &error), nullptr);
    const std::string said = testing::internal::GetCapturedStderr();
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(error.rfind(c.says, 0), 0u) << error;
    // stderr gets the error text with the caller's consequence added behind it.
    EXPECT_EQ(said, "mosaro: " + error + "; answers are not given\n");
  }
}

}  // namespace
}  // namespace mosaro

/*
 * Checks argument parsing at two levels. A table of argument lists goes through ParseCommandLine
 * in process and each field of the result is compared, then the built program is started through a
 * shell to see what it prints and how it exits. The tests share no state, but the second needs the
 * program to be built under MOSARO_BINARY_DIR.
 */
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace mosaro {
namespace {

TEST(CommandLineTest, SwitchesOptionsAndFilesAreToldApart) {
  struct Case {
    std::vector<std::string> arguments;
    bool embedding, help, version;
    std::vector<std::string> files, unknown;
  };
  const Case cases[] = {
      {{}, false, false, false, {}, {}},
      {{"a.avi", "b.flc"}, false, false, false, {"a.avi", "b.flc"}, {}},
      {{"-Embedding"}, true, false, false, {}, {}},
      {{"/AUTOMATION", "x.avi"}, true, false, false, {"x.avi"}, {}},
      {{"--help"}, false, true, false, {}, {}},
      {{"-h", "--version"}, false, true, true, {}, {}},
      {{"--frobnicate", "a.avi"}, false, false, false, {"a.avi"}, {"--frobnicate"}},
      // After "--" everything is a file, even what looks like an option.
      {{"--", "--help", "-Embedding", "-"}, false, false, false, {"--help", "-Embedding", "-"}, {}},
      // A file name with spaces or a leading slash stays whole.
      {{"/home/me/my clip.avi"}, false, false, false, {"/home/me/my clip.avi"}, {}},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    // front() needs at least one element, so the row without arguments gets a label of its own.
    const std::string at = c.arguments.empty() ? "(none)" : c.arguments.front();
    EXPECT_EQ(line.embedding, c.embedding) << at;
    EXPECT_EQ(line.help, c.help) << at;
    EXPECT_EQ(line.version, c.version) << at;
    EXPECT_EQ(line.files, c.files) << at;
    EXPECT_EQ(line.unknown, c.unknown) << at;
  }
}

// The real program answers --help and --version without a window system.
TEST(CommandLineTest, TheProgramPrintsItsHelpAndVersionAndEnds) {
  const std::string program = std::string(MOSARO_BINARY_DIR) + "/app/mosaro";
  struct Case {
    const char* option;
    const char* expected;
  };
  for (const Case& c : {Case{"--version", "Mosaro Studio "}, Case{"--help", "Usage: "}}) {
    // The quotes keep a build path with spaces in one shell word.
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=none '" + program + "' " + c.option;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // pclose gives the wait status, which is 0 only for a normal exit with code 0. The pipe has
    // been read to its end by then, so the program can't block on a full pipe.
    EXPECT_EQ(pclose(pipe), 0) << c.option;
    // rfind with position 0 matches only at the start, so whatever follows the prefix, such as the
    // version number, stays free.
    EXPECT_EQ(output.rfind(c.expected, 0), 0u) << output;
  }
}

}  // namespace
}  // namespace mosaro

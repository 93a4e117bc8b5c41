/*
 * Turns the program's arguments into a CommandLine and opens the files it names. The argc form
 * only collects strings for the vector form, which sorts them into flags, files and unknown
 * options without acting on them. OpenCommandLineFiles takes a file list and carries on past a
 * failure.
 */
#include "app/command_line.h"

#include <filesystem>
#include <system_error>

#include "app/wisp_app.h"
#include "core/exception_reporter.h"
#include "core/ui_services.h"

#ifndef MOSARO_VERSION
#define MOSARO_VERSION "0"
#endif

namespace mosaro {
namespace {

// One dash or slash is dropped and ASCII letters are lowered, so "/Automation" matches, while
// "--embedding" leaves "-embedding" and does not.
bool IsServerSwitch(const std::string& argument) {
  if (argument.size() < 2 || (argument[0] != '-' && argument[0] != '/')) return false;
  std::string word;
  for (char c : argument.substr(1)) word += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return word == "embedding" || word == "automation";
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options = true;
  // The order of the tests matters: server switches come before the catch-all for dashes. A lone
  // "-" and a path such as "/tmp/a" count as files, empty arguments are dropped, and after "--"
  // even a second "--" is a file.
  for (const std::string& argument : arguments) {
    if (options && argument == "--") {
      options = false;
    } else if (options && IsServerSwitch(argument)) {
      line.embedding = true;
    } else if (options && (argument == "--help" || argument == "-h")) {
      line.help = true;
    } else if (options && argument == "--version") {
      line.version = true;
    } else if (options && argument.size() > 1 && argument[0] == '-') {
      line.unknown.push_back(argument);
    } else if (!argument.empty()) {
      line.files.push_back(argument);
    }
  }
  return line;
}

CommandLine ParseCommandLine(int argc, char** argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
  return ParseCommandLine(arguments);
}

std::string CommandLineUsage(const std::string& program) {
  return "Usage: " + program +
         " [OPTION]... [FILE]...\n"
         "Mosaro Studio, a paint and animation editor. Opens each FILE (a movie,\n"
         "picture or sound file) in a window of its own.\n"
         "\n"
         "  -h, --help     show this help and exit\n"
         "      --version  show the version and exit\n"
         "  --             treat every later argument as a file\n";
}

std::string ProgramVersionText() { return std::string("Mosaro Studio ") + MOSARO_VERSION + "\n"; }

int OpenCommandLineFiles(CWispApp& app, const std::vector<std::string>& files) {
  int opened = 0;
  for (const std::string& file : files) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    // If no absolute path can be formed, the name is tried as given.
    if (error) path = file;
    Ui().BeginWaitCursor();
    try {
      if (app.OpenDocumentFile(path.lexically_normal().string())) ++opened;
    } catch (...) {
      // Ended before the report, so that the message does not appear under this wait cursor.
      Ui().EndWaitCursor();
      ReportException(std::current_exception());
      continue;
    }
    Ui().EndWaitCursor();
  }
  return opened;
}

}  // namespace mosaro

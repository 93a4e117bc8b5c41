#pragma once
// The program's command line: the object-server switches, --help and
// --version, and the files to open. Files named on the command line (and by
// a file manager, through the desktop entry's "%F") open as File > Open opens
// them.

#include <string>
#include <vector>

namespace mosaro {

class CWispApp;

struct CommandLine {
  // Started for embedding or automation ("-Embedding", "/Automation", any case).
  bool embedding = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> files;
  // Options the program does not know; reported and passed over.
  std::vector<std::string> unknown;
};

// Reads the arguments after the program's name. "--" ends the options: what
// follows is a file even when it starts with "-".
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);
CommandLine ParseCommandLine(int argc, char** argv);

// The texts --help and --version print.
std::string CommandLineUsage(const std::string& program);
std::string ProgramVersionText();

// Opens each file as File > Open would, in order; a file that cannot be
// opened gets its message, and the rest still open. Relative names are taken
// from the current folder. The number of files opened.
int OpenCommandLineFiles(CWispApp& app, const std::vector<std::string>& files);

}  // namespace mosaro

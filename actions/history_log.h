#pragma once
// The history log: an optional text file describing, line by line, what the
// user did. It exists only when the profile's "Command Logging" /
// "HistoryLogFile" names it. Every write opens, appends and closes the file,
// so the log is complete even after a crash; each "\n" is written as CR LF.
//
// A log that cannot be created or written turns itself off and reports the
// file error once; it never makes the command that wrote it fail.

#include <string>
#include <string_view>

namespace mosaro {

class IAction;
class IMovieDocument;

class CHistoryLog {
 public:
  // path: the profile's "HistoryLogFile" value; empty means no log. At most
  // 127 characters of it are used. Creates the file (replacing an old one)
  // and writes the opening line.
  void Open(std::string_view path);
  bool IsOn() const { return on_; }
  const std::string& FileName() const { return name_; }

  // Appends text when the log is on.
  void WriteHistoryLine(std::string_view text);
  // "Document <name> is active.\n", or "No document is active.\n" for null.
  void WriteDocumentActiveLine(IMovieDocument* document);
  // The description of an outer action; active is the active document.
  void DescribeAction(IAction* action, IMovieDocument* active);

 private:
  void Write(std::string_view text, const char* mode);

  bool on_ = false;
  std::string name_;
};

// Numbers as the log writes them: up to 15 significant digits, fixed notation
// for decimal exponents -1 to 14, else mantissa "e" sign and three exponent
// digits; trailing zeros dropped, the point kept ("12.", "0.5", "1.5e+020").
std::string FormatLogNumber(double value);

// The log texts, without writing them.
std::string DocumentActiveText(IMovieDocument* document);
std::string DescribeActionText(IAction* action, IMovieDocument* active);
// How logs name a document: its path, or "***" and its title while untitled.
std::string GetDocumentLogName(IMovieDocument* document);
// Whether an action has this id: 1 to 60 but for the unused 10, 15, 41, 54
// and 55.
bool IsKnownActionId(unsigned id);

}  // namespace mosaro

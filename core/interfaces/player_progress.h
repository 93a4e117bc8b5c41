#pragma once
// The progress of a long operation of the movie player, reported to the main
// window through a typed callback (never a raw record from any sender). The
// callback may open a progress window and keeps it in the record between
// reports; its answer tells the player to go on or to stop.

#include <cstdint>
#include <memory>
#include <string>

namespace mosaro {

// A progress window: shows done out of total with a caption and a line of
// text; answers 1 while it runs, 2 once the user has cancelled.
class IProgressWindow {
 public:
  virtual ~IProgressWindow() = default;
  virtual int Update(unsigned done, unsigned total, const std::string& caption, const std::string& line) = 0;
};

struct PlayerProgress {
  static constexpr int kProgressKind = 2;
  enum Answer : int { kGoOn = 1, kCancel = 2 };

  int kind = kProgressKind;  // only progress reports are handled
  int answer = 0;            // written by the receiver
  std::unique_ptr<IProgressWindow> window;  // kept by the receiver between reports
  std::string line;
  std::string caption;
  std::uint16_t done = 0;
  std::uint16_t total = 0;
};

}  // namespace mosaro

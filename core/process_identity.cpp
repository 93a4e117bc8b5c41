#include "core/process_identity.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <iterator>

namespace mosaro {
namespace {

// Field 22 of /proc/<pid>/stat; 0 when it cannot be read. The command name
// (field 2) may hold spaces and parentheses: the fields after it follow the
// last ')'.
std::uint64_t StartOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  std::size_t at = close + 1;
  // Fields 3 to 21 come before the start time.
  for (int field = 3; field <= 22; ++field) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    const std::size_t end = stat.find(' ', at);
    if (field == 22) {
      std::uint64_t start = 0;
      const char* last = stat.data() + (end == std::string::npos ? stat.size() : end);
      return std::from_chars(stat.data() + at, last, start).ec == std::errc() ? start : 0;
    }
    if (end == std::string::npos) return 0;
    at = end;
  }
  return 0;
}

template <class T>
bool Number(std::string_view text, T& out) {
  const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

ProcessIdentity ThisProcess() {
  static const ProcessIdentity self{::getpid(), StartOf(::getpid())};
  // A forked child is a process of its own.
  if (self.pid != ::getpid()) return {::getpid(), StartOf(::getpid())};
  return self;
}

std::string IdentityText(const ProcessIdentity& process) {
  return std::to_string(process.pid) + "." + std::to_string(process.start);
}

std::optional<ProcessIdentity> ParseIdentity(std::string_view text) {
  ProcessIdentity process;
  const std::size_t dot = text.find('.');
  if (!Number(text.substr(0, dot), process.pid) || process.pid <= 0) return std::nullopt;
  if (dot != std::string_view::npos && !Number(text.substr(dot + 1), process.start)) return std::nullopt;
  return process;
}

bool IsRunning(const ProcessIdentity& process) {
  if (process.pid <= 0) return false;
  if (::kill(process.pid, 0) != 0 && errno != EPERM) return false;
  if (process.start == 0) return true;
  const std::uint64_t start = StartOf(process.pid);
  // A number in use whose start cannot be read is taken as running.
  return start == 0 || start == process.start;
}

}  // namespace mosaro

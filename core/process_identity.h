#pragma once
// Telling whether the process that left a file behind still runs. A process
// number alone is not enough: the kernel hands numbers out again, so a file
// of a dead process would be kept for as long as an unrelated process has
// its number. A process is known by its number and its start time (clock
// ticks since boot, from /proc/<pid>/stat), written as "<pid>.<start>".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace mosaro {

struct ProcessIdentity {
  pid_t pid = 0;
  std::uint64_t start = 0;  // 0: unknown (a name written before start times were)
};

// This process, and its identity as text ("<pid>.<start>").
ProcessIdentity ThisProcess();
std::string IdentityText(const ProcessIdentity& process);
// "<pid>.<start>" or "<pid>"; nullopt for anything else.
std::optional<ProcessIdentity> ParseIdentity(std::string_view text);
// Whether a process of that identity still runs: its number is in use (by a
// process we may not signal, too) and, when the start is known, by a process
// that started then.
bool IsRunning(const ProcessIdentity& process);

}  // namespace mosaro

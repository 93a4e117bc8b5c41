#pragma once
// Child processes for tests that kill a program in the middle of its work.

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace mosaro::test {

// Runs work in a forked child, which then ends with status 0 (1 when work
// throws).
pid_t ForkChild(const std::function<void()>& work);

// As ForkChild, but the kernel kills the child (SIGXFSZ: no handler, no
// clean-up of any kind runs, as with SIGKILL) the moment a file it writes
// would grow past bytes: a kill at an exact point of its writing, whatever the
// load of the machine. It leaves no core file.
pid_t ForkChildKilledAtFileSize(std::uint64_t bytes, const std::function<void()>& work);

// Reaps the child; true when it ended with status 0.
bool WaitForChild(pid_t child);

// Reaps the child; the signal that ended it, 0 when it exited.
int WaitForSignal(pid_t child);

}  // namespace mosaro::test

#pragma once
// Child processes for tests that kill a program in the middle of its work.

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace mosaro::test {

// Runs work in a forked child, which then ends with status 0 (1 when work
// throws).
pid_t ForkChild(const std::function<void()>& work);

// Waits until the child has written at least bytes (as the kernel counts
// them), then kills it with SIGKILL and reaps it. False when the child ended
// by itself first.
bool KillAfterWriting(pid_t child, std::uint64_t bytes);

// Kills a child running work once it has written bytes, as KillAfterWriting
// does. A busy machine can let the child finish before the kill lands; then
// reset puts back what the child changed and the child runs again, up to
// tries times. The child runs at the lowest priority to keep that rare. True
// once a kill landed.
bool KillDuringWork(const std::function<void()>& reset, const std::function<void()>& work, std::uint64_t bytes,
                    int tries = 20);

// Reaps the child; true when it ended with status 0.
bool WaitForChild(pid_t child);

}  // namespace mosaro::test

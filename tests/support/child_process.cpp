#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace mosaro::test {
namespace {

// Bytes the process has written so far; -1 once it is gone.
long long Written(pid_t child) {
  std::ifstream io("/proc/" + std::to_string(child) + "/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "wchar:") return value;
  }
  return -1;
}

}  // namespace

pid_t ForkChild(const std::function<void()>& work) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  int status = 0;
  try {
    work();
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

bool KillAfterWriting(pid_t child, std::uint64_t bytes) {
  for (;;) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return false;
    const long long written = Written(child);
    if (written >= 0 && static_cast<std::uint64_t>(written) >= bytes) break;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

bool KillDuringWork(const std::function<void()>& reset, const std::function<void()>& work, std::uint64_t bytes,
                    int tries) {
  for (int i = 0; i < tries; ++i) {
    reset();
    const pid_t child = ForkChild([&] {
      (void)::nice(19);
      work();
    });
    if (KillAfterWriting(child, bytes)) return true;
  }
  return false;
}

bool WaitForChild(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace mosaro::test

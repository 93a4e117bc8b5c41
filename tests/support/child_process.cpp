/*
 * Runs a callback in a forked child and turns the result of waitpid into a plain answer for the
 * parent. Preparation happens in the child before the work, so the limits and signal setting do
 * not touch the test process. The child leaves through _exit, which skips the exit handlers and
 * stream flushing inherited from the parent.
 */
#include "tests/support/child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mosaro::test {
namespace {

pid_t Fork(const std::function<void()>& before, const std::function<void()>& work) {
  const pid_t pid = ::fork();
  // The parent returns here, also with -1 when fork failed.
  if (pid != 0) return pid;
  int status = 0;
  try {
    before();
    work();
  } catch (...) {
    status = 1;
  }
  ::_exit(status);
}

}  // namespace

pid_t ForkChild(const std::function<void()>& work) {
  return Fork([] {}, work);
}

pid_t ForkChildKilledAtFileSize(std::uint64_t bytes, const std::function<void()>& work) {
  return Fork(
      [bytes] {
        const rlimit no_core{0, 0};
        ::setrlimit(RLIMIT_CORE, &no_core);
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit size{bytes, bytes};
        ::setrlimit(RLIMIT_FSIZE, &size);
      },
      work);
}

bool WaitForChild(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int WaitForSignal(pid_t child) {
  int status = 0;
  // -1 keeps a failed wait apart from 0, a child that exited by itself.
  if (::waitpid(child, &status, 0) != child) return -1;
  return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace mosaro::test

// Processes known by number and start time: a reused number is not the
// process that wrote a name.

#include "core/process_identity.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mosaro {
namespace {

TEST(ProcessIdentity, TextsReadBackAndOddTextsAreRefused) {
  const ProcessIdentity self = ThisProcess();
  EXPECT_EQ(self.pid, ::getpid());
  // A start of 0 is kept for identities whose start time is unknown, so a live process must report
  // something else.
  EXPECT_NE(self.start, 0u);
  const std::optional<ProcessIdentity> back = ParseIdentity(IdentityText(self));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pid, self.pid);
  EXPECT_EQ(back->start, self.start);
  const std::optional<ProcessIdentity> bare = ParseIdentity("1234");
  ASSERT_TRUE(bare);
  // A number without a dot parses with start 0, which IsRunning accepts whatever the start time of
  // the process is.
  EXPECT_EQ(bare->start, 0u);
  // The last text is larger than a 64-bit integer can hold, so overflow has to be refused rather
  // than wrapped.
  for (const char* odd : {"", "x", "12.", ".5", "-3", "0", "12.3x", "12 .3", "99999999999999999999"}) {
    EXPECT_FALSE(ParseIdentity(odd)) << odd;
  }
}

TEST(ProcessIdentity, OnlyTheProcessThatStartedThenIsRunning) {
  const ProcessIdentity self = ThisProcess();
  EXPECT_TRUE(IsRunning(self));
  EXPECT_TRUE(IsRunning({self.pid, 0}));
  EXPECT_FALSE(IsRunning({self.pid, self.start + 1})) << "the number now belongs to another process";
  const pid_t child = ::fork();
  // _exit ends the child at once, so it runs neither the remaining tests nor the exit handlers
  // inherited from the parent.
  if (child == 0) ::_exit(0);
  ASSERT_GT(child, 0);
  int status = 0;
  // Until it is reaped, the ended child still occupies its number as a zombie, so the check has to
  // follow waitpid.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_FALSE(IsRunning({child, 0}));
}

}  // namespace
}  // namespace mosaro

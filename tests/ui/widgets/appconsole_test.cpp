// The console object: with Open, what the program writes to standard output
// arrives at once, without a flush; a closed stream is skipped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>

#include "ui/widgets/appconsole.h"

TEST(AppConsole, OpenMakesStandardOutputUnbuffered) {
  ASSERT_EQ(CAppConsole::Instance(), CAppConsole::Instance());
  fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  dup2(pipeFds[1], STDOUT_FILENO);
  setvbuf(stdout, nullptr, _IOFBF, 4096);   // as when standard output is no terminal
  CAppConsole::Instance()->Open();
  fputs("zelta", stdout);                   // no flush
  fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
  char buffer[16] = {0};
  const ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  close(pipeFds[0]);
  close(pipeFds[1]);
  EXPECT_EQ(n, 5);
  EXPECT_STREQ(buffer, "zelta");
  CAppConsole::Instance()->Detach();
}

TEST(AppConsole, ClosedStreamIsSkipped) {
  fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  close(STDERR_FILENO);
  CAppConsole::Instance()->Open();   // must not fail or reopen anything
  EXPECT_EQ(fcntl(STDERR_FILENO, F_GETFD), -1);
  dup2(saved, STDERR_FILENO);
  close(saved);
}

// The door object on the real machine, used where the door is not open: the
// program stops with a line on standard error that names the routine and
// exit code kMisuseExitCode, whatever the door had sent its caller before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "support/program_io.h"
#include "tallowick/door.hpp"

namespace tallowick {
namespace {

struct Outcome {
  int Status = -1;  // the exit code; -1 when it did not exit in time
  std::string Caller, Errors;
};

// Runs the misuse door as a BBS runs a door on a socket: in a session of its
// own (no terminal, so no sysop's screen), the caller a socket on standard
// input and output, a DOOR32.SYS for that caller, standard error a pipe.
Outcome RunMisuseDoor(const std::string& how) {
  Outcome outcome;
  std::string drop = TempPath("DOOR32.SYS");
  {
    std::FILE* file = std::fopen(drop.c_str(), "wb");
    std::fputs(
        "1\r\n99\r\n38400\r\nTest BBS\r\n1\r\nPat Caller\r\nPat Caller\r\n10\r\n30\r\n1\r\n1\r\n",
        file);
    std::fclose(file);
  }
  int caller[2], errors[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, caller) != 0 ||
      pipe2(errors, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "no socket or pipe";
    return outcome;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(caller[1], 0);
    dup2(caller[1], 1);
    dup2(errors[1], 2);
    setenv("MISUSE_CASE", how.c_str(), 1);
    setenv("TALLOWICK_TELNET", "0", 1);
    setenv("TALLOWICK_TERMINAL", "bbs", 1);
    execl(TALLOWICK_MISUSE_DOOR, "misuse_door", drop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(caller[1]);
  close(errors[1]);
  // Both are read until the door is gone: it closes them as it ends.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool caller_open = true, errors_open = true;
  while ((caller_open || errors_open) && std::chrono::steady_clock::now() < until) {
    struct pollfd p[2] = {{caller_open ? caller[0] : -1, POLLIN, 0},
                          {errors_open ? errors[0] : -1, POLLIN, 0}};
    if (poll(p, 2, 100) <= 0) continue;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
      if (p[i].revents == 0) continue;
      ssize_t n = read(p[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? outcome.Caller : outcome.Errors).append(buffer, static_cast<size_t>(n));
      } else {
        (i == 0 ? caller_open : errors_open) = false;
      }
    }
  }
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(20000);
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  } else if (WIFEXITED(status)) {
    outcome.Status = WEXITSTATUS(status);
  }
  close(caller[0]);
  close(errors[0]);
  std::remove(drop.c_str());
  return outcome;
}

TEST(DoorProgramOnTheHost, ARoutineUsedWhereTheDoorIsNotOpenStopsTheProgramAndSaysWhich) {
  const std::string kHello = "Hello from the misuse door.\r\n";
  const struct {
    std::string How;
    int Status;
    std::string Errors;
    bool Opened;          // whether the door was opened (and greeted its caller)
    std::string NotSent;  // what the misused routine would have sent
  } cases[] = {
      {"", 0, "", true, ""},
      {"before", kMisuseExitCode,
       "misuse_door: DoorProgram::Print: called before the door was open (only inside "
       "DoorProgram::Run)\n",
       false, "Too early."},
      {"nested", kMisuseExitCode,
       "misuse_door: DoorProgram::Run: called while the door was open (a door object runs one "
       "door)\n",
       true, ""},
      {"unwinding", kMisuseExitCode,
       "misuse_door: DoorProgram::PrintLine: called after the door had ended\n", true,
       "A last word."},
      {"after", kMisuseExitCode,
       "misuse_door: DoorProgram::PrintLine: called after the door had ended\n", true, "Too late."},
      {"again", kMisuseExitCode,
       "misuse_door: DoorProgram::Run: called again after the door had ended (a door object runs "
       "one door)\n",
       true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("MISUSE_CASE=" + c.How);
    Outcome outcome = RunMisuseDoor(c.How);
    EXPECT_EQ(outcome.Status, c.Status);
    EXPECT_EQ(outcome.Errors, c.Errors);
    EXPECT_EQ(outcome.Caller.find(kHello) != std::string::npos, c.Opened)
        << testing::PrintToString(outcome.Caller);
    if (!c.NotSent.empty()) {
      EXPECT_EQ(outcome.Caller.find(c.NotSent), std::string::npos);
    }
  }
}

TEST(DoorProgramOnTheHost, TheDoorsEndIsCompleteBeforeALaterMisuseStopsIt) {
  // The door had ended as every door ends (the caller's colours reset, the
  // line handed back) before its destructor used it.
  for (const std::string how : {"", "unwinding", "after"}) {
    SCOPED_TRACE(how);
    Outcome outcome = RunMisuseDoor(how);
    EXPECT_TRUE(outcome.Caller.ends_with("Hello from the misuse door.\r\n\x1B[0m"))
        << testing::PrintToString(outcome.Caller);
  }
}

}  // namespace
}  // namespace tallowick

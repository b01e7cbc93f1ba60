// The first stage of a door on the real machine: the drop-file error line goes
// to the sysop's terminal, or to standard error without one, never to the
// caller's line, and the program ends with exit code 0.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace {

const std::string kMissingLine =
    "ERROR: /NONEXISTENT/DOOR.SYS not found or BBS type not recognized.";

// Reads a descriptor until its far end is gone (or a few seconds pass).
std::string Drain(int fd) {
  std::string out;
  char buffer[512];
  for (;;) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

int Wait(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

[[noreturn]] void Exec(const char* drop_file) {
  execl(TALLOWICK_FIRST_STAGE, "first_stage", drop_file, static_cast<char*>(nullptr));
  _exit(127);
}

TEST(FirstStage, ErrorLineOnTheSysopsTerminal) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) Exec("/nonexistent/door.sys");
  std::string screen = Drain(master);
  close(master);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_NE(screen.find("\x1b[2J"), std::string::npos) << screen;  // the screen is cleared
  EXPECT_NE(screen.find(kMissingLine), std::string::npos) << screen;
  EXPECT_EQ(screen.find("read"), std::string::npos);
}

// Runs the first stage without a controlling terminal; plumb sets up its
// standard descriptors in the child.
int RunDetached(const char* drop_file, const std::function<void()>& plumb) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    plumb();
    Exec(drop_file);
  }
  return Wait(pid);
}

TEST(FirstStage, ErrorLineOnStandardErrorWithoutATerminal) {
  int out[2], err[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(pipe(err), 0);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    Exec("/nonexistent/door.sys");
  }
  close(out[1]);
  close(err[1]);
  std::string error_text = Drain(err[0]);
  std::string output = Drain(out[0]);
  EXPECT_EQ(Wait(pid), 0);
  EXPECT_EQ(error_text, "\n" + kMissingLine + "\n");
  EXPECT_EQ(output, "");
  close(out[0]);
  close(err[0]);
}

TEST(FirstStage, NothingReachesACallerOnStandardInputAndOutput) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  int code = RunDetached("/nonexistent/door.sys", [&] {
    dup2(pair[1], 0);
    dup2(pair[1], 1);
    dup2(pair[1], 2);
    close(pair[0]);
  });
  close(pair[1]);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(Drain(pair[0]), "");
  close(pair[0]);
}

TEST(FirstStage, ADropFileThatReadsLetsTheDoorGoOn) {
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  std::string path = std::string(TALLOWICK_FIXTURES) + "/dropfiles/door.sys";  // lower case
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(out[1], 1);
    Exec(path.c_str());
  }
  close(out[1]);
  EXPECT_EQ(Drain(out[0]), "read Zaphod Beeblebrox\n");
  EXPECT_EQ(Wait(pid), 3);
  close(out[0]);
}

}  // namespace

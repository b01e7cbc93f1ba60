// A door on the real machine: the sysop's terminal is a pseudo-terminal, the
// caller a socket on standard input and output, as a BBS hands it over.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "support/hide_proc.h"
#include "support/program_io.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class HostDoor : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/tallowick-door-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    drop_file_ = (dir_ / "door.sys").string();
    std::ofstream(drop_file_, std::ios::binary) << ReadFixture("dropfiles/DOOR.SYS");
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, caller_), 0);
    struct winsize size = {30, 100, 0, 0};
    pid_ = forkpty(&console_, nullptr, nullptr, &size);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      dup2(caller_[1], 0);
      dup2(caller_[1], 1);
      close(caller_[0]);
      close(caller_[1]);
      setenv("TALLOWICK_TELNET", "0", 1);
      execl(TALLOWICK_MINI_DOOR, "mini_door", drop_file_.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(caller_[1]);
    caller_[1] = -1;
  }

  void TearDown() override {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (console_ >= 0) close(console_);
    if (caller_[0] >= 0) close(caller_[0]);
    fs::remove_all(dir_);
  }

  // Waits for the door to end; its exit code, or -1 when it did not end in time.
  int WaitForExit(int seconds = 10) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      ReadUntil(console_, screen_, "\x01never", 0);  // keep the terminal drained
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  bool TerminalRestored() {
    struct termios t;
    tcgetattr(console_, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO) && (t.c_lflag & ISIG);
  }

  void Type(const std::string& bytes) { ASSERT_EQ(write(console_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }

  fs::path dir_;
  std::string drop_file_;
  int caller_[2] = {-1, -1};
  int console_ = -1;
  std::string screen_;  // what the door painted while the test waited for its end
  pid_t pid_ = -1;
  bool exited_ = false;
};

TEST_F(HostDoor, AltCStartsChatAndEscEndsIt) {
  std::string caller, screen;
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Hello from the mini door."));
  ASSERT_TRUE(ReadUntil(console_, screen, "38400 Baud (Fossil)"));  // the status bar is painted
  Type("\x1B" "c");
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Sysop Chat Mode Entered..."));
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "this is the Sysop.\r\n"));
  Type("hi");
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "hi"));
  Type("\x1B");  // a lone ESC: the sysop leaves chat
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Sysop Chat Mode Ended."));
  ASSERT_EQ(write(caller_[0], "q", 1), 1);
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(TerminalRestored());
}

// An idle door sleeps through the seconds in which nothing is due; a hang-up
// or a signal must still wake it at once, well before its clock work would.
void LetTheDoorFallAsleep() { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); }

TEST_F(HostDoor, TheCallerHangingUpEndsTheDoor) {
  std::string caller;
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Hello from the mini door."));
  LetTheDoorFallAsleep();
  close(caller_[0]);
  caller_[0] = -1;
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(TerminalRestored());
  // The last bytes leave the terminal usable: colours reset, the cursor shown
  // below "Door terminated".
  ReadUntil(console_, screen_, "\x01never", 1);
  EXPECT_TRUE(screen_.ends_with("\x1B[0m\x1B[2;1H\x1B[?25h")) << testing::PrintToString(screen_.substr(screen_.size() - 40));
}

TEST_F(HostDoor, SigtermEndsTheDoor) {
  std::string caller;
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Hello from the mini door."));
  kill(pid_, SIGTERM);
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(TerminalRestored());
}

TEST_F(HostDoor, SighupEndsTheDoor) {
  std::string caller;
  ASSERT_TRUE(ReadUntil(caller_[0], caller, "Hello from the mini door."));
  LetTheDoorFallAsleep();
  kill(pid_, SIGHUP);
  EXPECT_EQ(WaitForExit(), 0);
  EXPECT_TRUE(TerminalRestored());
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// A BBS that runs the door on the caller's own terminal: the door's
// controlling terminal is the caller's line, so the sysop's screen (with its
// status bar) must not be painted there.
TEST(HostDoorOnCallersTerminal, NothingOfTheSysopsScreenReachesTheCaller) {
  char tmpl[] = "/tmp/tallowick-own-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  std::string drop = std::string(tmpl) + "/door.sys";
  std::ofstream(drop, std::ios::binary) << ReadFixture("dropfiles/DOOR.SYS");
  int caller = -1;
  pid_t pid = forkpty(&caller, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    unsetenv("TALLOWICK_COM1");
    execl(TALLOWICK_MINI_DOOR, "mini_door", drop.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  std::string seen;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (seen.find("Hello from the mini door.") == std::string::npos &&
         std::chrono::steady_clock::now() < until) {
    struct pollfd p = {caller, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      char buffer[4096];
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    }
  }
  EXPECT_NE(seen.find("Hello from the mini door."), std::string::npos);
  ASSERT_EQ(write(caller, "q", 1), 1);
  int status = 0;
  for (int i = 0; i < 100 && waitpid(pid, &status, WNOHANG) == 0; ++i) {
    char buffer[4096];
    struct pollfd p = {caller, POLLIN, 0};
    if (poll(&p, 1, 100) > 0) {
      ssize_t n = read(caller, buffer, sizeof buffer);
      if (n > 0) seen.append(buffer, static_cast<size_t>(n));
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(seen.find("Tallowick mini door"), std::string::npos) << "the status bar reached the caller";
  EXPECT_EQ(seen.find("\x1B[?25l"), std::string::npos) << "the painter wrote to the caller";
  close(caller);
  std::filesystem::remove_all(tmpl);
}

constexpr int kCannotHideProc = 77;

// How a test starts the mini door as a BBS that runs it as a background
// service would: a session of its own without a terminal, standard error
// into a file, the caller on pipes or on a socket as standard input and
// output, and a drop file.
struct DoorStart {
  std::string drop_name = "door.sys";
  std::string drop = ReadFixture("dropfiles/DOOR.SYS");
  bool socket = false;  // the caller on one socket instead of two pipes
  // Runs in the child before the door starts, with the caller's ends on
  // descriptors 0 and 1; a non-zero result refuses the run with that code.
  std::function<int()> prepare = [] { return 0; };
};

class PipeDoor {
 public:
  explicit PipeDoor(const std::function<int()>& prepare) : PipeDoor(DoorStart{.prepare = prepare}) {}
  explicit PipeDoor(const DoorStart& start = {}) {
    char tmpl[] = "/tmp/tallowick-pipe-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string drop = (dir_ / start.drop_name).string();
    std::ofstream(drop, std::ios::binary) << start.drop;
    err_path_ = (dir_ / "stderr").string();
    int to_door[2], from_door[2];
    if (start.socket) {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, to_door), 0);
      from_door[0] = dup(to_door[1]);
      from_door[1] = dup(to_door[0]);
    } else {
      EXPECT_EQ(pipe(to_door), 0);
      EXPECT_EQ(pipe(from_door), 0);
    }
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      int err = open(err_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(to_door[0], 0);
      dup2(from_door[1], 1);
      dup2(err, 2);
      for (int fd : {to_door[0], to_door[1], from_door[0], from_door[1], err}) close(fd);
      int refused = start.prepare();
      if (refused != 0) _exit(refused);
      execl(TALLOWICK_MINI_DOOR, "mini_door", drop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_door[0]);
    close(from_door[1]);
    to_door_ = to_door[1];
    from_door_ = from_door[0];
  }
  ~PipeDoor() {
    if (Wait(0) == -1) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (to_door_ >= 0) close(to_door_);
    if (from_door_ >= 0) close(from_door_);
    fs::remove_all(dir_);
  }

  // What the caller received until text showed up (or ten seconds passed).
  std::string& ReadUntil(const std::string& text) {
    tallowick::ReadUntil(from_door_, caller_, text);
    return caller_;
  }
  void Type(const std::string& keys) { ASSERT_EQ(write(to_door_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // The caller hangs up: both pipes closed.
  void HangUp() {
    close(to_door_);
    close(from_door_);
    to_door_ = from_door_ = -1;
  }
  // The exit code once the door ended; -1 when it did not within seconds.
  int Wait(int seconds = 10) {
    if (status_ >= 0) return status_;
    auto until = Clock::now() + std::chrono::seconds(seconds);
    do {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (Clock::now() < until);
    return -1;
  }
  std::string Stderr() const { return Slurp(err_path_); }

 private:
  fs::path dir_;
  std::string err_path_;
  std::string caller_;
  pid_t pid_ = -1;
  int status_ = -1;
  int to_door_ = -1, from_door_ = -1;
};

// A chroot without /proc: the BBS's pipes cannot be opened again by path, so
// the door works on duplicates of them, without ever blocking on them.
TEST(HostDoorWithoutProc, APipeCallerIsServed) {
  PipeDoor door([] {
    setenv("TALLOWICK_TELNET", "0", 1);
    return HideProc() ? 0 : kCannotHideProc;
  });
  if (door.Wait(0) == kCannotHideProc) GTEST_SKIP() << "this host allows no mount namespace";
  EXPECT_NE(door.ReadUntil("Hello from the mini door.").find("Hello from the mini door."),
            std::string::npos);
  door.Type("abc");
  EXPECT_NE(door.ReadUntil("abc").find("abc"), std::string::npos);
  door.Type("q");
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stderr(), "");
}

// No line at all: the door says why on standard error and still leaves
// through its exit with code 0.
TEST(HostDoorWithoutLine, ItSaysWhyOnStandardErrorAndEnds) {
  PipeDoor door([] {
    setenv("TALLOWICK_COM1", "/nonexistent/ttyS9", 1);
    return 0;
  });
  EXPECT_EQ(door.Wait(), 0);
  EXPECT_EQ(door.Stderr(),
            "mini_door: No line to the caller: cannot open /nonexistent/ttyS9: No such file or directory\n");
}

// The connection a DOOR32.SYS names, as BBS packages write it: handle 0 that
// is not a socket means standard input and output (some packages write 0 for
// them); a socket is used both ways; a descriptor that is not open, or open
// one way only, is never used, and the door falls back to standard input and
// output, or says why it has no line.
TEST(HostDoorDoor32Handle, TheCallerIsReachedWhereverTheHandleSays) {
  struct Case {
    const char* what;
    int comm_type;
    const char* handle;
    bool socket;
    bool stdio;  // the caller on standard input and output (else /dev/null there)
    const char* problem;  // standard error when there is no line
  } cases[] = {
      {"-1, pipes", 2, "-1", false, true, nullptr},
      {"0, pipes", 2, "0", false, true, nullptr},
      {"0, pipes, comm type 1", 1, "0", false, true, nullptr},
      {"0, a socket", 2, "0", true, true, nullptr},
      {"a number not open, pipes", 2, "77", false, true, nullptr},
      {"a file open for reading, pipes", 2, "5", false, true, nullptr},
      {"a file open for reading, no standard input and output", 2, "5", false, false,
       "mini_door: No line to the caller: the DOOR32.SYS handle 5 is not open for reading and "
       "writing, and standard input and output are not a terminal, socket or pipe\n"},
  };
  for (const Case& c : cases) {
    DoorStart start;
    start.drop_name = "DOOR32.SYS";
    start.drop = std::to_string(c.comm_type) + "\n" + c.handle +
                 "\n38400\nTest BBS\n1\nTest Caller\nTCaller\n10\n60\n1\n1\n";
    start.socket = c.socket;
    bool stdio = c.stdio;
    start.prepare = [stdio] {
      unsetenv("TALLOWICK_TELNET");
      unsetenv("TALLOWICK_COM1");
      int file = open("/etc/passwd", O_RDONLY);
      if (file < 0 || dup2(file, 5) != 5) return 2;
      if (!stdio) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
      }
      return 0;
    };
    PipeDoor door(start);
    if (c.problem != nullptr) {
      EXPECT_EQ(door.Wait(), 0) << c.what;
      EXPECT_EQ(door.Stderr(), c.problem) << c.what;
      continue;
    }
    EXPECT_NE(door.ReadUntil("Hello from the mini door.").find("Hello from the mini door."),
              std::string::npos) << c.what;
    door.Type("xyz");
    EXPECT_NE(door.ReadUntil("xyz").find("xyz"), std::string::npos) << c.what;
    door.Type("q");
    EXPECT_EQ(door.Wait(), 0) << c.what;
    EXPECT_EQ(door.Stderr(), "") << c.what;
  }
}

// A door that keeps a file the way a game keeps its scores: inside RunDoor
// its object is destroyed and the file flushed however the door ends, the
// caller hanging up in the middle of a wait too; outside RunDoor, and where
// the end cannot unwind (a noexcept function, a destructor during another
// unwinding), the door ends as it always did, at once and with exit code 0.
TEST(HostDoorUnwinding, TheDoorsObjectsAreDestroyedInsideRunDoor) {
  struct Case {
    bool run_door;
    const char* keys;  // empty: the caller hangs up
    const char* note;
  } cases[] = {
      {true, "", "opened\ndestroyed\n"},
      {true, "q", "opened\ndestroyed\n"},
      {false, "", ""},
      {false, "q", ""},
      // Where it cannot unwind, inside RunDoor too, the door ends at once.
      {true, "\x0E", ""},  // Ctrl-N: from a noexcept function
      {true, "\x15", ""},  // Ctrl-U: from a destructor during another unwinding
  };
  for (const Case& c : cases) {
    const std::string what = std::string(c.run_door ? "inside" : "outside") + " RunDoor, " +
                             (*c.keys == 0 ? "the caller hangs up" : "key " + std::to_string(*c.keys));
    const std::string note = TempPath("note");
    std::remove(note.c_str());
    bool run_door = c.run_door;
    PipeDoor door([&note, run_door] {
      setenv("TALLOWICK_TELNET", "0", 1);
      setenv("MINI_DOOR_NOTE", note.c_str(), 1);
      if (run_door) setenv("MINI_DOOR_RUN_DOOR", "1", 1);
      return 0;
    });
    ASSERT_NE(door.ReadUntil("Hello from the mini door.").find("Hello from the mini door."), std::string::npos)
        << what;
    if (*c.keys == 0) {
      door.HangUp();
    } else {
      door.Type(c.keys);
    }
    EXPECT_EQ(door.Wait(), 0) << what;
    EXPECT_EQ(Slurp(note), c.note) << what;
    EXPECT_EQ(door.Stderr(), "") << what;
    std::remove(note.c_str());
  }
}

}  // namespace
}  // namespace tallowick

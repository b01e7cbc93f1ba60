// The serial kit on the real machine: a serial device (a pseudo-terminal
// stands in for it), and the connections a BBS hands over (a socket, pipes, a
// terminal), with telnet where it belongs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "comm/serial_kit.h"
#include "input/input_field.h"
#include "input/keys.h"
#include "input/menu.h"
#include "platform/host_clock.h"
#include "platform/host_lines.h"
#include "platform/host_machine.h"
#include "session/defaults.h"
#include "session/door.h"
#include "session/startup.h"
#include "support/hide_proc.h"

namespace tallowick {
namespace {

// Sets an environment variable for one test.
struct ScopedEnv {
  ScopedEnv(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name_); }
  const char* name_;
};

std::string AllBytes() {
  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  return all;
}

// Reads what the far end gets, until want bytes came or a second passed.
std::string FarRead(int fd, size_t want) {
  std::string got;
  char buffer[1024];
  while (got.size() < want) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) break;
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

void FarWrite(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Reads what the door receives, until want bytes came or a second passed.
std::string DoorRead(Door& door, size_t want) {
  std::string got;
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  while (got.size() < want && std::chrono::steady_clock::now() < until) {
    if (CommCharsWaiting(door)) got += static_cast<char>(CommReadChar(door));
  }
  return got;
}

struct HostDoor {
  explicit HostDoor(HostOptions options = {}) : machine(1, argv, std::move(options)), door(machine) {}
  char prog[8] = "door";
  char* argv[1] = {prog};
  HostMachine machine;
  Door door;
  int16_t irq = 0;
  void Open(int port, bool fossil, int handshake = 0) {
    CommOpen(door, port, irq, 8, 0, 0, 0, handshake, fossil);
    CommSetWatch(door, 1);
  }
  bool ProbeFossil() {
    Registers regs;
    regs.AX = 0x0400;
    regs.DX = 0xFFFF;
    machine.Interrupt(0x14, regs);
    return regs.AX == 0x1954;
  }
};

HostOptions NoStdio() {
  HostOptions options;
  options.StdinFd = options.StdoutFd = open("/dev/null", O_RDWR | O_CLOEXEC);
  options.ConsoleTty = "/nonexistent";
  return options;
}

struct Pty {
  Pty() {
    char name[128];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    path = name;
  }
  ~Pty() {
    if (master >= 0) close(master);
    close(slave);
  }
  int master = -1, slave = -1;
  std::string path;
};

bool SameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         (a.c_cflag & ~HUPCL) == (b.c_cflag & ~HUPCL);
}

TEST(UartPath, RawBytesBothWaysOnTheNamedDevice) {
  Pty pty;
  ScopedEnv env("TALLOWICK_COM2", pty.path);
  termios before;
  tcgetattr(pty.slave, &before);
  HostDoor t(NoStdio());
  t.Open(2, false);
  ASSERT_NE(t.door.kit.line, nullptr);
  EXPECT_EQ(CommCarrierLost(t.door), 0);

  CommWriteString(t.door, AllBytes());
  EXPECT_EQ(FarRead(pty.master, 256), AllBytes());  // no output processing
  FarWrite(pty.master, AllBytes());
  EXPECT_EQ(DoorRead(t.door, 256), AllBytes());  // no input processing, no echo
  EXPECT_EQ(FarRead(pty.master, 1).size(), 0u);

  CommClose(t.door);
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(before, after));
}

TEST(UartPath, CarrierIsLostWhenTheFarEndCloses) {
  Pty pty;
  ScopedEnv env("TALLOWICK_COM1", pty.path);
  HostDoor t(NoStdio());
  t.Open(1, false);
  EXPECT_EQ(CommCarrierLost(t.door), 0);
  close(pty.master);
  pty.master = -1;
  EXPECT_EQ(CommCarrierLost(t.door), 1);
  CommWriteString(t.door, "into the void");  // returns: nothing waits on a dead line
}

TEST(UartPath, ANamedDeviceTurnsTheFossilProbeAway) {
  Pty pty;
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
  HostOptions options;
  options.StdinFd = options.StdoutFd = pair[1];
  HostDoor t(options);
  t.machine.SetCallerConnection({1, -1, -1});
  EXPECT_TRUE(t.ProbeFossil());
  t.machine.SetCallerConnection({1, -1, -1, pty.path});
  EXPECT_FALSE(t.ProbeFossil());
  close(pair[0]);
  close(pair[1]);
}

TEST(UartPath, AMissingDeviceOpensNoLine) {
  ScopedEnv env("TALLOWICK_COM3", "/nonexistent/ttyS9");
  HostDoor t(NoStdio());
  t.Open(3, false);
  EXPECT_EQ(t.door.kit.line, nullptr);
  EXPECT_EQ(CommCarrierLost(t.door), 1);
}

struct SocketCaller {
  SocketCaller() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0); }
  ~SocketCaller() {
    if (fds[0] >= 0) close(fds[0]);
    close(fds[1]);
  }
  int fds[2];  // [0] the caller's end, [1] the door's
};

// The sysop names the port's device in the environment: the door opens it
// rather than the connection on standard input, which the FOSSIL probe
// would have found.
TEST(UartPath, TheDoorOpensTheDeviceTheEnvironmentNames) {
  Pty pty;
  SocketCaller caller;
  ScopedEnv env("TALLOWICK_COM1", pty.path);
  HostOptions options = NoStdio();
  options.StdinFd = options.StdoutFd = caller.fds[1];
  HostDoor t(options);
  int16_t comm_mode = 0, irq = 0;
  DoorText texts = StandardDoorTexts({"Test Caller", "", "38400", "1", "0", "20"}, "");
  OpenDoor(t.door, texts, StandardDoorSettings(), comm_mode, 2, irq);
  EXPECT_EQ(comm_mode, 1);  // no FOSSIL: the UART path
  EXPECT_EQ(t.door.session.CommKind, 0);
  ASSERT_NE(t.door.kit.line, nullptr);
  CommWriteString(t.door, "on the device");
  EXPECT_EQ(FarRead(pty.master, 14), "\x0Con the device");  // the opening's clear screen first
  EXPECT_EQ(FarRead(caller.fds[0], 1), "");  // nothing on the connection
  CommClose(t.door);
}

TEST(FossilPath, SocketOnStandardInputSpeaksTelnet) {
  SocketCaller caller;
  HostOptions options;
  options.StdinFd = options.StdoutFd = caller.fds[1];
  HostDoor t(options);
  t.machine.SetCallerConnection({1, -1, -1});  // a DOOR32.SYS handle of -1
  EXPECT_TRUE(t.ProbeFossil());
  t.Open(1, true);
  EXPECT_EQ(t.irq, 0x1954);

  CommWriteString(t.door, "a\xFF" "b");
  EXPECT_EQ(FarRead(caller.fds[0], 4), "a\xFF\xFF" "b");
  FarWrite(caller.fds[0], "x\xFF\xFD\x01y\xFF\xFA\x18");  // a subnegotiation split across writes
  EXPECT_EQ(DoorRead(t.door, 2), "xy");
  FarWrite(caller.fds[0], std::string("\x01\xFF\xF0z\r\0\xFF\xFF", 8));
  EXPECT_EQ(DoorRead(t.door, 3), "z\r\xFF");
  CommClose(t.door);
  EXPECT_NE(fcntl(caller.fds[1], F_GETFD), -1);  // the BBS keeps its descriptor
}

// A telnet client outside binary mode ends a line with CR LF or CR NUL: at a
// menu, Enter is one key whichever it sends, and the text typed next reaches
// the input field whole, also with the pair split across two reads.
TEST(FossilPath, EnterFromATelnetClientIsOneKey) {
  const std::string enters[] = {"\r\n", std::string("\r\0", 2), "\r"};
  for (const std::string& enter : enters) {
    for (bool split : {false, true}) {
      SocketCaller caller;
      HostOptions options = NoStdio();
      options.StdinFd = options.StdoutFd = caller.fds[1];
      HostDoor t(options);
      int16_t comm_mode = 0, irq = 0;
      DoorText texts = StandardDoorTexts({"Test Caller", "", "38400", "1", "1", "20"}, "");
      OpenDoor(t.door, texts, StandardDoorSettings(), comm_mode, 2, irq);
      ASSERT_TRUE(t.door.kit.line != nullptr);
      std::thread typist([&] {
        FarWrite(caller.fds[0], split ? enter.substr(0, 1) : enter + "hello\r");
        if (split) {
          std::this_thread::sleep_for(std::chrono::milliseconds(100));
          FarWrite(caller.fds[0], enter.substr(1) + "hello\r");
        }
      });
      int choice = 0;
      MenuChoice(t.door, "One;Two", 2, choice);
      std::string text;
      int length = 20;
      InputLine(t.door, "Text: ", text, 15, 1, length);
      typist.join();
      const std::string what = "Enter as " + std::to_string(enter.size()) + " bytes " +
                               (enter.size() > 1 ? std::to_string(enter[1]) : "") +
                               (split ? ", split" : "");
      EXPECT_EQ(choice, 2) << what;
      EXPECT_EQ(text, "hello") << what;
    }
  }
}

// A write the system refuses ends the line with a fault that says why; the
// caller hanging up ends it without one.
TEST(FossilPath, ARefusedWriteIsAFaultAndAHangUpIsNot) {
  HostDoor t(NoStdio());
  HostClock clock;
  int quiet[2];
  ASSERT_EQ(pipe(quiet), 0);
  int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  std::string problem;
  std::unique_ptr<HandedOverLine> refused =
      HandedOverLine::Open(t.machine, clock, quiet[0], full, false, problem);
  ASSERT_NE(refused, nullptr) << problem;
  const uint8_t text[] = {'h', 'i'};
  refused->Send(text, sizeof text);
  EXPECT_FALSE(refused->CarrierDetect());
  EXPECT_EQ(refused->Fault(), "cannot write to the caller: No space left on device");

  SocketCaller caller;
  std::unique_ptr<HandedOverLine> hung_up =
      HandedOverLine::Open(t.machine, clock, caller.fds[1], caller.fds[1], false, problem);
  ASSERT_NE(hung_up, nullptr) << problem;
  close(caller.fds[0]);
  caller.fds[0] = -1;
  hung_up->Send(text, sizeof text);
  EXPECT_FALSE(hung_up->CarrierDetect());
  EXPECT_EQ(hung_up->Fault(), "");
  refused.reset();
  hung_up.reset();
  close(full);
  close(quiet[0]);
  close(quiet[1]);
}

TEST(FossilPath, TelnetCanBeSwitchedOff) {
  SocketCaller caller;
  ScopedEnv env("TALLOWICK_TELNET", "0");
  HostOptions options;
  options.StdinFd = options.StdoutFd = caller.fds[1];
  HostDoor t(options);
  t.Open(1, true);
  CommWriteString(t.door, AllBytes());
  EXPECT_EQ(FarRead(caller.fds[0], 256), AllBytes());
  FarWrite(caller.fds[0], AllBytes());
  EXPECT_EQ(DoorRead(t.door, 256), AllBytes());
}

TEST(FossilPath, Door32HandleWithTelnetCommType) {
  SocketCaller caller;
  HostDoor t(NoStdio());
  t.machine.SetCallerConnection({1, caller.fds[1], 2});
  EXPECT_TRUE(t.ProbeFossil());
  t.Open(1, true);
  CommWriteString(t.door, "\xFF");
  EXPECT_EQ(FarRead(caller.fds[0], 2), "\xFF\xFF");

  HostDoor raw(NoStdio());
  raw.machine.SetCallerConnection({1, caller.fds[1], 1});  // comm type 1: no telnet
  raw.Open(1, true);
  CommWriteString(raw.door, "\xFF");
  EXPECT_EQ(FarRead(caller.fds[0], 1), "\xFF");
}

TEST(FossilPath, NoConnectionMeansNoFossil) {
  HostDoor t(NoStdio());
  t.machine.SetCallerConnection({1, 999, 2});  // a handle that is not open
  EXPECT_FALSE(t.ProbeFossil());
  t.Open(1, true);
  EXPECT_EQ(t.door.kit.line, nullptr);
  // Nor does a missing telnet connection fall back to a serial port nobody named.
  unsetenv("TALLOWICK_COM1");
  t.Open(1, false);
  EXPECT_EQ(t.door.kit.line, nullptr);
  EXPECT_EQ(CommCarrierLost(t.door), 1);
}

TEST(FossilPath, CallerHangingUpIsCarrierLossWithoutSigpipe) {
  SocketCaller caller;
  HostOptions options;
  options.StdinFd = options.StdoutFd = caller.fds[1];
  HostDoor t(options);
  t.Open(1, true);
  EXPECT_EQ(CommCarrierLost(t.door), 0);
  close(caller.fds[0]);
  caller.fds[0] = -1;
  signal(SIGPIPE, SIG_DFL);  // a write must not raise it at all
  for (int i = 0; i < 3; ++i) CommWriteString(t.door, std::string(100000, 'x'));
  EXPECT_EQ(CommCarrierLost(t.door), 1);
}

TEST(FossilPath, DroppingDtrHangsUpASocket) {
  SocketCaller caller;
  HostOptions options;
  options.StdinFd = options.StdoutFd = caller.fds[1];
  HostDoor t(options);
  t.Open(1, true);
  CommSetDtr(t.door, 0);
  char byte;
  struct pollfd p = {caller.fds[0], POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 1000), 1);
  EXPECT_EQ(read(caller.fds[0], &byte, 1), 0);  // the caller sees the end
  EXPECT_EQ(CommCarrierLost(t.door), 1);
}

TEST(FossilPath, PipesOnStandardInputAndOutput) {
  int to_door[2], from_door[2];
  ASSERT_EQ(pipe(to_door), 0);
  ASSERT_EQ(pipe(from_door), 0);
  HostOptions options;
  options.StdinFd = to_door[0];
  options.StdoutFd = from_door[1];
  HostDoor t(options);
  EXPECT_TRUE(t.ProbeFossil());
  t.Open(1, true);
  CommWriteString(t.door, AllBytes());  // no telnet on pipes
  EXPECT_EQ(FarRead(from_door[0], 256), AllBytes());
  FarWrite(to_door[1], AllBytes());
  EXPECT_EQ(DoorRead(t.door, 256), AllBytes());
  // The BBS's descriptors stay blocking: the door works on its own.
  EXPECT_EQ(fcntl(to_door[0], F_GETFL) & O_NONBLOCK, 0);
  close(to_door[1]);
  EXPECT_EQ(CommCarrierLost(t.door), 1);
  close(from_door[0]);
  signal(SIGPIPE, SIG_DFL);
  CommWriteString(t.door, "after the end");
  CommClose(t.door);
  close(to_door[0]);
  close(from_door[1]);
}

// Without /proc (a chroot) the BBS's pipes cannot be opened again: the line
// works on duplicates that share the BBS's blocking descriptions, so no read
// or write of its own may ever wait. A child hides /proc and runs the line
// under an alarm; a call that blocked would end it with SIGALRM.
TEST(FossilPath, WithoutProcPipesAreUsedWithoutEverWaiting) {
  constexpr int kCannotHideProc = 77;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (!HideProc()) _exit(kCannotHideProc);
    alarm(10);
    int to_door[2], from_door[2];
    if (pipe(to_door) != 0 || pipe(from_door) != 0) _exit(2);
    HostOptions options;
    options.StdinFd = to_door[0];
    options.StdoutFd = from_door[1];
    HostDoor t(options);
    std::unique_ptr<Line> line = t.machine.OpenLine({1, true, 0});
    if (!line) _exit(3);
    uint8_t byte;
    if (line->Receive(&byte, 1) != 0) _exit(4);  // nothing waits, and nothing blocks
    // A quarter megabyte is more than the pipe holds: the line keeps the
    // rest and writes it as the far end reads.
    std::string big;
    for (int i = 0; i < (1 << 18); ++i) big += static_cast<char>('a' + i % 23);
    if (line->Send(reinterpret_cast<const uint8_t*>(big.data()), big.size()) != big.size()) _exit(5);
    std::string got;
    for (int round = 0; round < 100000 && got.size() < big.size(); ++round) {
      got += FarRead(from_door[0], 4096);
      line->Send(nullptr, 0);
    }
    if (got != big) _exit(6);
    FarWrite(to_door[1], "hello");
    std::string received;
    for (int round = 0; round < 100000 && received.size() < 5; ++round) {
      if (line->Receive(&byte, 1) == 1) received += static_cast<char>(byte);
    }
    if (received != "hello") _exit(7);
    // The BBS's descriptors were never made non-blocking.
    if ((fcntl(to_door[0], F_GETFL) & O_NONBLOCK) || (fcntl(from_door[1], F_GETFL) & O_NONBLOCK)) _exit(8);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotHideProc) {
    GTEST_SKIP() << "this host allows no mount namespace";
  }
  EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the step that failed (see the exit codes above)";
}

TEST(FossilPath, TerminalInLineModeIsMadeRawAndRestored) {
  Pty pty;
  termios cooked;
  tcgetattr(pty.slave, &cooked);
  cooked.c_lflag |= ICANON | ECHO | ISIG;
  cooked.c_iflag |= ICRNL;
  cooked.c_oflag |= OPOST | ONLCR;
  tcsetattr(pty.slave, TCSANOW, &cooked);
  HostOptions options;
  options.StdinFd = options.StdoutFd = pty.slave;
  options.ConsoleTty = "/nonexistent";
  HostDoor t(options);
  EXPECT_TRUE(t.ProbeFossil());
  t.Open(1, true);
  termios during;
  tcgetattr(pty.slave, &during);
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO | ISIG), 0u);
  CommWriteString(t.door, "line\n");
  EXPECT_EQ(FarRead(pty.master, 5), "line\n");  // no CR added
  FarWrite(pty.master, "\x03q\r");
  EXPECT_EQ(DoorRead(t.door, 3), "\x03q\r");  // Ctrl-C is a key, CR stays CR
  CommClose(t.door);
  termios after;
  tcgetattr(pty.slave, &after);
  EXPECT_TRUE(SameSettings(cooked, after));
}

TEST(FossilPath, CallerOnTheControllingTerminalMakesTheConsoleHeadless) {
  Pty pty;
  HostOptions options;
  options.StdinFd = options.StdoutFd = pty.slave;
  options.ConsoleTty = pty.path;  // the door's terminal is the caller's
  HostDoor t(options);
  t.Open(1, true);
  EXPECT_TRUE(t.machine.CallerOnConsole());
  t.machine.ConsoleWriteLine("for the sysop only");
  CommWriteString(t.door, "caller");
  EXPECT_EQ(FarRead(pty.master, 6), "caller");
  EXPECT_EQ(FarRead(pty.master, 1), "");  // nothing for the sysop came this way
}

double CpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

// A caller on a socket, without telnet and without a sysop's console, and the
// door's port open on it.
struct SocketDoor {
  static HostOptions Options(int fd) {
    HostOptions options;
    options.StdinFd = options.StdoutFd = fd;
    options.ConsoleTty = "/nonexistent";
    return options;
  }
  SocketDoor() { t.Open(1, true); }
  SocketCaller caller;
  ScopedEnv env{"TALLOWICK_TELNET", "0"};
  HostDoor t{Options(caller.fds[1])};
};

// Nothing the door sends waits at the door unless it sends a burst.
TEST(FossilPath, TextsGoAtOnceAndABurstIsWrittenTogether) {
  SocketDoor s;
  SocketCaller& caller = s.caller;
  HostDoor& t = s.t;
  auto waiting = [&] {
    struct pollfd p = {caller.fds[0], POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  };
  // Texts in quick succession, then nothing more from the door (a door that
  // sets a colour, says "please wait" and works): both are already out.
  CommWriteString(t.door, "\x1B[1m");
  CommWriteString(t.door, "please wait");
  EXPECT_EQ(FarRead(caller.fds[0], 15), "\x1B[1mplease wait");

  // A burst is held back until it ends (tried a few times: the moment it may
  // be held can end between two texts).
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    CommBeginBurst(t.door);
    CommWriteString(t.door, "one ");
    CommWriteString(t.door, "two ");
    held = !waiting();
    CommEndBurst(t.door);
    EXPECT_EQ(FarRead(caller.fds[0], 8), "one two ");
  }
  EXPECT_TRUE(held);

  // In a burst the door's next looks at the line, a moment on, write them
  // (a few: the machine's clock reading is shared by a few questions).
  CommBeginBurst(t.door);
  CommWriteString(t.door, "three");
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int look = 0; look < 8; ++look) EXPECT_EQ(CommCharsWaiting(t.door), 0);
  EXPECT_EQ(FarRead(caller.fds[0], 5), "three");
  CommEndBurst(t.door);
}

// Every byte the door sends reaches a telnet caller once and in order, with
// byte 255 doubled: in blocks of a file's size and smaller, in large texts,
// in a burst and out of it, and while the connection takes only part of a
// write (a small send buffer and a caller reading slowly).
TEST(FossilPath, EveryTextArrivesInOrderTelnetCoded) {
  SocketCaller caller;
  int small = 4096;
  ASSERT_EQ(setsockopt(caller.fds[1], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  HostDoor t(SocketDoor::Options(caller.fds[1]));
  t.Open(1, true);
  std::string sent;
  for (int i = 0; i < 40000; ++i) sent += static_cast<char>((i * 7 + i / 256) & 0xFF);
  std::string expected;
  for (char c : sent) expected += c == '\xFF' ? std::string("\xFF\xFF") : std::string(1, c);

  std::string got;
  std::thread reader([&] {
    char buffer[512];
    while (got.size() < expected.size()) {
      struct pollfd p = {caller.fds[0], POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      ssize_t n = read(caller.fds[0], buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  });
  // Pieces of 12, 5, 16, 9 and 1 bytes in a burst, one large text in it,
  // then the same pieces out of the burst.
  const size_t pieces[] = {12, 5, 16, 9, 1, 12, 12, 3};
  size_t at = 0, piece = 0;
  auto send = [&](size_t size) {
    size = std::min(size, sent.size() - at);
    CommWriteString(t.door, std::string_view(sent).substr(at, size));
    at += size;
  };
  CommBeginBurst(t.door);
  while (at < 15000) send(pieces[piece++ % std::size(pieces)]);
  send(10000);
  CommEndBurst(t.door);
  while (at < sent.size()) send(pieces[piece++ % std::size(pieces)]);
  CommClose(t.door);  // what the connection has not taken yet goes at the close
  reader.join();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected) << "the bytes arrived changed or out of order";
}

// The machine's quick "nothing waits" answer, which spares a door sending a
// picture its handful of polls after every block, only holds while the line
// is known quiet: a key or a hang-up ends it within a moment.
TEST(FossilPath, NothingWaitsOnlyWhileTheLineIsKnownQuiet) {
  SocketDoor s;
  SocketCaller& caller = s.caller;
  HostDoor& t = s.t;
  Line& line = *t.door.kit.line;
  EXPECT_EQ(CommCharsWaiting(t.door), 0);  // a poll found the socket quiet, but
  EXPECT_FALSE(t.machine.NothingWaiting(line));  // the far end was not looked for
  // Polls that found both let the next question be answered at once (tried
  // a few times: the moment they last may end between two of them).
  bool quick = false;
  for (int i = 0; i < 10 && !quick; ++i) {
    EXPECT_EQ(CommCharsWaiting(t.door), 0);
    EXPECT_EQ(CommCarrierLost(t.door), 0);
    quick = t.machine.NothingWaiting(line);
  }
  EXPECT_TRUE(quick);
  EXPECT_EQ(KeyWaiting(t.door), 0);

  FarWrite(caller.fds[0], "k");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  int waiting = 0;
  while (waiting == 0 && std::chrono::steady_clock::now() < until) waiting = KeyWaiting(t.door);
  EXPECT_EQ(waiting, 1);
  EXPECT_FALSE(t.machine.NothingWaiting(line));  // a line just read is not known quiet
  EXPECT_EQ(CommReadChar(t.door), 'k');

  close(caller.fds[0]);
  caller.fds[0] = -1;
  bool lost = false;
  until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!lost && std::chrono::steady_clock::now() < until) {
    lost = !t.machine.NothingWaiting(line) && CommCarrierLost(t.door) == 1;
  }
  EXPECT_TRUE(lost);
  EXPECT_FALSE(t.machine.NothingWaiting(line));
}

TEST(NeverSpin, AnIdlePollingLoopSleepsAndAByteWakesIt) {
  SocketDoor s;
  SocketCaller& caller = s.caller;
  HostDoor& t = s.t;
  std::thread typist([fd = caller.fds[0]] {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    (void)!write(fd, "k", 1);
  });
  // A DOS door's wait: poll the keyboard, the line and the clock, again and again.
  auto start = std::chrono::steady_clock::now();
  double cpu_start = CpuSeconds();
  bool got = false;
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    t.machine.KeyPending();
    t.machine.TickCount();
    if (CommCharsWaiting(t.door)) {
      got = true;
      break;
    }
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  double cpu = CpuSeconds() - cpu_start;
  typist.join();
  EXPECT_TRUE(got);
  EXPECT_EQ(CommReadChar(t.door), 'k');
  EXPECT_LT(wall, 9.0);        // the byte ended the wait, not the limit
  EXPECT_LT(cpu, wall / 10);   // well under a tenth of the time waited
}

}  // namespace
}  // namespace tallowick

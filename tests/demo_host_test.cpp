// ZUVODUD on the real machine, end to end: a caller whose terminal is
// libvterm set up as a BBS terminal (it answers the position query itself),
// and a sysop whose terminal is a pseudo-terminal, its screen rendered by a
// second libvterm from what the door paints.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "support/bbs_terminal.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kEnter = "\r";
const std::string kPress = "Press [Enter] to continue.";

std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// The door program the runs start: this build's ZUVODUD, or another build's
// named by TALLOWICK_TEST_ZUVODUD (to record the streams below from it).
std::string DoorUnderTest() {
  const char* other = std::getenv("TALLOWICK_TEST_ZUVODUD");
  return other != nullptr ? other : TALLOWICK_ZUVODUD;
}

// The caller's side of telnet as a UTF-8 terminal speaks it: it agrees to
// tell its type and window size and tells them; every command is taken out
// of the data.
class TelnetCaller {
 public:
  TelnetCaller(std::string type, int rows, int columns) : type_(std::move(type)), rows_(rows), columns_(columns) {}

  // The data bytes of what the door sent; the answers go to replies.
  std::string Input(std::string_view bytes, std::string& replies) {
    std::string data;
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      switch (state_) {
        case State::Data:
          if (b == kIac) state_ = State::Command; else data += c;
          break;
        case State::Command:
          if (b == kIac) {
            data += c;
            state_ = State::Data;
          } else if (b >= 251 && b <= 254) {
            command_ = b;
            state_ = State::Option;
          } else {
            state_ = b == 250 ? State::Sub : State::Data;
            sub_.clear();
          }
          break;
        case State::Option:
          if (command_ == kDo && b == kTtype) replies += Bytes({kIac, 251, kTtype});
          if (command_ == kDo && b == kNaws) {
            replies += Bytes({kIac, 251, kNaws, kIac, 250, kNaws, 0, static_cast<unsigned char>(columns_), 0,
                              static_cast<unsigned char>(rows_), kIac, 240});
          }
          ++options_asked_;
          state_ = State::Data;
          break;
        case State::Sub:
          if (b == kIac) state_ = State::SubEnd; else sub_ += c;
          break;
        case State::SubEnd:
          if (b == 240 && sub_ == Bytes({kTtype, 1})) {
            replies += Bytes({kIac, 250, kTtype, 0}) + type_ + Bytes({kIac, 240});
            ++types_asked_;
          }
          state_ = b == 240 ? State::Data : State::Sub;
          break;
      }
    }
    return data;
  }
  int TypesAsked() const { return types_asked_; }

 private:
  static constexpr unsigned char kIac = 255, kDo = 253, kTtype = 24, kNaws = 31;
  static std::string Bytes(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }
  enum class State { Data, Command, Option, Sub, SubEnd };
  State state_ = State::Data;
  unsigned char command_ = 0;
  std::string sub_;
  std::string type_;
  int rows_, columns_;
  int options_asked_ = 0, types_asked_ = 0;
};

// Who calls: a BBS terminal (the default), or a plain UTF-8 VT terminal;
// with telnet answers when the door asks; with TALLOWICK_TERMINAL set.
struct CallerKind {
  bool Vt = false;
  bool Telnet = false;  // answers TTYPE with "xterm-256color" and NAWS with 80 x 25
  std::string TerminalSetting;  // empty: unset
};

// One run of the door: the caller on a socket (DOOR32.SYS) or on a
// pseudo-terminal named by TALLOWICK_COM1 (DOOR.SYS); with the sysop's
// configuration file in the door's folder when one is given.
class DemoRun {
 public:
  enum class Line { Socket, Terminal };

  DemoRun(Line line, const std::string& emulation, bool pictures = true, CallerKind kind = {},
          const std::string& config = {})
      : caller_screen_(!kind.Vt) {
    if (kind.Telnet) telnet_.emplace("xterm-256color", 25, 80);
    char tmpl[] = "/tmp/tallowick-demo-XXXXXX";
    EXPECT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::string drop, device;
    int door_end = -1;
    if (line == Line::Socket) {
      int pair[2];
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
      caller_ = pair[0];
      door_end = pair[1];
      drop = (dir_ / "door32.sys").string();
      std::ofstream(drop) << "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nzaphod beeblebrox\r\n\r\n10\r\n30\r\n"
                          << emulation << "\r\n1\r\n";
    } else {
      int slave;
      char name[128];
      EXPECT_EQ(openpty(&caller_, &slave, name, nullptr, nullptr), 0);
      door_end = slave;
      device = name;
      drop = (dir_ / "door.sys").string();
      std::string door_sys = ReadFixture("dropfiles/DOOR.SYS");
      std::ofstream(drop, std::ios::binary) << door_sys;
    }
    if (pictures) {
      for (const char* picture : {"SHUTTLE2.ANS", "SHUTTLE2.AVT"}) {
        fs::copy_file(fs::path(TALLOWICK_DEMO_DIR) / picture, dir_ / picture);
      }
    }
    if (!config.empty()) std::ofstream(dir_ / "tallowick.ini", std::ios::binary) << config;
    struct winsize size = {25, 80, 0, 0};
    pid_ = forkpty(&console_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      // The door keeps none of the caller's end: a hang-up must reach it.
      close(caller_);
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (line == Line::Socket) {
        dup2(door_end, 3);
      } else {
        setenv("TALLOWICK_COM1", device.c_str(), 1);
      }
      if (!kind.TerminalSetting.empty()) setenv("TALLOWICK_TERMINAL", kind.TerminalSetting.c_str(), 1);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(DoorUnderTest().c_str(), "zuvodud", drop.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(door_end);
  }

  ~DemoRun() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) close(caller_);
    if (console_ >= 0) close(console_);
    fs::remove_all(dir_);
  }

  // Moves what arrived to both terminals; the caller's terminal answers.
  bool Pump(int wait_ms) {
    struct pollfd fds[2] = {{caller_, POLLIN, 0}, {console_, POLLIN, 0}};
    if (poll(fds, 2, wait_ms) <= 0) return false;
    char buffer[8192];
    bool any = false;
    if (fds[0].revents & POLLIN) {
      ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n > 0) {
        std::string data(buffer, static_cast<size_t>(n));
        std::string answers;
        if (telnet_) data = telnet_->Input(data, answers);
        received_ += data;
        caller_screen_.Feed(data);
        answers += caller_screen_.TakeAnswers();
        if (!answers.empty()) (void)!write(caller_, answers.data(), answers.size());
        any = true;
      }
    }
    if (fds[1].revents & POLLIN) {
      ssize_t n = read(console_, buffer, sizeof buffer);
      if (n > 0) {
        sysop_screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        any = true;
      }
    }
    return any;
  }

  // Waits until the caller has received a text (counting from an offset).
  bool WaitFor(const std::string& text, int seconds = 15) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (received_.find(text, mark_) == std::string::npos) {
      if (Clock::now() > until) return false;
      Pump(50);
    }
    mark_ = received_.find(text, mark_) + text.size();
    // Let both screens settle: nothing more for a moment.
    while (Pump(150)) {
    }
    return true;
  }

  void Press(const std::string& keys) { ASSERT_EQ(write(caller_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size())); }
  // Keys the sysop types on the door's terminal (ESC and a letter: Alt and the letter).
  void PressSysop(const std::string& keys) {
    ASSERT_EQ(write(console_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  const fs::path& Dir() const { return dir_; }

  // Every cell of the door's window the same on both screens.
  testing::AssertionResult SameWindow() {
    std::string out;
    int mismatches = 0;
    for (int row = 1; row <= 23; ++row) {
      for (int column = 1; column <= 80; ++column) {
        Seen caller = caller_screen_.At(row, column), sysop = sysop_screen_.At(row, column);
        bool blank = caller.Char == U' ' && sysop.Char == U' ';
        if (caller.Char == sysop.Char && caller.Bg == sysop.Bg && (blank || caller.Fg == sysop.Fg)) continue;
        if (++mismatches <= 5) {
          out += "row " + std::to_string(row) + " column " + std::to_string(column) + ": caller " +
                 Describe(caller) + ", sysop " + Describe(sysop) + "\n";
        }
      }
    }
    if (mismatches == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << mismatches << " cells differ\n" << out << "caller row 1: "
                                       << Utf8(caller_screen_.Row(1));
  }

  std::string CallerRow(int row) const { return Utf8(caller_screen_.Row(row)); }
  std::string SysopRow(int row, int columns = 80) const { return Utf8(sysop_screen_.Row(row, columns)); }
  // The sysop's terminal made another size, as a window is resized: the
  // door is told by the terminal (SIGWINCH), the harness's screen follows.
  void ResizeConsole(int rows, int columns) {
    struct winsize size = {static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ASSERT_EQ(ioctl(console_, TIOCSWINSZ, &size), 0);
    sysop_screen_.Resize(rows, columns);
  }
  // Every cell of the sysop's 80 x 25 screen.
  std::vector<Seen> SysopCells() const {
    std::vector<Seen> cells;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) cells.push_back(sysop_screen_.At(row, column));
    }
    return cells;
  }
  // Pumps until a condition holds or the time is up; whether it held.
  template <typename Condition>
  bool PumpUntil(Condition condition, int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
      if (Clock::now() > until) return false;
      Pump(20);
    }
    return true;
  }
  // Waits until the caller's screen shows a text, then until both screens
  // settle.
  bool WaitForScreen(const std::string& text, int seconds = 15) {
    if (!PumpUntil([&] { return CallerShows(text); }, seconds * 1000)) return false;
    while (Pump(150)) {
    }
    return true;
  }
  const TelnetCaller* Telnet() const { return telnet_ ? &*telnet_ : nullptr; }
  bool CallerShows(const std::string& text) const {
    for (int row = 1; row <= 25; ++row) {
      if (CallerRow(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  // Waits for the door to end: its exit code, or -1 after the time-out.
  int Wait(int seconds = 15) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < until) {
      Pump(20);
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
    }
    return -1;
  }

  bool ConsoleRestored() {
    struct termios t;
    tcgetattr(console_, &t);
    return (t.c_lflag & ICANON) && (t.c_lflag & ECHO);
  }

  void HangUp() {
    close(caller_);
    caller_ = -1;
  }
  pid_t Pid() const { return pid_; }
  const std::string& Received() const { return received_; }

 private:
  fs::path dir_;
  int caller_ = -1, console_ = -1;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::string received_;
  size_t mark_ = 0;
  BbsTerminal caller_screen_;
  BbsTerminal sysop_screen_{false};
  std::optional<TelnetCaller> telnet_;
};

void WalkAllScreens(DemoRun& run, const std::string& name, const std::string& connection) {
  ASSERT_TRUE(run.WaitFor("ANSI\r\n"));  // the probe's verdict against a BBS terminal
  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("You can use the AnsiBox routine to"));
  EXPECT_TRUE(run.CallerShows("make pretty box like this one!"));
  EXPECT_TRUE(run.CallerShows("╒═══"));
  EXPECT_TRUE(run.SameWindow());
  // The status bar shows the caller, the connection and the minutes.
  EXPECT_NE(run.SysopRow(25).find(name), std::string::npos) << run.SysopRow(25);
  EXPECT_NE(run.SysopRow(25).find(connection), std::string::npos) << run.SysopRow(25);
  EXPECT_NE(run.SysopRow(25).find("min."), std::string::npos) << run.SysopRow(25);
  EXPECT_NE(run.SysopRow(24).find("ZUVODUD 1.0"), std::string::npos) << run.SysopRow(24);
  run.Press("x" + kEnter);  // other keys are ignored

  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("Tallowick has nice simple menu routines."));
  EXPECT_TRUE(run.CallerShows("Avatar/0+ control codes."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitFor("to see: "));
  EXPECT_TRUE(run.CallerShows("[ANSI]"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);  // the ANSI picture

  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("That was a fast display!"));
  EXPECT_TRUE(run.CallerShows("▀▄▀▄▀▄▀▄▀▄▀▄"));  // the shuttle picture under the box
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitFor("then press [Enter]."));
  run.Press(kEnter);
  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("Now look at it again."));
  EXPECT_TRUE(run.CallerShows("Has you can see Tallowick is fully customizable."));
  EXPECT_NE(run.SysopRow(24).find("This bar can contain your own specific message!"), std::string::npos);
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitFor("Main menu"));
  EXPECT_TRUE(run.SameWindow());
  run.Press("\x1B[B");  // down to the second choice
  run.Press(kEnter);
  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("You have selected option #2"));
  EXPECT_TRUE(run.CallerShows("> Continue a game"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("■ Your system is running under DOS or an unknown operating system."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("Thanks for watching the Tallowick Library demo"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(run.ConsoleRestored());
}

TEST(DemoHost, ACallerOnASocketWalksEveryScreen) {
  DemoRun run(DemoRun::Line::Socket, "1");
  WalkAllScreens(run, "Zaphod Beeblebrox", "38400 Baud (Fossil)");
}

TEST(DemoHost, ACallerOnASerialLineWalksEveryScreen) {
  DemoRun run(DemoRun::Line::Terminal, "1");
  WalkAllScreens(run, "Zaphod Beeblebrox", "38400 Baud");
}

// The walk as a caller on a plain UTF-8 VT terminal sees it: at every prompt
// the caller's screen is the sysop's window, cell for cell. Texts are looked
// for on the screen: a painted caller is sent only the cells that change.
void WalkAllScreensOnAVtTerminal(DemoRun& run) {
  ASSERT_TRUE(run.WaitForScreen("make pretty box like this one!"));
  EXPECT_TRUE(run.CallerShows("╒═══"));
  EXPECT_TRUE(run.SameWindow());
  run.Press("x\x7F" + kEnter);  // other keys, Backspace among them, are ignored

  ASSERT_TRUE(run.WaitForScreen("Tallowick has nice simple menu routines."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitForScreen("to see:"));
  EXPECT_TRUE(run.CallerShows("[ANSI]"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);  // the ANSI picture

  ASSERT_TRUE(run.WaitForScreen("That was a fast display!"));
  EXPECT_TRUE(run.CallerShows("▀▄▀▄▀▄▀▄▀▄▀▄"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitForScreen("then press [Enter]."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);
  ASSERT_TRUE(run.WaitForScreen("Now look at it again."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitForScreen("Main menu"));
  EXPECT_TRUE(run.SameWindow());
  run.Press("\x1BOB");  // down, as a terminal in application cursor mode sends it
  run.Press(kEnter);
  ASSERT_TRUE(run.WaitForScreen("You have selected option #2"));
  EXPECT_TRUE(run.CallerShows("> Continue a game"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitForScreen("■ Your system is running under DOS or an unknown operating system."));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  ASSERT_TRUE(run.WaitForScreen("Thanks for watching the Tallowick Library demo"));
  EXPECT_TRUE(run.SameWindow());
  run.Press(kEnter);

  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(run.ConsoleRestored());
}

TEST(DemoHost, AVtCallerOverTelnetSeesTheSysopsWindow) {
  DemoRun run(DemoRun::Line::Socket, "1", true, {.Vt = true, .Telnet = true, .TerminalSetting = ""});
  WalkAllScreensOnAVtTerminal(run);
  ASSERT_NE(run.Telnet(), nullptr);
  EXPECT_EQ(run.Telnet()->TypesAsked(), 1);  // "xterm-256color" told it at once
}

TEST(DemoHost, AVtCallerOnATerminalLineSeesTheSysopsWindow) {
  DemoRun run(DemoRun::Line::Terminal, "1", true, {.Vt = true, .Telnet = false, .TerminalSetting = "utf8"});
  WalkAllScreensOnAVtTerminal(run);
}

TEST(DemoHost, AVtCallerFoundByTheProbeSeesTheSysopsWindow) {
  DemoRun run(DemoRun::Line::Terminal, "1", true, {.Vt = true, .Telnet = false, .TerminalSetting = ""});
  WalkAllScreensOnAVtTerminal(run);
}

// The first screen scatters its stars at places drawn at random: the
// places are left out of a stream compared with another.
std::string WithoutRandomPlaces(const std::string& stream) {
  static const std::regex kStar("\x1B\\[[0-9]+;[0-9]+H\\* Tallowick \\*");
  return std::regex_replace(stream, kStar, "\x1B[#;#H* Tallowick *");
}

// A BBS terminal gets the bytes it got before UTF-8 callers were painted,
// byte for byte: the whole walk's stream against the one recorded from the
// door as it was then (tests/fixtures/streams/README.md). Telnet commands are
// not part of what the caller sees and are left out; without telnet, the
// automatic family's probe comes first and is erased.
TEST(DemoHost, ABbsTerminalGetsTheSameBytesAsBefore) {
  const std::string probe = "\r\xE2\x96\x92\x1B[6n\r\x1B[K";
  const struct {
    DemoRun::Line line;
    const char* setting;
    const char* recording;
    std::string before;  // what comes before the recorded stream
  } cases[] = {
      {DemoRun::Line::Socket, "", "walk-bbs.bin", ""},
      {DemoRun::Line::Socket, "bbs", "walk-bbs.bin", ""},
      {DemoRun::Line::Terminal, "bbs", "walk-bbs.bin", ""},
      {DemoRun::Line::Terminal, "", "walk-bbs.bin", probe},
  };
  const char* record = std::getenv("TALLOWICK_RECORD_STREAMS");
  for (const auto& c : cases) {
    std::string what = std::string(c.recording) + ", TALLOWICK_TERMINAL '" + c.setting + "'";
    DemoRun run(c.line, "1", true, {.Vt = false, .Telnet = false, .TerminalSetting = c.setting});
    WalkAllScreens(run, "", "");
    std::string replies;
    std::string stream = TelnetCaller("", 0, 0).Input(run.Received(), replies);
    if (record != nullptr) {
      std::ofstream(std::string(record) + "/" + c.recording, std::ios::binary) << stream;
      continue;
    }
    std::string recorded = ReadFixture(std::string("streams/") + c.recording);
    ASSERT_FALSE(recorded.empty()) << what;
    stream = WithoutRandomPlaces(stream);
    const std::string want = c.before + WithoutRandomPlaces(recorded);
    EXPECT_EQ(stream.size(), want.size()) << what;
    EXPECT_TRUE(stream == want) << what << ": the streams differ from byte "
        << std::mismatch(stream.begin(), stream.end(), want.begin(), want.end()).first - stream.begin();
  }
}

TEST(DemoHost, AnAsciiCallerIsRefused) {
  DemoRun run(DemoRun::Line::Socket, "0");
  ASSERT_TRUE(run.WaitFor("Sorry, you need ANSI or AVATAR capabilities to run this door."));
  EXPECT_TRUE(run.CallerShows("Sorry, you need ANSI or AVATAR"));
  run.Press("a" + kEnter);
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(run.ConsoleRestored());
}

TEST(DemoHost, AMissingPictureIsReportedAndTheDoorGoesOn) {
  DemoRun run(DemoRun::Line::Socket, "1", false);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(run.WaitFor(kPress));
    run.Press(kEnter);
  }
  ASSERT_TRUE(run.WaitFor("to see: "));
  run.Press(kEnter);
  ASSERT_TRUE(run.WaitFor("Data file not found."));
  ASSERT_TRUE(run.WaitFor(kPress));
  EXPECT_TRUE(run.CallerShows("That was a fast display!"));
}

TEST(DemoHost, HangingUpInTheMiddleEndsTheDoor) {
  const std::vector<std::string> prompts = {kPress, kPress, "to see: "};
  for (size_t screen = 1; screen <= prompts.size(); ++screen) {
    DemoRun run(DemoRun::Line::Socket, "1");
    for (size_t i = 0; i < screen; ++i) {
      ASSERT_TRUE(run.WaitFor(prompts[i]));
      if (i + 1 < screen) run.Press(kEnter);
    }
    run.HangUp();
    EXPECT_EQ(run.Wait(), 0) << "screen " << screen;
    EXPECT_TRUE(run.ConsoleRestored());
  }
}

// The sysop's configuration file on the real door: an inactivity limit of a
// minute, and the warning and the chat in French. The caller sees the chat's
// texts, and the warning 30 seconds after the chat ended (a key wait's idle
// time starts again when the sysop leaves the chat); tallowick-dropinfo
// --settings, run in the door's folder, names each with the file's line.
TEST(DemoHost, TheSysopsFileTranslatesTheWarningAndTheChat) {
  const std::string config =
      "; ZUVODUD on this board\n"
      "[door]\n"
      "IdleSeconds = 60\n"
      "[texts]\n"
      "IdleWarnText = \"\\r\\n\\r\\n**** Attention : d\u00E9connexion dans 30 secondes.\"\n"
      "ChatStartText = \"\\f\\r\\n\\r\\nLe sysop vous parle...\"\n"
      "ChatEndText = \"\\r\\n\\r\\nFin de la discussion.\\r\\n\"\n";
  DemoRun run(DemoRun::Line::Socket, "1", true, {}, config);
  ASSERT_TRUE(run.WaitFor("ANSI\r\n"));
  ASSERT_TRUE(run.WaitFor(kPress));
  run.PressSysop("\x1B" "c");  // Alt-C: chat
  ASSERT_TRUE(run.WaitFor("\x0C\r\n\r\nLe sysop vous parle..."));
  run.PressSysop("\x1B");  // ESC: the chat ends
  ASSERT_TRUE(run.PumpUntil([&] { return run.Received().find("Fin de la discussion.") != std::string::npos; }, 5000));
  const auto ended = Clock::now();
  const std::string warning = "\r\n\r\n**** Attention : d\x82" "connexion dans 30 secondes.";  // code page 437
  ASSERT_TRUE(run.PumpUntil([&] { return run.Received().find(warning) != std::string::npos; }, 40000));
  const double seconds = std::chrono::duration<double>(Clock::now() - ended).count();
  // Idle for more than 30 of the door's seconds (ticks / 18): 541-558 ticks.
  EXPECT_GT(seconds, 29.5);
  EXPECT_LT(seconds, 31.5);
  EXPECT_EQ(run.Received().find("User inactivity timeout"), std::string::npos);

  const std::string command = "cd '" + run.Dir().string() + "' && " + std::string(TALLOWICK_BIN) +
                              "/tallowick-dropinfo --settings door32.sys 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  EXPECT_EQ(WEXITSTATUS(pclose(pipe)), 0);
  for (const std::string line : {
           "IdleSeconds: 60 (tallowick.ini line 3 [door])\n",
           "IdleWarnText: \"\\r\\n\\r\\n**** Attention : d\u00E9connexion dans 30 secondes.\" (tallowick.ini line 5 "
           "[texts])\n",
           "ChatStartText: \"\\f\\r\\n\\r\\nLe sysop vous parle...\" (tallowick.ini line 6 [texts])\n",
           "ChatEndText: \"\\r\\n\\r\\nFin de la discussion.\\r\\n\" (tallowick.ini line 7 [texts])\n",
           "ChatHelloText: \"\\r\\nHello Zaphod Beeblebrox, this is the Sysop.\\r\\n\" (door program)\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }
  EXPECT_EQ(out.find("Problems:"), std::string::npos) << out;
}

bool SameCells(const std::vector<Seen>& a, const std::vector<Seen>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].Char != b[i].Char || a[i].Fg != b[i].Fg || a[i].Bg != b[i].Bg) return false;
  }
  return true;
}

// The sysop's terminal resized while the door waits at a prompt (a tmux pane
// or an SSH window changing size): smaller, it shows what fits with a note;
// back to 80 x 25, the window and the status bar again cell for cell, within
// a second.
TEST(DemoHost, AResizedSysopTerminalIsPaintedAgain) {
  DemoRun run(DemoRun::Line::Socket, "1");
  ASSERT_TRUE(run.WaitFor("ANSI\r\n"));
  ASSERT_TRUE(run.WaitFor(kPress));
  const std::vector<Seen> before = run.SysopCells();
  const std::string status_top = run.SysopRow(24, 60), status_bottom = run.SysopRow(25, 60);
  ASSERT_NE(run.SysopRow(24).find("ZUVODUD 1.0"), std::string::npos);

  run.ResizeConsole(15, 60);
  EXPECT_TRUE(run.PumpUntil([&] { return run.SysopRow(1, 60).rfind("Terminal 60 x 15 is too small", 0) == 0; }, 1000))
      << run.SysopRow(1, 60);
  EXPECT_EQ(run.SysopRow(14, 60), status_top);
  EXPECT_EQ(run.SysopRow(15, 60), status_bottom);

  run.ResizeConsole(25, 80);
  EXPECT_TRUE(run.PumpUntil([&] { return SameCells(run.SysopCells(), before); }, 1000))
      << "row 1: " << run.SysopRow(1) << "\nrow 24: " << run.SysopRow(24) << "\nrow 25: " << run.SysopRow(25);
}

}  // namespace
}  // namespace tallowick

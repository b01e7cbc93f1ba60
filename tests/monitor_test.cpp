// A running door's node published for the sysop: the messages on its socket,
// and ZUVODUD on the real machine watched and helped with tallowick-sysop.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/host_monitor.h"
#include "platform/monitor_protocol.h"
#include "platform/sim_machine.h"
#include "support/bbs_terminal.h"
#include "support/program_io.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The path is put together from TALLOWICK_BIN, which the build supplies, so the tests run the
// tallowick-sysop that was built alongside them.
const std::string kSysop = std::string(TALLOWICK_BIN) + "/tallowick-sysop";

// Each code point goes through AppendUtf8 in turn. This turns a BbsTerminal row, held as UTF-32,
// into a std::string that can be compared with the door's and the browser's text.
std::string Utf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) AppendUtf8(out, c);
  return out;
}

// ---- The messages -------------------------------------------------------

TEST(MonitorProtocol, MessagesAreTakenWholeWhereverTheyAreCut) {
  // Three messages go into one stream, the last with an empty payload, so a zero-length message
  // must also come out whole.
  std::string stream;
  AppendMessage(stream, 'H', "control");
  AppendMessage(stream, 'K', KeysPayload({{'a', 0, false}, {0, 0x2E, true}}));
  AppendMessage(stream, 'D', "");
  // Every cut from 0 to the full size is tried, both ends included. The first part is drained
  // before the rest arrives, so a partial message must stay in the buffer without being taken or
  // marking the stream broken.
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    std::string buffer = stream.substr(0, cut);
    std::vector<MonitorMessage> got;
    bool broken = false;
    while (auto m = TakeMessage(buffer, kViewerMessageLimit, broken)) got.push_back(*m);
    // The rest is appended to what TakeMessage left behind. This only works if it kept the
    // incomplete tail unconsumed.
    buffer += stream.substr(cut);
    while (auto m = TakeMessage(buffer, kViewerMessageLimit, broken)) got.push_back(*m);
    ASSERT_FALSE(broken);
    ASSERT_EQ(got.size(), 3u) << cut;
    EXPECT_EQ(got[0].Kind, 'H');
    EXPECT_EQ(got[0].Payload, "control");
    // The keys payload is decoded back. The second key was built with no character, scan 0x2E and
    // the Alt flag, and those values must survive the trip.
    auto keys = ParseKeys(got[1].Payload);
    ASSERT_TRUE(keys);
    ASSERT_EQ(keys->size(), 2u);
    EXPECT_EQ((*keys)[1].Scan, 0x2E);
    EXPECT_TRUE((*keys)[1].Alt);
    // TakeMessage removes each message it returns, so after three messages nothing may remain.
    EXPECT_TRUE(buffer.empty());
  }
  // Too large a message breaks the connection before it is read; keys that
  // are no whole number of keys are refused.
  std::string huge;
  // The payload is one byte over the limit given to TakeMessage.
  AppendMessage(huge, 'K', std::string(kViewerMessageLimit + 1, 'x'));
  bool broken = false;
  // All the bytes are present here, yet TakeMessage returns nothing and sets broken, so the size
  // is refused rather than read.
  EXPECT_FALSE(TakeMessage(huge, kViewerMessageLimit, broken));
  EXPECT_TRUE(broken);
  EXPECT_FALSE(ParseKeys("ab"));
}

TEST(MonitorProtocol, AScreenAndItsChangedRowsArriveAsTheyStand) {
  VideoBuffer door, viewer;
  // A string of cells is written from row 3, column 10, all with attribute 0x1E, and the cursor is
  // placed after it.
  door.WriteCells(3, 10, "\xC9\xCD\xBB hello", 0x1E);
  door.SetCursor(3, 17);
  // The viewer starts from a whole-screen payload and must accept it.
  ASSERT_TRUE(ApplyScreen(ScreenPayload(door), viewer));
  VideoBuffer::Seen seen;
  // Recording the door's generation now makes TakeDamage report only the rows written after this
  // point.
  seen.Generation = door.Generation;
  // Row 25 and column 80 are the last row and the last column, so damage at the edges is covered.
  door.WriteCells(25, 1, "status", 0x70);
  door.WriteCells(7, 80, "x", 0x07);
  door.SetCursor(8, 2);
  // Only the changed rows and the cursor travel here. Applied on top of the earlier whole screen,
  // they must leave every cell equal to the door's.
  ASSERT_TRUE(ApplyRows(RowsPayload(door, door.TakeDamage(seen)), viewer));
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) EXPECT_EQ(viewer.At(row, column), door.At(row, column));
  }
  EXPECT_EQ(viewer.CursorRow, 8);
  EXPECT_EQ(viewer.CursorColumn, 2);
  // A payload too short for a screen is refused.
  EXPECT_FALSE(ApplyScreen("short", viewer));
  EXPECT_FALSE(ApplyRows(std::string("\x01\x01\x1A", 3) + std::string(160, ' '), viewer));  // row 26

  // The fields are positional: node 3, the caller's name as the door holds it, the door's name,
  // then the minutes left (42), the start time and the pid.
  NodeDescription d{3, "Zo\x89", "zuvodud", 1, 42, 7, 1797000000, 1234};
  // The description is round-tripped through its payload. The caller's name comes back converted.
  NodeDescription back = ParseDescription(DescriptionPayload(d));
  EXPECT_EQ(back.Node, 3);
  EXPECT_EQ(back.Caller, "Zoë");  // as UTF-8 for the sysop's programs
  EXPECT_EQ(back.MinutesLeft, 42);
  EXPECT_EQ(back.Started, 1797000000);
  EXPECT_EQ(back.Pid, 1234);
}

TEST(MonitorProtocol, TheRunDirectory) {
  // An explicit run directory wins over the runtime directory.
  EXPECT_EQ(MonitorRunDir(std::string("/srv/run"), std::string("/run/user/7"), 7), "/srv/run");
  // Without an explicit directory, the runtime directory gets a "tallowick" subdirectory.
  EXPECT_EQ(MonitorRunDir(std::nullopt, std::string("/run/user/7"), 7), "/run/user/7/tallowick");
  // An empty explicit directory counts as unset. With no runtime directory either, the user id
  // names a directory under /tmp: uid 7 gives "/tmp/tallowick-7".
  EXPECT_EQ(MonitorRunDir(std::string(""), std::nullopt, 7), "/tmp/tallowick-7");
  // Node 12's socket is "node12.sock" inside the run directory.
  EXPECT_EQ(NodeSocketPath("/tmp/tallowick-7", 12), "/tmp/tallowick-7/node12.sock");
}

// ---- The monitor on the simulated machine --------------------------------

// A viewer's end of a node's socket: the messages it was sent, applied to a
// screen of its own.
struct SocketViewer {
  // The connected socket, or -1 if socket() failed.
  int Fd = -1;
  // The screen rebuilt from the 'S' and 'R' messages, to be compared with the machine's video.
  VideoBuffer Screen;
  // Every message taken, in the order it arrived, whatever its kind.
  std::vector<MonitorMessage> Got;
  // Bytes received that do not yet make a whole message.
  std::string Buffer;

  // Connects to the node's socket and at once sends a hello of "watch". The monitor only takes the
  // viewer in once it serves the socket.
  explicit SocketViewer(const std::string& path) {
    Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The address is zero-initialised and the copy is bounded one byte short, so sun_path always
    // keeps its terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    EXPECT_EQ(connect(Fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address), 0);
    std::string hello;
    AppendMessage(hello, 'H', "watch");
    EXPECT_EQ(write(Fd, hello.data(), hello.size()), static_cast<ssize_t>(hello.size()));
  }
  ~SocketViewer() { close(Fd); }

  // Takes in what waits on the socket.
  void Read() {
    // The socket is drained in 64 KiB reads without blocking. Once nothing waits, recv returns -1
    // and the loop ends.
    char bytes[65536];
    ssize_t n;
    while ((n = recv(Fd, bytes, sizeof bytes, MSG_DONTWAIT)) > 0) Buffer.append(bytes, static_cast<size_t>(n));
    bool broken = false;
    // A whole screen must fit in the 1 MiB limit. Messages are applied in arrival order, so rows
    // land on the screen they follow.
    while (auto m = TakeMessage(Buffer, 1 << 20, broken)) {
      // 'S' replaces the whole screen and 'R' patches rows; any other kind is only recorded in
      // Got.
      if (m->Kind == 'S') {
        EXPECT_TRUE(ApplyScreen(m->Payload, Screen));
      } else if (m->Kind == 'R') {
        EXPECT_TRUE(ApplyRows(m->Payload, Screen));
      }
      Got.push_back(*m);
    }
    // A broken stream here means the monitor sent a malformed or oversized message.
    EXPECT_FALSE(broken);
  }
};

TEST(MonitorHost, ViewersToldTogetherEachGetTheRowsTheyLack) {
  SimMachine sim;
  const std::string run_dir = TempPath("monitor_run");
  // The monitor reads the simulated machine's video, and its pace follows the machine's ticks.
  HostMonitor monitor(sim);
  std::string problem;
  // It listens as node 4 in a temporary run directory. Any failure is explained in problem.
  ASSERT_TRUE(monitor.Listen(run_dir, 4, problem)) << problem;
  // What a wait of the door does for the monitor: a viewer that connected is
  // taken in and gets the whole screen.
  auto serve = [&] {
    // Collects the monitor's descriptors, waits at most one second for one to be ready, and hands
    // the results back. An assertion failing inside the lambda only returns from the lambda.
    std::vector<struct pollfd> fds;
    monitor.AddPollFds(fds);
    ASSERT_GT(poll(fds.data(), fds.size(), 1000), 0);
    monitor.AfterPoll(fds.data(), fds.size());
  };
  // From the payload sizes checked below: each row is one row byte plus two bytes for each of the
  // 80 columns, 161 bytes in all.
  constexpr size_t kRow = 1 + VideoBuffer::Columns * 2;

  // The first viewer is served before any change, so it starts from a blank whole screen.
  SocketViewer first(NodeSocketPath(run_dir, 4));
  serve();
  sim.Video().WriteCells(5, 1, "row five", 0x1E);
  // One tick passes, so the next change is past the pace and is sent.
  sim.AdvanceTicks(1);  // past the pace
  // Row five goes to the first viewer at once.
  monitor.ScreenChanged(true);
  sim.Video().WriteCells(6, 1, "row six", 0x1F);
  monitor.ScreenChanged(true);  // within the pace: held back from the first
  // The second viewer connects while row six is held back. Its whole screen already includes row
  // six.
  SocketViewer second(NodeSocketPath(run_dir, 4));
  serve();  // the second's whole screen has row six
  EXPECT_EQ(monitor.ViewerCount(), 2u);
  sim.Video().WriteCells(7, 1, "row seven", 0x2E);
  sim.Video().SetCursor(7, 10);
  // A further tick lets the held row six go to the first viewer together with row seven.
  sim.AdvanceTicks(1);
  // The second viewer lacks only row seven, so each viewer gets only the rows it has not seen.
  monitor.ScreenChanged(true);

  // Both viewers must end with the machine's every cell and its cursor at row 7, column 10.
  for (SocketViewer* viewer : {&first, &second}) {
    viewer->Read();
    ASSERT_FALSE(viewer->Got.empty());
    EXPECT_EQ(viewer->Got.back().Kind, 'R');
    for (int row = 1; row <= VideoBuffer::Rows; ++row) {
      for (int column = 1; column <= VideoBuffer::Columns; ++column) {
        ASSERT_EQ(viewer->Screen.At(row, column), sim.Video().At(row, column)) << row << "," << column;
      }
    }
    EXPECT_EQ(viewer->Screen.CursorRow, 7);
    EXPECT_EQ(viewer->Screen.CursorColumn, 10);
  }
  // With two leading bytes, two rows make 2 + 2 × 161 = 324 bytes and one row makes 163.
  EXPECT_EQ(first.Got.back().Payload.size(), 2 + 2 * kRow);  // rows six and seven
  EXPECT_EQ(second.Got.back().Payload.size(), 2 + kRow);  // row seven only
  // The run directory is removed so the next run starts empty.
  fs::remove_all(run_dir);
}

// ---- ZUVODUD watched ----------------------------------------------------

// A child's exit code once it ended (128 + the signal that ended it), pumping
// what it sends meanwhile; -1 when it still runs after ms.
int EndedWithin(pid_t pid, bool& ended, int ms, const std::function<void()>& pump) {
  // The loop is a do-while, so a wait of 0 ms still pumps and reaps once.
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  do {
    pump();
    int status = 0;
    // WNOHANG returns at once while the child runs. Once the child is reaped, ended is set and the
    // destructors no longer kill it.
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      // A normal exit gives its exit code. A signal gives 128 plus its number: SIGKILL, 9, gives
      // 137.
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  } while (Clock::now() < until);
  // -1 means the child still runs when the time is up.
  return -1;
}

// ZUVODUD on a socket caller as a BBS that runs doors as services starts it:
// no controlling terminal, standard input from /dev/null; its node published
// in a run directory of the test's own; the caller a BBS terminal.
class ServiceDoor {
 public:
  explicit ServiceDoor(const fs::path& dir, bool console = false) : dir_(dir) {
    // The run directory lives under the test's own directory, so the tests do not share one.
    fs::create_directories(dir_ / "run");
    // Both pictures are copied from the demo directory. Any copy already there from an earlier use
    // of the directory is overwritten.
    for (const char* picture : {"SHUTTLE2.ANS", "SHUTTLE2.AVT"}) {
      fs::copy_file(fs::path(TALLOWICK_DEMO_DIR) / picture, dir_ / picture, fs::copy_options::overwrite_existing);
    }
    // The drop file has lines ended by CR LF. The later checks for the caller's name and for 30
    // minutes left rest on its contents.
    std::ofstream(dir_ / "door32.sys") << "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\nzaphod beeblebrox\r\n\r\n10\r\n30\r\n"
                                       << "1\r\n1\r\n";
    // pair[0] stays with the test as the caller's end. pair[1] becomes the door's descriptor 3.
    int pair[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    caller_ = pair[0];
    // With a console, forkpty gives the child a 25 by 80 pseudo-terminal as its controlling
    // terminal, and its output is read through console_. Otherwise a plain fork is used.
    if (console) {
      struct winsize size = {25, 80, 0, 0};
      pid_ = forkpty(&console_, nullptr, nullptr, &size);
    } else {
      pid_ = fork();
    }
    if (pid_ == 0) {
      // The child drops the test's end, so only the test holds it.
      close(caller_);
      // Without a console, setsid leaves the child with no controlling terminal, as a BBS service
      // runs it.
      if (!console) setsid();
      // Standard input and output go to /dev/null. Standard error goes there too unless there is a
      // console, in which case it stays on the pseudo-terminal.
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      if (!console) dup2(null, 2);
      // The caller's socket is handed on as descriptor 3.
      dup2(pair[1], 3);
      // These variables publish the node in the test's run directory, log to the test's file and
      // make the door treat its caller as a BBS terminal.
      setenv("TALLOWICK_MONITOR", "1", 1);
      setenv("TALLOWICK_RUN_DIR", (dir_ / "run").c_str(), 1);
      setenv("TALLOWICK_LOG", (dir_ / "doors.log").c_str(), 1);
      setenv("TALLOWICK_TERMINAL", "bbs", 1);
      // SHELL is /bin/sh for the Alt-J shell, whose "#" or "$" prompt the walk-through waits for.
      // COMSPEC is unset.
      setenv("SHELL", "/bin/sh", 1);
      unsetenv("COMSPEC");
      // Exit code 126 means chdir failed and 127 means exec failed, so Ended tells these apart
      // from the door's own codes.
      if (chdir(dir_.c_str()) != 0) _exit(126);
      execl(TALLOWICK_ZUVODUD, "zuvodud", (dir_ / "door32.sys").c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent closes the door's end.
    close(pair[1]);
  }
  // A door that did not end is killed and reaped, so a failed test leaves no process running.
  ~ServiceDoor() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (caller_ >= 0) close(caller_);
    if (console_ >= 0) close(console_);
  }
  // Moves what arrived to the caller's terminal (which answers) and the console's.
  void Pump(int ms) {
    // The console is polled only when there is one. Without it, poll is given one descriptor.
    struct pollfd fds[2] = {{caller_, POLLIN, 0}, {console_, POLLIN, 0}};
    if (poll(fds, console_ >= 0 ? 2 : 1, ms) <= 0) return;
    char buffer[8192];
    if (fds[0].revents & POLLIN) {
      // What the caller receives is kept whole for CallerGets and also fed to a terminal emulator.
      ssize_t n = read(caller_, buffer, sizeof buffer);
      if (n > 0) {
        received_.append(buffer, static_cast<size_t>(n));
        caller_screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
        // The emulator's replies, such as answers to the door's queries, are written back as the
        // caller's terminal would send them.
        std::string answers = caller_screen_.TakeAnswers();
        if (!answers.empty()) (void)!write(caller_, answers.data(), answers.size());
      }
    }
    if (console_ >= 0 && (fds[1].revents & POLLIN)) {
      ssize_t n = read(console_, buffer, sizeof buffer);
      if (n > 0) console_screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  // Each call searches only past the previous match, so texts must arrive in the order they are
  // asked for. The default wait is 15 seconds.
  bool CallerGets(const std::string& text, int seconds = 15) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (received_.find(text, mark_) == std::string::npos) {
      if (Clock::now() > until) return false;
      Pump(50);
    }
    // The mark moves past the match, so the same text seen again needs a new copy of it.
    mark_ = received_.find(text, mark_) + text.size();
    return true;
  }
  void Press(const std::string& keys) { (void)!write(caller_, keys.data(), keys.size()); }
  // The exit code once the door ended, or -1 when it runs on.
  int Ended(int ms = 0) { return EndedWithin(pid_, ended_, ms, [this] { Pump(20); }); }
  // SIGKILL gives the door no chance to remove its socket, which the stale-socket test relies on.
  void Kill() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    ended_ = true;
  }
  const BbsTerminal& CallerScreen() const { return caller_screen_; }
  const BbsTerminal& ConsoleScreen() const { return console_screen_; }
  const std::string& Received() const { return received_; }
  std::string RunDir() const { return (dir_ / "run").string(); }
  pid_t Pid() const { return pid_; }

 private:
  fs::path dir_;
  int caller_ = -1, console_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string received_;
  // Where CallerGets resumes its search in received_.
  size_t mark_ = 0;
  BbsTerminal caller_screen_;
  // Built with false, like the attached console's screen, so the two can be compared cell by cell.
  BbsTerminal console_screen_{false};
};

// tallowick-sysop with the door's run directory.
ProgramResult Sysop(const std::string& run_dir, const std::string& args) {
  // The run directory and the program are quoted. args is appended as it stands, so "list --json"
  // passes two arguments.
  return RunProgram("/usr/bin/env", "TALLOWICK_RUN_DIR=" + Quoted(run_dir) + " " + Quoted(kSysop) + " " + args);
}

// `tallowick-sysop attach` on a pseudo-terminal of 80 x 25, its screen a
// plain terminal's.
class AttachedConsole {
 public:
  AttachedConsole(const std::string& run_dir, int node) {
    struct winsize size = {25, 80, 0, 0};
    // The pseudo-terminal is 25 by 80 from the start, so the attached console's rows line up with
    // the door's.
    pid_ = forkpty(&fd_, nullptr, nullptr, &size);
    if (pid_ == 0) {
      setenv("TALLOWICK_RUN_DIR", run_dir.c_str(), 1);
      // Exit code 127 means the exec failed.
      execl(kSysop.c_str(), "tallowick-sysop", "attach", std::to_string(node).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~AttachedConsole() {
    if (pid_ > 0 && !ended_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(fd_);
  }
  // output_ keeps every byte for text searches, while screen_ interprets them for row and cell
  // checks.
  void Pump(int ms) {
    struct pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return;
    char buffer[8192];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      output_.append(buffer, static_cast<size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
  }
  void Type(const std::string& keys) { (void)!write(fd_, keys.data(), keys.size()); }
  // The screen's row converted to UTF-8 for find and starts_with.
  std::string Row(int row) const { return Utf8(screen_.Row(row)); }
  const BbsTerminal& Screen() const { return screen_; }
  int Ended(int ms) { return EndedWithin(pid_, ended_, ms, [this] { Pump(20); }); }
  const std::string& Output() const { return output_; }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
  BbsTerminal screen_{false};
};

// Pumps both ends until a condition holds, or the time is up.
bool Until(ServiceDoor& door, AttachedConsole* console, const std::function<bool()>& condition, int ms = 5000) {
  // If the condition already holds, this returns true without pumping. Each round gives the door
  // and the console 10 ms each. A condition that is always false makes a timed pause.
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!condition()) {
    if (Clock::now() > until) return false;
    door.Pump(10);
    if (console != nullptr) console->Pump(10);
  }
  return true;
}

// The cells of two screens' rows that differ, described; empty when none.
std::string Differences(const BbsTerminal& a, const BbsTerminal& b, int first, int last) {
  std::string out;
  for (int row = first; row <= last; ++row) {
    for (int column = 1; column <= 80; ++column) {
      Seen x = a.At(row, column), y = b.At(row, column);
      // Two blank cells match even when their foregrounds differ. Otherwise character, background
      // and foreground must all match.
      bool blank = x.Char == U' ' && y.Char == U' ';
      if (x.Char == y.Char && x.Bg == y.Bg && (blank || x.Fg == y.Fg)) continue;
      // The report stops growing once it reaches 400 characters, though the comparison goes on.
      if (out.size() < 400) {
        out += "row " + std::to_string(row) + " column " + std::to_string(column) + ": " + Describe(x) +
               " against " + Describe(y) + "\n";
      }
    }
  }
  return out;
}

fs::path Scratch(const std::string& name) {
  // The directory's name carries the process id and the test's name, and it is emptied before use.
  fs::path dir = fs::path(testing::TempDir()) / ("tallowick_monitor_" + std::to_string(getpid()) + "_" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Finds " min.", steps back to the space before the number and reads it. For "... 30 min. left",
// atoi starts at "30 min." and gives 30. -1 means no " min." was found.
int MinutesOnRow(const std::string& row) {
  size_t at = row.find(" min.");
  if (at == std::string::npos) return -1;
  size_t start = row.find_last_of(' ', at - 1);
  return std::atoi(row.c_str() + start + 1);
}

// The door is first held at its opening "Press [Enter]" pause, which every check below relies on.
TEST(MonitorHost, ASysopListsAttachesChatsAddsTimeDetachesAndHangsUp) {
  fs::path dir = Scratch("walk");
  ServiceDoor door(dir);
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));

  // list names the node, the caller, the door, the terminal kind and the minutes, and adds the
  // door's pid.
  ProgramResult list = Sysop(door.RunDir(), "list");
  EXPECT_EQ(list.Status, 0) << list.Err;
  EXPECT_NE(list.Out.find("node 1  Zaphod Beeblebrox  zuvodud  ANSI  30 min. left"), std::string::npos)
      << list.Out;
  EXPECT_NE(list.Out.find("pid " + std::to_string(door.Pid())), std::string::npos) << list.Out;
  // --json gives the same node as a JSON object.
  ProgramResult json = Sysop(door.RunDir(), "list --json");
  EXPECT_NE(json.Out.find("{\"node\": 1, \"caller\": \"Zaphod Beeblebrox\", \"door\": \"zuvodud\""),
            std::string::npos)
      << json.Out;

  {
    // The console is in its own block, so it is gone before the door is checked to run on without
    // it.
    AttachedConsole console(door.RunDir(), 1);
    // Row 24 shows the door's name and version, and row 25 the caller and a positive number of
    // minutes.
    ASSERT_TRUE(Until(door, &console, [&] {
      return console.Row(24).find("ZUVODUD 1.0") != std::string::npos &&
             console.Row(25).find("Zaphod Beeblebrox") != std::string::npos && MinutesOnRow(console.Row(25)) > 0;
    })) << console.Output();
    // The window as the caller sees it, the status bar below it.
    EXPECT_TRUE(Until(door, &console, [&] {
      return Differences(console.Screen(), door.CallerScreen(), 1, 23).empty();
    })) << Differences(console.Screen(), door.CallerScreen(), 1, 23);
    EXPECT_NE(console.Row(25).find("Zaphod Beeblebrox"), std::string::npos) << console.Row(25);
    const int minutes = MinutesOnRow(console.Row(25));
    ASSERT_GT(minutes, 0) << console.Row(25);

    console.Type("\x1B=");  // Alt-= as a terminal sends it: a minute more
    EXPECT_TRUE(Until(door, &console, [&] { return MinutesOnRow(console.Row(25)) == minutes + 1; }))
        << console.Row(25);

    console.Type("\x1B" "c");  // Alt-C: chat
    // Starting the chat sends the sysop's greeting to the caller.
    ASSERT_TRUE(door.CallerGets("this is the Sysop."));
    console.Type("hello from the sysop");
    EXPECT_TRUE(door.CallerGets("hello from the sysop"));
    console.Type("\x1B");  // ESC ends the chat
    // This gives the door 300 ms to leave the chat before the next key.
    Until(door, &console, [] { return false; }, 300);

    // Alt-J: the sysop's shell runs on this console while the door waits.
    console.Type("\x1Bj");
    // The caller is told the door has gone to DOS while the shell runs.
    ASSERT_TRUE(door.CallerGets("DOS"));
    ASSERT_TRUE(Until(door, &console, [&] { return console.Row(1).starts_with("#") || console.Row(1).starts_with("$"); }))
        << "no shell prompt: " << console.Row(1);
    // The shell expands $((6*7)) to 42. So "relay42" shows only if the command ran, not if the
    // typed line was merely echoed.
    console.Type("echo relay$((6*7))\r");
    EXPECT_TRUE(Until(door, &console, [&] { return console.Output().find("relay42") != std::string::npos; }))
        << [&] {
             std::string text;
             for (int row = 1; row <= 25; ++row) text += console.Row(row) + "\n";
             return text;
           }();
    console.Type("exit\r");
    // When the shell exits, the caller is told, and the status bar returns on row 24.
    EXPECT_TRUE(door.CallerGets("Returned from DOS"));
    EXPECT_TRUE(Until(door, &console, [&] { return console.Row(24).find("ZUVODUD 1.0") != std::string::npos; }))
        << console.Row(24);

    console.Type("\x1D");  // Ctrl-]: detach
    // Detaching ends tallowick-sysop with code 0 and says "detached".
    EXPECT_EQ(console.Ended(3000), 0);
    EXPECT_NE(console.Output().find("detached"), std::string::npos);
  }
  EXPECT_EQ(door.Ended(500), -1) << "the door goes on without its console";
  // The node is still listed after the console has gone.
  EXPECT_NE(Sysop(door.RunDir(), "list").Out.find("node 1"), std::string::npos);

  {
    AttachedConsole console(door.RunDir(), 1);
    ASSERT_TRUE(Until(door, &console, [&] { return console.Row(24).find("ZUVODUD 1.0") != std::string::npos; }));
    console.Type("\x1B" "h");  // Alt-H: hang up
    // Alt-H makes the door exit with code 0, and the attached console ends with it.
    EXPECT_EQ(door.Ended(10000), 0);
    EXPECT_EQ(console.Ended(3000), 0);
  }
  // An orderly exit removes the node's socket.
  EXPECT_FALSE(fs::exists(fs::path(door.RunDir()) / "node1.sock"));
  // The log records the opening and the leaving with its reason.
  std::string log = Slurp((dir / "doors.log").string());
  EXPECT_NE(log.find("node 1: Zaphod Beeblebrox opened the door, ANSI, 30 minutes left"), std::string::npos) << log;
  EXPECT_NE(log.find("node 1: Zaphod Beeblebrox left the door: sysop hang-up after 0 minutes on line"),
            std::string::npos)
      << log;
  fs::remove_all(dir);
}

// A door with its own console: an attached console shows what it shows,
// all 25 rows.
TEST(MonitorHost, AnAttachedConsoleShowsWhatTheDoorsConsoleShows) {
  fs::path dir = Scratch("console");
  // This door has its own console on a pseudo-terminal, so the console's 25 rows can be compared
  // with it.
  ServiceDoor door(dir, true);
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));
  AttachedConsole console(door.RunDir(), 1);
  EXPECT_TRUE(Until(door, &console, [&] {
    return console.Row(24).find("ZUVODUD 1.0") != std::string::npos &&
           Differences(console.Screen(), door.ConsoleScreen(), 1, 25).empty();
  })) << Differences(console.Screen(), door.ConsoleScreen(), 1, 25);
  // Enter moves the door past its pause to the menu text. The attached console must then match the
  // door's console again.
  door.Press("\r");
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));
  // Looks for the text on any of the 25 rows.
  auto shows = [&console](const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (console.Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  };
  EXPECT_TRUE(Until(door, &console, [&] {
    return shows("Tallowick has nice simple menu") &&
           Differences(console.Screen(), door.ConsoleScreen(), 1, 25).empty();
  })) << Differences(console.Screen(), door.ConsoleScreen(), 1, 25);
  fs::remove_all(dir);
}

// Connects to a node's socket as the sysop's programs do; -1 when refused.
int ConnectNode(const std::string& path) {
  // -1 means the connection was refused. The descriptor is then closed.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Whether the door closes a connection within a few seconds, having sent
// nothing beyond what it sends every viewer first.
bool ClosedByTheDoor(ServiceDoor& door, int fd) {
  // The door is pumped while waiting, so it goes on running and can close the connection. Bytes
  // that arrive are read and dropped.
  auto until = Clock::now() + std::chrono::seconds(5);
  char buffer[65536];
  while (Clock::now() < until) {
    door.Pump(5);
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A read of 0 or less means the door closed or reset the connection.
    if (n <= 0) return true;
  }
  // After five seconds with the connection still open, the result is false.
  return false;
}

TEST(MonitorHost, StrangersAndBadMessagesAreTurnedAwayAndTheDoorGoesOn) {
  fs::path dir = Scratch("strangers");
  ServiceDoor door(dir);
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));
  const std::string path = door.RunDir() + "/node1.sock";
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The socket is open only to its owner.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(door.RunDir().c_str(), &st), 0);
  // So is the run directory.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Another user: the socket is opened to it here (the directory would keep
  // it out first), and the door still turns it away.
  chmod(door.RunDir().c_str(), 0711);
  // With the directory and socket opened up, only the door's own check can refuse another user.
  chmod(path.c_str(), 0666);
  pid_t stranger = fork();
  if (stranger == 0) {
    // The child runs as another user id and group. Exit codes 3 to 6 each name a different
    // failure, and 0 is the only success.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    signal(SIGPIPE, SIG_IGN);  // the door may have closed before the hello is written
    int fd = ConnectNode(path);
    if (fd < 0) _exit(4);
    std::string hello;
    AppendMessage(hello, 'H', "control");
    (void)!write(fd, hello.data(), hello.size());
    char byte;
    struct pollfd p = {fd, POLLIN, 0};
    // If nothing happens for 5 seconds, the child exits with 5.
    if (poll(&p, 1, 5000) <= 0) _exit(5);
    _exit(read(fd, &byte, 1) <= 0 ? 0 : 6);  // closed (or reset) at once, nothing sent
  }
  int status = 0;
  auto until = Clock::now() + std::chrono::seconds(8);
  while (waitpid(stranger, &status, WNOHANG) == 0 && Clock::now() < until) door.Pump(20);
  // Only exit 0 shows the door closed the connection without sending a byte.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the stranger's exit: " << status;

  // Each entry is a kind byte, a four-byte length with its low byte first, then the payload. For
  // "H\x07\x00\x00\x00control", the seven bytes of "control" follow.
  const struct {
    const char* what;
    std::string bytes;
  } bad[] = {
      {"an unknown kind", std::string("X\x00\x00\x00\x00", 5)},
      {"an oversized message", std::string("K\x00\x00\x10\x00", 5)},
      {"keys of no whole size", std::string("H\x07\x00\x00\x00" "control" "K\x02\x00\x00\x00" "ab", 19)},
      {"a second hello", std::string("H\x05\x00\x00\x00" "watchH\x05\x00\x00\x00" "watch", 20)},
      {"a hello of neither kind", std::string("H\x03\x00\x00\x00" "own", 8)},
  };
  // Each bad case uses a fresh connection, and the door must close it.
  for (const auto& c : bad) {
    int fd = ConnectNode(path);
    ASSERT_GE(fd, 0) << c.what;
    (void)!write(fd, c.bytes.data(), c.bytes.size());
    EXPECT_TRUE(ClosedByTheDoor(door, fd)) << c.what;
    close(fd);
  }
  // The door goes on: its caller is served, its node still listed.
  door.Press("\r");
  // After all of them the caller is still served.
  EXPECT_TRUE(door.CallerGets("Tallowick has nice simple menu routines."));
  EXPECT_NE(Sysop(door.RunDir(), "list").Out.find("node 1"), std::string::npos);
  fs::remove_all(dir);
}

TEST(MonitorHost, AStaleSocketIsReplacedByTheNextDoorOnItsNode) {
  fs::path dir = Scratch("stale");
  {
    // The killed door leaves its socket file behind.
    ServiceDoor killed(dir);
    ASSERT_TRUE(killed.CallerGets("Press [Enter] to continue."));
    killed.Kill();
  }
  ASSERT_TRUE(fs::exists(dir / "run" / "node1.sock"));  // left behind
  // list does not show a node whose socket no door answers.
  EXPECT_EQ(Sysop((dir / "run").string(), "list").Out.find("node 1 "), std::string::npos);
  ServiceDoor next(dir);
  ASSERT_TRUE(next.CallerGets("Press [Enter] to continue."));
  ProgramResult list = Sysop(next.RunDir(), "list");
  // The next door on the same node replaces the stale socket, and list shows its pid.
  EXPECT_NE(list.Out.find("pid " + std::to_string(next.Pid())), std::string::npos) << list.Out;
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// `tallowick-sysop web` on a port of its own, for the door's run directory.
class WebServer {
 public:
  WebServer(const std::string& run_dir, bool control) {
    int out[2];
    // The server's standard output is a pipe, so its first line, the URL, can be read.
    EXPECT_EQ(pipe(out), 0);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], 1);
      close(out[0]);
      setenv("TALLOWICK_RUN_DIR", run_dir.c_str(), 1);
      if (control) {
        // Port 0 lets the system choose the port. --control is passed only when asked for.
        execl(kSysop.c_str(), "tallowick-sysop", "web", "--port", "0", "--control", static_cast<char*>(nullptr));
      } else {
        execl(kSysop.c_str(), "tallowick-sysop", "web", "--port", "0", static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    close(out[1]);
    std::string line;
    // Only the first line is read. The pipe is closed afterwards.
    ReadUntil(out[0], line, "\n", 10);
    close(out[0]);
    url_ = line.substr(0, line.find('\n'));
    size_t colon = url_.rfind(':');
    port_ = std::atoi(url_.c_str() + colon + 1);
    // The token is everything after "token=", which is six characters long.
    token_ = url_.substr(url_.find("token=") + 6);
  }
  ~WebServer() {
    // The server gets SIGTERM and is reaped.
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Url() const { return url_; }
  int Port() const { return port_; }
  const std::string& Token() const { return token_; }

 private:
  pid_t pid_ = -1;
  std::string url_, token_;
  int port_ = 0;
};

// A raw HTTP request to 127.0.0.1; the connection, to read from.
int Request(int port, const std::string& request) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // -1 means the connection failed. Otherwise the request is written at once and the descriptor is
  // returned.
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  (void)!write(fd, request.data(), request.size());
  return fd;
}

std::string Unescaped(std::string text) {
  // "&amp;" is undone last, so "&amp;lt;" becomes "&lt;" and not "<".
  const std::pair<std::string, std::string> entities[] = {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    // The search resumes after the replacement, so an inserted character is not matched again.
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  }
  return text;
}

TEST(SysopWeb, ABrowserShowsTheNodesScreenRowForRow) {
  fs::path dir = Scratch("web");
  ServiceDoor door(dir);
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));
  // This pauses 300 ms for the door's screen to settle.
  Until(door, nullptr, [] { return false; }, 300);  // the screen settles
  WebServer web(door.RunDir(), false);
  ASSERT_GT(web.Port(), 0) << web.Url();
  // The server has found the node before the browser comes.
  int events = Request(web.Port(), "GET /events?token=" + web.Token() + " HTTP/1.0\r\n\r\n");
  std::string stream;
  ASSERT_TRUE(ReadUntil(events, stream, "\"node\": 1", 10));
  close(events);

  // The page in headless Chromium, its scripts run and its events taken in
  // for five seconds (the event stream never ends, so the browser is told
  // when to stop and show its DOM).
  std::string dom_path = (dir / "dom.html").string();
  // The page's DOM goes to a file and the browser's log to another, for the report if the page has
  // no text.
  std::string command = "chromium --headless --no-sandbox --disable-gpu --enable-logging=stderr --timeout=5000 --dump-dom " +
                        Quoted(web.Url()) + " >" + Quoted(dom_path) + " 2>" + Quoted((dir / "chromium.err").string());
  pid_t browser = fork();
  if (browser == 0) {
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  bool ended = false;
  auto until = Clock::now() + std::chrono::seconds(60);
  // The door is pumped while the browser runs, for at most 60 seconds. If the browser has not
  // finished by then, it is killed.
  while (!ended && Clock::now() < until) {
    ended = waitpid(browser, &status, WNOHANG) == browser;
    door.Pump(20);
  }
  if (!ended) kill(browser, SIGKILL);
  ASSERT_TRUE(ended && WIFEXITED(status) && WEXITSTATUS(status) == 0) << "chromium: " << status;
  std::string dom = Unescaped(Slurp(dom_path));
  // The screen text is taken from the first text div up to its closing tag.
  size_t start = dom.find("<div class=\"text\">");
  ASSERT_NE(start, std::string::npos) << Slurp((dir / "chromium.err").string());
  start += std::strlen("<div class=\"text\">");
  std::string text = dom.substr(start, dom.find("</div>", start) - start);
  std::vector<std::string> rows;
  // Splits on newlines. Because at may equal the size, text ending in a newline yields a last
  // empty row: "a\nb" gives two rows, "a\nb\n" gives three.
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    rows.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(rows.size(), 25u) << text;
  for (int row = 1; row <= 23; ++row) {
    // Rows 1 to 23 must match the caller's screen exactly. Rows 24 and 25 hold the status bar.
    EXPECT_EQ(rows[static_cast<size_t>(row - 1)], Utf8(door.CallerScreen().Row(row))) << "row " << row;
  }
  EXPECT_NE(rows[23].find("ZUVODUD 1.0"), std::string::npos) << rows[23];
  EXPECT_NE(rows[24].find("Zaphod Beeblebrox"), std::string::npos) << rows[24];
  // The page also names the node, the caller and the minutes left.
  EXPECT_NE(dom.find("Node 1: Zaphod Beeblebrox, 30 min. left"), std::string::npos);
  fs::remove_all(dir);
}

TEST(SysopWeb, TheTokenTheLoopbackAndTheEvents) {
  fs::path dir = Scratch("webevents");
  ServiceDoor door(dir);
  ASSERT_TRUE(door.CallerGets("Press [Enter] to continue."));
  WebServer web(door.RunDir(), false);
  ASSERT_GT(web.Port(), 0);

  // Four requests: "/" without a token, "/events" without a token, a wrong token, and a POST of
  // keys with the right token to a server started without --control. Each must be answered 403.
  for (const std::string& path : std::vector<std::string>{"/", "/events", "/?token=wrong", "/keys?token=" + web.Token()}) {
    std::string method = path.starts_with("/keys") ? "POST " : "GET ";
    int fd = Request(web.Port(), method + path + " HTTP/1.0\r\n\r\n");
    ASSERT_GE(fd, 0);
    std::string reply;
    // Only the status line is checked.
    ReadUntil(fd, reply, "\r\n", 5);
    EXPECT_EQ(reply.substr(0, 12), "HTTP/1.1 403") << path << ": " << reply;  // no token, or watching only
    close(fd);
  }

  // Bound to the loopback address alone.
  std::string tcp = Slurp("/proc/net/tcp") + Slurp("/proc/net/tcp6");
  // The port as /proc/net/tcp writes it: four upper-case hex digits after a colon.
  char port_hex[8];
  std::snprintf(port_hex, sizeof port_hex, ":%04X", web.Port());
  // It is followed by the zero remote address and state 0A, which is a listening socket.
  size_t at = tcp.find(std::string(port_hex) + " 00000000:0000 0A");
  ASSERT_NE(at, std::string::npos) << "not listening?";
  EXPECT_EQ(tcp.substr(at - 8, 8), "0100007F") << "listening on another address";

  // The events: the screen now, then its change when the caller goes on.
  int events = Request(web.Port(), "GET /events?token=" + web.Token() + " HTTP/1.0\r\n\r\n");
  ASSERT_GE(events, 0);
  std::string stream;
  // The first event names the caller. first marks where the stream stood then.
  ASSERT_TRUE(ReadUntil(events, stream, "\"caller\": \"Zaphod Beeblebrox\"", 5)) << stream.substr(0, 300);
  size_t first = stream.size();
  door.Press("\r");
  ASSERT_TRUE(door.CallerGets("Tallowick has nice simple menu routines."));
  bool changed = false;
  auto until = Clock::now() + std::chrono::seconds(5);
  // After Enter, a new "data: " line past that mark shows the change arrived. A closed stream ends
  // the wait.
  while (!changed && Clock::now() < until) {
    struct pollfd p = {events, POLLIN, 0};
    if (poll(&p, 1, 50) > 0) {
      char buffer[65536];
      ssize_t n = read(events, buffer, sizeof buffer);
      if (n <= 0) break;
      stream.append(buffer, static_cast<size_t>(n));
      changed = stream.find("data: ", first) != std::string::npos;
    }
    // The door is pumped between reads, so it goes on serving its caller.
    door.Pump(5);
  }
  EXPECT_TRUE(changed);
  close(events);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace tallowick

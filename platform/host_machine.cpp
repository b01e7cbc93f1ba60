#include "platform/host_machine.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <pty.h>
#include <sys/wait.h>
#include <syslog.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <algorithm>

#include "platform/cp437.h"
#include "platform/host_lines.h"
#include "platform/host_io.h"
#include "platform/host_signals.h"

namespace tallowick {
namespace {

bool SameFile(int a, int b) {
  struct stat sa, sb;
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

uint32_t TicksSinceMidnight(uint64_t milliseconds) {
  // 1,193,180 / 65,536 ticks a second; the counter never reaches a day's count.
  uint64_t ticks = milliseconds * 1193180 / (65536ULL * 1000);
  return static_cast<uint32_t>(ticks < kTicksPerDay ? ticks : kTicksPerDay - 1);
}

namespace {

// Milliseconds from a time of day to the tick at which ticks / 18, the
// seconds a door counts, next moves on (or to midnight).
int MillisecondsToNextSecond(uint64_t milliseconds) {
  uint64_t next = (TicksSinceMidnight(milliseconds) / 18 + 1) * 18;
  uint64_t at = next >= kTicksPerDay ? 86400000ULL : (next * 65536ULL * 1000 + 1193180 - 1) / 1193180;
  return static_cast<int>(std::clamp<uint64_t>(at > milliseconds ? at - milliseconds : 1, 1, 1100));
}

}  // namespace

int MillisecondsToTick(uint64_t milliseconds, uint32_t tick) {
  uint64_t at = (uint64_t{tick} * 65536ULL * 1000 + 1193180 - 1) / 1193180;  // rounded up
  return static_cast<int>(std::clamp<uint64_t>(at > milliseconds ? at - milliseconds : 1, 1, 86400000));
}

int MillisecondsToNextTick(uint64_t milliseconds) {
  uint64_t next = TicksSinceMidnight(milliseconds) + 1;
  uint64_t at = (next * 65536ULL * 1000 + 1193180 - 1) / 1193180;  // rounded up
  return static_cast<int>(std::clamp<uint64_t>(at > milliseconds ? at - milliseconds : 1, 1, 60));
}

namespace {

// How long a console the last wait saw quiet is taken as quiet without a read.
constexpr int64_t kConsoleQuietNs = 1000000;

bool IsSocket(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// A descriptor that can carry a caller: a terminal, a socket or a pipe, but
// not /dev/null or an ordinary file.
bool CanCarryCaller(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return false;
  if (S_ISSOCK(st.st_mode) || S_ISFIFO(st.st_mode)) return true;
  return S_ISCHR(st.st_mode) && isatty(fd);
}

}  // namespace

HostMachine::HostMachine(int argc, char** argv, HostOptions options)
    : options_(std::move(options)), console_(options_.ConsoleTty) {
  // A write to a connection the caller closed must never kill the door.
  signal(SIGPIPE, SIG_IGN);
  InstallSignalHandlers();
  argv0_ = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

HostMachine::~HostMachine() {
  console_.Close(&video_);
  WriteHeldProblems();
}

bool HostMachine::IsConsoleDevice(int fd) const {
  if (!isatty(fd)) return false;
  if (options_.ConsoleTty == "/dev/tty") {
    // /dev/tty stands for the controlling terminal but has a device number of
    // its own: a terminal is the console when it controls this session.
    pid_t session = getsid(0);
    return session > 0 && tcgetsid(fd) == session;
  }
  struct stat tty, other;
  return stat(options_.ConsoleTty.c_str(), &tty) == 0 && fstat(fd, &other) == 0 &&
         S_ISCHR(tty.st_mode) && S_ISCHR(other.st_mode) && tty.st_rdev == other.st_rdev;
}

void HostMachine::SetCallerConnection(const CallerConnection& connection) {
  connection_ = connection;
  // The caller is on the sysop's own terminal when the BBS runs the door on
  // the caller's terminal: a remote session whose connection is standard
  // input on the controlling terminal. Then the sysop has no screen here.
  int in_fd, out_fd;
  bool named = connection.Device.has_value();
  caller_on_console_ = connection.Port != 0 && !named && HandedOverFds(in_fd, out_fd) &&
                       IsConsoleDevice(in_fd);
  if (caller_on_console_) console_.Close(nullptr);
  console_decided_ = true;
}

HostConsole* HostMachine::Console() {
  if (!console_decided_ || caller_on_console_ || !console_.Open()) return nullptr;
  return &console_;
}

void HostMachine::Present(bool force) {
  // The sysop's terminal changed size: everything is painted again for it.
  if (force && TakeResize() && console_.IsOpen()) {
    console_.Resize();
    painted_generation_ = kNeverPainted;
  }
  // Nothing new since the last paint: nothing to paint, and no screen to scan.
  if (video_.Generation == painted_generation_) return;
  HostConsole* console = Console();
  if (console == nullptr) {
    // Once it is decided there is none, there never will be one.
    if (console_decided_) presents_screen_ = false;
    return;
  }
  int64_t now = clock_.Now() / 1000000;
  // About 60 paints a second at most; a wait always paints first.
  if (!force && now - last_paint_ms_ < 16) return;
  console->Paint(video_);
  last_paint_ms_ = now;
  painted_generation_ = video_.Generation;
}

bool HostMachine::ConsoleQuiet() {
  if (console_quiet_until_ == 0) return false;
  if (clock_.Now() < console_quiet_until_) return true;
  console_quiet_until_ = 0;
  return false;
}

bool HostMachine::ConsoleKeyWaits() {
  HostConsole* console = Console();
  if (console == nullptr) return false;
  if (ConsoleQuiet()) return console->Peek() != nullptr;
  return console->Poll();
}

// The sysop's keys come from the door's own console first, then from a
// console attached to the node's socket.
bool HostMachine::PeekKeyboard() {
  return ConsoleKeyWaits() || (monitor_ && monitor_->HasKey());
}

KeyStroke HostMachine::ReadKey() {
  if (ConsoleKeyWaits()) {
    DecodedKey key = Console()->Take();
    key_from_monitor_ = false;
    return {key.Char, key.Scan};
  }
  if (monitor_ && monitor_->HasKey()) {
    MonitorKey key = monitor_->TakeKey();
    key_from_monitor_ = true;
    return {key.Char, key.Scan};
  }
  return {};
}

uint8_t HostMachine::ShiftFlags() {
  if (ConsoleKeyWaits()) {
    const DecodedKey* key = Console()->Peek();
    return key != nullptr && key->Alt ? kAltHeld : 0;
  }
  if (monitor_ && monitor_->HasKey()) return monitor_->PeekKey().Alt ? kAltHeld : 0;
  return 0;
}

void HostMachine::LogLine(std::string_view text) {
  std::string name = argv0_.substr(argv0_.rfind('/') + 1);
  if (name.empty()) name = "door";
  std::string line = name + "[" + std::to_string(getpid()) + "]: " + Cp437ToUtf8(text);
  const std::string& path = channels_.LogFile;
  if (!path.empty()) {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char stamp[40];
      time_t now = time(nullptr);
      struct tm local {};
      localtime_r(&now, &local);
      strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S%z ", &local);
      WriteFully(fd, stamp + line + "\n");
      close(fd);
      return;
    }
    ReportProblem("cannot write the log " + path + ": " + strerror(errno) + "; syslog has it");
  }
  openlog(nullptr, LOG_PID, LOG_USER);
  syslog(LOG_INFO, "%s", Cp437ToUtf8(text).c_str());
  closelog();
}

void HostMachine::PublishNode(const NodeDescription& description) {
  if (!monitor_tried_) {
    monitor_tried_ = true;
    if (!channels_.Publish) return;
    std::string run_dir = MonitorRunDir(channels_.RunDir, Environment("XDG_RUNTIME_DIR"),
                                        static_cast<unsigned>(geteuid()));
    auto monitor = std::make_unique<HostMonitor>(*this);
    std::string problem;
    if (!monitor->Listen(run_dir, description.Node, problem)) {
      ReportProblem("The sysop cannot watch this node: " + problem);
      return;
    }
    monitor_ = std::move(monitor);
    started_ = static_cast<int64_t>(time(nullptr));
  }
  if (!monitor_) return;
  NodeDescription described = description;
  described.Started = started_;
  described.Pid = static_cast<int>(getpid());
  described.Door = argv0_.substr(argv0_.rfind('/') + 1);
  monitor_->Describe(described);
}

bool HostMachine::HangupSignalled() { return HangupReceived(); }

bool HostMachine::NothingWaiting(Line& line) {
  if (&line != line_ || HangupReceived()) return false;
  // The keyboard as PeekKeyboard and ShiftFlags see it: no console, or one
  // the last wait found quiet with no key taken in since.
  HostConsole* console = Console();
  if (console != nullptr && (!ConsoleQuiet() || console->Peek() != nullptr)) return false;
  if (monitor_ && monitor_->HasKey()) return false;
  if (!line_->KnownQuiet()) return false;
  NoteInputPoll(false);  // the keyboard
  NoteInputPoll(false);  // the line
  return true;
}

void HostMachine::RunShell(const std::string& command, bool on_console) {
  std::string shell = "/bin/sh";
  for (const char* name : {"COMSPEC", "SHELL"}) {
    std::optional<std::string> value = Environment(name);
    if (value && !value->empty() && access(value->c_str(), X_OK) == 0) {
      shell = *value;
      break;
    }
  }
  TellViewers(true);  // the caller sees what the door drew before it stops
  if (line_ != nullptr) line_->Flush();
  // The sysop's key came from a console attached to the node: the shell
  // runs on a pseudo-terminal relayed to that console.
  if (on_console && key_from_monitor_ && monitor_ && monitor_->HasController()) {
    RelayShell(shell, command);
    return;
  }
  HostConsole* console = on_console ? Console() : nullptr;
  int terminal = -1;
  if (console != nullptr) {
    console->Paint(video_);
    console->LeaveRaw();
    // The shell gets a descriptor of its own, blocking as programs expect.
    terminal = open(options_.ConsoleTty.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  {
    ForegroundChild foreground;
    pid_t child = fork();
    if (child == 0) {
      for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) signal(number, SIG_DFL);
      if (terminal >= 0) {
        dup2(terminal, 0);
        dup2(terminal, 1);
        dup2(terminal, 2);
      }
      if (command.empty()) {
        execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
      } else {
        execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    if (child > 0) {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (terminal >= 0) close(terminal);
  if (console != nullptr) {
    console->EnterRaw();
    console->Invalidate();
    painted_generation_ = kNeverPainted;
  }
}

void HostMachine::RelayShell(const std::string& shell, const std::string& command) {
  struct winsize size = {VideoBuffer::Rows, VideoBuffer::Columns, 0, 0};
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) {
    ReportProblem(std::string("cannot start the sysop's shell: ") + strerror(errno));
    return;
  }
  if (child == 0) {
    for (int number : {SIGINT, SIGQUIT, SIGPIPE, SIGHUP, SIGTERM}) signal(number, SIG_DFL);
    if (command.empty()) {
      execl(shell.c_str(), shell.c_str(), static_cast<char*>(nullptr));
    } else {
      execl(shell.c_str(), shell.c_str(), "-c", command.c_str(), static_cast<char*>(nullptr));
    }
    _exit(127);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  monitor_->BeginShell();
  bool running = true;
  while (running) {
    monitor_fds_.clear();
    monitor_fds_.push_back({master, POLLIN, 0});
    monitor_->AddPollFds(monitor_fds_);
    if (poll(monitor_fds_.data(), monitor_fds_.size(), 200) < 0 && errno != EINTR) break;
    if (monitor_fds_[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char bytes[4096];
      ssize_t n = read(master, bytes, sizeof bytes);
      if (n > 0) {
        monitor_->ShellOutput(std::string_view(bytes, static_cast<size_t>(n)));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        running = false;  // the shell and everything it started are gone
      }
    }
    monitor_->AfterPoll(monitor_fds_.data() + 1, monitor_fds_.size() - 1);
    std::string typed = monitor_->TakeShellInput();
    if (!typed.empty()) WriteFully(master, typed);
    // The console went away: its shell is hung up, as a terminal's would be.
    if (!monitor_->HasController()) {
      kill(child, SIGHUP);
      running = false;
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child) {
      child = -1;
      running = false;
    }
  }
  // What the shell wrote last still goes to the console.
  for (char bytes[4096];;) {
    ssize_t n = read(master, bytes, sizeof bytes);
    if (n <= 0) break;
    monitor_->ShellOutput(std::string_view(bytes, static_cast<size_t>(n)));
  }
  close(master);
  if (child > 0) {
    int status;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }
  monitor_->EndShell();
}

void HostMachine::RestoreConsole() { console_.Close(&video_); }

std::string HostMachine::CommandTail() {
  std::string tail;
  for (const std::string& arg : args_) {
    if (!tail.empty()) tail += ' ';
    tail += arg;
  }
  return tail;
}

std::string HostMachine::ProgramPath() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return argv0_;
  return std::string(path, static_cast<size_t>(n));
}

std::optional<std::string> HostMachine::Environment(const std::string& name) {
  const char* value = getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

uint32_t HostMachine::ReadTicks() { return TicksSinceMidnight(clock_.MillisecondsSinceMidnight()); }

void HostMachine::Answer(uint8_t number, Registers& regs) {
  if (number == 0x14 && regs.AX == 0x0400) {
    // The FOSSIL probe: a driver answers when the BBS handed over a connection
    // and no device is named for the port.
    int in_fd, out_fd;
    if (!connection_.Device && HandedOverFds(in_fd, out_fd)) {
      regs.AX = 0x1954;
      regs.BX = 0x051B;  // revision 5, functions up to 1Bh
    }
    return;
  }
  if (number == 0x28 || (number == 0x2F && regs.AX == 0x1680) || (number == 0x15 && regs.AX == 0x1000)) {
    NotePoll(false);  // a time-slice release: an idle pass
    return;
  }
  AnswerAsPlainPc(number, regs);
}

bool HostMachine::HandedOverFds(int& in_fd, int& out_fd, std::string* problem) {
  std::string handle_note;
  const long handle = connection_.Handle;
  if (handle >= 0 && handle <= 65535) {
    int fd = static_cast<int>(handle);
    int flags = fcntl(fd, F_GETFL);
    if (flags == -1) {
      handle_note = "the DOOR32.SYS handle " + std::to_string(fd) + " is not open, and ";
    } else if (IsSocket(fd)) {
      in_fd = out_fd = fd;  // a socket carries the caller both ways
      return true;
    } else if (fd != 0) {
      // Handle 0 that is not a socket is what some BBS packages write for
      // standard input and output. Any other descriptor carries the caller
      // both ways only when it is open both ways: one open for reading is
      // never written, nor one open for writing read.
      if ((flags & O_ACCMODE) == O_RDWR && CanCarryCaller(fd)) {
        in_fd = out_fd = fd;
        return true;
      }
      handle_note = "the DOOR32.SYS handle " + std::to_string(fd) +
                    ((flags & O_ACCMODE) == O_RDWR ? " is not a terminal, socket or pipe"
                                                   : " is not open for reading and writing") +
                    ", and ";
    }
  }
  in_fd = options_.StdinFd;
  out_fd = options_.StdoutFd;
  if (CanCarryCaller(in_fd) && CanCarryCaller(out_fd)) return true;
  if (problem != nullptr) {
    *problem = handle_note + "standard input and output are not a terminal, socket or pipe";
  }
  return false;
}

bool HostMachine::TelnetOn(int in_fd, bool from_door32, std::optional<bool> set) {
  if (set) return *set;
  if (!IsSocket(in_fd)) return false;
  return from_door32 ? connection_.CommType == 2 : true;
}

void HostMachine::Adopt(HostLine& line) {
  line_ = &line;
  line.OnClose([this] { line_ = nullptr; });
  if (IsConsoleDevice(line.InputFd())) {
    caller_on_console_ = true;
    console_.Close(nullptr);
  }
}

uint8_t HostMachine::PortRead(uint16_t) { return 0; }

uint8_t HostMachine::BiosDataByte(uint16_t offset) {
  return offset == 0x63 ? 0xD4 : 0;  // the CRT controller of a colour adapter
}

std::unique_ptr<Line> HostMachine::OpenLine(const LineRequest& request) {
  std::unique_ptr<HostLine> line;
  line_problem_.clear();
  if (request.Fossil) {
    int in_fd, out_fd;
    if (!HandedOverFds(in_fd, out_fd, &line_problem_)) return nullptr;
    bool from_door32 = connection_.Handle >= 0 && in_fd == connection_.Handle;
    bool telnet = TelnetOn(in_fd, from_door32, request.Telnet);
    line = HandedOverLine::Open(*this, clock_, in_fd, out_fd, telnet, line_problem_);
  } else {
    const std::optional<std::string>& device = request.Device;
    // A telnet connection named in DOOR32.SYS that is not there is no reason
    // to talk to a serial port nobody named: there is no line then.
    if (!device && connection_.CommType == 2) {
      int in_fd, out_fd;
      if (HandedOverFds(in_fd, out_fd, &line_problem_)) {
        line_problem_ = "the door asked for a serial port, and DOOR32.SYS names a telnet connection";
      }
      return nullptr;
    }
    std::string path = device ? *device : "/dev/ttyS" + std::to_string(request.Port - 1);
    line = DeviceLine::Open(*this, path, request.Handshake, line_problem_);
  }
  if (line) Adopt(*line);
  return line;
}

void HostMachine::WaitForEvent() {
  if (line_ != nullptr) line_->Flush();
  Present(true);
  // The line, the console and the signal pipe come first, then the node's
  // socket and its viewers when the node is published.
  struct pollfd fds[kFixedPollFds + kMonitorPollFds];
  nfds_t count = 0;
  // Input wakes the wait only when the door looked for input before it: a
  // door counting ticks does not read what comes meanwhile, and a wait that
  // input ends would return at once until the door looks.
  bool input = PolledInput();
  bool line_input = line_ != nullptr && input;
  bool read_wanted = line_input && line_->WantsRead();
  if (line_input) {
    // A hang-up wakes the wait too; the line learns what the wait saw.
    // While the door has no room for input, it waits for the line's end or
    // a tick only: waiting for data it would not read would spin.
    fds[count++] = {line_->InputFd(), static_cast<short>(read_wanted ? POLLIN | POLLRDHUP : POLLRDHUP), 0};
  }
  if (line_ != nullptr && line_->WantsWrite()) fds[count++] = {line_->OutputFd(), POLLOUT, 0};
  HostConsole* console = input ? Console() : nullptr;
  clock_.Fresh();  // the wait is timed from a new reading
  uint64_t now = clock_.MillisecondsSinceMidnight();
  // The coarse clock lags the real time by up to its step: the wait lasts one
  // step longer, so the clock has surely reached the tick when it ends.
  int timeout = WaitingForInput() ? MillisecondsToNextSecond(now) : MillisecondsToNextTick(now);
  // A door whose clock work has nothing due for a while sleeps until then,
  // when a hang-up would wake it as input does: an idle door then wakes a few
  // times a minute instead of every second.
  std::optional<uint32_t> quiet = QuietUntilTick();
  if (WaitingForInput() && quiet && (line_ == nullptr || line_->HangupWakesWait())) {
    timeout = std::max(timeout, MillisecondsToTick(now, *quiet));
  }
  timeout += HostClock::StepMs();
  nfds_t console_at = count;
  if (console != nullptr) {
    fds[count++] = {console->Fd(), POLLIN, 0};
    if (console->Undecided()) timeout = std::min(timeout, 10);  // an ESC waits for its rest
  }
  int wake = SignalWakeFd();
  nfds_t wake_at = count;
  if (wake >= 0) fds[count++] = {wake, POLLIN, 0};
  nfds_t monitor_at = count;
  if (monitor_) {
    // Changes held back from the viewers go out when they are due.
    int due = monitor_->PendingMs();
    if (due >= 0) timeout = std::min(timeout, due + 1);
    monitor_fds_.clear();
    monitor_->AddPollFds(monitor_fds_);
    // Beyond what one wait watches, the last viewers are watched next time
    // round; what they sent waits in their sockets meanwhile.
    for (size_t i = 0; i < monitor_fds_.size() && count < std::size(fds); ++i) fds[count++] = monitor_fds_[i];
  }
  int ready = poll(fds, count, timeout);
  if (monitor_) {
    monitor_->AfterPoll(fds + monitor_at, count - monitor_at);
    if (monitor_->PendingMs() == 0) ToldViewerAlone(monitor_->ScreenChanged(true));
  }
  if (ready > 0 && wake >= 0 && (fds[wake_at].revents & POLLIN)) {
    // The signal is remembered; its wake-up bytes are used up.
    char bytes[16];
    while (read(wake, bytes, sizeof bytes) > 0) {
    }
  }
  // What the wait saw on the line, when it looked for input there.
  if (line_ != nullptr) line_->AfterWait(ready < 0 || !read_wanted ? POLLERR : fds[0].revents);
  // A console the wait saw quiet needs no read for a moment (an ESC still
  // waiting for the rest of its sequence is read for, to time it out).
  bool console_quiet = console != nullptr && ready >= 0 && fds[console_at].revents == 0 &&
                       !console->Undecided();
  console_quiet_until_ = console_quiet ? clock_.Fresh() + kConsoleQuietNs : 0;
}

bool HostMachine::StderrIsCallersLine() {
  return caller_on_console_ ||
         (SameFile(STDERR_FILENO, options_.StdoutFd) && !isatty(options_.StdoutFd)) ||
         (SameFile(STDERR_FILENO, options_.StdinFd) && !isatty(options_.StdinFd));
}

int HostMachine::MessageFd(bool& terminal) {
  terminal = false;
  if (!caller_on_console_ && console_.Open()) {
    terminal = true;
    return console_.Fd();
  }
  // Without a terminal, standard error, unless it is the very socket or pipe
  // on standard input or output, which is the caller's line.
  struct stat st;
  bool open = fstat(STDERR_FILENO, &st) == 0;
  return open && !StderrIsCallersLine() ? STDERR_FILENO : -1;
}

void HostMachine::ReportProblem(std::string_view text) {
  std::string name = argv0_.substr(argv0_.rfind('/') + 1);
  std::string line = (name.empty() ? "door" : name) + ": " + Cp437ToUtf8(text) + "\n";
  // Standard error on the terminal the screen is painted on would be painted
  // over: the line waits until the terminal is put back.
  if (console_.IsOpen() && IsConsoleDevice(STDERR_FILENO)) {
    held_problems_.push_back(line);
    return;
  }
  struct stat st;
  if (fstat(STDERR_FILENO, &st) == 0 && !StderrIsCallersLine()) WriteFully(STDERR_FILENO, line);
}

void HostMachine::WriteHeldProblems() {
  for (const std::string& line : held_problems_) WriteFully(STDERR_FILENO, line);
  held_problems_.clear();
}

void HostMachine::ConsoleClear() {
  bool terminal;
  int fd = MessageFd(terminal);
  if (fd >= 0 && terminal) WriteFully(fd, "\x1b[H\x1b[2J");
}

void HostMachine::ConsoleWriteLine(std::string_view text) {
  bool terminal;
  int fd = MessageFd(terminal);
  if (fd >= 0) WriteFully(fd, Cp437ToUtf8(text) + (terminal ? "\r\n" : "\n"));
}

void HostMachine::Finish() {
  if (line_ != nullptr) line_->Flush();
  monitor_.reset();  // the node's socket goes with the door
  RestoreConsole();
  WriteHeldProblems();
}

void HostMachine::EndNow(int code) {
  Finish();
  std::exit(code);
}

}  // namespace tallowick

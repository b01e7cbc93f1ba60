// tallowick-serve: a telnet bench for door authors and sysops without a BBS.
// It listens on 127.0.0.1 and, for every caller, does what a BBS does before
// it runs a door on Linux: writes a DOOR32.SYS for that caller and runs the
// door with the caller's socket inherited and the drop file's path as its
// command line.
//
//   tallowick-serve [--port N] [--emulation 0|1|2] [--minutes N] [--name NAME]
//                   [--log FILE] -- COMMAND...
//
// Every caller is looked after by a keeper process of its own, in a session
// of its own: the keeper logs the call, negotiates telnet, writes the drop
// file, runs the door, waits for it and then removes the drop file's folder,
// gives its node back and logs the end. So the server can stop (Ctrl-C) while
// callers are still in their doors, and those doors still end normally and
// are still cleaned up after.
//
// Log lines are for the sysop who wants to know who was on: each begins with
// the local time and its offset from UTC, and goes to standard error and,
// with --log, to the end of a file.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tallowick-serve [--port N] [--emulation 0|1|2] [--minutes N] [--name NAME]\n"
    "                       [--log FILE] -- COMMAND...\n"
    "\n"
    "Lets you call a door over telnet without a BBS. Listens on 127.0.0.1 only, and\n"
    "for every caller writes a DOOR32.SYS (comm type 2: telnet) into a private\n"
    "temporary folder and runs COMMAND directly, without a shell, with the drop\n"
    "file's path added as its last argument and the caller's socket inherited as\n"
    "descriptor 3. The folder is removed when the door ends.\n"
    "\n"
    "  --port N          the TCP port (default 2323; 0 picks a free one)\n"
    "  --emulation N     the caller's emulation: 0 ASCII, 1 ANSI, 2 Avatar (default 1)\n"
    "  --minutes N       the caller's minutes left (default 60)\n"
    "  --name NAME       the caller's real name and alias (default \"Test Caller\")\n"
    "  --log FILE        also append every log line to FILE (made with mode 0600)\n"
    "\n"
    "Callers may call at the same time, each with a door of their own; each gets\n"
    "the lowest node number not in use (1, 2 ...), so a node is free again once\n"
    "its caller has left. A door runs in a session of its own, without a\n"
    "terminal: its standard input is /dev/null, its standard output and error are\n"
    "this program's. The first line on standard output is\n"
    "\"listening on 127.0.0.1:PORT\". The log is on standard error, a line for\n"
    "each call, each door's start (its pid and drop file) and each door's end\n"
    "(its exit status or signal and the caller's time on line), every line\n"
    "starting with the local time, such as 2026-12-13T05:30:12+01:00.\n"
    "\n"
    "Ctrl-C, SIGINT or SIGTERM stop the server. Running doors are not killed:\n"
    "they go on until their callers leave, and their folders are still removed.\n"
    "\n"
    "Example:\n"
    "  tallowick-serve -- build/tests/mini_door\n"
    "  telnet 127.0.0.1 2323\n";

// The descriptor number a door finds its caller's socket on.
constexpr int kDoorSocketFd = 3;

// Binary mode both ways, character at a time (no go-ahead) and echo by the
// server: what a BBS asks of a telnet client before a door runs.
constexpr unsigned char kNegotiation[] = {255, 251, 1,   255, 251, 3,   255, 253,
                                          3,   255, 251, 0,   255, 253, 0};

struct Options {
  int Port = 2323;
  int Emulation = 1;
  int Minutes = 60;
  std::string Name = "Test Caller";
  std::string LogPath;
  std::vector<std::string> Command;
};

using Clock = std::chrono::steady_clock;

// Written by the signal handlers, read by the main loop.
volatile sig_atomic_t stop_signal = 0;
int wake_pipe[2] = {-1, -1};
// The server's own pid, for the names of the callers' folders.
pid_t server_pid = 0;
// The --log file, open for appending, or -1.
int log_fd = -1;
// A keeper writes its pid here once its door has ended and its folder is
// gone, before it logs the end: whoever reads that line and calls again
// finds the node free.
int freed_pipe[2] = {-1, -1};
// The nodes in use, by the pid of the keeper that looks after each.
std::map<pid_t, int> keepers;

void OnSignal(int number) {
  int saved = errno;
  if (number != SIGCHLD) stop_signal = number;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// The local time now in ISO 8601 with its offset from UTC, as
// 2026-12-13T05:30:12+01:00.
std::string Timestamp() {
  time_t now = time(nullptr);
  struct tm local {};
  char text[64];
  // Without a local time (a zone that cannot be read) the time is given in
  // UTC, which %z then shows as +0000.
  if (localtime_r(&now, &local) == nullptr) gmtime_r(&now, &local);
  size_t size = strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string stamp(text, size);
  // %z gives +hhmm; the offset takes the colon of the extended form the date
  // and the time are in.
  if (stamp.size() >= 5) stamp.insert(stamp.size() - 2, ":");
  return stamp;
}

void WriteAll(int fd, const std::string& text) {
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

// One log line in the --log file and on standard error, each in a single
// write so that lines of several keepers never mix (the file is opened for
// appending, so every line lands whole at its end). The file comes first:
// whoever sees a line on standard error finds it in the file already.
void Log(const std::string& line) {
  std::string text = Timestamp() + " tallowick-serve: " + line + "\n";
  if (log_fd >= 0) WriteAll(log_fd, text);
  WriteAll(STDERR_FILENO, text);
}

std::string ErrorText(int error) {
  return std::strerror(error);
}

bool SendAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// A whole decimal number within [low, high]; false for anything else.
bool ParseNumber(const std::string& text, int low, int high, int& value) {
  int parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
  if (parsed < low || parsed > high) return false;
  value = parsed;
  return true;
}

// Reads the command line; an error text when it cannot be used. help is set
// for --help.
std::string ParseOptions(int argc, char** argv, Options& options, bool& help) {
  help = false;
  int i = 1;
  for (; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      help = true;
      return "";
    }
    std::string value;
    size_t equals = arg.find('=');
    if (arg.starts_with("--") && equals != std::string::npos) {
      value = arg.substr(equals + 1);
      arg.resize(equals);
    } else if (arg == "--port" || arg == "--emulation" || arg == "--minutes" || arg == "--name" ||
               arg == "--log") {
      if (i + 1 >= argc) return arg + " needs a value";
      value = argv[++i];
    } else {
      return "unknown option " + arg;
    }
    if (arg == "--port") {
      if (!ParseNumber(value, 0, 65535, options.Port)) return "--port takes 0 to 65535";
    } else if (arg == "--emulation") {
      if (!ParseNumber(value, 0, 2, options.Emulation)) return "--emulation takes 0, 1 or 2";
    } else if (arg == "--minutes") {
      if (!ParseNumber(value, 0, 32767, options.Minutes)) return "--minutes takes 0 to 32767";
    } else if (arg == "--name") {
      // The name is one line of the drop file: no line ends or other controls.
      for (unsigned char c : value) {
        if (c < 32 || c == 127) return "--name must not hold control characters";
      }
      if (value.empty()) return "--name must not be empty";
      options.Name = value;
    } else if (arg == "--log") {
      if (value.empty()) return "--log needs a file name";
      options.LogPath = value;
    } else {
      return "unknown option " + arg;
    }
  }
  if (i >= argc) return "the door's command follows --";
  options.Command.assign(argv + i + 1, argv + argc);
  if (options.Command.empty()) return "the door's command follows --";
  return "";
}

// The drop file for one caller, with DOS line ends as a BBS writes it.
std::string Door32Text(const Options& options, int node) {
  const std::string lines[] = {"2",
                               std::to_string(kDoorSocketFd),
                               "38400",
                               "Tallowick serve",
                               "1",
                               options.Name,
                               options.Name,
                               "10",
                               std::to_string(options.Minutes),
                               std::to_string(options.Emulation),
                               std::to_string(node)};
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Makes the caller's private folder and writes the drop file into it; the
// folder's path, or empty (with the reason logged) when that failed.
std::string WriteDropFile(const Options& options, int node, std::string& drop_file) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = (base != nullptr && *base != '\0') ? base : "/tmp";
  // The server's pid and the node number make the name unique among live
  // folders even without regard to case, which is how a door looks its
  // (upper-cased) drop-file path up.
  folder +=
      "/tallowick-serve-" + std::to_string(server_pid) + "-node" + std::to_string(node) + "-XXXXXX";
  std::vector<char> name(folder.begin(), folder.end());
  name.push_back('\0');
  if (mkdtemp(name.data()) == nullptr) {  // mkdtemp makes the folder with mode 0700
    Log("node " + std::to_string(node) + ": cannot make a folder " + folder + ": " +
        ErrorText(errno));
    return "";
  }
  folder = name.data();
  drop_file = folder + "/DOOR32.SYS";
  std::string text = Door32Text(options, node);
  int fd = open(drop_file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  bool written =
      fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) {
    Log("node " + std::to_string(node) + ": cannot write " + drop_file + ": " + ErrorText(errno));
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return "";
  }
  return folder;
}

// How a door ended: "exit status 0", "signal 9 (SIGKILL)".
std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    const char* name = sigabbrev_np(WTERMSIG(status));
    return "signal " + std::to_string(WTERMSIG(status)) +
           (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
  }
  return "status " + std::to_string(status);
}

// The door itself, in the keeper's child: the socket on descriptor 3,
// /dev/null on standard input, nothing else inherited.
[[noreturn]] void ExecDoor(const Options& options, int socket_fd, const std::string& drop_file) {
  if (socket_fd != kDoorSocketFd) {
    dup2(socket_fd, kDoorSocketFd);  // the copy is without FD_CLOEXEC
    close(socket_fd);
  } else {
    fcntl(kDoorSocketFd, F_SETFD, 0);
  }
  int null_fd = open("/dev/null", O_RDONLY);
  if (null_fd >= 0 && null_fd != STDIN_FILENO) {
    dup2(null_fd, STDIN_FILENO);
    close(null_fd);
  }
  // Nothing else is inherited. The log file closes on exec (it lies above
  // the socket's descriptor), so a door that cannot start is logged there too.
  unsigned first = kDoorSocketFd + 1;
  if (log_fd >= kDoorSocketFd + 1) {
    if (static_cast<unsigned>(log_fd) > first) close_range(first, log_fd - 1, 0);
    first = static_cast<unsigned>(log_fd) + 1;
  }
  close_range(first, ~0U, 0);
  // An ignored signal stays ignored across exec; the door starts as any
  // program does.
  signal(SIGPIPE, SIG_DFL);
  std::vector<char*> args;
  for (const std::string& arg : options.Command) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(const_cast<char*>(drop_file.c_str()));
  args.push_back(nullptr);
  execvp(args[0], args.data());
  int error = errno;
  Log("cannot run " + options.Command[0] + ": " + ErrorText(error));
  std::string message =
      "\r\ntallowick-serve could not start the door: " + ErrorText(error) + "\r\n";
  SendAll(kDoorSocketFd, message.data(), message.size());
  _exit(127);
}

// The keeper of one caller, in a child of the server: everything from the
// telnet negotiation to the cleaning up after the door.
[[noreturn]] void KeepCaller(const Options& options, int socket_fd, int node,
                             const std::string& peer, Clock::time_point connected) {
  // A session of its own: a Ctrl-C at the server's terminal does not reach
  // the door, and the door has no controlling terminal to paint on.
  setsid();
  // SIGPIPE stays ignored: a log line to a reader that has gone must not
  // stop the keeper before it has cleaned up.
  for (int number : {SIGINT, SIGTERM, SIGCHLD}) signal(number, SIG_DFL);
  std::string name = "node " + std::to_string(node);
  Log(name + ": call from " + peer);

  // Sent before the door runs, so the caller's client reads them first.
  SendAll(socket_fd, kNegotiation, sizeof kNegotiation);
  std::string drop_file;
  std::string folder = WriteDropFile(options, node, drop_file);
  if (folder.empty()) {
    const char message[] = "\r\ntallowick-serve could not write the drop file.\r\n";
    SendAll(socket_fd, message, sizeof message - 1);
    _exit(1);
  }

  pid_t door = fork();
  if (door == 0) ExecDoor(options, socket_fd, drop_file);
  int fork_error = errno;
  // The door holds the socket now; the caller sees the end when the door ends.
  close(socket_fd);
  int status = 0;
  if (door < 0) {
    Log(name + ": cannot start the door: " + ErrorText(fork_error));
  } else {
    Log(name + ": door pid " + std::to_string(door) + " started, drop file " + drop_file);
    while (waitpid(door, &status, 0) < 0 && errno == EINTR) {
    }
  }
  auto on_line = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - connected);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) Log(name + ": cannot remove " + folder + ": " + error.message());
  // The node is free from here; the folder named after it is gone.
  pid_t self = getpid();
  [[maybe_unused]] ssize_t ignored = write(freed_pipe[1], &self, sizeof self);
  if (door > 0) {
    Log(name + ": door pid " + std::to_string(door) + " ended with " + ExitText(status) +
        " after " + std::to_string(on_line.count()) + " s on line");
  }
  _exit(0);
}

// Gives every standard descriptor something, so that no socket or drop file
// ever lands on 0, 1 or 2 when the server was started with one closed.
void FillStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

int Listen(int port, int& bound_port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
  socklen_t size = sizeof address;
  // The longest queue of calls not yet taken the system allows: a burst of
  // callers larger than the queue would find some of them connected to
  // nothing, their handshake done but the server's end dropped.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, SOMAXCONN) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  bound_port = ntohs(address.sin_port);
  return fd;
}

std::string PeerText(const sockaddr_in& peer) {
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
}

void InstallHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_NOCLDSTOP;
  for (int number : {SIGINT, SIGTERM, SIGCHLD}) sigaction(number, &action, nullptr);
  // A caller or a reader of our output going away must never end the server.
  signal(SIGPIPE, SIG_IGN);
}

// Frees the node of every keeper that said its caller has gone.
void ReadFreedNodes() {
  pid_t pids[64];
  ssize_t size;
  // Every message is one pid in one write, so a read of whole pids gets
  // whole messages.
  while ((size = read(freed_pipe[0], pids, sizeof pids)) > 0) {
    for (size_t i = 0; i < static_cast<size_t>(size) / sizeof(pid_t); ++i) keepers.erase(pids[i]);
  }
}

// Collects every keeper that has ended and frees the nodes of the callers
// who have left. A keeper that ended without a word (killed, say) frees its
// node as it is collected. The pipe is read again after the collecting: a
// keeper writes before it ends, so no word of a collected keeper is left to
// be taken later for a new keeper that got the same pid.
void CollectEndedCallers() {
  ReadFreedNodes();
  int status;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) keepers.erase(pid);
  ReadFreedNodes();
}

// The lowest node number no caller has.
int LowestFreeNode() {
  std::set<int> busy;
  for (const auto& [pid, node] : keepers) busy.insert(node);
  int node = 1;
  while (busy.count(node) != 0) ++node;
  return node;
}

// Opens the log file for appending, made with mode 0600 when it is not
// there, on a descriptor above the door's socket; -1 (errno set) when it
// cannot be opened.
int OpenLog(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || fd > kDoorSocketFd) return fd;
  int high = fcntl(fd, F_DUPFD_CLOEXEC, kDoorSocketFd + 1);
  int error = errno;
  close(fd);
  errno = error;
  return high;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  std::string error = ParseOptions(argc, argv, options, help);
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!error.empty()) {
    std::fprintf(stderr, "tallowick-serve: %s\n%s", error.c_str(), kUsage);
    return 2;
  }

  FillStandardDescriptors();
  server_pid = getpid();
  if (!options.LogPath.empty()) {
    log_fd = OpenLog(options.LogPath);
    if (log_fd < 0) {
      Log("cannot open the log " + options.LogPath + ": " + ErrorText(errno));
      return 1;
    }
  }
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0 ||
      pipe2(freed_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    Log("cannot make a pipe: " + ErrorText(errno));
    return 1;
  }
  InstallHandlers();
  int port = 0;
  int listener = Listen(options.Port, port);
  if (listener < 0) {
    Log("cannot listen on 127.0.0.1:" + std::to_string(options.Port) + ": " + ErrorText(errno));
    return 1;
  }
  std::printf("listening on 127.0.0.1:%d\n", port);
  std::fflush(stdout);

  while (stop_signal == 0) {
    struct pollfd fds[2] = {{listener, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      Log("poll failed: " + ErrorText(errno));
      return 1;
    }
    if (fds[1].revents & POLLIN) {
      char bytes[64];
      while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
      }
      CollectEndedCallers();
    }
    if (stop_signal != 0 || !(fds[0].revents & POLLIN)) continue;

    struct sockaddr_in peer {};
    socklen_t size = sizeof peer;
    int caller = accept4(listener, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (caller < 0) {
      if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) {
        Log("accept failed: " + ErrorText(errno));
        usleep(100 * 1000);  // out of descriptors, say: do not spin
      }
      continue;
    }
    Clock::time_point connected = Clock::now();
    // A caller who has just left frees the node before the end is logged:
    // look for that before choosing.
    CollectEndedCallers();
    int node = LowestFreeNode();
    pid_t keeper = fork();
    if (keeper == 0) {
      close(listener);
      close(wake_pipe[0]);
      close(wake_pipe[1]);
      close(freed_pipe[0]);
      KeepCaller(options, caller, node, PeerText(peer), connected);
    }
    if (keeper < 0) {
      Log("node " + std::to_string(node) + ": cannot fork: " + ErrorText(errno));
    } else {
      keepers[keeper] = node;
    }
    // The keeper and its door hold the caller now.
    close(caller);
  }
  close(listener);
  Log(std::string("stopped by ") + strsignal(stop_signal) +
      "; doors still running go on until their callers leave");
  return 0;
}

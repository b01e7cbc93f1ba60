// tallowick-serve: a telnet bench for door authors and sysops without a BBS.
// It listens on 127.0.0.1 and, for every caller, does what a BBS does before
// it runs a door on Linux: writes a DOOR32.SYS for that caller and runs the
// door with the caller's socket inherited and the drop file's path as its
// command line.
//
//   tallowick-serve [--port N] [--emulation 0|1|2] [--minutes N] [--name NAME] -- COMMAND...
//
// Every caller is looked after by a keeper process of its own, in a session
// of its own: the keeper negotiates telnet, writes the drop file, runs the
// door, waits for it and then removes the drop file's folder and logs the
// end. So the server can stop (Ctrl-C) while callers are still in their
// doors, and those doors still end normally and are still cleaned up after.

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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace {

constexpr const char* kUsage =
    "Usage: tallowick-serve [--port N] [--emulation 0|1|2] [--minutes N] [--name NAME] -- "
    "COMMAND...\n"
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
    "\n"
    "Callers get node numbers 1, 2, 3 ... and may call at the same time, each\n"
    "with a door of their own. A door runs in a session of its own, without a\n"
    "terminal: its standard input is /dev/null, its standard output and error are\n"
    "this program's. The first line on standard output is\n"
    "\"listening on 127.0.0.1:PORT\"; one line on standard error tells when each\n"
    "door starts and ends.\n"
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
  std::vector<std::string> Command;
};

// Written by the signal handlers, read by the main loop.
volatile sig_atomic_t stop_signal = 0;
int wake_pipe[2] = {-1, -1};
// The server's own pid, for the names of the callers' folders.
pid_t server_pid = 0;

void OnSignal(int number) {
  int saved = errno;
  if (number != SIGCHLD) stop_signal = number;
  char byte = 0;
  [[maybe_unused]] ssize_t ignored = write(wake_pipe[1], &byte, 1);
  errno = saved;
}

// One log line on standard error, in a single write so that lines of several
// keepers never mix.
void Log(const std::string& line) {
  std::string text = "tallowick-serve: " + line + "\n";
  const char* p = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(STDERR_FILENO, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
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
    } else if (arg == "--port" || arg == "--emulation" || arg == "--minutes" || arg == "--name") {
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

std::string ExitText(int status) {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) {
    return "signal " + std::to_string(WTERMSIG(status)) + " (" + strsignal(WTERMSIG(status)) + ")";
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
  close_range(kDoorSocketFd + 1, ~0U, 0);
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
                             const std::string& peer) {
  // A session of its own: a Ctrl-C at the server's terminal does not reach
  // the door, and the door has no controlling terminal to paint on.
  setsid();
  // SIGPIPE stays ignored: a log line to a reader that has gone must not
  // stop the keeper before it has cleaned up.
  for (int number : {SIGINT, SIGTERM, SIGCHLD}) signal(number, SIG_DFL);
  std::string name = "node " + std::to_string(node);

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
    Log(name + ": door pid " + std::to_string(door) + " started for " + peer + ", drop file " +
        drop_file);
    while (waitpid(door, &status, 0) < 0 && errno == EINTR) {
    }
  }
  std::error_code error;
  std::filesystem::remove_all(folder, error);
  if (error) Log(name + ": cannot remove " + folder + ": " + error.message());
  if (door > 0) {
    Log(name + ": door pid " + std::to_string(door) + " ended with " + ExitText(status));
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
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0 ||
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

// Collects every keeper that has ended.
void ReapKeepers() {
  int status;
  while (waitpid(-1, &status, WNOHANG) > 0) {
  }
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
  if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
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

  int node = 0;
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
      ReapKeepers();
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
    ++node;
    pid_t keeper = fork();
    if (keeper == 0) {
      close(listener);
      close(wake_pipe[0]);
      close(wake_pipe[1]);
      KeepCaller(options, caller, node, PeerText(peer));
    }
    if (keeper < 0) Log("node " + std::to_string(node) + ": cannot fork: " + ErrorText(errno));
    // The keeper and its door hold the caller now.
    close(caller);
  }
  close(listener);
  Log(std::string("stopped by ") + strsignal(stop_signal) +
      "; doors still running go on until their callers leave");
  return 0;
}

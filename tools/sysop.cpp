// tallowick-sysop: the sysop's view of the doors that run, wherever they run.
//
//   tallowick-sysop list [--json]           the running nodes, a line each
//   tallowick-sysop attach NODE             a node's screen and keys on this terminal
//                                           (Ctrl-] detaches; the sysop's shell,
//                                           Alt-J, runs here too)
//   tallowick-sysop web [--port N] [--control]
//                                           every node's screen in a browser
//
// Every running door publishes its node on a Unix-domain socket in the run
// directory (TALLOWICK_RUN_DIR, else $XDG_RUNTIME_DIR/tallowick, else
// /tmp/tallowick-<uid>); platform/monitor_protocol.h says what goes over it.
#include <dirent.h>
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/monitor_protocol.h"
#include "platform/painter.h"
#include "platform/terminal_keys.h"
#include "tools/node_connection.h"
#include "tools/sysop_web.h"

namespace tallowick {
namespace {

// The detach key of an attached console: Ctrl-], which no hot key of a door
// uses (and telnet users know as the key that leaves).
constexpr char kDetachKey = 0x1D;

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

std::string RunDir() { return MonitorRunDir(Env("TALLOWICK_RUN_DIR"), Env("XDG_RUNTIME_DIR"), geteuid()); }

int WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    done += static_cast<size_t>(n);
  }
  return 0;
}

// The nodes whose sockets are in the run directory, in order.
std::vector<int> NodeNumbers(const std::string& run_dir) {
  std::vector<int> nodes;
  DIR* dir = opendir(run_dir.c_str());
  if (dir == nullptr) return nodes;
  while (struct dirent* entry = readdir(dir)) {
    int node = 0;
    char tail[8] = {};
    if (std::sscanf(entry->d_name, "node%d.%7s", &node, tail) == 2 && std::string(tail) == "sock") {
      nodes.push_back(node);
    }
  }
  closedir(dir);
  std::sort(nodes.begin(), nodes.end());
  return nodes;
}

std::string EmulationName(int emulation) {
  return emulation == 0 ? "ASCII" : emulation == 1 ? "ANSI" : "Avatar";
}

int List(bool json) {
  const std::string run_dir = RunDir();
  std::vector<NodeDescription> found;
  for (int node : NodeNumbers(run_dir)) {
    NodeConnection connection;
    if (!connection.Open(NodeSocketPath(run_dir, node), "watch")) continue;  // a stale socket
    if (connection.WaitForDescription(1000)) found.push_back(connection.Description());
  }
  if (json) {
    std::printf("[");
    for (size_t i = 0; i < found.size(); ++i) {
      const NodeDescription& d = found[i];
      std::printf("%s{\"node\": %d, \"caller\": %s, \"door\": %s, \"emulation\": %s, \"minutes\": %d, "
                  "\"idle\": %d, \"started\": %lld, \"pid\": %d}",
                  i == 0 ? "" : ", ", d.Node, JsonText(d.Caller).c_str(), JsonText(d.Door).c_str(),
                  JsonText(EmulationName(d.Emulation)).c_str(), d.MinutesLeft, d.IdleSeconds,
                  static_cast<long long>(d.Started), d.Pid);
    }
    std::printf("]\n");
    return 0;
  }
  if (found.empty()) {
    std::printf("No doors are running (%s).\n", run_dir.c_str());
    return 0;
  }
  for (const NodeDescription& d : found) {
    char since[16] = "?";
    time_t started = static_cast<time_t>(d.Started);
    struct tm local {};
    if (localtime_r(&started, &local) != nullptr) std::strftime(since, sizeof since, "%H:%M", &local);
    std::printf("node %d  %s  %s  %s  %d min. left  idle %d s  since %s  pid %d\n", d.Node, d.Caller.c_str(),
                d.Door.c_str(), EmulationName(d.Emulation).c_str(), d.MinutesLeft, d.IdleSeconds, since,
                d.Pid);
  }
  return 0;
}

volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_resized = 0;

// The terminal of an attached console: raw while attached, put back on every
// way out (the destructor runs on a return, and the signals that would end
// the program only end the loop).
class RawTerminal {
 public:
  RawTerminal() {
    ok_ = tcgetattr(STDIN_FILENO, &saved_) == 0;
    if (!ok_) return;
    struct termios raw = saved_;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  ~RawTerminal() {
    if (!ok_) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  bool Ok() const { return ok_; }

 private:
  struct termios saved_ {};
  bool ok_ = false;
};

void OnSignal(int number) {
  if (number == SIGWINCH) {
    g_resized = 1;
  } else {
    g_stop = 1;
  }
}

int Attach(int node) {
  const std::string run_dir = RunDir();
  NodeConnection connection;
  if (!connection.Open(NodeSocketPath(run_dir, node), "control")) {
    std::fprintf(stderr, "tallowick-sysop: node %d is not running (%s)\n", node,
                 NodeSocketPath(run_dir, node).c_str());
    return 1;
  }
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "tallowick-sysop: attach needs a terminal\n");
    return 1;
  }
  struct sigaction action {};
  action.sa_handler = OnSignal;
  for (int number : {SIGINT, SIGTERM, SIGHUP, SIGWINCH}) sigaction(number, &action, nullptr);
  std::string why;
  {
    RawTerminal terminal;
    Painter painter;
    auto size = [&painter] {
      struct winsize ws {};
      if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) painter.SetSize(ws.ws_row, ws.ws_col);
    };
    size();
    TerminalKeyDecoder decoder;
    auto send_keys = [&connection](const std::vector<DecodedKey>& keys) {
      std::vector<MonitorKey> sent;
      for (const DecodedKey& key : keys) sent.push_back({key.Char, key.Scan, key.Alt});
      if (!sent.empty()) connection.SendKeys(sent);
    };
    for (;;) {
      if (g_stop) {
        why = "signal";
        break;
      }
      if (g_resized) {
        g_resized = 0;
        size();
      }
      struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {connection.Fd(), POLLIN, 0}};
      int ready = poll(fds, 2, decoder.Pending() ? 10 : 1000);
      std::vector<DecodedKey> keys;
      if (ready == 0 && decoder.Pending()) decoder.Flush(keys);
      if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP))) {
        char bytes[256];
        ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
          why = "the terminal closed";
          break;
        }
        std::string typed(bytes, static_cast<size_t>(n));
        size_t detach = typed.find(kDetachKey);
        if (connection.InShell()) {
          // The sysop's shell runs here: the bytes go to it as they are.
          connection.SendShellInput(typed.substr(0, detach));
          if (detach != std::string::npos) {
            why = "detached; the door goes on";
            break;
          }
          continue;
        }
        decoder.Feed(typed.substr(0, detach), keys);
        if (detach != std::string::npos) {
          send_keys(keys);
          why = "detached; the door goes on";
          break;
        }
      }
      send_keys(keys);
      if (ready > 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
        const bool was_in_shell = connection.InShell();
        if (!connection.Receive()) {
          why = "the door ended";
          break;
        }
        std::string shell = connection.TakeShellOutput();
        if (!shell.empty()) {
          if (!was_in_shell) WriteAll(STDOUT_FILENO, painter.Restore(connection.Screen()) + "\x1B[2J\x1B[H");
          WriteAll(STDOUT_FILENO, shell);
        }
        if (was_in_shell && !connection.InShell()) painter.Invalidate();  // the screen comes back whole
        if (!connection.InShell()) WriteAll(STDOUT_FILENO, painter.Update(connection.Screen()));
      }
    }
    WriteAll(STDOUT_FILENO, painter.Restore(connection.Screen()) + "\x1B[2J\x1B[H");
  }
  for (const std::string& note : connection.Notes()) std::fprintf(stderr, "tallowick-sysop: %s\n", note.c_str());
  std::fprintf(stderr, "tallowick-sysop: node %d: %s\n", node, why.c_str());
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: tallowick-sysop list [--json]\n"
               "       tallowick-sysop attach NODE      (Ctrl-] detaches)\n"
               "       tallowick-sysop web [--port N] [--control]\n");
  return 2;
}

}  // namespace
}  // namespace tallowick

int main(int argc, char** argv) {
  using namespace tallowick;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return Usage();
  if (args[0] == "list") {
    bool json = args.size() == 2 && args[1] == "--json";
    if (args.size() > 2 || (args.size() == 2 && !json)) return Usage();
    return List(json);
  }
  if (args[0] == "attach" && args.size() == 2) {
    int node = std::atoi(args[1].c_str());
    if (node <= 0) return Usage();
    return Attach(node);
  }
  if (args[0] == "web") {
    int port = 8023;
    bool control = false;
    for (size_t i = 1; i < args.size(); ++i) {
      if (args[i] == "--port" && i + 1 < args.size()) {
        port = std::atoi(args[++i].c_str());
      } else if (args[i] == "--control") {
        control = true;
      } else {
        return Usage();
      }
    }
    return ServeWeb(RunDir(), port, control);
  }
  return Usage();
}

// The whole-process benchmarks: real doors on this machine, each caller on a
// loopback TCP connection handed to the door as handle 3 of a DOOR32.SYS, and
// each figure measured next to its reference in the same run.
//
//   bench_harness --door PATH --zuvodud PATH --demo-dir DIR --out FILE
//                 [--idle-seconds N] [--idle-counts 1,10,50,100]
//                 [--keys N] [--only NAME]
//
// The results are written as one JSON object to FILE. The sysop's console is
// none (the door runs in a session of its own, without a terminal) unless a
// figure says it is a pseudo-terminal.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/corpus.h"

namespace tallowick::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kPress = "Press [Enter] to continue.";

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench_harness: %s\n", what.c_str());
  std::exit(1);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  size_t at = static_cast<size_t>(p / 100.0 * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// A small JSON writer: numbers, strings and nested objects and arrays.
class Json {
 public:
  Json& Begin(const std::string& key = "") { return Open(key, '{'); }
  Json& BeginArray(const std::string& key) { return Open(key, '['); }
  Json& End() {
    char c = stack_.back();
    stack_.pop_back();
    out_ += c == '{' ? '}' : ']';
    first_ = false;
    return *this;
  }
  Json& Number(const std::string& key, double value) {
    Key(key);
    char text[64];
    std::snprintf(text, sizeof text, "%.9g", value);
    out_ += text;
    return *this;
  }
  Json& Text(const std::string& key, const std::string& value) {
    Key(key);
    out_ += '"';
    for (char c : value) {
      if (c == '"' || c == '\\') out_ += '\\';
      out_ += c;
    }
    out_ += '"';
    return *this;
  }
  const std::string& Str() const { return out_; }

 private:
  Json& Open(const std::string& key, char bracket) {
    Key(key);
    out_ += bracket;
    stack_.push_back(bracket);
    first_ = true;
    return *this;
  }
  void Key(const std::string& key) {
    if (!first_) out_ += ',';
    first_ = false;
    if (!key.empty()) out_ += '"' + key + "\":";
  }
  std::string out_;
  std::string stack_;
  bool first_ = true;
};

// A loopback TCP connection: the caller's end and the end the door gets.
struct Connection {
  int caller = -1;
  int door = -1;
};

class Loopback {
 public:
  Loopback() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 128) != 0) {
      Fail("cannot listen on the loopback interface");
    }
    socklen_t size = sizeof address_;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address_), &size);
  }
  ~Loopback() { close(listener_); }

  // The caller connects; the accepted socket is the one a BBS hands a door.
  Connection Connect() {
    Connection c;
    c.caller = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (connect(c.caller, reinterpret_cast<sockaddr*>(&address_), sizeof address_) != 0) {
      Fail("cannot connect to the loopback listener");
    }
    c.door = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c.door < 0) Fail("accept failed");
    int one = 1;
    setsockopt(c.caller, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return c;
  }

 private:
  int listener_ = -1;
  sockaddr_in address_{};
};

// How a process is started: its arguments, its directory, the descriptor it
// gets as handle 3 and as standard output, and its console.
struct Launch {
  std::vector<std::string> argv;
  std::string dir = ".";
  int handle3 = -1;
  int stdout_fd = -1;
  bool pty_console = false;
  // The caller's terminal family as the sysop sets it: the callers here are
  // BBS terminals unless a figure says otherwise, and the harness answers
  // no telnet question, which the door would wait for in "auto".
  std::string terminal = "bbs";
  // More of the door's environment: the run directory its node is published in.
  std::vector<std::pair<std::string, std::string>> env;
};

struct Process {
  pid_t pid = -1;
  int console = -1;  // the pseudo-terminal's master side, when there is one
};

Process Spawn(const Launch& launch) {
  Process p;
  struct winsize size = {25, 80, 0, 0};
  p.pid = launch.pty_console ? forkpty(&p.console, nullptr, nullptr, &size) : fork();
  if (p.pid < 0) Fail("fork failed");
  if (p.pid == 0) {
    // Without a pseudo-terminal the door gets a session of its own and so no
    // controlling terminal: it has no sysop's console.
    if (!launch.pty_console) setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(launch.stdout_fd >= 0 ? launch.stdout_fd : null, 1);
    if (!launch.pty_console) dup2(null, 2);
    if (launch.handle3 >= 0) {
      if (launch.handle3 == 3) {
        fcntl(3, F_SETFD, 0);
      } else {
        dup2(launch.handle3, 3);
      }
    }
    if (chdir(launch.dir.c_str()) != 0) _exit(126);
    setenv("TALLOWICK_TERMINAL", launch.terminal.c_str(), 1);
    // Each door publishes its node in its own folder's run directory.
    setenv("TALLOWICK_RUN_DIR", (fs::path(launch.dir) / "run").c_str(), 1);
    for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> args;
    for (const std::string& arg : launch.argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  return p;
}

// Processor time a process has used, in seconds: the scheduler's count of its
// time on a processor (nanoseconds), and utime + stime in clock ticks.
struct CpuTime {
  double scheduler = 0;
  double ticks = 0;
};

CpuTime ReadCpu(pid_t pid) {
  CpuTime t;
  std::ifstream schedstat("/proc/" + std::to_string(pid) + "/schedstat");
  double ns = 0;
  if (schedstat >> ns) t.scheduler = ns / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  size_t close_paren = text.rfind(')');
  if (close_paren != std::string::npos) {
    std::istringstream fields(text.substr(close_paren + 2));
    std::string field;
    double utime = 0, stime = 0;
    // Fields 3 onwards; utime and stime are fields 14 and 15.
    for (int number = 3; number <= 15 && fields >> field; ++number) {
      if (number == 14) utime = std::stod(field);
      if (number == 15) stime = std::stod(field);
    }
    t.ticks = (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  return t;
}

long StatusKb(pid_t pid, const std::string& field) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Waits for a child to end within a time; its resource usage, or nothing.
bool Reap(pid_t pid, int seconds, struct rusage* usage = nullptr, int* status_out = nullptr) {
  auto until = Clock::now() + std::chrono::seconds(seconds);
  struct rusage scratch;
  for (;;) {
    int status = 0;
    pid_t got = wait4(pid, &status, WNOHANG, usage ? usage : &scratch);
    if (got == pid) {
      if (status_out) *status_out = status;
      return true;
    }
    if (Clock::now() > until) {
      kill(pid, SIGKILL);
      wait4(pid, &status, 0, usage ? usage : &scratch);
      return false;
    }
    usleep(2000);
  }
}

// A DOOR32.SYS for a telnet caller on handle 3.
void WriteDoor32(const fs::path& path, int emulation, int node = 1) {
  std::ofstream(path, std::ios::binary)
      << "2\r\n3\r\n38400\r\nBench BBS\r\n1\r\nzaphod beeblebrox\r\n\r\n10\r\n60\r\n"
      << emulation << "\r\n" << node << "\r\n";
}

struct Options {
  std::string door, zuvodud, demo_dir, out, only;
  // A minute: an idle door wakes when its status bar's minutes change, and a
  // shorter window may hold no wake at all.
  int idle_seconds = 60;
  std::vector<int> idle_counts = {1, 10, 50, 100};
  int keys = 10000;
  // The picture figure's runs: its median moves with the machine's load, and
  // more runs of each in turns make it steadier for a few tenths of a second.
  int picture_runs = 15;
  int startup_runs = 40;
  // A program the bench door runs under (a profiler), for looking into it.
  std::string wrap;
};

bool Wanted(const Options& o, const std::string& name) { return o.only.empty() || o.only == name; }

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/tallowick-bench-XXXXXX";
    if (mkdtemp(name) == nullptr) Fail("mkdtemp failed");
    path_ = name;
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A caller's end of a running door: what arrived, read as it comes.
struct Caller {
  int fd = -1;
  std::string got;
  size_t mark = 0;
  bool closed = false;

  // Reads what is there, waiting up to wait_ms for the first of it.
  bool Read(int wait_ms) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return false;
    char buffer[65536];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) {
      closed = true;
      return false;
    }
    got.append(buffer, static_cast<size_t>(n));
    return true;
  }
  // Waits for a text after the mark; the mark moves past it.
  bool WaitFor(const std::string& text, int seconds = 20) {
    auto until = Clock::now() + std::chrono::seconds(seconds);
    while (got.find(text, mark) == std::string::npos) {
      if (closed || Clock::now() > until) return false;
      Read(20);
    }
    mark = got.find(text, mark) + text.size();
    return true;
  }
  void Send(const std::string& bytes) {
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) Fail("send failed");
  }
};

// Reads from a socket until the far end closes: the bytes, the time of the
// first one and of the end.
struct Drained {
  size_t bytes = 0;
  Clock::time_point first{}, end{};
};

Drained DrainUntilClosed(int fd) {
  Drained d;
  std::vector<char> buffer(1 << 17);
  for (;;) {
    ssize_t n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) break;
    if (d.bytes == 0) d.first = Clock::now();
    d.bytes += static_cast<size_t>(n);
  }
  d.end = Clock::now();
  return d;
}

// The 1 MB colour picture the door sends, as PICTURE.ANS in a folder, with
// a DOOR32.SYS beside it; its size.
size_t WritePictureFolder(const fs::path& dir) {
  std::string picture = AsAnsi(MakePicture(PictureKind::Colour, 1 << 20, 7));
  picture.resize(1 << 20);
  std::ofstream(dir / "PICTURE.ANS", std::ios::binary) << picture;
  WriteDoor32(dir / "door32.sys", 1);
  return picture.size();
}

// Figure 2: a 1 MB picture to a telnet caller, against cat.
void PictureFigure(const Options& o, Json& json) {
  TempDir dir;
  const size_t picture_size = WritePictureFolder(dir.Path());
  Loopback loopback;
  struct Run {
    double seconds, stream_seconds, cpu;
    size_t bytes;
  };
  // The door to a BBS terminal, to a UTF-8 terminal (painted from the
  // sysop's window), or cat.
  enum class Sender { Bbs, Utf8, Cat };
  auto run = [&](Sender sender) {
    const bool door = sender != Sender::Cat;
    Connection c = loopback.Connect();
    Launch launch;
    launch.dir = dir.Path();
    if (sender == Sender::Utf8) launch.terminal = "utf8";
    if (door) {
      launch.argv = {o.door, (dir.Path() / "door32.sys").string(), "send", "PICTURE.ANS"};
      if (!o.wrap.empty()) launch.argv.insert(launch.argv.begin(), o.wrap);
      launch.handle3 = c.door;
    } else {
      launch.argv = {"/bin/cat", "PICTURE.ANS"};
      launch.stdout_fd = c.door;
    }
    Clock::time_point start = Clock::now();
    Process p = Spawn(launch);
    close(c.door);
    Drained d = DrainUntilClosed(c.caller);
    struct rusage usage {};
    Reap(p.pid, 30, &usage);
    close(c.caller);
    double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return Run{Seconds(d.end - start), Seconds(d.end - d.first), cpu, d.bytes};
  };
  std::vector<double> door_s, cat_s, door_stream, cat_stream, door_cpu, cat_cpu, utf8_s, utf8_cpu;
  size_t door_bytes = 0, cat_bytes = 0, utf8_bytes = 0;
  run(Sender::Bbs);  // a first run of each brings the programs and the file into the cache
  run(Sender::Cat);
  run(Sender::Utf8);
  for (int i = 0; i < o.picture_runs; ++i) {
    Run d = run(Sender::Bbs);
    Run c = run(Sender::Cat);
    Run u = run(Sender::Utf8);
    utf8_s.push_back(u.seconds);
    utf8_cpu.push_back(u.cpu);
    utf8_bytes = u.bytes;
    door_s.push_back(d.seconds);
    door_stream.push_back(d.stream_seconds);
    door_cpu.push_back(d.cpu);
    door_bytes = d.bytes;
    cat_s.push_back(c.seconds);
    cat_stream.push_back(c.stream_seconds);
    cat_cpu.push_back(c.cpu);
    cat_bytes = c.bytes;
  }
  double size = static_cast<double>(picture_size);
  json.Begin("picture")
      .Number("file_bytes", size)
      .Number("runs", o.picture_runs)
      .Number("door_received_bytes", static_cast<double>(door_bytes))
      .Number("cat_received_bytes", static_cast<double>(cat_bytes))
      .Number("door_seconds", Median(door_s))
      .Number("cat_seconds", Median(cat_s))
      .Number("door_bytes_per_second", size / Median(door_s))
      .Number("cat_bytes_per_second", size / Median(cat_s))
      .Number("door_stream_seconds", Median(door_stream))
      .Number("cat_stream_seconds", Median(cat_stream))
      .Number("door_cpu_seconds", Median(door_cpu))
      .Number("cat_cpu_seconds", Median(cat_cpu))
      .Number("ratio", Median(door_s) / Median(cat_s))
      .Number("utf8_seconds", Median(utf8_s))
      .Number("utf8_cpu_seconds", Median(utf8_cpu))
      .Number("utf8_received_bytes", static_cast<double>(utf8_bytes))
      .Number("utf8_ratio_to_bbs", Median(utf8_s) / Median(door_s))
      .End();
}

// Starts a door at its first prompt: ZUVODUD after the terminal probe, which
// the harness answers as an ANSI terminal.
struct RunningDoor {
  Process process;
  Caller caller;
};

// Starts ZUVODUD as a node of its own: its drop file names the node, and the
// node is published in the folder's run directory, as every door publishes it.
void StartZuvodud(const Options& o, const fs::path& dir, Loopback& loopback, bool pty,
                  RunningDoor& door, int node = 1) {
  Connection c = loopback.Connect();
  Launch launch;
  launch.dir = dir;
  // A drop file is known by its name: each node's DOOR32.SYS in a folder of its own.
  const fs::path drop = dir / ("node" + std::to_string(node)) / "door32.sys";
  if (!fs::exists(drop)) {
    fs::create_directories(drop.parent_path());
    WriteDoor32(drop, 1, node);
  }
  launch.argv = {o.zuvodud, drop.string()};
  launch.env = {{"TALLOWICK_RUN_DIR", (dir / "run").string()}};
  launch.handle3 = c.door;
  launch.pty_console = pty;
  door.process = Spawn(launch);
  close(c.door);
  door.caller.fd = c.caller;
}

// Moves what the doors sent and painted; answers the position query.
void Pump(std::vector<RunningDoor>& doors, int wait_ms) {
  std::vector<struct pollfd> fds;
  for (RunningDoor& d : doors) {
    fds.push_back({d.caller.fd, POLLIN, 0});
    fds.push_back({d.process.console, POLLIN, 0});
  }
  if (poll(fds.data(), fds.size(), wait_ms) <= 0) return;
  char buffer[65536];
  for (size_t i = 0; i < doors.size(); ++i) {
    RunningDoor& d = doors[i];
    if (fds[2 * i].revents & (POLLIN | POLLHUP)) {
      size_t before = d.caller.got.size();
      d.caller.Read(0);
      if (d.caller.got.find("\x1B[6n", before > 3 ? before - 3 : 0) != std::string::npos) {
        d.caller.Send("\x1B[1;1R");
      }
    }
    if (d.process.console >= 0 && (fds[2 * i + 1].revents & POLLIN)) {
      if (read(d.process.console, buffer, sizeof buffer) <= 0) {
        close(d.process.console);
        d.process.console = -1;
      }
    }
  }
}

bool AllAtPrompt(const std::vector<RunningDoor>& doors) {
  for (const RunningDoor& d : doors) {
    if (d.caller.got.find(kPress) == std::string::npos) return false;
  }
  return true;
}

void EndDoors(std::vector<RunningDoor>& doors) {
  for (RunningDoor& d : doors) {
    close(d.caller.fd);  // the caller hangs up: the door ends as on a lost carrier
    d.caller.fd = -1;
  }
  for (RunningDoor& d : doors) {
    Reap(d.process.pid, 20);
    if (d.process.console >= 0) close(d.process.console);
  }
}

// The processor time count doors at their first prompt use in the given
// seconds, in seconds, by the scheduler's count and by utime + stime.
CpuTime IdleRun(const Options& o, int count, bool pty, int seconds) {
  TempDir dir;
  WriteDoor32(dir.Path() / "door32.sys", 1);
  Loopback loopback;
  std::vector<RunningDoor> doors(static_cast<size_t>(count));
  for (size_t i = 0; i < doors.size(); ++i) StartZuvodud(o, dir.Path(), loopback, pty, doors[i], static_cast<int>(i) + 1);
  auto until = Clock::now() + std::chrono::seconds(60);
  while (!AllAtPrompt(doors)) {
    if (Clock::now() > until) Fail("the doors did not reach their prompt");
    Pump(doors, 50);
  }
  // Let start-up settle, then count.
  auto settle = Clock::now() + std::chrono::seconds(2);
  while (Clock::now() < settle) Pump(doors, 100);
  std::vector<CpuTime> before;
  for (RunningDoor& d : doors) before.push_back(ReadCpu(d.process.pid));
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < end) Pump(doors, 200);
  CpuTime used;
  for (size_t i = 0; i < doors.size(); ++i) {
    CpuTime after = ReadCpu(doors[i].process.pid);
    used.scheduler += after.scheduler - before[i].scheduler;
    used.ticks += after.ticks - before[i].ticks;
  }
  EndDoors(doors);
  return used;
}

// A viewer of a node, as tallowick-sysop watches one: it says hello and, when
// it reads, reads everything the door sends.
struct NodeViewer {
  int fd = -1;
  bool reads = true;
  size_t got = 0;
};

int ConnectViewer(const fs::path& socket_path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const char hello[] = {'H', 5, 0, 0, 0, 'w', 'a', 't', 'c', 'h'};
  if (write(fd, hello, sizeof hello) != static_cast<ssize_t>(sizeof hello)) Fail("a viewer's hello failed");
  return fd;
}

// Figure 7: the 1 MB picture to a telnet caller with 50 sysop's viewers
// attached to the door's node and one more that never reads, against the
// same door with no viewer. The door waits for a key before it sends, so the
// viewers are there first; timed from the key to the last byte.
void ViewersFigure(const Options& o, Json& json) {
  TempDir dir;
  WritePictureFolder(dir.Path());
  Loopback loopback;
  constexpr int kViewers = 50;
  double door_cpu = 0;  // the door's processor time in the last run
  auto run = [&](bool viewers) {
    Connection c = loopback.Connect();
    Launch launch;
    launch.dir = dir.Path();
    launch.argv = {o.door, (dir.Path() / "door32.sys").string(), "send-after-key", "PICTURE.ANS"};
    launch.handle3 = c.door;
    Process p = Spawn(launch);
    close(c.door);
    Caller caller;
    caller.fd = c.caller;
    if (!caller.WaitFor("Ready.")) Fail("the door did not start");
    std::vector<NodeViewer> watching;
    if (viewers) {
      const fs::path socket_path = dir.Path() / "run" / "node1.sock";
      for (int i = 0; i <= kViewers; ++i) {
        NodeViewer v;
        v.fd = ConnectViewer(socket_path);
        if (v.fd < 0) Fail("a viewer could not connect");
        v.reads = i < kViewers;  // the last never reads
        watching.push_back(v);
      }
      // Every reading viewer has its first screen before the key.
      auto until = Clock::now() + std::chrono::seconds(10);
      for (NodeViewer& v : watching) {
        char buffer[65536];
        while (v.reads && v.got < 4000 && Clock::now() < until) {
          struct pollfd pf = {v.fd, POLLIN, 0};
          if (poll(&pf, 1, 50) > 0) {
            ssize_t n = read(v.fd, buffer, sizeof buffer);
            if (n <= 0) Fail("a viewer was dropped");
            v.got += static_cast<size_t>(n);
          }
        }
      }
    }
    // The reading viewers read on in a thread of their own while the door sends.
    std::atomic<bool> done{false};
    std::thread readers([&] {
      std::vector<struct pollfd> fds;
      for (NodeViewer& v : watching) {
        if (v.reads) fds.push_back({v.fd, POLLIN, 0});
      }
      char buffer[65536];
      while (!done) {
        if (fds.empty() || poll(fds.data(), fds.size(), 20) <= 0) continue;
        for (struct pollfd& f : fds) {
          // A viewer the door closed (as it ends) is not watched again: its
          // end would wake every poll at once.
          if ((f.revents & (POLLIN | POLLHUP | POLLERR)) && read(f.fd, buffer, sizeof buffer) <= 0) f.fd = -1;
        }
      }
    });
    // The door's processor time is counted from the key: accepting the
    // viewers and their first screens come before it.
    const double cpu_before_key = ReadCpu(p.pid).scheduler;
    Clock::time_point start = Clock::now();
    caller.Send("\r");
    Drained d = DrainUntilClosed(c.caller);
    double seconds = Seconds(d.end - start);
    done = true;
    readers.join();
    struct rusage usage {};
    Reap(p.pid, 30, &usage);
    door_cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6 -
               cpu_before_key;
    for (NodeViewer& v : watching) close(v.fd);
    close(c.caller);
    return seconds;
  };
  run(false);
  run(true);
  // The two kinds of run come in pairs, in a random order and after a random
  // pause, so that a spell of a slower machine (it is shared) falls on both
  // kinds alike and not in step with the order.
  std::mt19937 random(7);
  const int runs = o.picture_runs * 2;
  std::vector<double> none, many, none_cpu, many_cpu;
  for (int i = 0; i < runs; ++i) {
    const bool viewers_first = random() % 2 == 0;
    for (bool viewers : {viewers_first, !viewers_first}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
      double seconds = run(viewers);
      (viewers ? many : none).push_back(seconds);
      (viewers ? many_cpu : none_cpu).push_back(door_cpu);
    }
  }
  json.Begin("viewers")
      .Number("viewers", kViewers)
      .Number("runs", runs)
      .Number("no_viewer_seconds", Median(none))
      .Number("viewers_seconds", Median(many))
      .Number("ratio", Median(many) / Median(none))
      .Number("no_viewer_cpu_seconds", Median(none_cpu))
      .Number("viewers_cpu_seconds", Median(many_cpu))
      .Number("cpu_ratio", Median(many_cpu) / Median(none_cpu))
      .End();
}

// Figure 3: processor time of idle doors.
void IdleFigure(const Options& o, Json& json) {
  json.Begin("idle").Number("seconds", o.idle_seconds);
  CpuTime pty = IdleRun(o, 1, true, o.idle_seconds);
  json.Begin("one_door_pty_console")
      .Number("cpu_seconds", pty.scheduler)
      .Number("cpu_seconds_ticks", pty.ticks)
      .Number("core_percent", 100 * pty.scheduler / o.idle_seconds)
      .End();
  json.BeginArray("no_console");
  for (int count : o.idle_counts) {
    CpuTime t = IdleRun(o, count, false, o.idle_seconds);
    json.Begin()
        .Number("doors", count)
        .Number("cpu_seconds", t.scheduler)
        .Number("cpu_seconds_ticks", t.ticks)
        .Number("core_percent", 100 * t.scheduler / o.idle_seconds)
        .End();
  }
  json.End().End();
}

// Figure 4: a caller's key to its echo by InputLine, for a BBS terminal and
// for a UTF-8 terminal, whose echo is painted from the sysop's window (it
// ends in the paint's "show the cursor").
std::vector<double> KeyLatencies(const Options& o, bool utf8) {
  TempDir dir;
  WriteDoor32(dir.Path() / "door32.sys", 1);
  Loopback loopback;
  Connection c = loopback.Connect();
  constexpr int kLength = 70, kKeysPerLine = 60;
  const std::string paint_end = "\x1B[?25h";
  const std::string field_end = utf8 ? paint_end : "\x1B[" + std::to_string(kLength) + "D";
  Launch launch;
  launch.dir = dir.Path();
  launch.argv = {o.door, (dir.Path() / "door32.sys").string(), "input", std::to_string(kLength)};
  launch.handle3 = c.door;
  if (utf8) launch.terminal = "utf8";
  Process p = Spawn(launch);
  close(c.door);
  Caller caller;
  caller.fd = c.caller;
  if (!caller.WaitFor("Ready.") || !caller.WaitFor(field_end)) Fail("the input door did not start");
  // A painted caller may get the field in more than one paint: the door is
  // at its prompt once nothing more comes for a moment.
  while (caller.Read(50)) {
  }
  std::vector<double> latencies;
  int warm_up = 200;
  int in_line = 0;
  for (int i = 0; i < o.keys + warm_up; ++i) {
    if (in_line == kKeysPerLine) {
      // The field is nearly full: Enter ends the line and a new field comes.
      caller.mark = caller.got.size();
      caller.Send("\r");
      if (!caller.WaitFor(field_end)) Fail("no new field after Enter");
      while (caller.Read(50)) {
      }
      in_line = 0;
    }
    char key = static_cast<char>('a' + i % 26);
    const size_t start = caller.mark = caller.got.size();
    Clock::time_point sent = Clock::now();
    caller.Send(std::string(1, key));
    if (utf8) {
      if (!caller.WaitFor(paint_end, 5)) Fail("no echo");
    } else {
      while (caller.got.size() == caller.mark) {
        if (!caller.Read(5000)) Fail("no echo");
      }
    }
    Clock::time_point echoed = Clock::now();
    const size_t echo = utf8 ? caller.got.find(key, start) : start;
    if (echo >= caller.got.size() || caller.got[echo] != key) {
      Fail(std::string("the echo is not the key ") + key + ": " + caller.got.substr(start));
    }
    ++in_line;
    if (i >= warm_up) latencies.push_back(Seconds(echoed - sent) * 1e3);
  }
  caller.Send("\rquit\r");
  Reap(p.pid, 10);
  close(c.caller);
  return latencies;
}

void LatencyFigure(const Options& o, Json& json) {
  for (bool utf8 : {false, true}) {
    std::vector<double> latencies = KeyLatencies(o, utf8);
    json.Begin(utf8 ? "latency_utf8" : "latency")
        .Number("keys", static_cast<double>(latencies.size()))
        .Number("median_ms", Median(latencies))
        .Number("p99_ms", Percentile(latencies, 99))
        .Number("p999_ms", Percentile(latencies, 99.9))
        .Number("max_ms", *std::max_element(latencies.begin(), latencies.end()))
        .End();
  }
}

// A sysop's configuration file of 200 lines, every one of which the door
// takes: the settings, every text in UTF-8 with escapes, and a section for
// each of many nodes.
void WriteConfig200(const fs::path& path) {
  std::vector<std::string> lines = {
      "; The configuration of this board's doors.", "; Times are in seconds unless a name says ticks.", "",
      "[door]", "IdleSeconds = 300", "PauseLimit = 20", "HangupTicks = 36", "NoCarrierTicks = 18",
      "WatchCarrier = yes", "StatusAttr = 31", "SysopExitAllowed = yes", "LowTimeSeconds = 180",
      "TimeAdjustAllowed = yes", "StatusBarOn = yes", "", "[texts]",
      "ChatStartText = \"\\f\\r\\n\\r\\nLe sysop est l\u00E0...\"", "ChatEscHint = \"\u25A0 \u00C9chap pour finir\\r\\n\"",
      "ChatHelloText = \"\\r\\nBonjour, ici le sysop.\\r\\n\"", "ChatEndText = \"\\r\\n\\r\\nFin de la discussion.\\r\\n\"",
      "IdleWarnText = \"\\r\\n\\r\\n**** Attention : d\u00E9connexion dans 30 secondes.\"",
      "IdleHangupText = \"\\r\\n**** Inactif, on raccroche...\"", "ErrorPrefix = \"ERREUR : \"",
      "StopPauseHint = \"\\fA pour arr\u00EAter, P pour une pause\\r\\n\"", "PauseHint = \"\\fP pour une pause\\r\\n\"",
      "HangupStatus = \" On raccroche...\"", "NoCarrierStatus = \"Plus de porteuse, liaison perdue.\"",
      "MissingFileText = \"\\r\\n\\r\\nFichier introuvable.\\r\\n\"", "ReturnStatus = \"  Retour au BBS...\"",
      "ExceededStatus = \"D\u00E9pass\u00E9  \"",
      "TimeLimitText = \"\\r\\n\\r\\n**** Temps \u00E9coul\u00E9. Rappelez demain ****\\r\\n\\r\\n\"",
      "PausedLabel = \" Pause    \"", "ShellLeaveText = \"\\r\\nLe sysop est sous DOS...\"",
      "ShellBackText = \"\\r\\nLe sysop est de retour, merci d'avoir patient\u00E9 !\"",
      "LowTimeText = \"\\r\\n**** Attention : moins de 2 minutes restantes.\\r\\n\"",
      "LocalModeLabel = \"Mode local\"", "MinutesLabel = \" min. \"", ""};
  for (int node = 1; lines.size() < 200; ++node) {
    for (const std::string& line : {"[node " + std::to_string(node) + "]", std::string("IdleSeconds = 240"),
                                    std::string("IdleWarnText = \"\\r\\n\\r\\n**** Noeud ") +
                                        std::to_string(node) + " : d\u00E9connexion dans 30 secondes.\"",
                                    std::string("")}) {
      if (lines.size() < 200) lines.push_back(line);
    }
  }
  std::ofstream out(path, std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

// Figure 5: from starting ZUVODUD to its first byte on the caller's socket,
// against starting /bin/true to its end; and the same start with a sysop's
// configuration file of 200 lines in the door's folder.
void StartupFigure(const Options& o, Json& json) {
  TempDir dir, configured;
  WriteDoor32(dir.Path() / "door32.sys", 1);
  WriteDoor32(configured.Path() / "door32.sys", 1);
  WriteConfig200(configured.Path() / "tallowick.ini");
  Loopback loopback;
  // From fork to the door's first byte on the socket, in milliseconds.
  auto first_byte = [&](const fs::path& folder) {
    Connection c = loopback.Connect();
    Launch z;
    z.dir = folder;
    z.argv = {o.zuvodud, (folder / "door32.sys").string()};
    z.handle3 = c.door;
    Clock::time_point start = Clock::now();
    Process pz = Spawn(z);
    close(c.door);
    struct pollfd p = {c.caller, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) Fail("no first byte from the door");
    double ms = Seconds(Clock::now() - start) * 1e3;
    close(c.caller);
    Reap(pz.pid, 10);
    return ms;
  };
  std::vector<double> door_ms, config_ms, true_ms;
  for (int i = 0; i < o.startup_runs + 3; ++i) {
    Launch t;
    t.argv = {"/bin/true"};
    Clock::time_point start = Clock::now();
    Process pt = Spawn(t);
    Reap(pt.pid, 10);
    double true_time = Seconds(Clock::now() - start) * 1e3;
    double door_time = first_byte(dir.Path());
    double config_time = first_byte(configured.Path());
    if (i >= 3) {  // the first runs warm the caches
      door_ms.push_back(door_time);
      config_ms.push_back(config_time);
      true_ms.push_back(true_time);
    }
  }
  json.Begin("startup")
      .Number("runs", o.startup_runs)
      .Number("door_ms", Median(door_ms))
      .Number("true_ms", Median(true_ms))
      .Number("extra_ms", Median(door_ms) - Median(true_ms))
      .Number("config_door_ms", Median(config_ms))
      .Number("config_extra_ms", Median(config_ms) - Median(door_ms))
      .End();
}

// Figure 6: ZUVODUD's peak resident memory at its first prompt and at its end.
void MemoryFigure(const Options& o, Json& json) {
  TempDir dir;
  WriteDoor32(dir.Path() / "door32.sys", 1);
  for (const char* picture : {"SHUTTLE2.ANS", "SHUTTLE2.AVT"}) {
    fs::copy_file(fs::path(o.demo_dir) / picture, dir.Path() / picture);
  }
  Loopback loopback;
  std::vector<RunningDoor> doors(1);
  StartZuvodud(o, dir.Path(), loopback, true, doors[0]);
  auto until = Clock::now() + std::chrono::seconds(30);
  while (!AllAtPrompt(doors)) {
    if (Clock::now() > until) Fail("ZUVODUD did not reach its prompt; the caller got: " + doors[0].caller.got.substr(0, 300));
    Pump(doors, 50);
  }
  for (int i = 0; i < 5; ++i) Pump(doors, 100);
  pid_t pid = doors[0].process.pid;
  long at_prompt = StatusKb(pid, "VmHWM");
  long rss_at_prompt = StatusKb(pid, "VmRSS");
  // Enter at every prompt walks the door to its end (the menus take their
  // first choice, the ANSI picture is shown).
  struct rusage usage {};
  int status = 0;
  bool ended = false;
  auto walk_until = Clock::now() + std::chrono::seconds(60);
  while (Clock::now() < walk_until) {
    // The door may end between two presses; a press it no longer takes is lost.
    (void)!write(doors[0].caller.fd, "\r", 1);
    for (int i = 0; i < 4; ++i) Pump(doors, 25);
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
      ended = true;
      break;
    }
  }
  if (!ended) Fail("ZUVODUD did not end");
  close(doors[0].caller.fd);
  if (doors[0].process.console >= 0) close(doors[0].process.console);
  json.Begin("memory")
      .Number("hwm_at_prompt_kb", static_cast<double>(at_prompt))
      .Number("rss_at_prompt_kb", static_cast<double>(rss_at_prompt))
      .Number("max_rss_at_end_kb", static_cast<double>(usage.ru_maxrss))
      .Number("exit_code", WIFEXITED(status) ? WEXITSTATUS(status) : -1)
      .End();
}

std::vector<int> Counts(const std::string& text) {
  std::vector<int> counts;
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) counts.push_back(std::atoi(item.c_str()));
  return counts;
}

}  // namespace
}  // namespace tallowick::bench

int main(int argc, char** argv) {
  using namespace tallowick::bench;
  signal(SIGPIPE, SIG_IGN);
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--door") o.door = value;
    else if (flag == "--zuvodud") o.zuvodud = value;
    else if (flag == "--demo-dir") o.demo_dir = value;
    else if (flag == "--out") o.out = value;
    else if (flag == "--only") o.only = value;
    else if (flag == "--idle-seconds") o.idle_seconds = std::atoi(value.c_str());
    else if (flag == "--idle-counts") o.idle_counts = Counts(value);
    else if (flag == "--keys") o.keys = std::atoi(value.c_str());
    else if (flag == "--picture-runs") o.picture_runs = std::atoi(value.c_str());
    else if (flag == "--wrap") o.wrap = value;
    else Fail("unknown option " + flag);
  }
  if (o.door.empty() || o.zuvodud.empty() || o.demo_dir.empty() || o.out.empty()) {
    Fail("usage: bench_harness --door PATH --zuvodud PATH --demo-dir DIR --out FILE");
  }
  // The doors run in directories of their own: every path is made absolute.
  for (std::string* path : {&o.door, &o.zuvodud, &o.demo_dir}) *path = fs::absolute(*path).string();
  Json json;
  json.Begin();
  const std::vector<std::pair<std::string, std::function<void(const Options&, Json&)>>> figures = {
      {"startup", StartupFigure}, {"memory", MemoryFigure}, {"picture", PictureFigure},
      {"latency", LatencyFigure}, {"idle", IdleFigure}, {"viewers", ViewersFigure}};
  for (const auto& [name, figure] : figures) {
    if (!Wanted(o, name)) continue;
    std::fprintf(stderr, "bench_harness: %s\n", name.c_str());
    figure(o, json);
  }
  json.End();
  std::ofstream(o.out) << json.Str() << "\n";
}

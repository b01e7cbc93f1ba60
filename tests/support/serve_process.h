// tallowick-serve run by a test as a sysop runs it, and callers that call it
// over TCP as a telnet client would: the server's output and log on pipes,
// each caller a socket the test reads and writes.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "program_io.h"

namespace tallowick {

namespace fs = std::filesystem;

inline const std::string kServe = std::string(TALLOWICK_BIN) + "/tallowick-serve";

// Adds what arrives within a tenth of a second; false when nothing did.
inline bool ReadMore(int fd, std::string& text) {
  struct pollfd p = {fd, POLLIN, 0};
  if (poll(&p, 1, 100) <= 0) return false;
  char buffer[4096];
  ssize_t n = read(fd, buffer, sizeof buffer);
  if (n <= 0) return false;
  text.append(buffer, static_cast<size_t>(n));
  return true;
}

// Reads until the far end closes; false when it did not close in time.
inline bool ReadToEnd(int fd, std::string& text, int seconds = 10) {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    struct pollfd p = {fd, POLLIN, 0};
    if (poll(&p, 1, 100) <= 0) continue;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) return true;
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
  }
  return false;
}

inline void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// A TCP connection to host:port; -1 (errno set) when it was refused.
inline int Connect(int port, const char* host = "127.0.0.1") {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  struct sockaddr_in address {};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host, &address.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    int error = errno;
    close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// One caller's end of the connection, closed when the test is done with it.
struct Caller {
  int Fd = -1;
  std::string Seen;
  Caller() = default;
  explicit Caller(int port) : Fd(Connect(port)) {}
  ~Caller() {
    if (Fd >= 0) close(Fd);
  }
  Caller(const Caller&) = delete;
  Caller& operator=(const Caller&) = delete;
};

// The server as a child of the test, with its standard output and error on
// pipes and its temporary folders in a scratch folder of the test's own.
class Server {
 public:
  Server() {
    char tmpl[] = "/tmp/tallowick-serve-test-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) Scratch = tmpl;
  }
  ~Server() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
    if (err_ >= 0) close(err_);
    if (terminal_ >= 0) close(terminal_);
    // A keeper of the killed server may still be removing its drop file's
    // folder inside: a removal that meets it half done is tried again.
    std::error_code ignored;
    for (int attempt = 0; attempt < 100 && fs::exists(Scratch, ignored); ++attempt) {
      fs::remove_all(Scratch, ignored);
      if (fs::exists(Scratch, ignored)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Runs tallowick-serve with these arguments, as a sysop would from a
  // terminal: a pseudo-terminal is its controlling terminal and its standard
  // input. It also inherits a stray socket, as from a careless parent.
  // False when it could not run.
  bool Spawn(const std::vector<std::string>& args) {
    int out[2], err[2];
    if (Scratch.empty() || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return false;
    terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char slave[128];
    if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0 ||
        ptsname_r(terminal_, slave, sizeof slave) != 0) {
      return false;
    }
    std::vector<std::string> all = {kServe};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"TMPDIR=" + Scratch.string()};
    environment.insert(environment.end(), Env.begin(), Env.end());
    std::vector<char*> envp;
    for (std::string& setting : environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (!Folder.empty() && chdir(Folder.c_str()) != 0) _exit(126);
      setsid();
      umask(022);
      int tty = open(slave, O_RDWR);  // a session leader's first terminal becomes its own
      dup2(tty, 0);
      dup2(out[1], 1);
      dup2(err[1], 2);
      close_range(3, ~0U, 0);
      int stray[2];
      socketpair(AF_UNIX, SOCK_STREAM, 0, stray);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    close(out[1]);
    close(err[1]);
    out_ = out[0];
    err_ = err[0];
    return pid_ > 0;
  }

  // Types at the server's terminal.
  void Type(const std::string& bytes) {
    ASSERT_EQ(write(terminal_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Runs the server and reads the port it listens on; false when it did not
  // say within a few seconds.
  bool Start(const std::vector<std::string>& args) {
    if (!Spawn(args)) return false;
    if (!ReadUntil(out_, Output, "\n", 10)) return false;
    std::smatch match;
    if (!std::regex_search(Output, match, std::regex("^listening on 127\\.0\\.0\\.1:([0-9]+)\n"))) {
      return false;
    }
    Port = std::stoi(match[1]);
    return Port > 0;
  }

  // Reads the server's log (its standard error, shared with the keepers and
  // doors) until it holds part.
  bool WaitForLog(const std::string& part, int seconds = 10) {
    return ReadUntil(err_, Log, part, seconds);
  }

  // Reads the log until part is in it count times.
  bool WaitForCount(const std::string& part, size_t count, int seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
      size_t found = 0;
      for (size_t at = Log.find(part); at != std::string::npos; at = Log.find(part, at + 1))
        ++found;
      if (found >= count) return true;
      if (std::chrono::steady_clock::now() > until) return false;
      ReadMore(err_, Log);
    }
  }

  // Reads both outputs to their end and waits for the server to end; its
  // exit status, or -1 when it did not end in time.
  int Finish(int seconds = 10) {
    ReadToEnd(out_, Output, seconds);
    ReadToEnd(err_, Log, seconds);
    return Wait(seconds);
  }

  // Waits for the server to end; its exit status, or -1 when it did not end
  // in time.
  int Wait(int seconds = 10) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      usleep(20 * 1000);
    }
    return -1;
  }

  void Signal(int number) { kill(pid_, number); }

  // The drop file of a node, from the node's first start line in the log.
  std::string DropFileOf(int node) {
    std::smatch match;
    std::regex line("node " + std::to_string(node) +
                    ": door pid [0-9]+ started, drop file ([^\n]+)\n");
    return std::regex_search(Log, match, line) ? match[1].str() : "";
  }

  bool ScratchEmpty() { return fs::is_empty(Scratch); }

  fs::path Scratch;
  // The folder the server runs in, and so its doors; the test's own when empty.
  fs::path Folder;
  std::vector<std::string> Env;  // settings besides TMPDIR, such as "TZ=UTC"
  int Port = 0;
  std::string Output;
  std::string Log;

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
  int out_ = -1;
  int err_ = -1;
  int terminal_ = -1;
};

}  // namespace tallowick

#include "platform/host_machine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>

#include "platform/cp437.h"

namespace tallowick {
namespace {

void WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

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

HostMachine::HostMachine(int argc, char** argv) {
  argv0_ = argc > 0 ? argv[0] : "";
  for (int i = 1; i < argc; ++i) args_.emplace_back(argv[i]);
}

HostMachine::~HostMachine() {
  if (console_fd_ >= 0 && console_fd_ != STDERR_FILENO) close(console_fd_);
}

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

uint32_t HostMachine::TickCount() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  localtime_r(&now.tv_sec, &local);
  uint64_t seconds = static_cast<uint64_t>(local.tm_hour) * 3600 + local.tm_min * 60 + local.tm_sec;
  return TicksSinceMidnight(seconds * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000);
}

void HostMachine::Interrupt(uint8_t number, Registers& regs) { AnswerAsPlainPc(number, regs); }

uint8_t HostMachine::PortRead(uint16_t) { return 0; }

uint8_t HostMachine::BiosDataByte(uint16_t offset) {
  return offset == 0x63 ? 0xD4 : 0;  // the CRT controller of a colour adapter
}

bool HostMachine::KeyPending() { return false; }

KeyStroke HostMachine::ReadKey() { return {}; }

uint8_t HostMachine::ShiftFlags() { return 0; }

std::unique_ptr<Line> HostMachine::OpenLine(const LineRequest&) { return nullptr; }

int HostMachine::ConsoleFd() {
  if (console_fd_ != -2) return console_fd_;
  console_fd_ = open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (console_fd_ >= 0) {
    console_is_tty_ = true;
    return console_fd_;
  }
  // Without a terminal, standard error, unless it is the very socket or pipe
  // on standard input or output, which is the caller's line.
  bool caller_line = (SameFile(STDERR_FILENO, STDOUT_FILENO) && !isatty(STDOUT_FILENO)) ||
                     (SameFile(STDERR_FILENO, STDIN_FILENO) && !isatty(STDIN_FILENO));
  struct stat st;
  bool open = fstat(STDERR_FILENO, &st) == 0;
  console_fd_ = open && !caller_line ? STDERR_FILENO : -1;
  return console_fd_;
}

void HostMachine::ConsoleClear() {
  int fd = ConsoleFd();
  if (fd >= 0 && console_is_tty_) WriteAll(fd, "\x1b[H\x1b[2J");
}

void HostMachine::ConsoleWriteLine(std::string_view text) {
  int fd = ConsoleFd();
  if (fd >= 0) WriteAll(fd, Cp437ToUtf8(text) + (console_is_tty_ ? "\r\n" : "\n"));
}

void HostMachine::Exit(int code) {
  if (console_fd_ >= 0 && console_fd_ != STDERR_FILENO) close(console_fd_);
  console_fd_ = -2;
  std::exit(code);
}

}  // namespace tallowick

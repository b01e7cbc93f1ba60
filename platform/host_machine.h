// The real machine on Linux: the sysop's terminal, the real clock, the file
// system, and the lines a BBS hands a door.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/host_clock.h"
#include "platform/host_files.h"
#include "platform/machine.h"
#include "platform/host_console.h"
#include "platform/host_monitor.h"

namespace tallowick {

class HostLine;

// Where the host finds what a BBS hands a door; tests point these elsewhere.
struct HostOptions {
  int StdinFd = 0;
  int StdoutFd = 1;
  std::string ConsoleTty = "/dev/tty";
};

class HostMachine : public Machine {
 public:
  HostMachine(int argc, char** argv, HostOptions options = {});
  ~HostMachine() override;

  std::string CommandTail() override;
  std::string ProgramPath() override;
  FileSystem& Files() override { return files_; }
  std::optional<std::string> Environment(const std::string& name) override;
  uint8_t PortRead(uint16_t port) override;
  uint8_t BiosDataByte(uint16_t offset) override;
  KeyStroke ReadKey() override;
  uint8_t ShiftFlags() override;
  void RunShell(const std::string& command, bool on_console) override;
  bool HangupSignalled() override;
  bool NothingWaiting(Line& line) override;
  void SetCallerConnection(const CallerConnection& connection) override;
  std::unique_ptr<Line> OpenLine(const LineRequest& request) override;
  std::string LineProblem() const override { return line_problem_; }
  void ReportProblem(std::string_view text) override;
  void ConsoleClear() override;
  void ConsoleWriteLine(std::string_view text) override;
  void Finish() override;
  void PublishNode(const NodeDescription& description) override;
  void LogLine(std::string_view text) override;
  void SetSysopChannels(const SysopChannels& channels) override { channels_ = channels; }
  [[noreturn]] void EndNow(int code) override;

  // True when the caller sits on the door's own controlling terminal: then
  // the sysop has no screen of their own and the local screen is headless.
  bool CallerOnConsole() const { return caller_on_console_; }

 protected:
  void Answer(uint8_t number, Registers& regs) override;
  uint32_t ReadTicks() override;
  int64_t Milliseconds() override { return clock_.Now() / 1000000; }
  bool PeekKeyboard() override;
  void WaitForEvent() override;
  void Present(bool force) override;

 private:
  // The connection the BBS handed over: the DOOR32.SYS handle when it is a
  // socket, or a terminal or pipe open both ways (handle 0 that is not a
  // socket stands for standard input and output); else standard input and
  // output when they are a terminal, socket or pipe. False, with the reason
  // in problem when given, when there is none.
  bool HandedOverFds(int& in_fd, int& out_fd, std::string* problem = nullptr);
  // Whether the connection on in_fd speaks telnet: as the sysop set it, else
  // as the connection's kind tells.
  bool TelnetOn(int in_fd, bool from_door32, std::optional<bool> set);
  void Adopt(HostLine& line);
  // Whether a descriptor is the very terminal the sysop's console would be.
  bool IsConsoleDevice(int fd) const;
  // The sysop's terminal, when there is one and it is not the caller's.
  HostConsole* Console();
  // Where console lines go: the sysop's terminal, else standard error when
  // that is not the caller's line; -1 for nowhere.
  int MessageFd(bool& terminal);
  // True when standard error is the caller's line (the same socket or pipe
  // as standard input or output, or the caller's terminal), where no message
  // for the sysop may go.
  bool StderrIsCallersLine();
  void WriteHeldProblems();
  // Leaves the sysop's terminal as it was found.
  void RestoreConsole();
  // True while the last wait's word that the console had no key still holds.
  bool ConsoleQuiet();
  // A key waits on the door's own console.
  bool ConsoleKeyWaits();

  HostOptions options_;
  CallerConnection connection_;
  std::string line_problem_;  // why the last OpenLine gave no line
  // Problems for standard error while it is the sysop's terminal the screen
  // is painted on: written once the terminal is put back.
  std::vector<std::string> held_problems_;
  HostLine* line_ = nullptr;
  bool caller_on_console_ = false;
  std::vector<std::string> args_;
  std::string argv0_;
  HostFileSystem files_;
  HostConsole console_;
  // The screen is painted once it is known whose terminal the console is.
  bool console_decided_ = false;
  HostClock clock_;
  int64_t last_paint_ms_ = INT64_MIN / 2;  // monotonic milliseconds
  // The screen's generation when it was last painted: the same generation
  // needs no paint.
  static constexpr uint64_t kNeverPainted = ~uint64_t{0};
  uint64_t painted_generation_ = kNeverPainted;
  int64_t console_quiet_until_ = 0;  // monotonic nanoseconds; 0 when not known quiet
  // The node published for the sysop's viewers, once the door told it.
  std::unique_ptr<HostMonitor> monitor_;
  std::vector<struct pollfd> monitor_fds_;
  static constexpr size_t kFixedPollFds = 4;
  static constexpr size_t kMonitorPollFds = 65;  // the socket and 64 viewers
  bool monitor_tried_ = false;
  SysopChannels channels_;
  bool key_from_monitor_ = false;  // the last key came from an attached console
  // Runs the sysop's shell on a pseudo-terminal relayed to the attached
  // console that has the keys, until it ends.
  void RelayShell(const std::string& shell, const std::string& command);
  int64_t started_ = 0;  // seconds since 1970 when the node was published
};

// The BIOS tick count for a time of day given in milliseconds since midnight.
uint32_t TicksSinceMidnight(uint64_t milliseconds);
// Milliseconds from a time of day to the next tick of the BIOS counter.
int MillisecondsToNextTick(uint64_t milliseconds);
// Milliseconds from a time of day to a tick of the same day (at least 1).
int MillisecondsToTick(uint64_t milliseconds, uint32_t tick);

}  // namespace tallowick

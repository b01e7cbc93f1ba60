// The real machine on Linux: the sysop's terminal, the real clock, the file
// system, and the lines a BBS hands a door.
#pragma once

#include <string>
#include <vector>

#include "platform/host_files.h"
#include "platform/machine.h"

namespace tallowick {

class HostMachine : public Machine {
 public:
  HostMachine(int argc, char** argv);
  ~HostMachine() override;

  std::string CommandTail() override;
  std::string ProgramPath() override;
  FileSystem& Files() override { return files_; }
  std::optional<std::string> Environment(const std::string& name) override;
  uint32_t TickCount() override;
  void Interrupt(uint8_t number, Registers& regs) override;
  uint8_t PortRead(uint16_t port) override;
  uint8_t BiosDataByte(uint16_t offset) override;
  bool KeyPending() override;
  KeyStroke ReadKey() override;
  uint8_t ShiftFlags() override;
  std::unique_ptr<Line> OpenLine(const LineRequest& request) override;
  void ConsoleClear() override;
  void ConsoleWriteLine(std::string_view text) override;
  [[noreturn]] void Exit(int code) override;

 private:
  // Where console lines go: the sysop's terminal, else standard error when
  // that is not the caller's line; -1 for nowhere.
  int ConsoleFd();

  std::vector<std::string> args_;
  std::string argv0_;
  HostFileSystem files_;
  int console_fd_ = -2;  // -2: not chosen yet
  bool console_is_tty_ = false;
};

// The BIOS tick count for a time of day given in milliseconds since midnight.
uint32_t TicksSinceMidnight(uint64_t milliseconds);

}  // namespace tallowick

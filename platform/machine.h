// The machine beneath the door: every PC, DOS, BIOS, modem and multitasker
// service the door calls on, behind one interface.
//
// HostMachine is the real thing on Linux; SimMachine is an in-memory machine
// whose keys, clock, line, interrupt answers and files are set by a test. The
// library above this folder reaches the world only through a Machine.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "platform/line.h"
#include "platform/registers.h"
#include "platform/video.h"

namespace tallowick {

// The BIOS tick counter runs at 1,193,180 / 65,536 ticks a second and starts
// again at 0 at midnight, after 0x1800B0 ticks.
constexpr uint32_t kTicksPerDay = 0x1800B0;

// A key as the BIOS keyboard buffer holds it: the character (0 for keys
// without one) and the PC scan code.
struct KeyStroke {
  uint8_t Char = 0;
  uint8_t Scan = 0;
};

// The BIOS shift-flags bit that says an Alt key is held.
constexpr uint8_t kAltHeld = 0x08;

class Machine {
 public:
  virtual ~Machine() = default;

  // DOS: the program's arguments joined by single blanks.
  virtual std::string CommandTail() = 0;
  // DOS: the full path the running program was loaded from.
  virtual std::string ProgramPath() = 0;
  // DOS: the file system under the DOS file services (dos_files.h).
  virtual FileSystem& Files() = 0;
  // The program's environment: a variable's value, nothing when it is unset.
  virtual std::optional<std::string> Environment(const std::string& name) = 0;

  // BIOS: the tick counter at 0040:006C.
  virtual uint32_t TickCount() = 0;
  // A software interrupt on a register record.
  virtual void Interrupt(uint8_t number, Registers& regs) = 0;
  // An I/O port read.
  virtual uint8_t PortRead(uint16_t port) = 0;
  // A byte of the BIOS data area at segment 0040h.
  virtual uint8_t BiosDataByte(uint16_t offset) = 0;
  // The text video memory of the sysop's screen.
  VideoBuffer& Video() { return video_; }

  // BIOS keyboard (interrupt 16h): a key waiting (service 01h), the next key
  // taken out of the buffer (service 00h, only when one waits) and the shift
  // flags (service 02h).
  virtual bool KeyPending() = 0;
  virtual KeyStroke ReadKey() = 0;
  virtual uint8_t ShiftFlags() = 0;

  // The line to the caller for a port; nullptr when there is no such line.
  virtual std::unique_ptr<Line> OpenLine(const LineRequest& request) = 0;

  // The sysop's console before the door's screen exists: clears it and prints
  // a line on it. Used for the drop-file error line; never the caller's line.
  virtual void ConsoleClear() = 0;
  virtual void ConsoleWriteLine(std::string_view text) = 0;

  // Ends the program with an exit code. The host restores the terminal and
  // exits; the simulated machine hands control back to the test.
  [[noreturn]] virtual void Exit(int code) = 0;

 protected:
  VideoBuffer video_;
};

}  // namespace tallowick

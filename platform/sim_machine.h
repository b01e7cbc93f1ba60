// An in-memory machine for tests. The test scripts the keys, moves the clock,
// plays the caller on the line, answers interrupts and lays out files; the
// door runs against it deterministically, in microseconds.
#pragma once

#include <deque>
#include <functional>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace tallowick {

// What the door's exit throws on the simulated machine, as on the host
// inside RunDoor: the test that runs the door catches it and reads the exit
// code from it.
using SimExit = DoorExit;

class MemorySharedFile;

// Files and directories held in memory under absolute "/" paths; relative
// paths are taken from "/".
//
// Shared files lock as the host's do: each open holds its own locks, so a
// test plays another node by opening the same file a second time and
// locking through that open; closing it releases them.
class MemoryFileSystem : public FileSystem {
 public:
  // Adds a file with its bytes, creating the directories above it.
  void AddFile(const std::string& path, std::string contents);
  void AddDirectory(const std::string& path);
  // Files that are there but cannot be opened, as without read permission.
  void MakeUnreadable(const std::string& path);
  // How many files are open right now.
  int OpenCount() const { return *open_count_; }
  // Shared files whose replacement fails, as on a full disk, with the reason.
  void FailReplace(const std::string& path, std::string reason = "No space left on device");
  // How many tries for a lock all shared files made.
  uint64_t LockTries() const { return lock_tries_; }

  EntryKind Kind(const std::string& path) override;
  bool List(const std::string& directory, std::vector<DirEntry>& entries) override;
  std::unique_ptr<FileReader> OpenRead(const std::string& path) override;
  // The file system must outlive the shared files opened on it.
  std::unique_ptr<SharedFile> OpenSharedFile(const std::string& path,
                                             std::string& problem) override;

 private:
  friend class MemorySharedFile;
  // A lock some open holds on the bytes [Start, End) of a lock file.
  struct HeldLock {
    int Owner;
    uint64_t Start, End;
    LockMode Mode;
  };
  static std::string Normalize(const std::string& path);
  // Takes bytes [start, end) out of the locks an open holds on a lock file.
  void DropLocks(const std::string& lock_file, int owner, uint64_t start, uint64_t end);
  std::map<std::string, std::vector<HeldLock>> locks_;  // by lock file
  std::map<std::string, std::string> failing_replace_;
  int next_owner_ = 0;
  uint64_t lock_tries_ = 0;
  std::map<std::string, std::string> files_;
  std::map<std::string, bool> directories_{{"/", true}};
  std::map<std::string, bool> unreadable_;
  std::shared_ptr<int> open_count_ = std::make_shared<int>(0);
};

// The caller's end of the simulated line.
struct SimCaller {
  std::deque<uint8_t> ToDoor;  // bytes the caller sent, not yet received
  std::string FromDoor;        // everything the door sent
  size_t SendRoom = SIZE_MAX;  // bytes the line takes before it is full
  bool Carrier = true;
  std::string Fault;  // why the line failed, when it was not a hang-up
  bool Cts = true;
  bool Dtr = false;
  bool Rts = false;
  bool Break = false;
  bool Open = false;
  int Opens = 0;

  void Send(std::string_view bytes) { ToDoor.insert(ToDoor.end(), bytes.begin(), bytes.end()); }

  // A line that speaks telnet: the terminal's type names, given one for
  // each time it is asked (the last again once they are all given), and its
  // window; none of them when it does not answer.
  bool Telnet = false;
  bool TelnetAnswers = true;
  std::vector<std::string> TerminalNames;
  int Rows = 0, Columns = 0;
  int NamesAsked = 0;
};

class SimMachine : public Machine {
 public:
  SimMachine();

  // What the test sets up.
  std::string Tail;
  std::string OwnPath = "C:\\DOORS\\ZUVODUD.EXE";
  std::map<std::string, std::string> Env;
  MemoryFileSystem Disk;
  SimCaller Caller;
  bool LineAvailable = true;  // whether OpenLine finds a line for a port
  std::string NoLineReason = "no such line";  // what LineProblem says without one

  // The clock: moved by the test, and by the door's waits for an event (as
  // the host's: a tick; for input, to the next second, or on to when the
  // door's clock work is next due); it wraps at midnight as the BIOS counter
  // does. Scheduled actions (the caller typing, hanging up ...) run when the
  // clock reaches them, and end a wait. Without SleepThroughClockWork a wait
  // for input always ends at the next second, whatever the door told.
  bool SleepThroughClockWork = true;
  void SetTicks(uint32_t ticks) { ticks_ = ticks % kTicksPerDay; }
  void AdvanceTicks(uint32_t ticks);
  void After(uint32_t ticks, std::function<void()> action);
  // How often the door waited for an event (and how often of those for
  // input), and the most simulated ticks it may wait in all before the test
  // is failed as a runaway (default: a day).
  uint64_t IdleWaits = 0;
  uint64_t InputWaits = 0;
  uint64_t IdleTickLimit = kTicksPerDay;
  CallerConnection Connection;
  // Every line the door asked for, in order.
  std::vector<LineRequest> LineRequests;

  // Scripted interrupt answers: by default a plain PC answers. Every call is
  // logged with the registers it was made with (but for the video buffer's
  // own services, which the machine answers itself).
  std::function<void(uint8_t, Registers&)> InterruptHandler = AnswerAsPlainPc;
  struct InterruptCall {
    uint8_t Number;
    Registers In;
  };
  std::vector<InterruptCall> Interrupts;

  // Scripted port reads and BIOS data bytes (0040:0063 is D4h, colour).
  std::function<uint8_t(uint16_t)> PortHandler = [](uint16_t) -> uint8_t { return 0; };
  std::map<uint16_t, uint8_t> BiosData{{0x63, 0xD4}};

  // Local keys: a character, or 0 and a scan code, typed with or without Alt.
  void PushKey(uint8_t ch, uint8_t scan = 0, bool alt = false);
  size_t KeysWaiting() const { return keys_.size(); }

  // Shells the door ran (the command, empty for an interactive one, and
  // whether on the console), and what happens while one runs.
  struct ShellRun {
    std::string Command;
    bool OnConsole;
  };
  std::vector<ShellRun> Shells;
  std::function<void()> DuringShell;
  // Set by the test to play the BBS hanging up (SIGHUP) or shutting down.
  bool Hangup = false;

  // What the door reported with ReportProblem, a line each.
  std::vector<std::string> Problems;
  std::vector<std::string> Log;  // the sysop's log of doors
  // Lines printed on the console before the door's screen exists.
  std::vector<std::string> ConsoleLines;
  int ConsoleClears = 0;

  std::string CommandTail() override { return Tail; }
  std::string ProgramPath() override { return OwnPath; }
  FileSystem& Files() override { return Disk; }
  std::optional<std::string> Environment(const std::string& name) override;
  uint8_t PortRead(uint16_t port) override { return PortHandler(port); }
  uint8_t BiosDataByte(uint16_t offset) override;
  KeyStroke ReadKey() override;
  uint8_t ShiftFlags() override;
  void SetCallerConnection(const CallerConnection& connection) override { Connection = connection; }
  std::unique_ptr<Line> OpenLine(const LineRequest& request) override;
  std::string LineProblem() const override { return NoLineReason; }
  void ReportProblem(std::string_view text) override { Problems.emplace_back(text); }
  void LogLine(std::string_view text) override { Log.emplace_back(text); }
  void RunShell(const std::string& command, bool on_console) override;
  bool HangupSignalled() override { return Hangup; }
  void ConsoleClear() override;
  void ConsoleWriteLine(std::string_view text) override;
  [[noreturn]] void EndNow(int code) override;

 protected:
  void Answer(uint8_t number, Registers& regs) override;
  uint32_t ReadTicks() override { return ticks_; }
  // A tick is about 55 ms.
  int64_t Milliseconds() override { return static_cast<int64_t>(elapsed_) * 55; }
  bool PeekKeyboard() override { return !keys_.empty(); }
  void WaitForEvent() override;

 private:
  // One tick on; true when scheduled actions ran at it.
  bool AdvanceTick();
  struct Scheduled {
    uint64_t Due;
    std::function<void()> Action;
  };
  std::vector<Scheduled> scheduled_;
  uint64_t elapsed_ = 0;  // ticks since the machine started, without wrapping
  uint64_t idle_ticks_ = 0;  // ticks the door spent waiting for events
  struct SimKey {
    KeyStroke Key;
    bool Alt;
  };
  std::deque<SimKey> keys_;
  uint32_t ticks_ = 0;
};

}  // namespace tallowick

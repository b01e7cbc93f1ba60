// The machine beneath the door: every PC, DOS, BIOS, modem and multitasker
// service the door calls on, behind one interface.
//
// HostMachine is the real thing on Linux; SimMachine is an in-memory machine
// whose keys, clock, line, interrupt answers and files are set by a test. The
// library above this folder reaches the world only through a Machine.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "platform/line.h"
#include "platform/monitor_protocol.h"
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

// Something that shows the sysop's screen somewhere besides the sysop's own
// terminal: the caller's terminal when it is painted from this screen, say.
// Told when a poll finds the screen changed (it may wait for more before it
// shows anything), and with force before the door waits, so what the door
// drew before it waits is shown. It answers with how many of the next
// changes it need not be told of: a viewer that holds changes back anyway
// spares the door a call for each of them.
class ScreenViewer {
 public:
  virtual uint32_t ScreenChanged(bool force) = 0;

 protected:
  ~ScreenViewer() = default;
};

// Where the sysop's programs find the door, as the door settles it from its
// settings (the environment, the sysop's file): whether it publishes its node,
// the run directory (empty: the default) and the log file (empty: syslog).
struct SysopChannels {
  bool Publish = true;
  std::string RunDir;
  std::string LogFile;
};

// Thrown by Machine::Exit to end the door by unwinding the stack to the frame
// that runs it (RunDoor, or a test), which reads the exit code from it.
struct DoorExit {
  int Code = 0;
};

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
  uint32_t TickCount() {
    uint32_t ticks = ReadTicks();
    ++clock_reads_;
    NotePoll(ticks != last_tick_);
    last_tick_ = ticks;
    return ticks;
  }
  // A software interrupt on a register record. The BIOS video services of
  // interrupt 10h that work on the text buffer (set and read the cursor,
  // scroll a window up or down) are the machine's own, the same everywhere;
  // every other call goes to Answer.
  void Interrupt(uint8_t number, Registers& regs);
  // An I/O port read.
  virtual uint8_t PortRead(uint16_t port) = 0;
  // A byte of the BIOS data area at segment 0040h.
  virtual uint8_t BiosDataByte(uint16_t offset) = 0;
  // The text video memory of the sysop's screen.
  VideoBuffer& Video() { return video_; }
  // Viewers of the screen, told of its changes until they are removed.
  void AddViewer(ScreenViewer& viewer);
  void RemoveViewer(ScreenViewer& viewer);
  // A monotonic clock in milliseconds, for pacing what is shown.
  virtual int64_t Milliseconds() = 0;

  // BIOS keyboard (interrupt 16h): a key waiting (service 01h), the next key
  // taken out of the buffer (service 00h, only when one waits) and the shift
  // flags (service 02h).
  bool KeyPending();
  virtual KeyStroke ReadKey() = 0;
  virtual uint8_t ShiftFlags() = 0;

  // What the BBS handed over for the caller, told before the FOSSIL probe
  // (interrupt 14h, AX = 0400h) so the machine knows whether a driver answers.
  virtual void SetCallerConnection(const CallerConnection& connection) = 0;
  // The line to the caller for a port; nullptr when there is no such line,
  // and then LineProblem says why in a few words.
  virtual std::unique_ptr<Line> OpenLine(const LineRequest& request) = 0;
  virtual std::string LineProblem() const { return "no line for the port"; }

  // Never spin. The door polls the keyboard, the line and the clock as a DOS
  // door does; every poll is noted here. When polls keep finding nothing new
  // (no key, no byte in or out, the same tick, the screen unchanged), the
  // machine waits for an event instead of letting the loop burn a processor.
  // Lines call this for their own polls, and NoteInputPoll for their polls
  // for received bytes.
  //
  // How long the machine waits depends on what the polls were. A door that
  // polls for keys or bytes between its clock reads (at least once for every
  // four) is waiting for input, and its clock work (inactivity, time left)
  // counts whole seconds: the machine waits until input comes or the seconds
  // count (ticks / 18) moves on. Any other door, such as one counting ticks,
  // gets every tick.
  // Every text sent and every key check ends in a few of these, so the
  // bookkeeping is inline; showing the screen and waiting are not.
  [[gnu::always_inline]] void NotePoll(bool productive) {
    if (video_.Generation != seen_generation_) {
      productive = true;
      NoteScreenChange();
    }
    if (productive) {
      empty_polls_ = input_polls_ = clock_reads_ = 0;
      next_clock_work_.reset();
    } else if (++empty_polls_ >= kEmptyPollsBeforeWait) {
      WaitAfterEmptyPolls();
    }
  }
  void NoteInputPoll(bool productive) {
    ++input_polls_;
    NotePoll(productive);
  }
  // Told by a door waiting for a key after each pass of its loop: the tick
  // count before which its clock work (the inactivity limit, the time left
  // and its minutes on the status bar) has nothing to act on, or nothing for
  // no such promise. A wait for input that follows with nothing new in
  // between (no input, output, changed screen or new tick) may then last
  // until that tick instead of until the next second. Anything new, the
  // wait itself, or nothing told forgets it. What the pass itself drew (a
  // new minute on the status bar) is taken in now, not as something new.
  void SetNextClockWork(std::optional<uint32_t> tick) {
    if (video_.Generation != seen_generation_) NoteScreenChange();
    next_clock_work_ = tick;
  }

  // DOS: runs the command interpreter (COMSPEC, else SHELL, else /bin/sh): the
  // command when there is one, else an interactive shell. On the sysop's
  // console, or with the program's own standard input and output (where the
  // BBS may have put the caller). Returns when it ends.
  virtual void RunShell(const std::string& command, bool on_console) = 0;

  // True once the BBS hung up or is shutting the door down (SIGHUP, SIGTERM):
  // the door then ends as it does when the carrier drops.
  virtual bool HangupSignalled() = 0;

  // True when the machine can tell at once that nothing waits for the door
  // on the keyboard or on this line (opened by OpenLine): no key, no Alt key
  // held, no byte, no hang-up, the carrier there. It then counts as the
  // polls of the keyboard and of the line that found nothing, as asking each
  // would have. False when it cannot tell without asking them one by one,
  // which the door then does; it asks with its own receive queue empty. A
  // door sending a picture asks after every few bytes, and one question
  // instead of a handful keeps that cheap.
  virtual bool NothingWaiting(Line& /*line*/) { return false; }

  // The sysop's console before the door's screen exists: clears it and prints
  // a line on it. Used for the drop-file error line; never the caller's line.
  virtual void ConsoleClear() = 0;
  virtual void ConsoleWriteLine(std::string_view text) = 0;

  // Told before the door publishes its node or writes its log.
  virtual void SetSysopChannels(const SysopChannels& /*channels*/) {}
  // Writes a line to the sysop's log of doors: on the host, the log file
  // (appended to, made 0600), else syslog.
  virtual void LogLine(std::string_view /*text*/) {}

  // Publishes the door's node for the sysop's viewers (tallowick-sysop), or
  // tells them what changed in its description. The first call starts it.
  virtual void PublishNode(const NodeDescription& /*description*/) {}

  // Tells whoever runs the door why it cannot do its job, in one line: on the
  // host, standard error (after the sysop's terminal is put back, when that
  // is where standard error goes). The door shows it on the sysop's bottom
  // row itself.
  virtual void ReportProblem(std::string_view text) = 0;

  // Ends the program with an exit code. While a frame that runs the door
  // waits for its end (an ExitFrame lives) and no other exception is being
  // unwound, by throwing DoorExit to that frame: the door program's objects
  // on the way are destroyed, its files flushed. Otherwise at once, as
  // EndNow does.
  [[noreturn]] void Exit(int code);

  // Counts a frame in that catches DoorExit for as long as it lives.
  class ExitFrame {
   public:
    explicit ExitFrame(Machine& machine) : machine_(machine) { ++machine_.exit_frames_; }
    ~ExitFrame() { --machine_.exit_frames_; }
    ExitFrame(const ExitFrame&) = delete;
    ExitFrame& operator=(const ExitFrame&) = delete;

   private:
    Machine& machine_;
  };

  // What ends every door, unwound or not, before the program ends: the host
  // writes what the line still holds, puts the sysop's terminal back and
  // tells what it kept for standard error.
  virtual void Finish() {}
  // Ends the program at once, without unwinding: Finish, then the process
  // ends with the code. The simulated machine throws DoorExit all the same,
  // for the test that runs it.
  [[noreturn]] virtual void EndNow(int code) = 0;

 protected:
  // Answers every software interrupt but the video buffer's own services.
  virtual void Answer(uint8_t number, Registers& regs) = 0;
  // Shows the video buffer where the sysop can see it. Called when a poll
  // finds the buffer changed, and with force before the door waits.
  virtual void Present(bool /*force*/) {}
  virtual uint32_t ReadTicks() = 0;
  virtual bool PeekKeyboard() = 0;
  // Blocks until input may have arrived or the tick counter may have moved;
  // while WaitingForInput, until input may have arrived or ticks / 18 may
  // have moved, or, with a QuietUntilTick, until input or that tick, when
  // everything else that could end the wait early (a hang-up) wakes it too.
  virtual void WaitForEvent() = 0;
  bool WaitingForInput() const { return waiting_for_input_; }
  // While WaitingForInput: the tick before which the door's clock work has
  // nothing to act on, when the door told one for this wait (SetNextClockWork).
  std::optional<uint32_t> QuietUntilTick() const { return quiet_until_tick_; }
  // Cleared by a machine that knows it has nowhere to show the screen: a
  // changed screen is then not offered to Present after every text.
  bool presents_screen_ = true;
  // Shows the viewers the screen as it stands (before the door waits, or
  // before it stops for a shell).
  void TellViewers(bool force);
  // A viewer of the machine's own, told on its own (its held-back changes
  // came due during a wait), with what it answered.
  void ToldViewerAlone(uint32_t untold) { untold_changes_ = std::min(untold_changes_, untold); }
  // Whether the polls before this wait looked for input at all: input that
  // arrives while a door is not looking (it counts ticks) cannot end its
  // wait, or the wait would return at once until the door looks.
  bool PolledInput() const { return polled_input_; }

  VideoBuffer video_;

 private:
  // Empty polls in a row before the machine waits: a few passes of a polling
  // loop, so a loop that finds something now and then never waits.
  static constexpr int kEmptyPollsBeforeWait = 16;
  int empty_polls_ = 0;
  // Since the last productive poll: the polls for input and the clock reads.
  int input_polls_ = 0;
  int clock_reads_ = 0;
  bool waiting_for_input_ = false;
  bool polled_input_ = true;
  std::optional<uint32_t> next_clock_work_;
  std::optional<uint32_t> quiet_until_tick_;
  uint32_t last_tick_ = 0;
  uint64_t seen_generation_ = 0;
  int exit_frames_ = 0;
  std::vector<ScreenViewer*> viewers_;
  int telling_ = 0;  // how deep the viewers are being told
  bool viewer_removed_ = false;  // a place emptied while they were told
  uint32_t untold_changes_ = 0;  // changes the viewers need not be told of
  bool VideoService(Registers& regs);
  // The screen changed since the last poll: shows it (Present).
  void NoteScreenChange();
  // Enough empty polls in a row: decides what the door waits for, and waits.
  void WaitAfterEmptyPolls();
};

}  // namespace tallowick

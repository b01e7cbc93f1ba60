// The lines a BBS hands a door on Linux.
//
// HandedOverLine is the FOSSIL path: a socket, pipes or a terminal the door
// inherited (the DOOR32.SYS handle, or standard input and output). DeviceLine
// is the UART path: a serial device with its modem-control lines.
//
// Both work on descriptors of their own: the BBS's descriptors are never made
// non-blocking, never closed, and a terminal's settings are put back at close.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/host_clock.h"
#include "platform/line.h"
#include "platform/telnet.h"

namespace tallowick {

class Machine;

// What every host line tells the machine, so it can wait for the line.
class HostLine : public Line {
 public:
  ~HostLine() override {
    if (on_close_) on_close_();
  }
  // Run when the line is closed, so the machine stops waiting for it.
  void OnClose(std::function<void()> action) { on_close_ = std::move(action); }
  // The descriptors to poll: for input, and for output while a send waits.
  virtual int InputFd() const = 0;
  virtual int OutputFd() const = 0;
  bool WantsWrite() const { return wants_write_; }
  // False while the door has no room for more input (its receive queue is
  // full): the machine then does not wait for input it would not take.
  bool WantsRead() const { return wants_read_; }
  // Told by the machine after it waited, with what poll() reported for the
  // input descriptor (0 when the wait timed out): a line may take a quiet
  // descriptor as quiet for a moment instead of asking again at once.
  virtual void AfterWait(short /*revents*/) {}
  // Writes what the line holds back for a moment; called before the machine
  // waits, runs a shell or ends.
  virtual void Flush() {}
  // True when the line knows without a system call that it has nothing to
  // receive and that the far end is there: what Receive and CarrierDetect
  // would answer now, with their other work (writing what was gathered once
  // it is due) done as they would do it.
  virtual bool KnownQuiet() { return false; }
  // True when a hang-up shows on the input descriptor, so that a wait for it
  // sees one at once; false when only asking the modem lines tells it.
  virtual bool HangupWakesWait() const { return false; }
  std::string Fault() const override { return fault_; }

 protected:
  // Takes a failed read or write (errno set) as the end of the line: the far
  // end hanging up, or a fault, which Fault then tells.
  void Broke(const char* what);

  bool wants_write_ = false;
  bool wants_read_ = true;
  bool alive_ = true;
  std::string fault_;

 private:
  std::function<void()> on_close_;
};

class HandedOverLine : public HostLine {
 public:
  // Opens a line on the descriptors; nullptr, with the reason in problem,
  // when they cannot be used.
  static std::unique_ptr<HandedOverLine> Open(Machine& machine, HostClock& clock, int in_fd, int out_fd,
                                              bool telnet, std::string& problem);
  ~HandedOverLine() override;

  size_t Receive(uint8_t* buffer, size_t size) override;
  size_t Send(const uint8_t* data, size_t size) override;
  bool CarrierDetect() override;
  bool ClearToSend() override { return true; }
  void SetDtr(bool on) override;
  void SetRts(bool) override {}
  void SetBreak(bool) override {}
  uint8_t ModemStatus() override;
  int InputFd() const override { return in_; }
  int OutputFd() const override { return out_; }
  bool Telnet() const { return telnet_; }
  bool AskTerminal() override;
  void AskNextTerminalName() override;
  const TerminalReport* Terminal() const override { return telnet_ ? &filter_.Report() : nullptr; }
  void AfterWait(short revents) override;
  void Flush() override;
  bool KnownQuiet() override;
  bool HangupWakesWait() const override { return !modem_lines_; }
  void Burst(bool on) override;

 private:
  HandedOverLine(Machine& machine, HostClock& clock) : machine_(machine), clock_(clock) {}
  ssize_t ReadSome(uint8_t* buffer, size_t size);
  size_t SendRaw(const uint8_t* data, size_t size);
  bool GatherSmall(const uint8_t* data, size_t size);
  void Gather(const uint8_t* data, size_t size);
  void WriteGathered();
  void WriteGatheredIfDue(int64_t now);
  // Sends a telnet command as it stands, after everything sent before it.
  void SendCommand(const std::string& command);

  // A door polls its line many times in a row (for a key, for the carrier)
  // and a poll is a system call or two. A descriptor seen quiet and connected
  // is taken as such for a short moment, or until the machine's next wait
  // says otherwise: a key or a hang-up is seen at most that moment later. The
  // moment is a millisecond on the coarse clock, so one to a few
  // milliseconds, counted on the machine's shared reading of it (see
  // HostClock); texts sent in a burst are gathered for as long.
  static constexpr int64_t kQuietNs = 1000000;
  int64_t quiet_until_ = 0;    // no input to read before then
  int64_t carrier_until_ = 0;  // the far end known to be there until then

  Machine& machine_;
  HostClock& clock_;
  int in_ = -1, out_ = -1;
  bool socket_ = false;
  // A descriptor that shares the BBS's blocking open file description (the
  // file could not be opened again): used only once poll() says the call
  // will not wait.
  bool shared_in_ = false, shared_out_ = false;
  bool telnet_ = false;
  bool modem_lines_ = false;
  // A terminal put in raw mode, and its settings to restore.
  int tty_ = -1;
  struct termios saved_ {};
  TelnetFilter filter_;
  std::string pending_;   // received data bytes not yet taken
  // Telnet-coded bytes a short send left behind, written before anything new.
  std::string outgoing_;
  // Telnet-coded bytes gathered in a burst: the first gathered_ bytes of
  // gather_, whose size is room to spare (kGatherBytes and a little more,
  // or more for a large text).
  std::string gather_;
  size_t gathered_ = 0;
  bool bursting_ = false;
  static constexpr size_t kGatherBytes = 65536;
  static constexpr size_t kSpare = 16;
  int64_t gather_start_ns_ = 0;
};

class DeviceLine : public HostLine {
 public:
  // Opens a serial device in raw mode; speed and framing stay as they are.
  // nullptr, with the reason in problem, when it cannot be opened.
  static std::unique_ptr<DeviceLine> Open(Machine& machine, const std::string& path, int handshake,
                                          std::string& problem);
  ~DeviceLine() override;

  size_t Receive(uint8_t* buffer, size_t size) override;
  size_t Send(const uint8_t* data, size_t size) override;
  bool CarrierDetect() override;
  bool ClearToSend() override;
  void SetDtr(bool on) override;
  void SetRts(bool on) override;
  void SetBreak(bool on) override;
  uint8_t ModemStatus() override;
  int InputFd() const override { return fd_; }
  int OutputFd() const override { return fd_; }
  bool HangupWakesWait() const override { return !modem_lines_; }

 private:
  explicit DeviceLine(Machine& machine) : machine_(machine) {}
  void SetModemLine(int bit, bool on);

  Machine& machine_;
  int fd_ = -1;
  bool modem_lines_ = false;
  struct termios saved_ {};
};

}  // namespace tallowick

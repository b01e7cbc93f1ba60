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

#include <functional>
#include <memory>
#include <string>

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

 protected:
  bool wants_write_ = false;

 private:
  std::function<void()> on_close_;
};

class HandedOverLine : public HostLine {
 public:
  // Opens a line on the descriptors; nullptr when they cannot be used.
  static std::unique_ptr<HandedOverLine> Open(Machine& machine, int in_fd, int out_fd, bool telnet);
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

 private:
  explicit HandedOverLine(Machine& machine) : machine_(machine) {}
  size_t SendRaw(const uint8_t* data, size_t size);

  Machine& machine_;
  int in_ = -1, out_ = -1;
  bool socket_ = false;
  bool telnet_ = false;
  bool alive_ = true;
  bool modem_lines_ = false;
  // A terminal put in raw mode, and its settings to restore.
  int tty_ = -1;
  struct termios saved_ {};
  TelnetFilter filter_;
  std::string pending_;   // received data bytes not yet taken
  std::string outgoing_;  // telnet-coded bytes a short send left behind
};

class DeviceLine : public HostLine {
 public:
  // Opens a serial device in raw mode; speed and framing stay as they are.
  static std::unique_ptr<DeviceLine> Open(Machine& machine, const std::string& path, int handshake);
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

 private:
  explicit DeviceLine(Machine& machine) : machine_(machine) {}
  void SetModemLine(int bit, bool on);

  Machine& machine_;
  int fd_ = -1;
  bool alive_ = true;
  bool modem_lines_ = false;
  struct termios saved_ {};
};

}  // namespace tallowick

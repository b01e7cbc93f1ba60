// The line to the caller as the machine provides it: a serial device, a
// socket or pipes handed over by the BBS, or the test's far end. The serial
// kit builds its receive queue, flow control and watch modes on top of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

// What the BBS handed the door for its caller: the port the drop file names
// and, from a DOOR32.SYS, the connection's handle and comm type (0 local,
// 1 serial, 2 telnet); -1 where the drop file gave none. With the serial
// device the sysop named for the port, if any: then the port is that
// device, not the connection.
struct CallerConnection {
  int Port = 0;
  long Handle = -1;
  int CommType = -1;
  std::optional<std::string> Device = std::nullopt;
};

// What the serial kit asks the machine for when it opens a port, with the
// sysop's settings for the line (the door finds them; the machine reads no
// settings of its own).
struct LineRequest {
  int Port = 0;          // 1-4 for COM1-COM4
  bool Fossil = false;   // true for the connection the BBS handed over
  int Handshake = 0;     // 0 none, 1 XON/XOFF, 2 RTS/CTS, 3 both
  // The serial device named for the port; nothing: /dev/ttyS{Port - 1}.
  std::optional<std::string> Device = std::nullopt;
  // Whether the connection speaks telnet; nothing: as its kind tells.
  std::optional<bool> Telnet = std::nullopt;
};

// What the caller's terminal told of itself over telnet: the terminal types
// it gave when asked (TTYPE), in order, and its window (NAWS).
struct TerminalReport {
  std::vector<std::string> Names;
  bool TypeRefused = false;  // it will not tell its type
  int Columns = 0, Rows = 0;  // 0 until it told its size
  bool SizeRefused = false;  // it will not tell its size
};

class Line {
 public:
  virtual ~Line() = default;
  // Moves what the far end has sent into buffer without waiting: the count,
  // 0 when nothing is there.
  virtual size_t Receive(uint8_t* buffer, size_t size) = 0;
  // Sends bytes without waiting: how many the line took (fewer, or none, while
  // the connection cannot take more).
  virtual size_t Send(const uint8_t* data, size_t size) = 0;
  // Carrier detect: false once the far end has hung up.
  virtual bool CarrierDetect() = 0;
  // Clear to send, for RTS/CTS handshake.
  virtual bool ClearToSend() = 0;
  virtual void SetDtr(bool on) = 0;
  virtual void SetRts(bool on) = 0;
  virtual void SetBreak(bool on) = 0;
  // The modem status register: CTS 10h, DSR 20h, RI 40h, DCD 80h.
  virtual uint8_t ModemStatus() = 0;
  // A burst of texts begins (on) or ends: a file shown in blocks of a few
  // bytes. During a burst a line may hold texts back for a moment and write
  // them together; when it ends, what is held goes out. Outside a burst every
  // text goes out as it is sent.
  virtual void Burst(bool /*on*/) {}
  // On a line that speaks telnet: asks the caller's terminal for its type and
  // its window size, and returns true; the answers gather in Terminal() as
  // the line receives them. False on any other line.
  virtual bool AskTerminal() { return false; }
  // Asks for the next type in the terminal's list (a terminal may have
  // several names; the last repeats once the list is done).
  virtual void AskNextTerminalName() {}
  // What the terminal told so far; nothing on a line that does not speak telnet.
  virtual const TerminalReport* Terminal() const { return nullptr; }
  // Why the line stopped carrying the caller when that was not the far end
  // hanging up (a write the system refused, say); empty otherwise.
  virtual std::string Fault() const { return {}; }
};

}  // namespace tallowick

// The serial port kit as the door uses it: one port at a time, a receive
// queue with flow control, carrier watching, DTR. Port 0 opens nothing, and
// then every operation returns at once without effect.
//
// The machine provides the line (a UART on a serial device, or the connection
// the BBS handed over, which the door drives as through a FOSSIL driver); the
// kit drains it into its queue whenever it is polled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/line.h"

namespace tallowick {

struct Door;

// The receive queue: a ring of 2,048 bytes.
class ReceiveQueue {
 public:
  static constexpr size_t Capacity = 2048;
  size_t Count() const { return count_; }
  size_t Room() const { return Capacity - count_; }
  void Push(uint8_t byte) {
    ring_[(head_ + count_) % Capacity] = byte;
    ++count_;
  }
  uint8_t Pop() {
    uint8_t byte = ring_[head_];
    head_ = (head_ + 1) % Capacity;
    --count_;
    return byte;
  }
  void Clear() { head_ = count_ = 0; }

 private:
  std::array<uint8_t, Capacity> ring_{};
  size_t head_ = 0, count_ = 0;
};

// Flow control thresholds of the receive queue.
constexpr size_t kStopReceiveAbove = 1536;
constexpr size_t kResumeReceiveBelow = 512;
constexpr uint8_t kXon = 0x11, kXoff = 0x13;

// Handshake bits.
enum : int { kHandshakeXonXoff = 1, kHandshakeRtsCts = 2 };

// The kit's door-wide state.
struct SerialKit {
  int Port = 0;             // the open port; 0 when none
  std::unique_ptr<Line> line;  // nullptr when the port could not be opened
  int Handshake = 0;
  bool Fossil = false;
  int Watch = 2;
  bool Dtr = false;
  bool Rts = false;
  bool ReceiveStopped = false;  // XOFF sent or RTS dropped for a full queue
  bool SendHeld = false;        // the caller sent XOFF
  ReceiveQueue Queue;
  int Bursts = 0;  // bursts begun and not yet ended (they may nest)
  bool FaultTold = false;  // the line's fault was told to the sysop
};

// Opens a port: 1-4 are COM1-COM4 (with IRQ 4, 3, 4, 3 when irq is 0); speed 0
// keeps the line settings as the BBS made them. DTR and RTS are raised and the
// watch mode is reset to 2. With the FOSSIL flag the driver's answer (1954h)
// is written to irq. Port 0 opens nothing.
void CommOpen(Door& door, int port, int16_t& irq, int data_bits, int parity, int stop_bits,
              int32_t speed, int handshake, bool fossil);
// Why the open line stopped carrying the caller when that was a fault of the
// line and not the caller hanging up; empty otherwise, and once it was told
// (TellLineFault).
std::string CommLineFault(Door& door);
// Closes the port; the line's settings return to their state before the open,
// with DTR and RTS as last set.
void CommClose(Door& door);
// Discards every received byte.
void CommFlushInput(Door& door);
// 1 when a received byte waits, else 0.
int CommCharsWaiting(Door& door);
// The next received byte in arrival order; 0 when none waits.
uint8_t CommReadChar(Door& door);
// Sends the bytes in order, waiting for CTS, for XON after XOFF and for the
// line to take them, as the handshake and the watch mode say.
void CommWriteString(Door& door, std::string_view text);
// A burst of texts, such as a file shown in blocks of a few bytes: the line
// may write them together instead of one by one. What it holds goes out when
// the last burst ends, and before the door waits.
void CommBeginBurst(Door& door);
void CommEndBurst(Door& door);
// Watch modes: 0 ignores carrier; 1 gives up a byte whose send waits while the
// carrier is lost; 2 also raises the termination event when the carrier is
// lost while sending or while asked for waiting bytes.
void CommSetWatch(Door& door, int mode);
// 0 while carrier detect is high or no port is open, nonzero when it is low.
int CommCarrierLost(Door& door);
void CommSetDtr(Door& door, int on);
void CommSetRts(Door& door, int on);
void CommSetBreak(Door& door, int on);
// The modem status register (CTS 10h, DSR 20h, RI 40h, DCD 80h); 0 with no port.
uint8_t CommModemStatus(Door& door);

}  // namespace tallowick

namespace tallowick {

// The door program's DTR switch: 0 drops DTR, 1 raises it.
inline void SetDtr(Door& door, int on) { CommSetDtr(door, on); }

}  // namespace tallowick

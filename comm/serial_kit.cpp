#include "comm/serial_kit.h"

#include <optional>
#include <string>

#include "session/door.h"
#include "session/door_config.h"
#include "session/termination.h"

namespace tallowick {
namespace {

// The most rounds a flush takes from a line that keeps delivering.
constexpr int kFlushRounds = 64;

void StopReceiving(SerialKit& kit) {
  if (kit.Handshake & kHandshakeXonXoff) kit.line->Send(&kXoff, 1);
  if (kit.Handshake & kHandshakeRtsCts) kit.line->SetRts(false);
  kit.ReceiveStopped = true;
}

void ResumeReceiving(SerialKit& kit) {
  if (kit.Handshake & kHandshakeXonXoff) kit.line->Send(&kXon, 1);
  if (kit.Handshake & kHandshakeRtsCts) kit.line->SetRts(true);
  kit.ReceiveStopped = false;
}

// Moves what the line has received into the queue, as far as there is room;
// the rest stays in the line until the door reads. Under XON/XOFF handshake
// the caller's XON and XOFF steer sending and are not stored.
size_t Drain(SerialKit& kit) {
  if (!kit.line) return 0;
  uint8_t buffer[ReceiveQueue::Capacity];
  size_t got = kit.line->Receive(buffer, kit.Queue.Room());
  for (size_t i = 0; i < got; ++i) {
    uint8_t byte = buffer[i];
    if (kit.Handshake & kHandshakeXonXoff) {
      if (byte == kXon || byte == kXoff) {
        kit.SendHeld = byte == kXoff;
        continue;
      }
    }
    kit.Queue.Push(byte);
  }
  if (kit.Handshake != 0 && !kit.ReceiveStopped && kit.Queue.Count() > kStopReceiveAbove) {
    StopReceiving(kit);
  }
  return got;
}

bool CarrierLost(SerialKit& kit) { return !kit.line || !kit.line->CarrierDetect(); }

// The send loop: what is left of a text after done bytes, sent as the line,
// the handshake and the carrier allow. Kept out of line, so the usual case
// in CommWriteString stays a few instructions.
[[gnu::noinline]] void SendRest(Door& door, std::string_view text, size_t done) {
  SerialKit& kit = door.kit;
  while (done < text.size()) {
    if (kit.Watch == 2 && CarrierLost(kit)) {
      RaiseTermination(door);
      return;  // the rest of the text is dropped
    }
    if (!kit.line) return;
    bool clear = !(kit.Handshake & kHandshakeRtsCts) || kit.line->ClearToSend();
    bool held = (kit.Handshake & kHandshakeXonXoff) && kit.SendHeld;
    if (clear && !held) {
      size_t sent = kit.line->Send(reinterpret_cast<const uint8_t*>(text.data()) + done,
                                   text.size() - done);
      done += sent;
      if (sent > 0) continue;
    }
    // The send waits: for CTS, for XON, or for the line to take more.
    if (kit.Watch >= 1 && CarrierLost(kit)) {
      if (kit.Watch == 2) continue;  // raised at the top of the loop
      ++done;                        // this byte is given up; on with the next
      continue;
    }
    if (Drain(kit) == 0 && (!clear || held)) door.machine.NotePoll(false);
  }
}

}  // namespace

void CommOpen(Door& door, int port, int16_t& irq, int /*data_bits*/, int /*parity*/,
              int /*stop_bits*/, int32_t /*speed*/, int handshake, bool fossil) {
  SerialKit& kit = door.kit;
  if (kit.Port != 0) CommClose(door);
  if (port == 0) return;
  kit.Port = port;
  kit.Handshake = handshake;
  kit.Fossil = fossil;
  kit.Watch = 2;
  kit.SendHeld = kit.ReceiveStopped = false;
  kit.FaultTold = false;
  kit.Queue.Clear();
  // The line keeps the speed and framing it has: the door always opens with
  // speed 0, and the BBS has set the line up. The sysop may name the port's
  // device and say whether the connection speaks telnet.
  LineRequest request{port, fossil, handshake};
  request.Device = DoorConfigValue(door, "Com" + std::to_string(port));
  if (std::optional<std::string> telnet = DoorConfigValue(door, "Telnet")) {
    request.Telnet = *telnet == "1";
  }
  kit.line = door.machine.OpenLine(request);
  if (!kit.line) return;
  if (fossil) irq = 0x1954;
  kit.line->SetDtr(true);
  kit.line->SetRts(true);
  kit.Dtr = kit.Rts = true;
  if (kit.Bursts > 0) kit.line->Burst(true);
}

void CommClose(Door& door) {
  SerialKit& kit = door.kit;
  kit.line.reset();
  kit.Port = 0;
  kit.Queue.Clear();
  kit.SendHeld = kit.ReceiveStopped = false;
}

void CommFlushInput(Door& door) {
  SerialKit& kit = door.kit;
  if (!kit.line) return;
  for (int round = 0; round < kFlushRounds; ++round) {
    kit.Queue.Clear();
    if (Drain(kit) == 0) break;
  }
  kit.Queue.Clear();
  if (kit.ReceiveStopped) ResumeReceiving(kit);
}

int CommCharsWaiting(Door& door) {
  SerialKit& kit = door.kit;
  if (kit.Port == 0) return 0;
  Drain(kit);
  if (kit.Watch == 2 && CarrierLost(kit)) {
    RaiseTermination(door);
    return 0;
  }
  if (kit.Queue.Count() == 0) return 0;
  door.machine.NotePoll(true);  // a byte waits: the door is busy, not idle
  return 1;
}

uint8_t CommReadChar(Door& door) {
  SerialKit& kit = door.kit;
  if (kit.Port == 0) return 0;
  if (kit.Queue.Count() == 0) Drain(kit);
  if (kit.Queue.Count() == 0) return 0;
  uint8_t byte = kit.Queue.Pop();
  if (kit.ReceiveStopped && kit.Queue.Count() < kResumeReceiveBelow) ResumeReceiving(kit);
  return byte;
}

void CommWriteString(Door& door, std::string_view text) {
  SerialKit& kit = door.kit;
  if (kit.Port == 0 || text.empty()) return;
  size_t done = 0;
  // The usual case, a line clear to send that takes the whole text, without
  // the loop's bookkeeping: a door sending a file comes here every few bytes.
  if (kit.line && kit.Watch != 2 && !((kit.Handshake & kHandshakeXonXoff) && kit.SendHeld) &&
      (!(kit.Handshake & kHandshakeRtsCts) || kit.line->ClearToSend())) {
    done = kit.line->Send(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (done == text.size()) return;
  }
  SendRest(door, text, done);
}

void CommBeginBurst(Door& door) {
  SerialKit& kit = door.kit;
  if (kit.Bursts++ == 0 && kit.line) kit.line->Burst(true);
}

void CommEndBurst(Door& door) {
  SerialKit& kit = door.kit;
  if (kit.Bursts > 0 && --kit.Bursts == 0 && kit.line) kit.line->Burst(false);
}

void CommSetWatch(Door& door, int mode) { door.kit.Watch = mode; }

std::string CommLineFault(Door& door) {
  SerialKit& kit = door.kit;
  if (!kit.line || kit.FaultTold) return {};
  return kit.line->Fault();
}

int CommCarrierLost(Door& door) {
  if (door.kit.Port == 0) return 0;
  return CarrierLost(door.kit) ? 1 : 0;
}

void CommSetDtr(Door& door, int on) {
  if (!door.kit.line) return;
  door.kit.line->SetDtr(on != 0);
  door.kit.Dtr = on != 0;
}

void CommSetRts(Door& door, int on) {
  if (!door.kit.line) return;
  door.kit.line->SetRts(on != 0);
  door.kit.Rts = on != 0;
}

void CommSetBreak(Door& door, int on) {
  if (door.kit.line) door.kit.line->SetBreak(on != 0);
}

uint8_t CommModemStatus(Door& door) { return door.kit.line ? door.kit.line->ModemStatus() : 0; }

}  // namespace tallowick

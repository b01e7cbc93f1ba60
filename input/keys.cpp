#include "input/keys.h"

#include <cstdlib>

#include "comm/multitasker.h"
#include "comm/serial_kit.h"
#include "input/status_bar.h"
#include "input/watchdogs.h"
#include "session/door.h"

namespace tallowick {
namespace {

constexpr char kEsc = 27;

}  // namespace

std::string LocalKeyText(Door& door) {
  if (!door.machine.KeyPending()) return {};
  KeyStroke key = door.machine.ReadKey();
  if (key.Char != 0) return std::string(1, static_cast<char>(key.Char));
  return std::string(1, '\0') + static_cast<char>(key.Scan);
}

int ReadLocalKey(Door& door) {
  if (!door.machine.KeyPending()) return 0;
  KeyStroke key = door.machine.ReadKey();
  return key.Char != 0 ? key.Char : -key.Scan;
}

int LocalKeyPending(Door& door) { return door.machine.KeyPending() ? -1 : 0; }

int AltState(Door& door) { return (door.machine.ShiftFlags() & kAltHeld) ? 0 : -1; }

uint32_t TickCount(Door& door) { return door.machine.TickCount(); }

void WaitTicks(Door& door, int n) {
  int changes = std::abs(n);
  uint8_t last = TickCount(door) & 0xFF;
  while (changes > 0) {
    uint8_t now = TickCount(door) & 0xFF;
    if (now != last) {
      last = now;
      --changes;
    }
  }
}

std::string RawGetKey(Door& door) {
  UpdateStatusAndClock(door, 0);
  std::string key = LocalKeyText(door);
  if (!key.empty()) return key;
  if (door.session.LocalMode == 0 && CommCharsWaiting(door) != 0) {
    return std::string(1, static_cast<char>(CommReadChar(door)));
  }
  return {};
}

std::string GetKeyWait(Door& door) {
  UpdateStatusAndClock(door, 0);
  for (;;) {
    WaitForKeyIdle(door);
    std::string key = RawGetKey(door);
    if (!key.empty()) return key;
  }
}

std::string GetKeyDecoded(Door& door) {
  const Session& s = door.session;
  std::string key = RawGetKey(door);
  if (key.size() == 1 && key[0] == kEsc) {
    WaitTicks(door, 1);
    if (KeyWaiting(door) == 0) return {};  // a lone ESC gives no key
    if (GetKeyWait(door) != "[") return {};
    std::string final = GetKeyWait(door);
    if (final == "A") return s.KeyUp;
    if (final == "B") return s.KeyDown;
    if (final == "C") return s.KeyRight;
    if (final == "D") return s.KeyLeft;
    if (final == "H") return s.KeyHome;
    if (final == "K") return s.KeyEnd;
    return {};
  }
  if (key == s.KeyUp || key == s.KeyDown || key == s.KeyRight || key == s.KeyLeft ||
      key == s.KeyHome || key == s.KeyEnd || key == s.KeyDel) {
    return key;
  }
  if (key.size() == 2) return {};  // function keys and the like are dropped
  return key;
}

std::string NextDecodedKey(Door& door) {
  for (;;) {
    WaitForKeyIdle(door);
    std::string key = GetKeyDecoded(door);
    if (!key.empty()) return key;
  }
}

int KeyWaiting(Door& door) {
  // The machine may know at once that nothing waits anywhere: then there is
  // no key, no sysop key, no byte and no lost carrier to act on.
  SerialKit& kit = door.kit;
  if (kit.line && kit.Queue.Count() == 0 && door.machine.NothingWaiting(*kit.line)) return 0;
  CheckSysopKeysAndCarrier(door);
  if (LocalKeyPending(door) != 0) return 1;
  return CommCharsWaiting(door);
}

void WaitForKeyIdle(Door& door) {
  InputState& in = door.input;
  in.IdleStartSecond = static_cast<int32_t>(TickCount(door) / 18);
  bool warned = false;
  for (;;) {
    if (KeyWaiting(door) != 0) {
      door.machine.SetNextClockWork(std::nullopt);
      return;
    }
    if (door.session.Settings[DoorSetting::MultitaskerSupport] == 1) ReleaseTimeSlice(door);
    CheckSysopKeysAndCarrier(door);
    const uint32_t ticks = TickCount(door);
    in.IdleNowSecond = static_cast<int32_t>(ticks / 18);
    UpdateStatusAndClock(door, 0);
    CheckInactivity(door, warned);
    // Until then only a key, a byte or a hang-up can change anything here:
    // the machine may sleep through the seconds between.
    door.machine.SetNextClockWork(NextClockWork(door, warned, ticks));
  }
}

void FlushInput(Door& door) {
  CommFlushInput(door);
  while (!LocalKeyText(door).empty()) {
  }
}

int WaitKeyTicks(Door& door, int n) {
  for (int round = 0; round < n; ++round) {
    WaitTicks(door, 1);
    CheckSysopKeysAndCarrier(door);
    if (CommCharsWaiting(door) != 0 || LocalKeyPending(door) != 0) return 1;
  }
  return 0;
}

}  // namespace tallowick

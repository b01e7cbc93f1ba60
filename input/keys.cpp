#include "input/keys.h"

#include <vector>

#include "comm/multitasker.h"
#include "comm/serial_kit.h"
#include "input/sysop.h"
#include "input/watchdogs.h"
#include "platform/key_decoder.h"
#include "session/door.h"

namespace tallowick {
namespace {

// What a caller's terminal sends for its keys: the ANSI cursor keys, ESC "["
// and a capital letter. The byte after "[" is the final byte whatever it is
// (ESC [ 1 ; 5 A ends at the 1, and ";5A" are keys of their own); an ESC
// before anything but "[" is dropped with that byte, and so is a lone ESC.
// Every other byte is a character as it comes.
constexpr FinalKey kCallerFinals[] = {
    {'A', kScanUp},   {'B', kScanDown}, {'C', kScanRight},
    {'D', kScanLeft}, {'H', kScanHome}, {'K', kScanEnd},
};
constexpr KeyTable kCallerKeys{
    .Introducers = "[",
    .Parameters = false,
    .Finals = kCallerFinals,
    .Numbers = {},
    .EscIsAlt = false,
    .LoneEscIsKey = false,
    .DelIsBackspace = false,
    .FromUnicode = nullptr,
};

// True for the key texts input routines compare against.
bool IsSessionKey(const Session& s, const std::string& key) {
  return key == s.KeyUp || key == s.KeyDown || key == s.KeyRight || key == s.KeyLeft ||
         key == s.KeyHome || key == s.KeyEnd || key == s.KeyDel;
}

// The key text of a decoded key: a character as one byte, a cursor key as the
// session's text for it, and any other key as the empty text.
std::string KeyText(const Session& s, const DecodedKey& key) {
  if (key.Char != 0) return std::string(1, static_cast<char>(key.Char));
  switch (key.Scan) {
    case kScanUp: return s.KeyUp;
    case kScanDown: return s.KeyDown;
    case kScanRight: return s.KeyRight;
    case kScanLeft: return s.KeyLeft;
    case kScanHome: return s.KeyHome;
    case kScanEnd: return s.KeyEnd;
    case kScanDelete: return s.KeyDel;
    default: return {};
  }
}

bool VtCaller(const Door& door) {
  return door.session.Family == TerminalFamily::Utf8 && door.session.LocalMode == 0;
}

// Takes a UTF-8 caller's waiting bytes through its key decoder; true when a
// key text waits. An ESC not yet followed by the rest of its sequence gets a
// tick for it, and then stands alone.
bool TakeVtKeys(Door& door) {
  InputState& in = door.input;
  std::vector<DecodedKey> keys;
  auto feed = [&] {
    uint8_t bytes[64];
    size_t count = 0;
    while (count < sizeof bytes && CommCharsWaiting(door) != 0) bytes[count++] = CommReadChar(door);
    in.VtDecoder.Feed(bytes, count, keys);
    return count;
  };
  while (feed() != 0) {
  }
  if (in.VtDecoder.Pending()) {
    WaitTicks(door, 1);
    while (feed() != 0) {
    }
    if (in.VtDecoder.Pending() && CommCharsWaiting(door) == 0) in.VtDecoder.Flush(keys);
  }
  for (const DecodedKey& key : keys) {
    std::string text = KeyText(door.session, key);
    if (!text.empty()) in.VtKeys.push_back(std::move(text));
  }
  return !in.VtKeys.empty();
}

}  // namespace

std::string CallerKey(Door& door) {
  if (door.session.LocalMode != 0) return {};
  if (!VtCaller(door)) {
    if (CommCharsWaiting(door) == 0) return {};
    return std::string(1, static_cast<char>(CommReadChar(door)));
  }
  if (door.input.VtKeys.empty() && !TakeVtKeys(door)) return {};
  std::string key = std::move(door.input.VtKeys.front());
  door.input.VtKeys.pop_front();
  return key;
}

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

std::string RawGetKey(Door& door) {
  UpdateStatusAndClock(door, 0);
  std::string key = LocalKeyText(door);
  if (!key.empty()) return key;
  return CallerKey(door);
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
  if (key.size() != 1) {
    // No key, or a local key without a character: function keys and the
    // like are dropped.
    return IsSessionKey(s, key) ? key : std::string();
  }
  // A character from either side goes through the caller's key decoder, which
  // holds an ESC until it knows whether a sequence follows.
  KeyDecoder decoder(kCallerKeys);
  std::vector<DecodedKey> keys;
  decoder.Feed(key, keys);
  if (decoder.Pending()) {
    // An ESC: when nothing more came within a tick, it stands alone. Once
    // more came, the rest of the sequence is awaited as any key is.
    WaitTicks(door, 1);
    if (KeyWaiting(door) == 0) decoder.Flush(keys);
    while (decoder.Pending()) {
      std::string next = GetKeyWait(door);
      // A local key without a character is no byte of the sequence: it cuts
      // the sequence short and is gone with it.
      if (next.size() == 1) {
        decoder.Feed(next, keys);
      } else {
        decoder.Flush(keys);
      }
    }
  }
  return keys.empty() ? std::string() : KeyText(s, keys.front());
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
  const bool vt = VtCaller(door);
  if (vt && !door.input.VtKeys.empty()) return 1;
  if (kit.line && kit.Queue.Count() == 0 && door.machine.NothingWaiting(*kit.line)) return 0;
  CheckSysopKeysAndCarrier(door);
  if (LocalKeyPending(door) != 0) return 1;
  if (vt) return TakeVtKeys(door) ? 1 : 0;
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
  std::vector<DecodedKey> dropped;
  door.input.VtDecoder.Flush(dropped);
  door.input.VtKeys.clear();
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

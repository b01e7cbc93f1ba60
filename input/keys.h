// One key stream from two keyboards: the sysop's local keyboard, always looked
// at first, and the caller's terminal, whose keys arrive as bytes on the line.
//
// A key is a text of 0 bytes (none), 1 byte (a character from either side) or
// 2 bytes (byte 0 and a PC scan code: a local key without a character). No
// reader echoes anything. Every wait keeps the session alive: the sysop's hot
// keys, the carrier, the status clock and the inactivity limit are all
// watched there, so any wait may run chat or a shell, or end the door.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "input/clock.h"  // TickCount and WaitTicks: the waits here count ticks
#include "platform/terminal_keys.h"

namespace tallowick {

struct Door;

// The door-wide state of key input and its watchdogs.
struct InputState {
  int32_t IdleStartSecond = 0;  // tick count / 18 when the current wait began
  int32_t IdleNowSecond = 0;    // tick count / 18 at the wait's latest pass
  int16_t InDosShell = 0;       // 1 while the sysop's DOS shell runs
  int16_t ChatMinutesLeft = 0;  // minutes left when the clock was frozen for chat
  // A UTF-8 caller's keys: its bytes through the VT key decoder, and the key
  // texts decoded and not yet taken.
  KeyDecoder VtDecoder{VtCallerKeys()};
  std::deque<std::string> VtKeys;
};

// The PC keyboard and timer services.
// The next local key as a key text; empty when none is pending.
std::string LocalKeyText(Door& door);
// The next local key as a number: its character, else its negated scan code
// (Alt-C gives -46); 0 when none is pending.
int ReadLocalKey(Door& door);
// -1 when a local key waits (it stays in the buffer), else 0.
int LocalKeyPending(Door& door);
// 0 while an Alt key is held (the next key waiting was typed with Alt), else -1.
int AltState(Door& door);

// A key from either side without waiting; empty when there is none.
std::string RawGetKey(Door& door);
// The caller's next key without waiting; empty when there is none. A BBS
// caller's key is its next byte. A UTF-8 caller's bytes are decoded as a VT
// terminal sends them: a UTF-8 character is its code page 437 byte (dropped
// when it has none), DEL is Backspace (8), cursor, Home, End and Delete keys
// are the session's key texts, other keys are dropped whole; an ESC whose
// sequence is not complete is waited on for a tick.
std::string CallerKey(Door& door);
// Waits for a key from either side; never empty.
std::string GetKeyWait(Door& door);
// A key with the caller's cursor sequences (ESC [ A ...) decoded into the
// local cursor keys' texts and other two-byte keys dropped; empty when there
// is no key. Waits only inside an escape sequence.
std::string GetKeyDecoded(Door& door);
// Waits for a key from either side (WaitForKeyIdle, then GetKeyDecoded)
// until one is not empty: what menus and fields read.
std::string NextDecodedKey(Door& door);
// 1 when a local key waits, else whether the caller's bytes wait (1 or 0).
// More than a question: it polls the carrier and the sysop's hot keys first,
// so it may run chat or a shell, or end the door (a lost carrier, Alt-X).
int KeyWaiting(Door& door);
// Returns once a key waits from either side; the key is not taken. Every
// pass runs the watchdogs and the sysop's keys, so it may run chat or a
// shell, or end the door (inactivity, time, carrier, Alt-X).
void WaitForKeyIdle(Door& door);
// Discards every byte from the caller and every pending local key.
void FlushInput(Door& door);
// 1 when input came from either side within n ticks, else 0; it is not taken.
int WaitKeyTicks(Door& door, int n);

}  // namespace tallowick

// The keys of the sysop's terminal: what a modern terminal sends for them,
// as a table for the key decoder.
//
// Printable and control bytes are characters (Backspace, sent as DEL by most
// terminals, is the PC's 8). Cursor, editing and function keys (ECMA-48 CSI
// and SS3 forms, with or without modifier parameters) become byte 0 and the
// PC scan code. ESC followed at once by another key is that key with Alt held,
// the way terminals send Alt: Alt and a letter gives the letter key's scan
// code, Alt and a digit, "-" or "=" the scan codes of those keys. UTF-8
// characters become their code page 437 bytes. A lone ESC is the ESC key once
// the time-out says no more came.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"

namespace tallowick {

const KeyTable& TerminalKeys();

// The keys of a caller's VT terminal: the same sequences and characters, but
// a caller has no Alt key for the door (an ESC before another key is dropped
// with that key, so no letter of a sequence leaks into input) and a lone ESC
// is the ESC key.
const KeyTable& VtCallerKeys();

// A decoder of the sysop's terminal's keys.
class TerminalKeyDecoder : public KeyDecoder {
 public:
  TerminalKeyDecoder() : KeyDecoder(TerminalKeys()) {}
};

// The code page 437 byte for a Unicode character; 0 when it has none.
uint8_t UnicodeToCp437(char32_t c);

}  // namespace tallowick

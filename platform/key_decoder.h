// Turns what a modern terminal sends for the sysop's keys into PC keys.
//
// Printable and control bytes are characters (Backspace, sent as DEL by most
// terminals, is the PC's 8). Cursor, editing and function keys (ECMA-48 CSI
// and SS3 forms, with or without modifier parameters) become byte 0 and the
// PC scan code. ESC followed at once by another key is that key with Alt held,
// the way terminals send Alt: Alt and a letter gives the letter key's scan
// code, Alt and a digit, "-" or "=" the scan codes of those keys. UTF-8
// characters become their code page 437 bytes. A lone ESC is byte 27; since
// it may be the start of a sequence, it is held until Flush says no more came.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick {

struct DecodedKey {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool Alt = false;
  bool operator==(const DecodedKey&) const = default;
};

class KeyDecoder {
 public:
  // Decodes bytes into keys; an incomplete sequence at the end is kept.
  void Feed(const uint8_t* bytes, size_t size, std::vector<DecodedKey>& keys);
  // Takes what is kept as it stands (a lone ESC, or a sequence cut short).
  void Flush(std::vector<DecodedKey>& keys);
  // True while an incomplete sequence waits for more bytes.
  bool Pending() const { return !pending_.empty(); }

 private:
  // Decodes from the start of pending_: the bytes used, or 0 when more are needed.
  size_t DecodeOne(bool final, std::vector<DecodedKey>& keys);
  std::string pending_;
};

// The PC scan code of a letter or digit key, for Alt combinations; 0 for none.
uint8_t AltScanCode(uint8_t ch);

// The code page 437 byte for a Unicode character; 0 when it has none.
uint8_t UnicodeToCp437(char32_t c);

}  // namespace tallowick

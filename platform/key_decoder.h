// One decoder for the keys of both sides: the bytes a terminal sends become
// PC keys, by a table of what that terminal sends.
//
// A key is a character, or byte 0 and a PC scan code for a key without one
// (cursor, editing and function keys), possibly with Alt held. Key sequences
// start with ESC, and ESC is also a key of its own, so an ESC is held until
// the bytes after it, or the time-out (Flush), tell which it is. What differs
// between terminals is data, a KeyTable: the bytes after ESC that open a
// sequence (CSI "[" and SS3 "O" in ECMA-48), whether parameters come before
// the final byte, the final bytes and numbers (ESC [ n ~) that name keys, what
// ESC before another byte means, what a lone ESC is, Backspace sent as DEL,
// and UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick {

// Scan codes of the PC keyboard.
inline constexpr uint8_t kScanEsc = 0x01, kScanUp = 0x48, kScanDown = 0x50, kScanLeft = 0x4B,
                         kScanRight = 0x4D, kScanHome = 0x47, kScanEnd = 0x4F, kScanPageUp = 0x49,
                         kScanPageDown = 0x51, kScanInsert = 0x52, kScanDelete = 0x53;
// F1-F10 are 3Bh-44h, F11 and F12 85h and 86h.
constexpr uint8_t FunctionKeyScan(int n) {
  return n >= 1 && n <= 10 ? static_cast<uint8_t>(0x3B + n - 1) : n == 11 ? 0x85 : n == 12 ? 0x86 : 0;
}

struct DecodedKey {
  uint8_t Char = 0;
  uint8_t Scan = 0;
  bool Alt = false;
  bool operator==(const DecodedKey&) const = default;
};

// A key named by the final byte of a sequence (ESC [ A).
struct FinalKey {
  uint8_t Final;
  uint8_t Scan;
};

// A key named by its number before a tilde (ESC [ 3 ~).
struct NumberKey {
  int Number;
  uint8_t Scan;
};

// What one kind of terminal sends for its keys.
struct KeyTable {
  // The bytes after ESC that open a key sequence.
  std::string_view Introducers;
  // Whether parameters and intermediates (bytes 20h-3Fh) may come between the
  // introducer and the final byte, a modifier among them (ESC [ 1 ; 3 A is
  // Alt-Up). Without them the byte after the introducer is the final byte,
  // whatever it is.
  bool Parameters = false;
  std::span<const FinalKey> Finals;
  // Only with parameters: the keys of ESC [ n ~.
  std::span<const NumberKey> Numbers;
  // ESC followed by a byte that opens no sequence: that key with Alt held, the
  // way terminals send Alt (ESC and a second ESC, or a byte from 80h on, is
  // then a lone ESC and that byte). Else both bytes are dropped.
  bool EscIsAlt = false;
  // What ESC alone is once the time-out says nothing follows: the ESC key
  // (27 with its scan code), else no key.
  bool LoneEscIsKey = false;
  // DEL (127), which most terminals send for Backspace, is the PC's 8.
  bool DelIsBackspace = false;
  // Bytes from 80h on are UTF-8, each character given by this as a code page
  // 437 byte (0 when it has none: dropped). Without it they are characters as
  // they are.
  uint8_t (*FromUnicode)(char32_t) = nullptr;
};

class KeyDecoder {
 public:
  // The table is kept by reference: a constant that outlives the decoder.
  explicit KeyDecoder(const KeyTable& table) : table_(&table) {}

  // Decodes bytes into keys; an incomplete sequence at the end is kept.
  void Feed(const uint8_t* bytes, size_t size, std::vector<DecodedKey>& keys);
  void Feed(std::string_view bytes, std::vector<DecodedKey>& keys) {
    Feed(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), keys);
  }
  // The time-out: takes what is kept as it stands (a lone ESC, or a sequence
  // cut short).
  void Flush(std::vector<DecodedKey>& keys);
  // True while an incomplete sequence waits for more bytes.
  bool Pending() const { return !pending_.empty(); }

 private:
  // Decodes from the start of pending_: the bytes used, or 0 when more are needed.
  size_t DecodeOne(bool final, std::vector<DecodedKey>& keys);
  // The same for a sequence: ESC, an introducer, and what follows.
  size_t DecodeSequence(bool final, std::vector<DecodedKey>& keys);
  DecodedKey Character(uint8_t c, bool alt) const;

  const KeyTable* table_;
  std::string pending_;
};

// The PC scan code of a letter or digit key, for Alt combinations; 0 for none.
uint8_t AltScanCode(uint8_t ch);

}  // namespace tallowick

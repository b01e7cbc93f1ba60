#include "platform/key_decoder.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

#include "platform/cp437.h"

namespace tallowick {
namespace {

constexpr uint8_t kEsc = 27;
// The most parameter bytes a key sequence carries.
constexpr size_t kLongestParameters = 16;

// Scan codes of the PC keyboard.
constexpr uint8_t kUp = 0x48, kDown = 0x50, kLeft = 0x4B, kRight = 0x4D, kHome = 0x47,
                  kEnd = 0x4F, kPageUp = 0x49, kPageDown = 0x51, kInsert = 0x52, kDelete = 0x53;

uint8_t FunctionKey(int n) {  // F1-F10: 3Bh-44h; F11, F12: 85h, 86h
  if (n >= 1 && n <= 10) return static_cast<uint8_t>(0x3B + n - 1);
  if (n == 11) return 0x85;
  if (n == 12) return 0x86;
  return 0;
}

// The scan code of a final byte after CSI or SS3 (A-D arrows, H/F Home/End,
// P-S F1-F4); 0 for none.
uint8_t FinalScan(uint8_t final) {
  switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': return FunctionKey(1);
    case 'Q': return FunctionKey(2);
    case 'R': return FunctionKey(3);
    case 'S': return FunctionKey(4);
    default: return 0;
  }
}

// The scan code of ESC [ n ~.
uint8_t TildeScan(int n) {
  switch (n) {
    case 1: case 7: return kHome;
    case 2: return kInsert;
    case 3: return kDelete;
    case 4: case 8: return kEnd;
    case 5: return kPageUp;
    case 6: return kPageDown;
    case 11: case 12: case 13: case 14: case 15: return FunctionKey(n == 15 ? 5 : n - 10);
    case 17: case 18: case 19: case 20: case 21: return FunctionKey(n - 11);
    case 23: case 24: return FunctionKey(n - 12);
    default: return 0;
  }
}

// The length of a UTF-8 sequence from its first byte; 0 for a byte that
// cannot start one.
size_t Utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

DecodedKey Character(uint8_t c, bool alt) {
  if (c == 127) c = 8;  // Backspace
  if (alt) {
    uint8_t scan = AltScanCode(c);
    if (scan != 0) return {0, scan, true};
  }
  return {c, 0, alt};
}

}  // namespace

uint8_t AltScanCode(uint8_t ch) {
  static constexpr char kRows[] = "qwertyuiop\0asdfghjkl\0zxcvbnm";
  static constexpr uint8_t kRowStart[] = {0x10, 0x1E, 0x2C};
  if (ch >= 'A' && ch <= 'Z') ch = static_cast<uint8_t>(ch + 32);
  int row = 0, column = 0;
  for (char c : std::string_view(kRows, sizeof kRows - 1)) {
    if (c == '\0') {
      ++row;
      column = 0;
      continue;
    }
    if (c == static_cast<char>(ch)) return static_cast<uint8_t>(kRowStart[row] + column);
    ++column;
  }
  if (ch >= '1' && ch <= '9') return static_cast<uint8_t>(0x78 + ch - '1');
  if (ch == '0') return 0x81;
  if (ch == '-') return 0x82;
  if (ch == '=') return 0x83;
  return 0;
}

uint8_t UnicodeToCp437(char32_t c) {
  if (c >= 32 && c < 127) return static_cast<uint8_t>(c);
  for (int b = 128; b < 256; ++b) {
    if (Cp437ToUnicode(static_cast<unsigned char>(b)) == c) return static_cast<uint8_t>(b);
  }
  return 0;
}

size_t KeyDecoder::DecodeOne(bool final, std::vector<DecodedKey>& keys) {
  const std::string& p = pending_;
  uint8_t first = static_cast<uint8_t>(p[0]);
  if (first >= 0x80) {
    size_t length = Utf8Length(first);
    if (length == 0) return 1;  // a stray byte: dropped
    if (p.size() < length) return final ? p.size() : 0;
    char32_t c = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      uint8_t b = static_cast<uint8_t>(p[i]);
      if ((b & 0xC0) != 0x80) return i;  // broken: dropped up to here
      c = (c << 6) | (b & 0x3F);
    }
    uint8_t cp437 = UnicodeToCp437(c);
    if (cp437 != 0) keys.push_back({cp437, 0, false});
    return length;
  }
  if (first != kEsc) {
    keys.push_back(Character(first, false));
    return 1;
  }
  if (p.size() == 1) {
    if (!final) return 0;
    keys.push_back({kEsc, 0x01, false});  // a lone ESC
    return 1;
  }
  uint8_t second = static_cast<uint8_t>(p[1]);
  if (second == '[' || second == 'O') {
    // CSI: parameters and intermediates (0x20-0x3F), then a final byte.
    size_t i = 2;
    while (i < p.size() && static_cast<uint8_t>(p[i]) >= 0x20 && static_cast<uint8_t>(p[i]) <= 0x3F) ++i;
    if (i - 2 > kLongestParameters) {
      // No key is that long: dropped with its final byte.
      if (i < p.size()) return i + 1;
      if (final) return i;
      // Cut short: the sequence waits for its final byte like any other, so
      // that the bytes after it are read the same however the reads fall, but
      // holds no more parameters than it takes to know it is too long.
      pending_.resize(2 + kLongestParameters + 1);
      return 0;
    }
    if (i >= p.size()) {
      if (!final) return 0;
      keys.push_back(Character(second, true));  // cut short: Alt-[ or Alt-O
      return 2;
    }
    uint8_t last = static_cast<uint8_t>(p[i]);
    std::string params = p.substr(2, i - 2);
    int n = 0;
    for (char c : params) {
      if (c < '0' || c > '9') break;
      // Held at 1000, past every key's number, so that sixteen digits cannot overflow.
      n = std::min(n * 10 + (c - '0'), 1000);
    }
    // A modifier parameter (ESC [ 1 ; 3 A) of 3, 4, 7 or 8 includes Alt.
    size_t semi = params.find(';');
    int modifier = semi == std::string::npos ? 1 : std::atoi(params.c_str() + semi + 1);
    bool alt = modifier == 3 || modifier == 4 || modifier == 7 || modifier == 8;
    uint8_t scan = last == '~' ? TildeScan(n) : FinalScan(last);
    if (scan != 0) keys.push_back({0, scan, alt});
    return i + 1;  // unknown sequences are dropped whole
  }
  if (second == kEsc) {  // ESC ESC: Alt-ESC, taken as a lone ESC
    keys.push_back({kEsc, 0x01, false});
    return 1;
  }
  if (second >= 0x80) {
    keys.push_back({kEsc, 0x01, false});
    return 1;
  }
  keys.push_back(Character(second, true));
  return 2;
}

void KeyDecoder::Feed(const uint8_t* bytes, size_t size, std::vector<DecodedKey>& keys) {
  pending_.append(reinterpret_cast<const char*>(bytes), size);
  while (!pending_.empty()) {
    size_t used = DecodeOne(false, keys);
    if (used == 0) break;
    pending_.erase(0, used);
  }
}

void KeyDecoder::Flush(std::vector<DecodedKey>& keys) {
  while (!pending_.empty()) pending_.erase(0, DecodeOne(true, keys));
}

}  // namespace tallowick

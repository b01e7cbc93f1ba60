#include "platform/key_decoder.h"

#include <algorithm>
#include <cstdlib>

namespace tallowick {
namespace {

constexpr uint8_t kEsc = 27;
constexpr uint8_t kDel = 127;
constexpr DecodedKey kEscKey{kEsc, kScanEsc, false};
// The most parameter bytes a key sequence carries.
constexpr size_t kLongestParameters = 16;

// The length of a UTF-8 sequence from its first byte; 0 for a byte that
// cannot start one.
size_t Utf8Length(uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

bool IsParameter(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

// The scan code a table gives a final byte or a number; 0 for none.
uint8_t FinalScan(std::span<const FinalKey> keys, uint8_t final) {
  for (const FinalKey& key : keys) {
    if (key.Final == final) return key.Scan;
  }
  return 0;
}
uint8_t NumberScan(std::span<const NumberKey> keys, int number) {
  for (const NumberKey& key : keys) {
    if (key.Number == number) return key.Scan;
  }
  return 0;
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

DecodedKey KeyDecoder::Character(uint8_t c, bool alt) const {
  if (c == kDel && table_->DelIsBackspace) c = 8;
  if (alt) {
    uint8_t scan = AltScanCode(c);
    if (scan != 0) return {0, scan, true};
  }
  return {c, 0, alt};
}

size_t KeyDecoder::DecodeOne(bool final, std::vector<DecodedKey>& keys) {
  const std::string& p = pending_;
  uint8_t first = static_cast<uint8_t>(p[0]);
  if (first >= 0x80 && table_->FromUnicode != nullptr) {
    size_t length = Utf8Length(first);
    if (length == 0) return 1;  // a stray byte: dropped
    if (p.size() < length) return final ? p.size() : 0;
    char32_t c = first & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
      uint8_t b = static_cast<uint8_t>(p[i]);
      if ((b & 0xC0) != 0x80) return i;  // broken: dropped up to here
      c = (c << 6) | (b & 0x3F);
    }
    uint8_t cp437 = table_->FromUnicode(c);
    if (cp437 != 0) keys.push_back({cp437, 0, false});
    return length;
  }
  if (first != kEsc) {
    keys.push_back(Character(first, false));
    return 1;
  }
  if (p.size() == 1) {
    if (!final) return 0;
    if (table_->LoneEscIsKey) keys.push_back(kEscKey);
    return 1;
  }
  uint8_t second = static_cast<uint8_t>(p[1]);
  if (table_->Introducers.find(static_cast<char>(second)) != std::string_view::npos) {
    return DecodeSequence(final, keys);
  }
  if (!table_->EscIsAlt) return 2;  // no key: dropped with the byte after it
  if (second == kEsc || second >= 0x80) {  // ESC ESC (Alt-ESC) and ESC before a non-ASCII byte
    keys.push_back(kEscKey);
    return 1;
  }
  keys.push_back(Character(second, true));
  return 2;
}

size_t KeyDecoder::DecodeSequence(bool final, std::vector<DecodedKey>& keys) {
  const std::string& p = pending_;
  const uint8_t second = static_cast<uint8_t>(p[1]);
  size_t i = 2;
  if (table_->Parameters) {
    while (i < p.size() && IsParameter(static_cast<uint8_t>(p[i]))) ++i;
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
  }
  if (i >= p.size()) {
    if (!final) return 0;
    if (!table_->EscIsAlt) return i;  // cut short: no key
    keys.push_back(Character(second, true));  // cut short: Alt-[ or Alt-O
    return 2;
  }
  uint8_t last = static_cast<uint8_t>(p[i]);
  std::string_view params(p.data() + 2, i - 2);
  int n = 0;
  for (char c : params) {
    if (c < '0' || c > '9') break;
    // Held at 1000, past every key's number, so that sixteen digits cannot overflow.
    n = std::min(n * 10 + (c - '0'), 1000);
  }
  // A modifier parameter (ESC [ 1 ; 3 A) of 3, 4, 7 or 8 includes Alt.
  size_t semi = params.find(';');
  int modifier = semi == std::string_view::npos ? 1 : std::atoi(p.c_str() + 2 + semi + 1);
  bool alt = modifier == 3 || modifier == 4 || modifier == 7 || modifier == 8;
  uint8_t scan = last == '~' ? NumberScan(table_->Numbers, n) : FinalScan(table_->Finals, last);
  if (scan != 0) keys.push_back({0, scan, alt});
  return i + 1;  // unknown sequences are dropped whole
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

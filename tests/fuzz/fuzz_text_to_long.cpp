// Takes numbers from arbitrary texts and compares TextToLong with a plain
// reading of the rule, written here without the library's shortcuts: blanks
// (byte 32) skipped, an optional minus, then decimal digits held at the
// largest 32-bit value of their sign, or after an ampersand and one more
// character the hexadecimal digits, of which the low 32 bits are kept.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "session/text_to_long.h"

#define FUZZ_CHECK(condition)           \
  do {                                  \
    if (!(condition)) __builtin_trap(); \
  } while (0)

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int32_t Reference(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  if (i < text.size() && text[i] == '&') {
    i += 2;  // the ampersand and the character that names the base
    uint32_t low = 0;
    for (; i < text.size() && HexValue(text[i]) >= 0; ++i) {
      low = static_cast<uint32_t>((uint64_t{low} * 16 + static_cast<uint64_t>(HexValue(text[i]))) &
                                  0xFFFFFFFFu);
    }
    if (negative) low = ~low + 1;
    // The low 32 bits read as a signed number.
    return low <= 0x7FFFFFFFu
               ? static_cast<int32_t>(low)
               : static_cast<int32_t>(static_cast<int64_t>(low) - (int64_t{1} << 32));
  }
  // The digits as a text: leading zeros do not count towards the size.
  std::string digits;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (digits.empty() && text[i] == '0') continue;
    digits += text[i];
  }
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  if (digits.size() > 10) return negative ? static_cast<int32_t>(kMin) : static_cast<int32_t>(kMax);
  int64_t value = digits.empty() ? 0 : std::stoll(digits);
  if (negative) return static_cast<int32_t>(-value < kMin ? kMin : -value);
  return static_cast<int32_t>(value > kMax ? kMax : value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FUZZ_CHECK(tallowick::TextToLong(text) == Reference(text));
  return 0;
}

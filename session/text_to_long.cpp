/*
 * Turns text into a 32-bit number by one rule, decimal or hexadecimal after an ampersand,
 * saturating or wrapping as the header describes.
 */
#include "session/text_to_long.h"

#include <limits>

namespace tallowick {
namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

int32_t TextToLong(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = i < text.size() && text[i] == '-';
  if (negative) ++i;

  if (i < text.size() && text[i] == '&') {
    uint32_t value = 0;
    // i += 2 skips the ampersand and the letter after it, so "-&H1F" gives -31; the digits are
    // shifted in four bits at a time and the high bits fall off.
    for (i += 2; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
      value = (value << 4) | static_cast<uint32_t>(HexDigit(text[i]));
    }
    return static_cast<int32_t>(negative ? 0u - value : value);
  }

  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  int64_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + (text[i] - '0');
    // Value is capped at one past the largest int32_t, so "-99999999999" gives the smallest
    // int32_t and "99999999999" gives the largest.
    if (value > kMax + 1) value = kMax + 1;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > kMax ? kMax : value);
}

}  // namespace tallowick

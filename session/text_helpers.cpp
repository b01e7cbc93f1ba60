/*
 * Text helpers for drop-file and record data: splitting at a delimiter, length-prefixed strings of
 * fixed records, ASCII upper-casing and name capitals, and decimal text.
 */
#include "session/text_helpers.h"

namespace tallowick {

void SplitWords(const std::string& text, std::vector<std::string>& words, int& count,
                const std::string& delimiter) {
  const int wanted = count;
  words.clear();
  size_t start = 0;
  // Example: "a,,b" with "," and count 5 gives "a", "", "b" and count 3; with count 2 it gives
  // "a", "" and drops "b".
  while (static_cast<int>(words.size()) < wanted && !delimiter.empty()) {
    size_t found = text.find(delimiter, start);
    if (found == std::string::npos) break;
    words.push_back(text.substr(start, found - start));
    start = found + delimiter.size();
  }
  // The rest after the last delimiter becomes the final word, even when empty ("a," gives "a" and
  // ""); an empty text gives no words at all.
  if (static_cast<int>(words.size()) < wanted && !text.empty()) {
    words.push_back(text.substr(start));
  }
  count = static_cast<int>(words.size());
}

std::string LengthPrefixedText(const std::string& text) {
  if (text.empty()) return {};
  // substr stops at the text's end, so "\x05abc" gives "abc".
  return text.substr(1, static_cast<unsigned char>(text[0]));
}

std::string MakeLengthPrefixed(const std::string& text) {
  std::string body = text.substr(0, 255);
  // The prefix is a single char; 255 still fits in it as an unsigned byte value.
  return static_cast<char>(body.size()) + body;
}

int AscOrZero(const std::string& text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text[0]);
}

std::string UpperCase(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

std::string ProperName(std::string& text) {
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
  auto upper = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
  if (text.empty()) return text;
  for (char& c : text) c = lower(c);
  text[0] = upper(text[0]);
  // Each apostrophe, blank, hyphen or full stop capitalises the character after it; the last
  // character has none after it.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] == '\'' || text[i] == ' ' || text[i] == '-' || text[i] == '.') {
      text[i + 1] = upper(text[i + 1]);
    }
  }
  return text;
}

std::string IntToText(long value) { return std::to_string(value); }

}  // namespace tallowick

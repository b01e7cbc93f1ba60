// Small text helpers door programs use around drop files and records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick {

// Splits text at each occurrence of delimiter into at most count words (count
// holds the largest number wanted on entry and the number stored on return).
// Two delimiters that touch give an empty word; once count words are stored,
// the rest of the text is dropped. An empty delimiter is never found.
void SplitWords(const std::string& text, std::vector<std::string>& words, int& count,
                const std::string& delimiter);

// The text of a length-prefixed string as fixed-width records store it: the
// bytes after the first, as many as the first byte's value says (fewer when
// the text ends sooner).
std::string LengthPrefixedText(const std::string& text);

// One byte holding the text's length, then the text. A text longer than 255
// bytes is cut to 255, the most one length byte can count.
std::string MakeLengthPrefixed(const std::string& text);

// The code of the text's first byte, or 0 when the text is empty.
int AscOrZero(const std::string& text);

// The text with the ASCII letters a-z made capitals, as DOS upper-cases.
std::string UpperCase(std::string text);

// Capitalises a name in place ("o'BRIEN-smith jr." becomes "O'Brien-Smith Jr.")
// and returns it.
std::string ProperName(std::string& text);

// Decimal text without blanks.
std::string IntToText(long value);

}  // namespace tallowick

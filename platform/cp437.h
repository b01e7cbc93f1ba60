// Code page 437, the PC's character set, shown as Unicode.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

// The glyph a PC shows for a byte. Control bytes have glyphs too (byte 1 is a
// smiling face), so a text never carries a control code onto a terminal.
char32_t Cp437ToUnicode(unsigned char byte);

// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t code_point);

// Every byte of a code page 437 text as its glyph, in UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// The byte that shows a code point in code page 437: the glyph's byte (the
// smiling face is byte 1, the block 254), and the control codes and ASCII as
// themselves. Nothing for a code point the PC cannot show.
std::optional<uint8_t> Cp437ByteOf(char32_t code_point);

// The UTF-8 character at text[at]: its code point, with at moved past it.
// Nothing, and at where it was, when the bytes there are no UTF-8 (cut
// short, overlong, a surrogate, past U+10FFFF).
std::optional<char32_t> DecodeUtf8(std::string_view text, size_t& at);

// A UTF-8 text in code page 437: each character as the byte that shows it;
// one the PC cannot show, and each byte that is no UTF-8, as replacement.
std::string Utf8ToCp437(std::string_view text, char replacement = '?');

}  // namespace tallowick

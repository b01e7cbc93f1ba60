// Code page 437, the PC's character set, shown as Unicode.
#pragma once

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

}  // namespace tallowick

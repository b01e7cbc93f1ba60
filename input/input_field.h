// Fields the caller types into, echoed on both screens. The cursor moves they
// send are ANSI sequences whatever the emulation: they assume an ANSI caller.
#pragma once

#include <string>
#include <vector>

namespace tallowick {

struct Door;

// 1 when character p (from 1) of the mask makes an input position: "9" a
// digit, "x" any key, "X" any key upper-cased, "a" a letter, "A" a letter
// upper-cased. A position past the end of the mask counts as one.
int IsInputPosition(const std::string& mask, int p);

// ESC [ n D and ESC [ n C, sent.
void CursorLeft(Door& door, int n);
void CursorRight(Door& door, int n);

// A fixed-format field (a phone number, a date): the mask's other characters
// are shown and stepped over. Returns once Enter finds every input position
// filled; result holds one character per mask position.
void InputMask(Door& door, const std::string& mask, std::string& result);

// A free text field of length characters in its own colours, after a prompt.
// A negative length asks for upper case and is made positive in the caller's
// variable. ESC clears the field; Enter ends it.
void InputLine(Door& door, const std::string& prompt, std::string& result, int foreground,
               int background, int& length);

// Several lines of text from the column given on, each at most width
// characters, broken at the last blank as the caller types on. ESC ends the
// entry early when esc_flag is 0. lines receives the lines (first line first).
void InputLines(Door& door, std::vector<std::string>& lines, int line_count, int column, int width,
                int esc_flag);

}  // namespace tallowick

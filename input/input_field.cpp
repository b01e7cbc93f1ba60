/*
 * Reads what the caller types into fields, echoing each accepted key and moving the cursor with
 * ANSI sequences, while a string holds the entry beside what the screen shows. InputMask walks a
 * position p, counted from 1, across a mask: IsInputPosition decides which positions take keys,
 * and Accepts checks and shapes each key. InputLine fills one free field in its own colours.
 * InputLines fills several rows from one column and wraps words. Each blocks on the key routines
 * until Enter, or ESC where it is allowed.
 */
#include "input/input_field.h"

#include "input/keys.h"
#include "screen/output.h"
#include "session/door.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

// True while any input position of the mask still holds the blank InputMask put there; result must
// be at least as long as the mask.
bool AnyBlankInput(const std::string& mask, const std::string& result) {
  for (size_t i = 0; i < mask.size(); ++i) {
    if (IsInputPosition(mask, static_cast<int>(i) + 1) && result[i] == ' ') return true;
  }
  return false;
}

// Whether a key fits the class of a mask character; the text to echo.
bool Accepts(char mask_char, const std::string& key, std::string& echo) {
  switch (mask_char) {
    case '9':
      echo = key;
      return key >= "0" && key <= "9";
    case 'x':
      echo = key;
      return true;
    case 'X':
      echo = UpperCase(key);
      return true;
    // A lower-case 'a' takes a letter of either case and echoes it as typed; 'A' echoes it
    // upper-cased.
    case 'a':
    case 'A': {
      std::string upper = UpperCase(key);
      echo = mask_char == 'A' ? upper : key;
      return upper >= "A" && upper <= "Z";
    }
    default:
      return false;
  }
}

}  // namespace

int IsInputPosition(const std::string& mask, int p) {
  // Past the end answers 1, so InputMask's step-over loop stops at length + 1 instead of reading
  // beyond the mask.
  if (p < 1 || p > static_cast<int>(mask.size())) return p > static_cast<int>(mask.size()) ? 1 : 0;
  char c = mask[static_cast<size_t>(p - 1)];
  return (c == '9' || c == 'x' || c == 'X' || c == 'a' || c == 'A') ? 1 : 0;
}

void CursorLeft(Door& door, int n) { SendString(door, "\x1B[" + IntToText(n) + "D"); }

void CursorRight(Door& door, int n) { SendString(door, "\x1B[" + IntToText(n) + "C"); }

void InputMask(Door& door, const std::string& mask, std::string& result) {
  const Session& s = door.session;
  const int length = static_cast<int>(mask.size());
  result.clear();
  std::string field;
  for (int p = 1; p <= length; ++p) {
    char shown = IsInputPosition(mask, p) ? ' ' : mask[static_cast<size_t>(p - 1)];
    result += shown;
    field += shown;
  }
  SendString(door, field);
  // Guarded because ESC [ 0 D still moves one column on ANSI terminals.
  if (length > 0) CursorLeft(door, length);
  int p = 1;
  for (;;) {
    // Literal mask characters are sent again, which moves the cursor past them. With mask "99-99",
    // two digits bring p to 3, "-" is sent and p becomes 4.
    while (!IsInputPosition(mask, p)) {
      SendString(door, mask.substr(static_cast<size_t>(p - 1), 1));
      ++p;
    }
    std::string key = NextDecodedKey(door);
    if (key == "\b") {
      if (p > 1) {
        // In "99-99", Backspace at p 4 moves left over the "-" to p 3, then blanks position 2 and
        // stops there. It always ends on an input position or on 1.
        do {
          --p;
          if (IsInputPosition(mask, p)) {
            SendBackspaces(door, 1);
            result[static_cast<size_t>(p - 1)] = ' ';
          } else {
            CursorLeft(door, 1);
          }
        } while (p != 1 && !IsInputPosition(mask, p));
      }
    } else if (key == s.KeyRight) {
      if (p < length) {
        ++p;
        CursorRight(door, 1);
      }
    } else if (key == s.KeyLeft) {
      do {
        if (--p < 1) {
          p = 1;
        } else {
          CursorLeft(door, 1);
        }
      } while (p != 1 && !IsInputPosition(mask, p));
    } else if (key == "\r") {
      // Enter is ignored while any input position is still blank.
      if (!AnyBlankInput(mask, result)) return;
    } else if (key == s.KeyHome) {
      if (p > 1) CursorLeft(door, p - 1);
      p = 1;
    } else if (key == s.KeyEnd) {
      // End puts p on the last mask position. If that position is a literal, the top of the loop
      // echoes it and p ends at length + 1.
      if (p < length) CursorRight(door, length - p);
      if (p > length) CursorLeft(door, p - length);
      p = length;
    } else if (p <= length) {
      std::string echo;
      if (Accepts(mask[static_cast<size_t>(p - 1)], key, echo)) {
        SendString(door, echo);
        result[static_cast<size_t>(p - 1)] = echo[0];
        ++p;
      }
    }
  }
}

void InputLine(Door& door, const std::string& prompt, std::string& result, int foreground,
               int background, int& length) {
  // The attribute's low nibble is the foreground and its high nibble the background; both are
  // restored when Enter ends the field.
  int saved_fg = door.screen.CurrentAttr % 16, saved_bg = door.screen.CurrentAttr / 16;
  SendString(door, prompt);
  result.clear();
  bool upper = length < 0;
  if (upper) length = -length;
  SmartColor(door, foreground, background);
  SendString(door, std::string(static_cast<size_t>(length), ' ') + "\x1B[" + IntToText(length) + "D");
  for (;;) {
    WaitForKeyIdle(door);
    std::string key = GetKeyWait(door);
    if (upper) key = UpperCase(key);
    char c = key[0];
    // A local key without a character comes as a zero byte and its scan code, and is ignored.
    if (c == 0) continue;
    if (c == '\r') {
      SmartColor(door, saved_fg, saved_bg);
      SendNewlines(door, 1);
      return;
    }
    if (c == 27) {
      SendBackspaces(door, static_cast<int>(result.size()));
      result.clear();
    } else if (c == '\b') {
      if (!result.empty()) {
        result.pop_back();
        SendBackspaces(door, 1);
      }
    } else if (static_cast<int>(result.size()) < length) {
      SendString(door, std::string(1, c));
      result += c;
    }
  }
}

void InputLines(Door& door, std::vector<std::string>& lines, int line_count, int column, int width,
                int esc_flag) {
  // Grows lines to line_count and clears every entry, so rows that are never reached come back
  // empty.
  if (static_cast<int>(lines.size()) < line_count) lines.resize(static_cast<size_t>(line_count));
  for (std::string& line : lines) line.clear();
  int done = 0;
  std::string line;
  AnsiLocate(door, door.screen.Row, column);
  while (done < line_count) {
    std::string key;
    do {
      key = GetKeyWait(door);
    } while (key.size() == 2);
    if (key == "\r") {
      lines[static_cast<size_t>(done++)] = line;
      line.clear();
      AnsiLocate(door, door.screen.Row + 1, column);
    } else if (key == "\b") {
      if (!line.empty()) {
        line.pop_back();
        SendString(door, "\b");
      }
    } else if (key == "\x1B") {
      if (esc_flag == 0) {
        lines[static_cast<size_t>(done)] = line;
        return;
      }
    } else {
      line += key;
      if (static_cast<int>(line.size()) > width && done < line_count - 1) {
        // The line is full: the partial word after its last blank moves to
        // the next row with the key just typed, as chat wraps a word. Without
        // a blank (or with the blank last) the key alone starts the new line.
        size_t old_length = line.size() - 1;
        // With width 10, "hello worl" plus "d" gives old_length 10 and blank 5. "world" is
        // carried, four backspaces erase "worl", and "hello" is kept. The search starts before the
        // key just typed.
        size_t blank = line.rfind(' ', old_length - 1);
        std::string carried;
        if (blank != std::string::npos && blank + 1 < old_length) {
          carried = line.substr(blank + 1);
          SendBackspaces(door, static_cast<int>(old_length - blank - 1));
          line.erase(blank);
        } else {
          carried = key;
          line.erase(old_length);
        }
        lines[static_cast<size_t>(done++)] = line;
        AnsiLocate(door, door.screen.Row + 1, column);
        SendString(door, carried);
        line = carried;
      } else {
        SendString(door, key);
        // On the last row the line is stored once it reaches width, and done reaching line_count
        // ends the entry, so no wrap happens there.
        if (static_cast<int>(line.size()) >= width && done == line_count - 1) {
          lines[static_cast<size_t>(done++)] = line;
        }
      }
    }
  }
}

}  // namespace tallowick

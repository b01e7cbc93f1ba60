/*
 * Draws two keyboard-driven menus on the current screen and returns the chosen entry's number
 * through result. Each draws its choices once, then loops over NextDecodedKey or WaitForKeyIdle
 * with GetKeyDecoded, and repaints only the old and new current entry when the selection moves.
 * Cursor keys, keypad digits, Home and End move the selection and wrap at both ends; Enter ends
 * the loop. LightbarMenu also puts back the colours it found.
 */
#include "input/menu.h"

#include <algorithm>

#include "input/keys.h"
#include "screen/box.h"
#include "screen/output.h"
#include "session/door.h"
#include "session/text_helpers.h"

namespace tallowick {

void MenuChoice(Door& door, const std::string& choices, int first, int& result) {
  const Session& s = door.session;
  std::vector<std::string> words;
  // count is passed in as 10; if SplitWords leaves it at 0, result gets first unchanged and
  // nothing is drawn.
  int count = 10;
  SplitWords(choices, words, count, ";");
  if (count == 0) {
    result = first;
    return;
  }
  int c0 = door.screen.Col;
  // The first highlight is clamped into range, so a first of 0 or 99 starts on the first or last
  // entry.
  int current = std::clamp(first, 1, count), shown = 0, shown_column = 0;
  for (const std::string& choice : words) {
    SmartColor(door, 7, 1);
    SendString(door, "  " + choice + "  ");
    SmartColor(door, 7, 0);
    SendString(door, " ");
  }
  SmartColor(door, 15, 1);
  for (;;) {
    if (shown != current) {
      if (shown != 0) {
        AnsiLocate(door, door.screen.Row, shown_column);
        // A bright attribute forces a full reset in the codes below, so that
        // the caller's bright current colour cannot survive into the slot.
        AssumeColor(door, 0x0F);
        SmartColor(door, 7, 1);
        SendString(door, " " + words[static_cast<size_t>(shown - 1)] + " ");
      }
      // Each slot is "  word  " plus one blank, so it is the word's length plus 5 wide. The
      // bracket goes one column into the slot. Example: c0 = 10 with "Yes;No": entry 2 is at 10 +
      // 1 + 5 + 3 = 19, the inner " No " of the slot that starts at 18.
      int column = c0 + 1 + (current - 1) * 5;
      for (int k = 0; k < current - 1; ++k) column += static_cast<int>(words[static_cast<size_t>(k)].size());
      AnsiLocate(door, door.screen.Row, column);
      SmartColor(door, 14, 1);
      SendString(door, "[");
      SmartColor(door, 15, 1);
      SendString(door, words[static_cast<size_t>(current - 1)]);
      SmartColor(door, 14, 1);
      SendString(door, "]");
      shown_column = column;
      shown = current;
    }
    std::string key = NextDecodedKey(door);
    if (key == s.KeyRight || key == "6" || key == " " || key == s.KeyDown) {
      current = current + 1 > count ? 1 : current + 1;
    } else if (key == s.KeyLeft || key == "4" || key == s.KeyUp) {
      current = current - 1 < 1 ? count : current - 1;
    } else if (key == s.KeyHome || key == "7") {
      current = 1;
    } else if (key == s.KeyEnd || key == "1") {
      current = count;
    } else if (key == "\r") {
      break;
    }
  }
  result = current;
}

void LightbarMenu(Door& door, const std::string& title, const std::vector<std::string>& choices,
                  int n, int& result, int text_colour, int letter_colour, int background, int top,
                  int style, int shadow) {
  const Session& s = door.session;
  // n is cut to the number of choices given, so indexing below stays in range.
  n = std::min<int>(n, static_cast<int>(choices.size()));
  int saved_fg = door.screen.CurrentAttr % 16, saved_bg = door.screen.CurrentAttr / 16;
  size_t m = 0;
  for (int i = 0; i < n; ++i) m = std::max(m, choices[static_cast<size_t>(i)].size());
  // Centres the longest choice on 80 columns. Example: m = 20 gives left 30 and right 50, and a
  // box from column 27 to 54.
  int left = (80 - static_cast<int>(m)) / 2, right = left + static_cast<int>(m);

  SmartColor(door, text_colour, background);
  AnsiBox(door, left - 3, top, right + 4, top + n + 3, style, shadow);
  AnsiLocate(door, top, left - 1);
  SendString(door, title);
  AnsiLocate(door, top + 1, left - 2);
  SendString(door, std::string(m + 6, ' '));
  for (int i = 1; i <= n; ++i) {
    const std::string& choice = choices[static_cast<size_t>(i - 1)];
    AnsiLocate(door, top + i + 1, left - 2);
    SendString(door, "   ");
    SmartColor(door, letter_colour, background);
    SendString(door, choice.substr(0, 1));
    SmartColor(door, text_colour, background);
    // Every row is 3 + m + 3 wide (m + 6), matching the blank rows above and below. The guard is
    // needed because substr(1) on an empty string throws.
    SendString(door, (choice.empty() ? "" : choice.substr(1)) + std::string(m - choice.size() + 3, ' '));
  }
  AnsiLocate(door, top + n + 2, left - 2);
  SendString(door, std::string(m + 6, ' '));

  int current = 1, shown = 0;
  // On the first call shown is 0, so the blanks land on the empty row top + 1, which is harmless.
  auto markers = [&] {
    if (shown == current) return;
    AnsiLocate(door, top + shown + 1, left - 1);
    SendString(door, " ");
    AnsiLocate(door, top + shown + 1, right + 2);
    SendString(door, " ");
    AnsiLocate(door, top + current + 1, left - 1);
    SendString(door, ">");
    AnsiLocate(door, top + current + 1, right + 2);
    // ESC [ D moves the cursor back onto the "<".
    SendString(door, "<\x1B[D");
    shown = current;
  };
  markers();
  for (;;) {
    WaitForKeyIdle(door);
    // The key is upper-cased, so a letter picks only a choice whose first character is that
    // upper-case letter. The match runs only for one-byte keys.
    std::string key = UpperCase(GetKeyDecoded(door));
    if (key == s.KeyUp || key == "8") --current;
    if (key == s.KeyDown || key == "2") ++current;
    if (key == s.KeyHome || key == "7") current = 1;
    if (key == s.KeyEnd || key == "1") current = n;
    if (current < 1) current = n;
    if (current > n) current = 1;
    markers();
    bool chosen = false;
    for (int i = 1; i <= n && !chosen && key.size() == 1; ++i) {
      if (choices[static_cast<size_t>(i - 1)].substr(0, 1) == key) {
        current = i;
        chosen = true;
      }
    }
    if (chosen || key == "\r") break;
  }
  result = current;
  SmartColor(door, saved_fg, saved_bg);
}

}  // namespace tallowick

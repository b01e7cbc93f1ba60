#include "screen/local_screen.h"

#include <algorithm>

#include "session/door.h"

namespace tallowick {

void EmulateChar(Door& door, uint8_t code) { door.screen.Feed(code); }

void EmulateText(Door& door, std::string_view text) { door.screen.Feed(text); }

void RepeatPattern(Door& door, std::string_view pattern, int count) { door.screen.RepeatPattern(pattern, count); }

void InitLocalScreen(Door& door, int rows) { door.screen.Init(rows); }

void SetLocalWindow(Door& door, int, int min_col, int min_row, int max_col, int max_row) {
  door.screen.SetWindow(min_col, min_row, max_col, max_row);
}

void ClearLocalWindow(Door& door) { door.screen.ClearWindow(); }

void ScrollLocalWindow(Door& door) { door.screen.ScrollWindow(); }

void ScrollLocalArea(Door& door, int direction, int top, int left, int bottom, int right, int lines,
                     uint8_t attr) {
  // The corners and the line count as the BIOS takes them: bytes, the
  // corners 0-based.
  const auto bios = [](int coordinate) { return static_cast<uint8_t>(coordinate - 1) + 1; };
  door.screen.ScrollArea(direction == 1, bios(top), bios(left), bios(bottom), bios(right),
                         static_cast<uint8_t>(lines), attr);
}

void ClampToWindow(const LocalScreen& s, int16_t& column, int16_t& row) {
  column = std::clamp(column, s.MinCol, s.MaxCol);
  row = std::clamp(row, s.MinRow, s.MaxRow);
}

void SetLocalCursor(Door& door, int row, int column) {
  // The BIOS set-cursor service (interrupt 10h, AH 02h, page 0) is the video
  // buffer's own: the row and column go to it as the BIOS takes them.
  door.screen.PlaceCursor(static_cast<uint8_t>(row - 1) + 1, static_cast<uint8_t>(column - 1) + 1);
}

}  // namespace tallowick

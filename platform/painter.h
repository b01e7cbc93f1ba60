// Paints the video buffer onto a modern terminal: code page 437 as UTF-8, PC
// attributes as the 16 ANSI colours, only the cells that changed since the
// last paint (looked for in the rows the buffer's damage record names), the
// cursor where the door put it. A terminal of 80 x 25 or more shows the
// screen at its top left; a smaller one shows what fits: a note on its first
// row that it is too small, the screen's last two rows (the status bar) on
// its own last two when it has at least three rows, and the top left of the
// window between.
#pragma once

#include <array>
#include <string>

#include "platform/video.h"

namespace tallowick {

// The SGR sequence that shows a PC attribute: bright foregrounds as the bright
// ANSI colours (90-97), the background's three colour bits, blink as blink.
std::string AttributeSgr(uint8_t attr);

class Painter {
 public:
  // The bytes that turn the terminal from the last painted screen into this
  // one; the first paint clears the terminal and paints every cell. Empty
  // when nothing changed. A painter paints one buffer, whose changes it
  // takes from the buffer's damage record.
  std::string Update(const VideoBuffer& video);
  // The bytes that leave the terminal usable: colours reset, cursor shown,
  // at the door's cursor.
  std::string Restore(const VideoBuffer& video) const;
  // Forgets what was painted, so the next paint is a full one.
  void Invalidate() { valid_ = false; }
  // The terminal's size, when it is known (or changed): the next paint is a
  // full one for that size.
  void SetSize(int rows, int columns);
  // Paints only the screen's first rows (a caller's terminal is shown the
  // door's window, not the sysop's status bar); all 25 unless told.
  void SetShownRows(int rows) {
    shown_rows_ = rows < 1 ? 1 : rows > VideoBuffer::Rows ? VideoBuffer::Rows : rows;
  }
  // Something else moved the terminal's cursor: the next paint places it.
  void ForgetCursor() { cursor_row_ = cursor_column_ = 0; }

  // The note a terminal smaller than the screen shows on its first row.
  static std::string SmallNote(int rows, int columns);

 private:
  bool Fits() const { return rows_ >= VideoBuffer::Rows && columns_ >= VideoBuffer::Columns; }
  // The terminal row a screen row is shown on; 0 when it is not shown.
  int TerminalRow(int row) const;
  // Where the terminal's cursor goes for the door's cursor.
  std::string CursorMove(const VideoBuffer& video) const;

  int rows_ = VideoBuffer::Rows, columns_ = VideoBuffer::Columns;
  int shown_rows_ = VideoBuffer::Rows;
  std::array<Cell, VideoBuffer::CellCount> shown_{};
  bool valid_ = false;
  VideoBuffer::Seen seen_;  // the buffer's changes at the last paint
  int cursor_row_ = 0, cursor_column_ = 0;
};

}  // namespace tallowick

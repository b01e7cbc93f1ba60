// The text video memory of the sysop's screen: 80 x 25 cells of character and
// attribute, plus the hardware cursor.
//
// Coordinates here are 1-based rows and columns, as everywhere in the door.
// Nothing ever writes outside the buffer: a write that would run past the last
// cell is cut there, as on a real adapter it would land in memory nobody sees.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tallowick {

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoBuffer {
 public:
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;
  static constexpr int CellCount = Rows * Columns;

  VideoBuffer() { Clear(0x07); }

  // The cell at a 1-based row and column; both must lie on the screen.
  Cell& At(int row, int column) { return cells_[Index(row, column)]; }
  const Cell& At(int row, int column) const { return cells_[Index(row, column)]; }

  // Stores the bytes of text with one attribute into consecutive cells from
  // (row, column) on, running into the next row after column 80 and cut at the
  // last cell of the screen. A start outside the screen writes nothing.
  void WriteCells(int row, int column, std::string_view text, uint8_t attr);

  // The same from a cell index counted from 0 at row 1, column 1; cells before
  // the first or after the last are not written.
  void WriteLinear(int index, std::string_view text, uint8_t attr);

  // Blanks every cell with the given attribute.
  void Clear(uint8_t attr);

  // BIOS scroll services (interrupt 10h, functions 06h and 07h) on the window
  // from (top, left) to (bottom, right): moves its rows up or down by lines and
  // fills the rows that come free with blanks in attr; 0 lines, or more than
  // the window holds, blanks the whole window. The window is cut to the screen.
  void ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
  void ScrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr);

  // The characters of one row as bytes, for tests and previews.
  std::string_view RowText(int row) const;

  int CursorRow = 1;
  int CursorColumn = 1;

  // Stores a cell, counting the change when there is one.
  void Put(Cell& cell, Cell value) {
    if (cell == value) return;
    cell = value;
    ++Generation;
  }
  void Put(int row, int column, Cell value) { Put(At(row, column), value); }
  // Moves the cursor, counting the change when there is one.
  void SetCursor(int row, int column) {
    if (row == CursorRow && column == CursorColumn) return;
    CursorRow = row;
    CursorColumn = column;
    ++Generation;
  }

  // Counts every change, so a painter (and the machine's idle detection) can
  // tell whether anything is new.
  uint64_t Generation = 0;

 private:
  void Scroll(int top, int left, int bottom, int right, int lines, uint8_t attr, bool up);
  static int Index(int row, int column) { return (row - 1) * Columns + (column - 1); }
  std::array<Cell, CellCount> cells_{};
  mutable std::array<char, Columns> row_text_{};
};

}  // namespace tallowick

// The text video memory of the sysop's screen: 80 x 25 cells of character and
// attribute, plus the hardware cursor, and the record of which rows changed.
//
// Coordinates here are 1-based rows and columns, as everywhere in the door.
// Nothing ever writes outside the buffer: a write that would run past the last
// cell is cut there, as on a real adapter it would land in memory nobody sees.
//
// Every writer of the sysop's screen (the emulator through its writer, the
// direct writes of the status bar, the console teletype, the machine's BIOS
// video services) changes cells through the operations below, so each change
// is recorded in one place.
//
// The damage record: Generation counts every change, and each row keeps the
// Generation of its last write. A reader of the screen keeps the Generation
// it saw when it last looked (a Seen of its own) and takes the rows stamped
// later (TakeDamage). So any number of readers (the painter of the sysop's
// terminal today, a program watching the screen tomorrow) take their changes
// independently and none clears what another has not seen yet, and a writer
// pays one store beside the count it already keeps. A stamp
// never moves back, so a changed row is never missed; a row written as it
// stood may be named too, when something else changed meanwhile, which
// costs the reader a look at it.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallowick {

struct Cell {
  uint8_t Char = ' ';
  uint8_t Attr = 0x07;
  bool operator==(const Cell&) const = default;
};

static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");

// The rows of the screen as bits: bit r - 1 stands for row r.
using RowSet = uint32_t;

class VideoBuffer {
 public:
  static constexpr int Rows = 25;
  static constexpr int Columns = 80;
  static constexpr int CellCount = Rows * Columns;
  static constexpr RowSet AllRows = (RowSet{1} << Rows) - 1;

  VideoBuffer() { Clear(0x07); }

  // The cell at a 1-based row and column; both must lie on the screen. A
  // store through the reference is not recorded: the door's writers use the
  // operations below.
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

  // The BIOS scroll services (interrupt 10h, functions 06h and 07h) on the
  // window from (top, left) to (bottom, right): moves its rows up or down by
  // lines and fills the rows that come free with blanks in attr; 0 lines, or
  // more than the window holds, blanks the whole window. The window is cut to
  // the screen. Every line a door sends at the bottom of its window scrolls
  // the window, so the rows move as blocks: one compare and one move for whole
  // rows, one per row otherwise.
  void ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr);
  void ScrollDown(int top, int left, int bottom, int right, int lines, uint8_t attr);

  // The characters of one row as bytes, for tests and previews.
  std::string_view RowText(int row) const;

  int CursorRow = 1;
  int CursorColumn = 1;

  // Stores a cell, counting the change when there is one.
  void Put(int row, int column, Cell value) {
    Cell& cell = At(row, column);
    if (cell == value) return;
    cell = value;
    NoteRow(row, true);
  }
  // Stores a cell without a branch on whether it changed: a picture's cells
  // differ from what they cover at random, and a mispredicted branch per
  // byte costs more than the store.
  void Store(int row, int column, Cell value) {
    Cell& cell = At(row, column);
    uint16_t before, after;
    std::memcpy(&before, &cell, sizeof before);
    std::memcpy(&after, &value, sizeof after);
    cell = value;
    NoteRow(row, before != after);
  }
  // The cells of a row from a column on, for a writer that stores a run of
  // them itself and then tells NoteRow whether any changed.
  Cell* RowCells(int row, int column) { return &cells_[Index(row, column)]; }
  // Records a write to a row: counted when it changed a cell, and the row
  // stamped either way.
  void NoteRow(int row, bool changed) {
    Generation += static_cast<uint64_t>(changed);
    row_stamps_[static_cast<size_t>(row)] = Generation;
  }
  // Moves the cursor, counting the change when there is one.
  void SetCursor(int row, int column) {
    if (row == CursorRow && column == CursorColumn) return;
    CursorRow = row;
    CursorColumn = column;
    ++Generation;
  }

  // What a reader of the damage record saw when it last took its damage;
  // a new one has seen nothing.
  struct Seen {
    uint64_t Generation = 0;
  };
  // The rows that changed since a reader last took its damage; the reader
  // has then seen everything. Every changed row is named; so may be a row
  // written as it stood, or moved by a scroll of whole rows over a row like
  // it, while something else changed. A cursor move changes no row. Cells
  // stored into through At are not known here.
  RowSet TakeDamage(Seen& seen) const {
    if (Generation == seen.Generation) return 0;
    RowSet rows = 0;
    for (size_t row = 1; row <= Rows; ++row) {
      rows |= static_cast<RowSet>(row_stamps_[row] > seen.Generation) << (row - 1);
    }
    if (scrolled_stamp_ > seen.Generation && scrolled_first_ <= scrolled_last_) {
      rows |= (AllRows >> (Rows - (scrolled_last_ - scrolled_first_ + 1))) << (scrolled_first_ - 1);
    }
    seen.Generation = Generation;
    return rows;
  }

  // Counts every change, so a painter (and the machine's idle detection) can
  // tell whether anything is new.
  uint64_t Generation = 0;

 private:
  void Scroll(int top, int left, int bottom, int right, int lines, uint8_t attr, bool up);
  // Fills a run of a row with a blank, recording the change.
  void Blank(int row, int left, size_t count, Cell blank);
  static int Index(int row, int column) { return (row - 1) * Columns + (column - 1); }
  // The Generation of each row's last write, by row number (slot 0 unused);
  // beside Generation, which every write reads.
  std::array<uint64_t, Rows + 1> row_stamps_{};
  // The rows a scroll of whole rows moved, stamped together: a door's window
  // scrolls the same rows at every line it sends at its bottom, and stamping
  // each of them every time costs the emulator more than the move. A scroll
  // of other rows first folds these into row_stamps_ (StampScrolled).
  int scrolled_first_ = 1, scrolled_last_ = 0;
  uint64_t scrolled_stamp_ = 0;
  void StampScrolled(int first, int last);
  std::array<Cell, CellCount> cells_{};
  mutable std::array<char, Columns> row_text_{};
};

}  // namespace tallowick

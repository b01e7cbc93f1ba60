// The writer of the door's window on the sysop's screen: the cursor, the
// window, the saved cursor, the current attribute and insert mode, and typed
// operations that change them and the cells of a video buffer.
//
// The emulator drives it from the caller's byte stream; the door's window
// routines (ClearLocalWindow, ScrollLocalArea ...) are thin calls into it. It
// knows cells and coordinates only: rows and columns are 1-based, and every
// operation keeps the cursor inside the window. Every cell it changes goes
// through the video buffer's operations, so the buffer's damage record sees
// it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "platform/video.h"

namespace tallowick {

struct ScreenWriter {
  explicit ScreenWriter(VideoBuffer& video) : video_(&video) {}

  VideoBuffer& Video() const { return *video_; }

  int16_t Col = 1, Row = 1;
  int16_t MinCol = 1, MinRow = 1, MaxCol = 80, MaxRow = 25;
  int16_t SaveCol = 1, SaveRow = 1;
  uint8_t CurrentAttr = 7;
  int16_t InsertMode = 0;  // 1: a character moves the rest of its row right

  // Where the bulk operations (clearing, scrolling, filling, shifting a row)
  // count the cells they rewrite, when something bounds that work (a replayed
  // repeat pattern); nothing otherwise. Characters are counted by their
  // sender.
  long* Meter = nullptr;

  // A character at the cursor in the current attribute; the cursor advances,
  // and past the right margin goes at once to the start of the next line,
  // scrolling the window at its bottom. Insert mode does not apply.
  void Put(uint8_t code) {
    video_->Store(Row, Col, Cell{code, CurrentAttr});
    if (++Col > MaxCol) [[unlikely]] Wrap();
  }
  // The same, with insert mode: when on, the cells from the cursor to one
  // before the right margin move one cell right first.
  void PutCharacter(uint8_t code) {
    if (InsertMode == 1) ShiftRight();
    Put(code);
  }
  // Writes the characters from p on (bytes from a blank up) into the row at
  // the cursor, as Put one by one does, as far as the right margin, the end
  // or the first control byte, then wraps when the margin was passed.
  // Returns where it stopped. Insert mode does not apply.
  const uint8_t* PutRun(const uint8_t* p, const uint8_t* end);

  void CarriageReturn() { Col = MinCol; }
  // The next line, scrolling the window at its bottom; the column stays.
  void LineFeed() {
    if (++Row > MaxRow) [[unlikely]] {
      Row = MaxRow;
      ScrollWindow();
    }
  }
  // Destructive: one left and that cell blank; nothing at the left margin.
  void Backspace() {
    if (Col > MinCol) {
      --Col;
      video_->Put(Row, Col, Cell{' ', CurrentAttr});
    }
  }
  // To the next tab stop (columns 8, 16, 24 ...), at most the right margin.
  void Tab() { Col = static_cast<int16_t>(std::min<int>((Col / 8) * 8 + 8, MaxCol)); }

  // The cursor to a row and column counted from the window's top left (1, 1
  // or more), at most its bottom right.
  void MoveInWindow(int row, int column) {
    Row = static_cast<int16_t>(std::min<int>(row + MinRow - 1, MaxRow));
    Col = static_cast<int16_t>(std::min<int>(column + MinCol - 1, MaxCol));
  }
  // The cursor to a row and column of the screen, clamped into the window.
  void MoveTo(int row, int column) {
    Row = static_cast<int16_t>(std::clamp<int>(row, MinRow, MaxRow));
    Col = static_cast<int16_t>(std::clamp<int>(column, MinCol, MaxCol));
  }
  // The cursor by rows and columns, stopping at the window's edges.
  void MoveBy(int rows, int columns) {
    if (rows < 0) Row = static_cast<int16_t>(std::max<int>(Row + rows, MinRow));
    if (rows > 0) Row = static_cast<int16_t>(std::min<int>(Row + rows, MaxRow));
    if (columns < 0) Col = static_cast<int16_t>(std::max<int>(Col + columns, MinCol));
    if (columns > 0) Col = static_cast<int16_t>(std::min<int>(Col + columns, MaxCol));
  }
  void SaveCursor() {
    SaveCol = Col;
    SaveRow = Row;
  }
  void RestoreCursor() {
    Col = SaveCol;
    Row = SaveRow;
  }

  void SetAttribute(uint8_t attr) { CurrentAttr = attr; }
  void SetInsertMode(bool on) { InsertMode = on ? 1 : 0; }

  // The window: columns and rows within 1-80 and 1-25, or the whole screen
  // when they are not (or are turned inside out). The cursor and the saved
  // cursor go to its top-left cell.
  void SetWindow(int min_col, int min_row, int max_col, int max_row);

  // Blanks the window in the current attribute; the cursor to its top left.
  void ClearWindow();
  // Scrolls the window up one line, filling in the current attribute.
  void ScrollWindow();
  // The cells from the cursor to the right margin blank in the current
  // attribute; the cursor stays.
  void ClearToEndOfLine();
  // Scrolls an area (1-based corners) down or up by lines, filling with
  // blanks in attr; 0 lines blank the area.
  void ScrollArea(bool down, int top, int left, int bottom, int right, int lines, uint8_t attr);
  // Fills the area from the cursor to (bottom, right) with one cell; the
  // cursor stays.
  void FillArea(int bottom, int right, Cell value);
  // The cells from the cursor to one before the right margin take their right
  // neighbours; the margin's cell goes blank in the current attribute.
  void DeleteCharacter();

  // The hardware cursor (1-based).
  void PlaceCursor(int row, int column) { video_->SetCursor(row, column); }

 private:
  void Charge(long cells) {
    if (Meter != nullptr && cells > 0) *Meter -= cells;
  }
  // Past the right margin: the start of the next line.
  [[gnu::noinline]] void Wrap();
  void ShiftRight();

  VideoBuffer* video_;
};

inline const uint8_t* ScreenWriter::PutRun(const uint8_t* p, const uint8_t* end) {
  // Locals, not the fields: the cells are bytes, and a store to them would
  // otherwise make the compiler read the fields again after each.
  const int col = Col;
  const uint8_t attr = CurrentAttr;
  const ptrdiff_t room = std::min<ptrdiff_t>(MaxCol - col + 1, end - p);
  if (room <= 0) {  // a cursor put past the margin from outside: one byte as ever
    Put(*p);
    return p + 1;
  }
  Cell* cell = video_->RowCells(Row, col);
  uint16_t changed = 0;
  ptrdiff_t n = 0;
  for (; n < room && p[n] >= 0x20; ++n) {
    const Cell value{p[n], attr};
    uint16_t before, after;
    std::memcpy(&before, &cell[n], sizeof before);
    std::memcpy(&after, &value, sizeof after);
    changed |= static_cast<uint16_t>(before ^ after);
    cell[n] = value;
  }
  // A run of a picture nearly always changes its row: the branch is cheaper
  // here than the branchless record, which keeps the row at hand.
  if (changed != 0) [[likely]] video_->NoteRow(Row, true);
  Col = static_cast<int16_t>(col + n);
  if (Col > MaxCol) Wrap();
  return p + n;
}

}  // namespace tallowick

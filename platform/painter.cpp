#include "platform/painter.h"

#include "platform/cp437.h"

namespace tallowick {
namespace {

// PC colour order (black, blue, green, cyan, red, magenta, brown, white) to
// ANSI colour order (black, red, green, yellow, blue, magenta, cyan, white).
constexpr int kPcToAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

std::string Move(int row, int column) {
  return "\x1B[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}

}  // namespace

std::string AttributeSgr(uint8_t attr) {
  int fg = ((attr & 0x08) ? 90 : 30) + kPcToAnsi[attr & 7];
  int bg = 40 + kPcToAnsi[(attr >> 4) & 7];
  return "\x1B[0;" + std::to_string(fg) + ";" + std::to_string(bg) + ((attr & 0x80) ? ";5m" : "m");
}

void Painter::SetSize(int rows, int columns) {
  rows_ = rows > 0 ? rows : VideoBuffer::Rows;
  columns_ = columns > 0 ? columns : VideoBuffer::Columns;
  valid_ = false;
}

std::string Painter::SmallNote(int rows, int columns) {
  return "Terminal " + std::to_string(columns) + " x " + std::to_string(rows) +
         " is too small: the sysop's screen needs 80 x 25.";
}

int Painter::TerminalRow(int row) const {
  if (Fits()) return row;
  // Row 1 holds the note.
  if (rows_ >= 3 && row > VideoBuffer::Rows - 2) return rows_ - (VideoBuffer::Rows - row);
  int last = rows_ >= 3 ? rows_ - 2 : rows_;
  return row + 1 <= last ? row + 1 : 0;
}

std::string Painter::CursorMove(const VideoBuffer& video) const {
  int row = TerminalRow(video.CursorRow);
  if (row == 0 || video.CursorColumn > columns_) return Move(rows_, 1);
  return Move(row, video.CursorColumn);
}

std::string Painter::Update(const VideoBuffer& video) {
  std::string out;
  if (!valid_) {
    out = "\x1B[0m\x1B[H\x1B[2J";
    if (!Fits()) out += AttributeSgr(0x70) + SmallNote(rows_, columns_).substr(0, columns_);
  }
  int at_row = 0, at_column = 0;  // where the terminal's cursor is; 0: not known
  int attr = -1;
  // The rows the buffer changed since the last paint; all of them when
  // everything is painted. Within them, only the cells that differ from what
  // the terminal shows are sent.
  RowSet rows = video.TakeDamage(seen_);
  if (!valid_) rows = VideoBuffer::AllRows;
  for (int row = 1; row <= shown_rows_; ++row) {
    if ((rows >> (row - 1) & 1) == 0) continue;
    const int shown_row = TerminalRow(row);
    for (int column = 1; column <= VideoBuffer::Columns; ++column) {
      const Cell& cell = video.At(row, column);
      Cell& shown = shown_[(row - 1) * VideoBuffer::Columns + (column - 1)];
      if (valid_ && cell == shown) continue;
      shown = cell;
      if (shown_row == 0 || column > columns_) continue;  // off a small terminal
      if (shown_row != at_row || column != at_column) out += Move(shown_row, column);
      if (cell.Attr != attr) {
        attr = cell.Attr;
        out += AttributeSgr(cell.Attr);
      }
      AppendUtf8(out, cell.Char == 0 ? U' ' : Cp437ToUnicode(cell.Char));
      at_row = shown_row;
      at_column = column + 1;  // after the last column the next move is explicit
    }
  }
  bool cells = !out.empty();
  bool cursor_moved = video.CursorRow != cursor_row_ || video.CursorColumn != cursor_column_;
  valid_ = true;
  if (!cells && !cursor_moved) return out;
  cursor_row_ = video.CursorRow;
  cursor_column_ = video.CursorColumn;
  std::string cursor = CursorMove(video);
  if (!cells) return cursor;
  return "\x1B[?25l" + out + "\x1B[0m" + cursor + "\x1B[?25h";
}

std::string Painter::Restore(const VideoBuffer& video) const {
  return "\x1B[0m" + CursorMove(video) + "\x1B[?25h";
}

}  // namespace tallowick

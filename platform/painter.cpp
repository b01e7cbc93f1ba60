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

std::string Painter::Update(const VideoBuffer& video) {
  std::string out;
  if (!valid_) out = "\x1B[0m\x1B[H\x1B[2J";
  int at_row = 0, at_column = 0;  // where the terminal's cursor is; 0: not known
  int attr = -1;
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    for (int column = 1; column <= VideoBuffer::Columns; ++column) {
      const Cell& cell = video.At(row, column);
      Cell& shown = shown_[(row - 1) * VideoBuffer::Columns + (column - 1)];
      if (valid_ && cell == shown) continue;
      if (row != at_row || column != at_column) out += Move(row, column);
      if (cell.Attr != attr) {
        attr = cell.Attr;
        out += AttributeSgr(cell.Attr);
      }
      AppendUtf8(out, cell.Char == 0 ? U' ' : Cp437ToUnicode(cell.Char));
      shown = cell;
      at_row = row;
      at_column = column + 1;  // after column 80 the next move is explicit
    }
  }
  bool cells = !out.empty();
  bool cursor_moved = video.CursorRow != cursor_row_ || video.CursorColumn != cursor_column_;
  valid_ = true;
  if (!cells && !cursor_moved) return out;
  cursor_row_ = video.CursorRow;
  cursor_column_ = video.CursorColumn;
  std::string cursor = Move(cursor_row_, cursor_column_);
  if (!cells) return cursor;
  return "\x1B[?25l" + out + "\x1B[0m" + cursor + "\x1B[?25h";
}

std::string Painter::Restore(const VideoBuffer& video) const {
  return "\x1B[0m" + Move(video.CursorRow, video.CursorColumn) + "\x1B[?25h";
}

}  // namespace tallowick

#include "platform/video.h"

#include <algorithm>

namespace tallowick {

void VideoBuffer::WriteCells(int row, int column, std::string_view text, uint8_t attr) {
  if (row < 1 || row > Rows || column < 1 || column > Columns) return;
  WriteLinear(Index(row, column), text, attr);
}

void VideoBuffer::WriteLinear(int index, std::string_view text, uint8_t attr) {
  for (char c : text) {
    if (index >= CellCount) break;
    if (index >= 0) Put(cells_[index], Cell{static_cast<uint8_t>(c), attr});
    ++index;
  }
}

void VideoBuffer::Clear(uint8_t attr) {
  for (Cell& cell : cells_) Put(cell, Cell{' ', attr});
}

void VideoBuffer::ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  Scroll(top, left, bottom, right, lines, attr, true);
}

void VideoBuffer::ScrollDown(int top, int left, int bottom, int right, int lines,
                             uint8_t attr) {
  Scroll(top, left, bottom, right, lines, attr, false);
}

void VideoBuffer::Scroll(int top, int left, int bottom, int right, int lines, uint8_t attr,
                         bool up) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, Rows);
  right = std::min(right, Columns);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  for (int i = 0; i < height; ++i) {
    // Rows are moved in the order that never overwrites a row still to be read.
    int row = up ? top + i : bottom - i;
    int source = up ? row + lines : row - lines;
    bool from_window = up ? source <= bottom : source >= top;
    for (int column = left; column <= right; ++column) {
      Put(row, column, from_window ? At(source, column) : Cell{' ', attr});
    }
  }
}

std::string_view VideoBuffer::RowText(int row) const {
  for (int column = 1; column <= Columns; ++column) {
    row_text_[column - 1] = static_cast<char>(At(row, column).Char);
  }
  return std::string_view(row_text_.data(), Columns);
}

}  // namespace tallowick

#include "platform/video.h"

#include <algorithm>

namespace tallowick {

void VideoBuffer::WriteCells(int row, int column, std::string_view text, uint8_t attr) {
  if (row < 1 || row > Rows || column < 1 || column > Columns) return;
  WriteLinear(Index(row, column), text, attr);
}

void VideoBuffer::WriteLinear(int index, std::string_view text, uint8_t attr) {
  // The part of the text that lands on the screen.
  const long first = std::max(0, -index);
  const long last = std::min<long>(static_cast<long>(text.size()), long{CellCount} - index);
  if (first >= last) return;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data()) + first;
  Cell* cell = cells_.data() + index + first;
  const long count = last - first;
  // A status field written again as it stands (the common case) is only read.
  long same = 0;
  while (same < count && cell[same].Char == bytes[same] && cell[same].Attr == attr) ++same;
  if (same == count) return;
  for (long i = same; i < count; ++i) cell[i] = Cell{bytes[i], attr};
  ++Generation;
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

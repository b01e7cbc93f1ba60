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
  // The rows from the first changed cell to the last written one.
  ++Generation;
  const long start = index + first + same, end = index + last - 1;
  for (long row = start / Columns; row <= end / Columns; ++row) row_stamps_[static_cast<size_t>(row + 1)] = Generation;
}

void VideoBuffer::Clear(uint8_t attr) {
  for (int row = 1; row <= Rows; ++row) Blank(row, 1, Columns, Cell{' ', attr});
}

void VideoBuffer::ScrollUp(int top, int left, int bottom, int right, int lines, uint8_t attr) {
  Scroll(top, left, bottom, right, lines, attr, true);
}

void VideoBuffer::ScrollDown(int top, int left, int bottom, int right, int lines,
                             uint8_t attr) {
  Scroll(top, left, bottom, right, lines, attr, false);
}

void VideoBuffer::Blank(int row, int left, size_t count, Cell blank) {
  // The cells are compared and written without a branch on each: a
  // picture's rows mix blanks and other cells unpredictably.
  Cell* cells = RowCells(row, left);
  uint16_t fill, differ = 0;
  std::memcpy(&fill, &blank, sizeof fill);
  for (size_t i = 0; i < count; ++i) {
    uint16_t before;
    std::memcpy(&before, &cells[i], sizeof before);
    differ |= static_cast<uint16_t>(before ^ fill);
    cells[i] = blank;
  }
  if (differ != 0) NoteRow(row, true);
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
  const size_t width = static_cast<size_t>(right - left + 1);
  const Cell blank{' ', attr};
  // The rows that take another row's cells, and the rows that come free.
  const int moved_first = up ? top : top + lines, moved_last = up ? bottom - lines : bottom;
  if (width == Columns && lines < height) {
    // Whole rows: the rows that move are one block, moved at once.
    const size_t moved = static_cast<size_t>(height - lines) * width * sizeof(Cell);
    Cell* first = RowCells(top, 1);
    Cell* second = RowCells(top + lines, 1);
    Cell* to = up ? first : second;
    Cell* from = up ? second : first;
    // One compare for the block, which stops at the first difference; the
    // rows that took other rows are stamped together when it found one.
    if (std::memcmp(to, from, moved) != 0) {
      std::memmove(to, from, moved);
      ++Generation;
      StampScrolled(moved_first, moved_last);
    }
    for (int i = 0; i < lines; ++i) Blank(up ? bottom - i : top + i, 1, width, blank);
    return;
  }
  for (int i = 0; i < height; ++i) {
    // Rows are moved in the order that never overwrites a row still to be read.
    int row = up ? top + i : bottom - i;
    int source = up ? row + lines : row - lines;
    bool from_window = up ? source <= bottom : source >= top;
    if (from_window) {
      Cell* to = RowCells(row, left);
      const Cell* from = RowCells(source, left);
      if (std::memcmp(to, from, width * sizeof(Cell)) != 0) {
        std::memcpy(to, from, width * sizeof(Cell));
        NoteRow(row, true);
      }
    } else {
      Blank(row, left, width, blank);
    }
  }
}

void VideoBuffer::StampScrolled(int first, int last) {
  if (first != scrolled_first_ || last != scrolled_last_) {
    for (int row = scrolled_first_; row <= scrolled_last_; ++row) {
      uint64_t& stamp = row_stamps_[static_cast<size_t>(row)];
      stamp = std::max(stamp, scrolled_stamp_);
    }
    scrolled_first_ = first;
    scrolled_last_ = last;
  }
  scrolled_stamp_ = Generation;
}

std::string_view VideoBuffer::RowText(int row) const {
  for (int column = 1; column <= Columns; ++column) {
    row_text_[column - 1] = static_cast<char>(At(row, column).Char);
  }
  return std::string_view(row_text_.data(), Columns);
}

}  // namespace tallowick

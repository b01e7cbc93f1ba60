/*
 * Out-of-line operations of ScreenWriter: wrapping past the right margin, shifting cells within
 * the cursor's row, setting the window, and clearing, scrolling and filling areas. Each bulk
 * operation charges the cells it rewrites to the meter before changing them through the video
 * buffer.
 */
#include "screen/screen_writer.h"

namespace tallowick {

void ScreenWriter::Wrap() {
  Col = MinCol;
  LineFeed();
}

void ScreenWriter::ShiftRight() {
  VideoBuffer& video = *video_;
  Charge(MaxCol - Col);
  // Runs from the right margin leftwards, so each cell is read before its left neighbour
  // overwrites it; the margin's old cell is lost, and the cursor's cell keeps its value until Put
  // stores over it.
  for (int col = MaxCol; col > Col; --col) video.Put(Row, col, video.At(Row, col - 1));
}

void ScreenWriter::SetWindow(int min_col, int min_row, int max_col, int max_row) {
  // The whole screen is set first, so any bound out of range or turned inside out leaves it in
  // place.
  MinCol = MinRow = 1;
  MaxCol = 80;
  MaxRow = 25;
  if (min_col >= 1 && min_row >= 1 && min_col <= max_col && min_row <= max_row && max_col <= 80 &&
      max_row <= 25) {
    MinCol = static_cast<int16_t>(min_col);
    MinRow = static_cast<int16_t>(min_row);
    MaxCol = static_cast<int16_t>(max_col);
    MaxRow = static_cast<int16_t>(max_row);
  }
  Col = SaveCol = MinCol;
  Row = SaveRow = MinRow;
}

void ScreenWriter::ClearWindow() {
  ScrollArea(false, MinRow, MinCol, MaxRow, MaxCol, 0, CurrentAttr);
  Col = MinCol;
  Row = MinRow;
}

void ScreenWriter::ScrollWindow() { ScrollArea(false, MinRow, MinCol, MaxRow, MaxCol, 1, CurrentAttr); }

void ScreenWriter::ClearToEndOfLine() {
  Charge(MaxCol - Col + 1);
  for (int col = Col; col <= MaxCol; ++col) video_->Put(Row, col, Cell{' ', CurrentAttr});
}

void ScreenWriter::ScrollArea(bool down, int top, int left, int bottom, int right, int lines, uint8_t attr) {
  // Each side is clamped at zero before multiplying; otherwise an area with bottom above top and
  // right before left would charge the positive product of two negative sizes.
  Charge(long{std::max(bottom - top + 1, 0)} * std::max(right - left + 1, 0));
  if (down) {
    video_->ScrollDown(top, left, bottom, right, lines, attr);
  } else {
    video_->ScrollUp(top, left, bottom, right, lines, attr);
  }
}

void ScreenWriter::FillArea(int bottom, int right, Cell value) {
  Charge(long{bottom - Row + 1} * (right - Col + 1));
  for (int row = Row; row <= bottom; ++row) {
    for (int col = Col; col <= right; ++col) video_->Put(row, col, value);
  }
}

void ScreenWriter::DeleteCharacter() {
  VideoBuffer& video = *video_;
  Charge(MaxCol - Col + 1);
  // Runs left to right, so each cell takes its right neighbour before that neighbour is moved.
  for (int col = Col; col < MaxCol; ++col) video.Put(Row, col, video.At(Row, col + 1));
  video.Put(Row, MaxCol, Cell{' ', CurrentAttr});
}

}  // namespace tallowick

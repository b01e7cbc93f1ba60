// The local screen emulator on a video buffer of its own, with no door and no
// machine: window rows 1 to 23 (a status bar's rows below), Avatar codes
// understood. Fed as the output layer feeds it: the text, then the hardware
// cursor placed.
#pragma once

#include <initializer_list>
#include <string>

#include "platform/video.h"
#include "screen/emulator.h"

namespace tallowick {

struct EmulatorScreen {
  explicit EmulatorScreen(int rows = 23) : screen(video) { screen.Init(rows); }
  EmulatorScreen(const EmulatorScreen&) = delete;
  EmulatorScreen& operator=(const EmulatorScreen&) = delete;

  VideoBuffer video;
  Emulator screen;

  void Feed(const std::string& bytes) {
    screen.Feed(bytes);
    screen.PlaceCursor(screen.Row, screen.Col);
  }
  std::string Row(int row) const { return std::string(video.RowText(row)); }
  // The characters of a row from a column on, as many as asked.
  std::string Text(int row, int column, int count) const { return Row(row).substr(column - 1, count); }
  uint8_t Attr(int row, int column) const { return video.At(row, column).Attr; }
  int CursorRow() const { return screen.Row; }
  int CursorCol() const { return screen.Col; }
  uint8_t CurrentAttr() const { return screen.CurrentAttr; }
};

// Bytes from a list of numbers, for Avatar codes.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

}  // namespace tallowick

/*
 * Writes straight into the machine's video buffer in attribute 7, without going through the
 * emulator's parser; only the clear also moves the emulator's cursor, to its window's top left.
 */
#include "screen/console.h"

#include "session/door.h"

namespace tallowick {

void LocalConsoleClear(Door& door) {
  VideoBuffer& video = door.machine.Video();
  video.ScrollUp(1, 1, VideoBuffer::Rows, VideoBuffer::Columns, 0, 0x07);
  video.SetCursor(1, 1);
  door.screen.MoveTo(door.screen.MinRow, door.screen.MinCol);
}

void LocalConsoleWriteLine(Door& door, std::string_view text) {
  VideoBuffer& video = door.machine.Video();
  const auto scroll = [&video] { video.ScrollUp(1, 1, VideoBuffer::Rows, VideoBuffer::Columns, 1, 0x07); };
  int row = video.CursorRow, column = video.CursorColumn;
  for (char c : text) {
    video.WriteCells(row, column, std::string_view(&c, 1), 0x07);
    // An 80-character line wraps to the next row before its line end, so an empty row follows it.
    if (++column > VideoBuffer::Columns) {
      column = 1;
      ++row;
    }
    if (row > VideoBuffer::Rows) {
      scroll();
      row = VideoBuffer::Rows;
    }
  }
  if (++row > VideoBuffer::Rows) {
    scroll();
    row = VideoBuffer::Rows;
  }
  video.SetCursor(row, 1);
}

}  // namespace tallowick

#include "screen/console.h"

#include "screen/local_screen.h"
#include "session/door.h"

namespace tallowick {

void LocalConsoleClear(Door& door) {
  ScrollLocalArea(door, 0, 1, 1, 25, 80, 0, 0x07);
  SetLocalCursor(door, 1, 1);
  door.screen.Row = door.screen.MinRow;
  door.screen.Col = door.screen.MinCol;
}

void LocalConsoleWriteLine(Door& door, std::string_view text) {
  VideoBuffer& video = door.machine.Video();
  int row = video.CursorRow, column = video.CursorColumn;
  for (char c : text) {
    video.WriteCells(row, column, std::string_view(&c, 1), 0x07);
    if (++column > VideoBuffer::Columns) {
      column = 1;
      ++row;
    }
    if (row > VideoBuffer::Rows) {
      ScrollLocalArea(door, 0, 1, 1, 25, 80, 1, 0x07);
      row = VideoBuffer::Rows;
    }
  }
  if (++row > VideoBuffer::Rows) {
    ScrollLocalArea(door, 0, 1, 1, 25, 80, 1, 0x07);
    row = VideoBuffer::Rows;
  }
  SetLocalCursor(door, row, 1);
}

}  // namespace tallowick

// The door's local screen: the emulator (screen/emulator.h) over the
// machine's video buffer, and the routines a door program calls on it.
//
// Every text sent to the caller is also fed to EmulateText (EmulateChar takes
// one byte), which draws it into the sysop's video buffer as the caller's
// terminal draws it. The routines here are thin calls into the door's
// emulator and its writer.
//
// Coordinates: Row and Col are 1-based screen positions, as on the wire; the
// BIOS services take them 0-based, and the conversion happens only where a
// routine keeps the BIOS's rules (ScrollLocalArea, SetLocalCursor).
#pragma once

#include <cstdint>
#include <string_view>

#include "screen/emulator.h"

namespace tallowick {

struct Door;

// The door's one screen: the writer's cursor, window and attribute, and the
// parser's state.
using LocalScreen = Emulator;

// Interprets one byte.
void EmulateChar(Door& door, uint8_t code);

// Interprets the bytes of a text in order, as EmulateChar one by one does;
// runs of characters are written a row at a time.
void EmulateText(Door& door, std::string_view text);

// Attribute 7, the parser at rest, the colour table, the window columns 1-80
// and rows 1 to rows. Does not clear the screen.
void InitLocalScreen(Door& door, int rows);

// Sets the window; a window that is not within 1-80 and 1-25 (or is turned
// inside out) leaves the whole 80 x 25 screen. The cursor and the saved cursor
// go to its top-left cell. The first argument is not used.
void SetLocalWindow(Door& door, int ignored, int min_col, int min_row, int max_col, int max_row);

// Blanks the window in the current attribute; the cursor goes to its top left.
void ClearLocalWindow(Door& door);

// Scrolls the window up one line, filling in the current attribute.
void ScrollLocalWindow(Door& door);

// Scrolls an area as the BIOS does: direction 1 down, anything else up;
// 1-based corners; 0 lines blank the area.
void ScrollLocalArea(Door& door, int direction, int top, int left, int bottom, int right, int lines,
                     uint8_t attr);

// Clamps a column and a row into the window, in place.
void ClampToWindow(const LocalScreen& screen, int16_t& column, int16_t& row);

// Places the hardware cursor (BIOS set cursor, page 0).
void SetLocalCursor(Door& door, int row, int column);

// Replays an Avatar repeat pattern count times, expanding the repeat-pattern
// commands nested in it.
void RepeatPattern(Door& door, std::string_view pattern, int count);

}  // namespace tallowick

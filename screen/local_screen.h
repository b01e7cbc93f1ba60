// The local ANSI/Avatar screen emulator.
//
// Every text sent to the caller is also fed to EmulateText (EmulateChar takes
// one byte), which draws it into the sysop's video buffer as the caller's
// terminal draws it. It understands the ANSI subset of ANSI.SYS (ECMA-48 cursor moves, erase
// and SGR, plus ANSI music, which it swallows) and the Avatar/0+ commands.
//
// Coordinates: Row and Col are 1-based screen positions, as on the wire; the
// BIOS services below take them 0-based, and the conversion happens only in
// the BIOS wrappers. The emulator is a resumable state machine: a sequence
// split across two texts is completed by the second.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallowick {

struct Door;

struct LocalScreen {
  int16_t Col = 1, Row = 1;
  int16_t MinCol = 1, MinRow = 1, MaxCol = 80, MaxRow = 25;
  int16_t SaveCol = 1, SaveRow = 1;
  std::array<uint8_t, 8> AnsiToPc = {0, 4, 2, 6, 1, 5, 3, 7};
  uint8_t CurrentAttr = 7;
  bool MonoAdapter = false;
  bool AvatarLocal = true;  // door setting 19: Ctrl-V and Ctrl-Y are Avatar lead-ins

  // The parser.
  int16_t ParseState = 0;   // 0 normal, 1 after ESC, 2 inside a sequence
  int16_t AvatarState = 0;  // in state 2: 0 ANSI parameters, -1 command byte, n > 0 argument bytes
  int16_t AvatarCommand = 0;
  std::string AvatarArgs;
  int16_t InsertMode = 0;
  std::string PatternText;
  int16_t MusicState = 0;   // 0 none, 1 after ESC [ M, 2 inside music (its notes are dropped)
  std::array<int16_t, 11> AnsiParams{};
  int16_t ParamValue = 0, ParamCount = 0, ParamDigits = 0;

  // How deep repeat patterns are being replayed, and the bytes the outermost
  // replay may still feed the emulator.
  int ReplayDepth = 0;
  long ReplayBudget = 0;
};

// The most bytes an expanded repeat pattern may hold, and the most bytes one
// repeat command (with everything nested in it) may replay. A pattern nested
// in a pattern could otherwise expand without bound.
constexpr size_t kMaxExpandedPattern = 65536;
constexpr long kMaxReplayBytes = 1 << 20;
constexpr int kMaxReplayDepth = 8;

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

// Scrolls an area through the BIOS: direction 1 down, anything else up; 1-based
// corners; 0 lines blank the area.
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

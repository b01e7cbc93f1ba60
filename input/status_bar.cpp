/*
 * Draws the sysop's status bar straight into video memory and runs the time-limit checks after
 * every refresh. UpdateStatusAndClock draws the whole bar for mode 1, then falls through to the
 * clock field. StatusLineLabels stamps fixed-width labels into an 80-column line.
 */
#include "input/status_bar.h"

#include "input/watchdogs.h"
#include "screen/video_helpers.h"
#include "session/door.h"

namespace tallowick {
namespace {

// Writes a status text at a column of a row, cut after column 80.
void StatusText(Door& door, const std::string& text, int row, int column) {
  // Column 72 leaves 81 - 72 = 9 cells.
  if (column < 1 || column > 80) return;
  WriteDirect(door, text.substr(0, static_cast<size_t>(81 - column)), row, column,
              static_cast<uint8_t>(door.session.Settings[DoorSetting::StatusAttr]));
}

}  // namespace

std::string ClockFieldText(Door& door, int32_t remaining) {
  const Session& s = door.session;
  if (s.Settings[DoorSetting::ClockRunning] != 1) return s.Texts[DoorText::PausedLabel];
  // Integer division rounds toward zero. Examples: 119 s gives 2, 0 gives 1, -61 gives 0, and -120
  // gives -1, which has no leading blank.
  int32_t minutes = remaining / 60 + 1;
  return (minutes >= 0 ? " " : "") + std::to_string(minutes) + s.Texts[DoorText::MinutesLabel];
}

void UpdateStatusAndClock(Door& door, int mode) {
  const Session& s = door.session;
  bool bar = s.Settings[DoorSetting::StatusBarOn] != 0;
  if (mode == 1) {
    // Mode 1 with the bar off returns before the clock checks.
    if (!bar) return;
    ClearStatusRows(door);
    StatusText(door, s.UserName(), 25, 2);
    StatusText(door, s.LocalMode ? s.Texts[DoorText::LocalModeLabel] : s.BaudText(), 25,
               s.Settings[DoorSetting::StatusBaudColumn]);
    // Row 24 shows the door's line only when the door leaves that row free.
    if (s.DoorRows < 24) StatusText(door, s.Texts[DoorText::StatusLine], 24, 1);
    mode = 0;
  }
  if (mode != 0) return;
  int32_t remaining = RemainingSeconds(door);
  if (bar) StatusText(door, ClockFieldText(door, remaining), 25, 72);
  CheckClock(door, remaining);
}

void StatusLineLabels(std::string& line, const std::string& graphics, int16_t multitasker) {
  // Padding keeps both replacements within the string.
  if (line.size() < 80) line.resize(80, ' ');
  if (graphics == "0") {
    line.replace(65, 7, "(ASCII)");
  } else if (graphics == "1") {
    line.replace(65, 7, " (ANSI)");
  } else if (graphics >= "2") {
    line.replace(65, 7, "  (AVT)");
  }
  const char* environment = " (DOS)";
  switch (multitasker) {
    case 1: environment = " (WIN)"; break;
    case 2: environment = "  (DV)"; break;
    case 3: environment = "(DDOS)"; break;
    case 4: environment = " (PCM)"; break;
    case 5: environment = "(OS/2)"; break;
    default: break;
  }
  line.replace(73, 6, environment);
}

}  // namespace tallowick

// The sysop's side of a door: the status bar under the door's window, and
// the hot keys, chat and DOS shell.
//
// The status bar on the sysop's screen: the caller's name, the connection,
// the door's own line and the minutes left. It is written straight into video
// memory and never sent to the caller.
//
// The hot keys are read only while an Alt key is held, in every wait: Alt-C
// chat, Alt-J DOS shell, Alt-H hang up, Alt-R or Alt-X back to the BBS, Alt
// and "-" or "=" a minute less or more.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "platform/video.h"

namespace tallowick {

struct Door;

// The clock field as last built: every text a door sends ends in a clock
// refresh, and the field's text changes once a minute, so it is built again
// only when what it shows has changed. Its cells are kept as they should
// stand, so a field already on the screen is only compared.
struct StatusClockField {
  static constexpr int Column = 72;  // where the field starts on row 25
  // The seconds left as last worked out, and the tick count and session
  // times they were worked out from: a door refreshes the field after every
  // few bytes it sends, and the tick count moves 18 times a second.
  uint32_t Ticks = 0;
  int32_t StartTicks = 0, LimitTicks = 0;
  int32_t Remaining = 0;
  bool RemainingKnown = false;
  int32_t Minutes = 0;
  int16_t Running = -1;
  uint8_t Attr = 0;
  std::string Label, Text;
  std::array<Cell, 81 - Column> Cells{};
  size_t Count = 0;
  // The minutes the node's description last told the sysop's viewers.
  int32_t PublishedMinutes = INT32_MIN;
};

// 0: the clock field, then the time-limit checks; 1: the whole bar, then as
// 0 (nothing at all with the status bar off); other values: nothing visible.
// More than a refresh: the time-limit checks it runs may send the low-time
// warning to the caller, or end the door when the time is up. Every text sent
// ends with it.
void UpdateStatusAndClock(Door& door, int mode);

// Publishes the node for the sysop's viewers (node, caller, emulation,
// minutes left, idle seconds): when the door opens, and again when the
// minutes change.
void PublishNode(Door& door);

// The clock field's text: the minutes left (R div 60 + 1, a leading blank when
// not negative) and the minutes label, or the paused label while the clock is
// frozen.
std::string ClockFieldText(Door& door, int32_t remaining_seconds);

// Writes the emulation and environment labels into a door's 80-column status
// line, in place: columns 66-72 by the graphics text, columns 74-79 by the
// multitasker code.
void StatusLineLabels(std::string& status_line, const std::string& graphics_text,
                      int16_t multitasker_code);

// The sysop's time keys move the start of the caller's time by one minute.
constexpr int kTimeKeyTicks = 1092;

// Acts on a local key read while Alt was held (a ReadLocalKey value); keys
// that are not hot keys, or whose condition fails, are dropped.
void SysopHotKey(Door& door, int key);

// Chat: both keyboards type into one line shown on both screens, until the
// sysop presses ESC. The caller's time stands still meanwhile.
void SysopChat(Door& door);

// The sysop's DOS shell on the local console; the caller waits.
void SysopDosShell(Door& door);

void SetSysopExitAllowed(Door& door, int flag);
void SetTimeAdjustAllowed(Door& door, int flag);

}  // namespace tallowick

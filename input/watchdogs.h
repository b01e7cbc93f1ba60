// The session's watchdogs: the caller's time limit, the inactivity limit and
// the carrier. None runs by itself; they are polled from every output text
// and every key wait, and each ends the door through its one exit.
#pragma once

#include <cstdint>
#include <optional>

#include "input/clock.h"

namespace tallowick {

struct Door;
struct Session;

// The poll of every wait: tests the carrier (when watched), runs a sysop hot
// key typed with Alt, then acts on a lost carrier. A BBS hang-up signal counts
// as a lost carrier, watched or not.
void CheckSysopKeysAndCarrier(Door& door);

// The clock check that follows every status clock refresh: ends the door when
// the time is up, and sends the low-time warning once per run.
void CheckClock(Door& door, int32_t remaining_seconds);

// One pass of the inactivity check of a key wait; warned belongs to the wait.
void CheckInactivity(Door& door, bool& warned);

// For a key wait that just made its checks at a tick count: the first tick of
// the first later second (ticks / 18, the seconds the checks count) at which
// they could act otherwise: the inactivity warning or hang-up, or the seconds
// left reaching another minute on the status bar, the low-time warning or the
// end of the caller's time. When that is past midnight, the first tick of the
// day's last second; nothing when the wait is in that second already.
std::optional<uint32_t> NextClockWork(const Door& door, bool warned, uint32_t ticks);

// Ends the door for time, after telling the caller.
[[noreturn]] void TimeExceeded(Door& door);
// Ends the door after the carrier dropped.
[[noreturn]] void OnCarrierLost(Door& door);
// Ends the door that found no line to its caller, saying why to the sysop:
// on the bottom row and through the machine (standard error on the host).
[[noreturn]] void OnNoLine(Door& door);
// Tells the sysop, in the same two places, why the line stopped carrying the
// caller when that was a fault and not a hang-up; once. True when it told.
bool TellLineFault(Door& door);
// Shows the hang-up message and drops DTR for a while (not in local mode).
void HangUp(Door& door);

void ResetIdleTimer(Door& door);
// Whole minutes left: the drop file's minutes less the whole minutes elapsed.
int16_t MinutesLeft(Door& door);
// Freezes the status clock (for chat) and remembers the minutes left.
void ClockFreeze(Door& door);
// Gives the caller the minutes remembered by ClockFreeze and runs the clock.
void ClockResume(Door& door);
// Leaves the caller exactly this many minutes from now.
void SetTimeLimit(Door& door, int minutes);
// The inactivity limit in minutes; below one minute it is one minute.
void SetIdleLimit(Door& door, int minutes);
// 1 makes the watchdog test the carrier; any other value turns it off.
void SetWatchCarrier(Door& door, int flag);
// Nonzero when the carrier is gone; 0 when present or no port is open.
int IsCarrierLost(Door& door);

}  // namespace tallowick

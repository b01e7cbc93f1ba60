#include "input/watchdogs.h"

#include <algorithm>
#include <tuple>

#include "comm/serial_kit.h"
#include "input/keys.h"
#include "input/sysop.h"
#include "input/sysop.h"
#include "screen/output.h"
#include "screen/video_helpers.h"
#include "session/door.h"
#include "session/startup.h"
#include "session/text_to_long.h"

namespace tallowick {
namespace {

int16_t Setting(const Door& door, int number) { return door.session.Settings[number]; }
const std::string& Text(const Door& door, int number) { return door.session.Texts[number]; }

}  // namespace

void CheckSysopKeysAndCarrier(Door& door) {
  bool lost = (Setting(door, DoorSetting::WatchCarrier) == 1 && CommCarrierLost(door) != 0) ||
              door.machine.HangupSignalled();
  if (AltState(door) == 0 && door.input.InDosShell == 0) SysopHotKey(door, ReadLocalKey(door));
  if (lost) OnCarrierLost(door);
}

void CheckClock(Door& door, int32_t remaining) {
  Session& s = door.session;
  if (remaining < -1) TimeExceeded(door);
  int16_t low = Setting(door, DoorSetting::LowTimeSeconds);
  if (remaining < low && s.LowTimeSent == 0 && low > 0) {
    SendBell(door);
    SendNoRefresh(door, s.CrLfText + Text(door, DoorText::LowTimeText) + s.CrLfText);
    s.LowTimeSent = 1;
  }
}

void CheckInactivity(Door& door, bool& warned) {
  InputState& in = door.input;
  int32_t idle = in.IdleNowSecond - in.IdleStartSecond;
  if (idle < 0) {  // midnight passed during the wait
    in.IdleNowSecond += kLibraryTicksPerDay / 18;
    idle = in.IdleNowSecond - in.IdleStartSecond;
  }
  int32_t limit = door.session.IdleLimitSeconds;
  if (idle > limit - 30 && !warned) {
    SendBell(door);
    SendLine(door, Text(door, DoorText::IdleWarnText));
    warned = true;
  }
  if (idle > limit) {
    door.session.EndedBy = DoorEnd::Inactivity;
    SendLine(door, Text(door, DoorText::IdleHangupText));
    WaitTicks(door, 54);
    HangUp(door);
    ExitDoor(door);
  }
}

std::optional<uint32_t> NextClockWork(const Door& door, bool warned, uint32_t ticks) {
  const Session& s = door.session;
  const int64_t second = ticks / 18;
  // The inactivity check acts once the idle seconds pass the limit less 30
  // (the warning, once per wait) and the limit (the hang-up); a wait that
  // began before midnight counts the library's day into them, as it does.
  int64_t idle_start = door.input.IdleStartSecond;
  if (second < idle_start) idle_start -= kLibraryTicksPerDay / 18;
  const int64_t limit = s.IdleLimitSeconds;
  const int64_t last = std::max(idle_start + (warned ? limit : limit - 30) + 1, second + 1);
  // The clock check and the status bar see the seconds left, which change by
  // about one a second: another minute comes within a minute.
  const int16_t low = s.LowTimeSent == 0 ? Setting(door, DoorSetting::LowTimeSeconds) : 0;
  auto state = [&](uint32_t at) {
    const int32_t remaining = RemainingSecondsAt(s, at);
    const bool low_due = low > 0 && remaining < low;
    return std::tuple(remaining / 60, remaining < -1, low_due);
  };
  const auto now = state(ticks);
  for (int64_t next = second + 1;; ++next) {
    const int64_t tick = next * 18;
    if (tick >= kTicksPerDay) {
      // Nothing is due before midnight: the day's last second is the latest
      // tick the counter can be told.
      if (next - 1 == second) return std::nullopt;
      return static_cast<uint32_t>((next - 1) * 18);
    }
    if (next == last || state(static_cast<uint32_t>(tick)) != now) return static_cast<uint32_t>(tick);
  }
}

void TimeExceeded(Door& door) {
  Session& s = door.session;
  s.EndedBy = DoorEnd::TimeLimit;
  // With the door on all 25 rows there is no status row below it: the last
  // row shows the word instead.
  int row = std::min<int>(s.DoorRows + 1, 25);
  WriteDirect(door, Text(door, DoorText::ExceededStatus), row, 70,
              static_cast<uint8_t>(Setting(door, DoorSetting::StatusAttr)));
  SendBell(door);
  SendNoRefresh(door, Text(door, DoorText::TimeLimitText));
  HangUp(door);
  ExitDoor(door);
}

namespace {

// Tells whoever runs the door (standard error on the host) and the sysop's
// bottom row, as much of the text as the row holds centred from column 1.
void TellProblem(Door& door, const std::string& problem) {
  door.machine.ReportProblem(problem);
  ShowBottomMessage(door, std::string_view(problem).substr(0, 78));
}

}  // namespace

void OnCarrierLost(Door& door) {
  door.session.EndedBy = DoorEnd::CarrierLost;
  if (!TellLineFault(door)) ShowBottomMessage(door, Text(door, DoorText::NoCarrierStatus));
  WaitTicks(door, Setting(door, DoorSetting::NoCarrierTicks));
  ExitDoor(door);
}

void OnNoLine(Door& door) {
  door.session.EndedBy = DoorEnd::NoLine;
  TellProblem(door, "No line to the caller: " + door.machine.LineProblem());
  WaitTicks(door, Setting(door, DoorSetting::NoCarrierTicks));
  ExitDoor(door);
}

bool TellLineFault(Door& door) {
  std::string fault = CommLineFault(door);
  if (fault.empty()) return false;
  door.kit.FaultTold = true;
  TellProblem(door, "Line lost: " + fault);
  return true;
}

void HangUp(Door& door) {
  ShowBottomMessage(door, Text(door, DoorText::HangupStatus));
  if (door.session.LocalMode == 0) {
    CommSetDtr(door, 0);
    WaitTicks(door, Setting(door, DoorSetting::HangupTicks));
    CommSetDtr(door, 1);
  }
}

void ResetIdleTimer(Door& door) {
  door.input.IdleStartSecond = door.input.IdleNowSecond = static_cast<int32_t>(TickCount(door) / 18);
}

int16_t MinutesLeft(Door& door) {
  UpdateStatusAndClock(door, 0);
  // Whole minutes elapsed, rounded down: time the sysop added before the
  // caller used it (a negative elapsed time) counts in whole minutes too.
  int32_t elapsed = ElapsedTicks(door);
  int32_t minutes = elapsed >= 0 ? elapsed / kTicksPerMinute : -((-elapsed + kTicksPerMinute - 1) / kTicksPerMinute);
  return static_cast<int16_t>(TextToLong(door.session.TimeLeftText()) - minutes);
}

void ClockFreeze(Door& door) {
  door.input.ChatMinutesLeft = MinutesLeft(door);
  door.session.Settings[DoorSetting::ClockRunning] = 0;
}

void ClockResume(Door& door) {
  SetTimeLimit(door, door.input.ChatMinutesLeft);
  door.session.Settings[DoorSetting::ClockRunning] = 1;
}

void SetTimeLimit(Door& door, int minutes) {
  // The limit stays the drop file's grant; the start of the caller's time
  // moves so that exactly this many minutes are left from now. The status bar
  // and MinutesLeft both count from that start, so they agree, and time spent
  // meanwhile (in chat, say) does not count against the caller.
  Session& s = door.session;
  int32_t granted = TextToLong(s.TimeLeftText());
  s.SessionLimitTicks = TimeLimitTicks(s.TimeLeftText());
  s.SessionStartTicks = static_cast<int32_t>(TickCount(door)) - (granted - minutes) * kTicksPerMinute;
  UpdateStatusAndClock(door, 0);
}

void SetIdleLimit(Door& door, int minutes) {
  int16_t seconds = static_cast<int16_t>(minutes * 60);
  door.session.IdleLimitSeconds = seconds < 60 ? 60 : seconds;
}

void SetWatchCarrier(Door& door, int flag) {
  door.session.Settings[DoorSetting::WatchCarrier] = static_cast<int16_t>(flag);
}

int IsCarrierLost(Door& door) { return CommCarrierLost(door); }

}  // namespace tallowick

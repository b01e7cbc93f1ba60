#include "input/sysop.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "comm/serial_kit.h"
#include "input/keys.h"
#include "input/watchdogs.h"
#include "screen/console.h"
#include "screen/local_screen.h"
#include "screen/output.h"
#include "screen/video_helpers.h"
#include "session/door.h"
#include "session/startup.h"

namespace tallowick {

// The status bar.
namespace {

// Writes a status text at a column of a row, cut after column 80.
void StatusText(Door& door, std::string_view text, int row, int column) {
  if (column < 1 || column > 80) return;
  WriteDirect(door, text.substr(0, static_cast<size_t>(81 - column)), row, column,
              static_cast<uint8_t>(door.session.Settings[DoorSetting::StatusAttr]));
}

// Whether two short runs of bytes are the same. Every text a door sends ends
// in two such comparisons (the clock field's label and its cells), a few to
// a few dozen bytes each: compared in words, without a library call.
[[gnu::always_inline]] inline bool SameBytes(const void* a, const void* b, size_t n) {
  const auto* x = static_cast<const unsigned char*>(a);
  const auto* y = static_cast<const unsigned char*>(b);
  auto word = [](const unsigned char* p) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  auto half = [](const unsigned char* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
  };
  // Overlapping words from the front and the back cover every byte once or twice.
  if (n >= 4 && n < 8) return ((half(x) ^ half(y)) | (half(x + n - 4) ^ half(y + n - 4))) == 0;
  if (n >= 8 && n <= 16) return ((word(x) ^ word(y)) | (word(x + n - 8) ^ word(y + n - 8))) == 0;
  if (n > 16 && n <= 32) {
    return ((word(x) ^ word(y)) | (word(x + 8) ^ word(y + 8)) | (word(x + n - 16) ^ word(y + n - 16)) |
            (word(x + n - 8) ^ word(y + n - 8))) == 0;
  }
  return std::memcmp(x, y, n) == 0;
}

// The whole bar: the caller's name, the connection and the door's own line.
[[gnu::noinline]] void DrawStatusBar(Door& door) {
  const Session& s = door.session;
  ClearStatusRows(door);
  StatusText(door, s.UserName(), 25, 2);
  StatusText(door, s.LocalMode ? s.Texts[DoorText::LocalModeLabel] : s.BaudText(), 25,
             s.Settings[DoorSetting::StatusBaudColumn]);
  if (s.DoorRows < 24) StatusText(door, s.Texts[DoorText::StatusLine], 24, 1);
}

// The seconds left at a new tick count or after the session times changed.
[[gnu::noinline]] void WorkOutRemaining(const Session& s, StatusClockField& field, uint32_t ticks) {
  field.Remaining = RemainingSecondsAt(s, ticks);
  field.Ticks = ticks;
  field.StartTicks = s.SessionStartTicks;
  field.LimitTicks = s.SessionLimitTicks;
  field.RemainingKnown = true;
}

// The clock field built again for what it shows now.
[[gnu::noinline]] void BuildClockField(Door& door, StatusClockField& field, int32_t minutes, int16_t running,
                                       uint8_t attr, const std::string& label) {
  field.Text = ClockFieldText(door, field.Remaining);
  field.Minutes = minutes;
  field.Running = running;
  field.Attr = attr;
  field.Label = label;
  field.Count = std::min(field.Text.size(), field.Cells.size());
  for (size_t i = 0; i < field.Count; ++i) field.Cells[i] = Cell{static_cast<uint8_t>(field.Text[i]), attr};
}

[[gnu::noinline]] void ShowClockField(Door& door, const StatusClockField& field) {
  StatusText(door, field.Text, 25, StatusClockField::Column);
}

}  // namespace

std::string ClockFieldText(Door& door, int32_t remaining) {
  const Session& s = door.session;
  if (s.Settings[DoorSetting::ClockRunning] != 1) return s.Texts[DoorText::PausedLabel];
  int32_t minutes = remaining / 60 + 1;
  return (minutes >= 0 ? " " : "") + std::to_string(minutes) + s.Texts[DoorText::MinutesLabel];
}

// Every text a door sends ends here, so the usual case (the same minutes,
// the field already on the screen) is a few comparisons, and everything that
// builds or writes is out of line.
void UpdateStatusAndClock(Door& door, int mode) {
  const Session& s = door.session;
  const bool bar = s.Settings[DoorSetting::StatusBarOn] != 0;
  if (mode != 0) {
    if (mode != 1 || !bar) return;
    DrawStatusBar(door);
  }
  StatusClockField& field = door.status_clock;
  const uint32_t ticks = TickCount(door);
  if (!field.RemainingKnown || ticks != field.Ticks || s.SessionStartTicks != field.StartTicks ||
      s.SessionLimitTicks != field.LimitTicks) {
    WorkOutRemaining(s, field, ticks);
  }
  const int32_t remaining = field.Remaining;
  if (bar) {
    const int32_t minutes = remaining / 60 + 1;
    int16_t running = s.Settings[DoorSetting::ClockRunning];
    uint8_t attr = static_cast<uint8_t>(s.Settings[DoorSetting::StatusAttr]);
    const std::string& label = s.Texts[running == 1 ? DoorText::MinutesLabel : DoorText::PausedLabel];
    if (minutes != field.Minutes || running != field.Running || attr != field.Attr ||
        label.size() != field.Label.size() || !SameBytes(label.data(), field.Label.data(), label.size())) {
      BuildClockField(door, field, minutes, running, attr, label);
    }
    // The direct writer, once set up and without snow avoidance, would only
    // find the same cells.
    const VideoState& v = door.video;
    bool shown = v.Segment != 0 && v.SnowPort == 0 &&
                 SameBytes(&door.machine.Video().At(25, StatusClockField::Column), field.Cells.data(),
                           field.Count * sizeof(Cell));
    if (!shown) ShowClockField(door, field);
  }
  if (remaining / 60 + 1 != field.PublishedMinutes) PublishNode(door);
  CheckClock(door, remaining);
}

void PublishNode(Door& door) {
  const Session& s = door.session;
  StatusClockField& field = door.status_clock;
  field.PublishedMinutes = field.Remaining / 60 + 1;
  if (s.LocalMode != 0) return;  // no caller: nothing for a sysop to watch from elsewhere
  NodeDescription d;
  d.Node = s.Node;
  d.Caller = s.UserName();
  d.Emulation = s.Emulation;
  d.MinutesLeft = field.PublishedMinutes;
  d.IdleSeconds = door.input.IdleNowSecond - door.input.IdleStartSecond;
  door.machine.PublishNode(d);
}

void StatusLineLabels(std::string& line, const std::string& graphics, int16_t multitasker) {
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

// The hot keys, chat and the DOS shell.

namespace {

// ReadLocalKey values of the hot keys: negated scan codes.
enum : int {
  kAltC = -0x2E,
  kAltJ = -0x24,
  kAltH = -0x23,
  kAltR = -0x13,
  kAltX = -0x2D,
  kAltMinus = -0x82,
  kAltEquals = -0x83,
};

constexpr int kChatLineLength = 80;

bool TimeKeysWork(const Door& door) {
  const DoorSetting& s = door.session.Settings;
  return s[DoorSetting::TimeAdjustAllowed] == 1 && s[DoorSetting::ClockRunning] != 0;
}

enum class Side { None, Sysop, Caller };

}  // namespace

void SysopHotKey(Door& door, int key) {
  Session& s = door.session;
  switch (key) {
    case kAltC:
      ResetIdleTimer(door);
      if (s.Settings[DoorSetting::InChat] == 0) SysopChat(door);
      break;
    case kAltJ:
      SysopDosShell(door);
      break;
    case kAltH:
      s.EndedBy = DoorEnd::SysopHangup;
      HangUp(door);
      ExitDoor(door);
    case kAltR:
    case kAltX:
      if (s.Settings[DoorSetting::SysopExitAllowed] == 1) {
        s.EndedBy = DoorEnd::SysopExit;
        ExitDoor(door);
      }
      break;
    case kAltMinus:
      if (!TimeKeysWork(door)) break;
      door.input.IdleStartSecond = static_cast<int32_t>(TickCount(door) / 18);
      s.SessionStartTicks -= kTimeKeyTicks;
      break;
    case kAltEquals:
      if (!TimeKeysWork(door)) break;
      ResetIdleTimer(door);
      s.SessionStartTicks += kTimeKeyTicks;
      break;
    default:
      break;
  }
}

void SysopChat(Door& door) {
  Session& s = door.session;
  ClockFreeze(door);
  s.Settings[DoorSetting::InChat] = 1;
  s.Settings[DoorSetting::ScreenDisturbed] = 1;
  Side last = Side::None;
  std::string line;
  SendLine(door, s.Texts[DoorText::ChatStartText]);
  ShowLocal(door, s.Texts[DoorText::ChatEscHint]);
  SendLine(door, s.Texts[DoorText::ChatHelloText]);
  FlushInput(door);
  for (;;) {
    CheckSysopKeysAndCarrier(door);
    std::string remote = CallerKey(door);
    std::string key = AltState(door) != 0 ? LocalKeyText(door) : std::string();
    if (!key.empty()) {
      if (last != Side::Sysop) {
        SendString(door, s.Texts[DoorText::SysopChatColour]);
        last = Side::Sysop;
      }
    } else if (!remote.empty()) {
      key = remote;
      if (last != Side::Caller) {
        SendString(door, s.Texts[DoorText::UserChatColour]);
        last = Side::Caller;
      }
    }
    if (key.size() == 2) continue;  // a local key without a character
    if (key == "\r") {
      line.clear();
      SendNewlines(door, 1);
    } else if (key == "\b") {
      if (!line.empty()) {
        line.pop_back();
        SendBackspaces(door, 1);
      }
    } else if (key == "\x1B") {
      if (last == Side::Sysop) break;  // the caller's ESC does nothing
    } else {
      line += key;
      if (line.size() < kChatLineLength) {
        SendString(door, key);
        continue;
      }
      // The line is full: the partial word moves to a new line.
      size_t blank = line.rfind(' ');
      if (blank == std::string::npos) {
        line.clear();
        SendString(door, key);
      } else {
        int position = static_cast<int>(blank) + 1;
        SendBackspaces(door, 79 - position);
        SendNewlines(door, 1);
        line.erase(0, blank + 1);
        SendString(door, line);
      }
    }
  }
  SendLine(door, s.Texts[DoorText::ChatEndText]);
  s.Settings[DoorSetting::InChat] = 0;
  ClockResume(door);
  ResetIdleTimer(door);
}

void SysopDosShell(Door& door) {
  Session& s = door.session;
  door.input.InDosShell = 1;
  s.Settings[DoorSetting::ScreenDisturbed] = 1;
  SendLine(door, s.CrLfText + s.Texts[DoorText::ShellLeaveText]);
  LocalConsoleClear(door);
  ShowLocal(door, s.CrLfText + s.Texts[DoorText::ShellLocalBanner]);
  SetLocalCursor(door, s.Settings[DoorSetting::ShellRow], 1);
  door.machine.RunShell("", true);
  UpdateStatusAndClock(door, 1);
  UpdateStatusAndClock(door, 0);
  SetLocalCursor(door, 1, 1);
  SendLine(door, s.CrLfText + s.Texts[DoorText::ShellBackText] + s.CrLfText);
  door.input.InDosShell = 0;
}

void SetSysopExitAllowed(Door& door, int flag) {
  door.session.Settings[DoorSetting::SysopExitAllowed] = static_cast<int16_t>(flag);
}

void SetTimeAdjustAllowed(Door& door, int flag) {
  door.session.Settings[DoorSetting::TimeAdjustAllowed] = static_cast<int16_t>(flag);
}

}  // namespace tallowick

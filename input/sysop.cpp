#include "input/sysop.h"

#include <string>

#include "comm/serial_kit.h"
#include "input/keys.h"
#include "input/status_bar.h"
#include "input/watchdogs.h"
#include "screen/console.h"
#include "screen/local_screen.h"
#include "screen/output.h"
#include "session/door.h"
#include "session/startup.h"

namespace tallowick {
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
      HangUp(door);
      ExitDoor(door);
    case kAltR:
    case kAltX:
      if (s.Settings[DoorSetting::SysopExitAllowed] == 1) ExitDoor(door);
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
    std::string remote;
    if (CommCharsWaiting(door) != 0) remote = std::string(1, static_cast<char>(CommReadChar(door)));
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

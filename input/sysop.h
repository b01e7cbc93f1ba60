// The sysop's hot keys, chat and DOS shell. Hot keys are read only while an
// Alt key is held, in every wait: Alt-C chat, Alt-J DOS shell, Alt-H hang up,
// Alt-R or Alt-X back to the BBS, Alt and "-" or "=" a minute less or more.
#pragma once

namespace tallowick {

struct Door;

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

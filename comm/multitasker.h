// Which multitasker the door runs under, and giving idle time back to it.
#pragma once

#include <cstdint>

namespace tallowick {

struct Door;

// How ReleaseTimeSlice gives the rest of a time slice away.
enum class ReleaseAction {
  None,      // plain DOS: nothing to give back to
  Windows,   // interrupt 2Fh, AX = 1680h
  DesqView,  // interrupt 15h, AX = 1000h
  PcMos,     // interrupt 38h, AX = 0703h, BX = 3, CX = DX = 0
  DosIdle,   // interrupt 28h (OS/2)
};

// Multitasker codes.
enum : int16_t {
  kPlainDos = 0,
  kWindowsEnhanced = 1,
  kDesqView = 2,
  kDoubleDos = 3,
  kPcMos = 4,
  kOs2 = 5,
};

// Asks, in order, Windows in enhanced mode, DESQview or TopView, then the DOS
// version for OS/2, and returns the code of the first that answers; sets the
// door's release action to match. Repeated calls give the same result.
int16_t DetectMultitasker(Door& door);

// Performs the release action chosen by the latest DetectMultitasker.
void ReleaseTimeSlice(Door& door);

}  // namespace tallowick

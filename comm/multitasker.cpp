/*
 * Probes for a multitasker through software interrupts in a fixed order, stopping at the first
 * that answers, and stores in the door how to give idle time back. ReleaseTimeSlice reads that
 * stored choice and issues the matching interrupt.
 */
#include "comm/multitasker.h"

#include "session/door.h"

namespace tallowick {

int16_t DetectMultitasker(Door& door) {
  Machine& machine = door.machine;

  Registers windows;
  windows.AX = 0x1600;
  machine.Interrupt(0x2F, windows);
  // AL of 0 or 80h means enhanced-mode Windows did not answer; any other value is taken as
  // Windows.
  if (windows.AL() != 0x00 && windows.AL() != 0x80) {
    door.release = ReleaseAction::Windows;
    return kWindowsEnhanced;
  }

  Registers desqview;
  desqview.AX = 0x1022;
  desqview.BX = 0;
  machine.Interrupt(0x15, desqview);
  // BX was zeroed before the call, so any nonzero BX means something answered.
  if (desqview.BX != 0) {
    door.release = ReleaseAction::DesqView;
    return kDesqView;
  }

  Registers version;
  version.AX = 0x3001;
  machine.Interrupt(0x21, version);
  // OS/2 reports DOS major version 10 (1.x) or 20 (2.x). Both give the idle
  // call: interrupt 28h is harmless where nobody listens.
  if (version.AL() == 10 || version.AL() == 20) {
    door.release = ReleaseAction::DosIdle;
    return kOs2;
  }

  // Nothing answered, so ReleaseTimeSlice returns at once.
  door.release = ReleaseAction::None;
  return kPlainDos;
}

void ReleaseTimeSlice(Door& door) {
  Registers regs;
  switch (door.release) {
    case ReleaseAction::None:
      return;
    case ReleaseAction::Windows:
      regs.AX = 0x1680;
      door.machine.Interrupt(0x2F, regs);
      return;
    case ReleaseAction::DesqView:
      regs.AX = 0x1000;
      door.machine.Interrupt(0x15, regs);
      return;
    case ReleaseAction::PcMos:
      regs.AX = 0x0703;
      regs.BX = 3;
      door.machine.Interrupt(0x38, regs);
      return;
    case ReleaseAction::DosIdle:
      door.machine.Interrupt(0x28, regs);
      return;
  }
}

}  // namespace tallowick

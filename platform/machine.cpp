#include "platform/machine.h"

namespace tallowick {

void Machine::Interrupt(uint8_t number, Registers& regs) {
  if (number == 0x10 && VideoService(regs)) return;
  Answer(number, regs);
}

bool Machine::VideoService(Registers& regs) {
  switch (regs.AH()) {
    case 0x02:  // set cursor position (page 0 is the only page)
      video_.SetCursor(regs.DH() + 1, regs.DL() + 1);
      return true;
    case 0x03:  // read cursor position
      regs.DX = static_cast<uint16_t>(((video_.CursorRow - 1) << 8) | (video_.CursorColumn - 1));
      regs.CX = 0x0607;
      return true;
    case 0x06:  // scroll window up
    case 0x07:  // scroll window down
      if (regs.AH() == 0x06) {
        video_.ScrollUp(regs.CH() + 1, regs.CL() + 1, regs.DH() + 1, regs.DL() + 1, regs.AL(), regs.BH());
      } else {
        video_.ScrollDown(regs.CH() + 1, regs.CL() + 1, regs.DH() + 1, regs.DL() + 1, regs.AL(), regs.BH());
      }
      return true;
    default:
      return false;
  }
}

uint32_t Machine::TickCount() {
  uint32_t ticks = ReadTicks();
  NotePoll(ticks != last_tick_);
  last_tick_ = ticks;
  return ticks;
}

bool Machine::KeyPending() {
  bool pending = PeekKeyboard();
  NotePoll(pending);
  return pending;
}

void Machine::NotePoll(bool productive) {
  if (video_.Generation != seen_generation_) {
    seen_generation_ = video_.Generation;
    productive = true;
    Present(false);
  }
  if (productive) {
    empty_polls_ = 0;
  } else if (++empty_polls_ >= kEmptyPollsBeforeWait) {
    empty_polls_ = 0;
    WaitForEvent();
  }
}

void AnswerAsPlainPc(uint8_t number, Registers& regs) {
  switch (number) {
    case 0x10:
      if (regs.AX == 0x1A00) {  // display combination: VGA with a colour display
        regs.SetAL(0x1A);
        regs.BX = 0x0008;
      } else if (regs.AH() == 0x12 && regs.BL() == 0x10) {  // EGA information
        regs.BX = 0x0003;                                   // colour display, 256K
        regs.CX = 0x0009;                                   // feature bits 0, switches 9
      }
      break;
    case 0x21:
      if (regs.AH() == 0x30) {  // DOS version 6.22
        regs.AX = 0x1606;
        regs.BX = 0;
        regs.CX = 0;
      }
      break;
    default:
      break;  // Windows, DESQview, PC-MOS, FOSSIL: nobody answers.
  }
}

}  // namespace tallowick

#include "platform/machine.h"

namespace tallowick {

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

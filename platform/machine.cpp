#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace tallowick {

// The video services of interrupt 10h are the video buffer's own: the cursor
// and the one scroll every writer of the screen uses.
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

bool Machine::KeyPending() {
  bool pending = PeekKeyboard();
  NoteInputPoll(pending);
  return pending;
}

void Machine::AddViewer(ScreenViewer& viewer) {
  viewers_.push_back(&viewer);
  untold_changes_ = 0;  // the new viewer hears of the next change
}

void Machine::RemoveViewer(ScreenViewer& viewer) {
  // While the viewers are being told (a viewer's work may wait, and a wait
  // may take viewers in or out), the place is emptied and kept.
  auto place = std::find(viewers_.begin(), viewers_.end(), &viewer);
  if (place == viewers_.end()) return;
  untold_changes_ = 0;
  if (telling_ > 0) {
    *place = nullptr;
    viewer_removed_ = true;
  } else {
    viewers_.erase(place);
  }
}

void Machine::TellViewers(bool force) {
  // Counted out again however the telling ends (a viewer's line may end the door).
  struct Telling {
    Machine& machine;
    explicit Telling(Machine& m) : machine(m) { ++machine.telling_; }
    ~Telling() {
      if (--machine.telling_ == 0 && machine.viewer_removed_) {
        std::erase(machine.viewers_, nullptr);
        machine.viewer_removed_ = false;
      }
    }
  } telling(*this);
  // The next changes go untold while no viewer needs to hear of them.
  uint32_t untold = UINT32_MAX;
  for (size_t i = 0; i < viewers_.size(); ++i) {
    if (viewers_[i] != nullptr) untold = std::min(untold, viewers_[i]->ScreenChanged(force));
  }
  untold_changes_ = untold == UINT32_MAX ? 0 : untold;
}

void Machine::NoteScreenChange() {
  seen_generation_ = video_.Generation;
  if (presents_screen_) Present(false);
  if (viewers_.empty()) return;
  if (untold_changes_ > 0) {
    --untold_changes_;
  } else {
    TellViewers(false);
  }
}

void Machine::WaitAfterEmptyPolls() {
  // A loop that reads the clock and polls for input between its clock
  // reads (a key wait reads the clock about as often as it polls) is a wait
  // for input; a loop that reads the clock many times for each poll for
  // input (WaitKeyTicks) or never polls for input (WaitTicks) counts ticks.
  waiting_for_input_ = clock_reads_ > 0 && input_polls_ * 4 >= clock_reads_;
  polled_input_ = input_polls_ > 0;
  quiet_until_tick_ = waiting_for_input_ ? next_clock_work_ : std::nullopt;
  next_clock_work_.reset();
  empty_polls_ = input_polls_ = clock_reads_ = 0;
  // What the door drew before it waits is shown before the wait.
  if (!viewers_.empty()) TellViewers(true);
  WaitForEvent();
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

void Machine::Exit(int code) {
  if (exit_frames_ > 0 && std::uncaught_exceptions() == 0) throw DoorExit{code};
  EndNow(code);
  std::abort();  // EndNow never returns
}

}  // namespace tallowick

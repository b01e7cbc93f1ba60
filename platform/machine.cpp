#include "platform/machine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace tallowick {
namespace {

static_assert(sizeof(Cell) == 2, "a cell is a character byte and an attribute byte");

// Fills a run of cells with a blank; true when any cell was something else.
// The cells are compared and written without a branch on each: a picture's
// rows mix blanks and other cells unpredictably.
bool Blank(Cell* cells, size_t count, Cell blank) {
  uint16_t fill, differ = 0;
  std::memcpy(&fill, &blank, sizeof fill);
  for (size_t i = 0; i < count; ++i) {
    uint16_t before;
    std::memcpy(&before, &cells[i], sizeof before);
    differ |= static_cast<uint16_t>(before ^ fill);
    cells[i] = blank;
  }
  return differ != 0;
}

// The BIOS scroll on the video buffer, with the result of VideoBuffer's own
// ScrollUp and ScrollDown, a row at a time: each row of the window is one run
// of cells, compared and copied as a block, and the change is counted once.
// Every line a door sends at the bottom of its window scrolls the window, so
// this is the local screen's busiest service.
void ScrollRows(VideoBuffer& video, int top, int left, int bottom, int right, int lines, uint8_t attr,
                bool up) {
  top = std::max(top, 1);
  left = std::max(left, 1);
  bottom = std::min(bottom, VideoBuffer::Rows);
  right = std::min(right, VideoBuffer::Columns);
  if (top > bottom || left > right) return;
  int height = bottom - top + 1;
  if (lines <= 0 || lines > height) lines = height;
  const size_t width = static_cast<size_t>(right - left + 1);
  const Cell blank{' ', attr};
  bool changed = false;
  if (width == VideoBuffer::Columns && lines < height) {
    // Whole rows: the rows that move are one block, moved at once.
    const size_t moved = static_cast<size_t>(height - lines) * width * sizeof(Cell);
    Cell* first = &video.At(top, 1);
    Cell* second = &video.At(top + lines, 1);
    Cell* to = up ? first : second;
    Cell* from = up ? second : first;
    if (std::memcmp(to, from, moved) != 0) {
      std::memmove(to, from, moved);
      changed = true;
    }
    for (int i = 0; i < lines; ++i) changed |= Blank(&video.At(up ? bottom - i : top + i, 1), width, blank);
    if (changed) ++video.Generation;
    return;
  }
  for (int i = 0; i < height; ++i) {
    // Rows are moved in the order that never overwrites a row still to be read.
    int row = up ? top + i : bottom - i;
    int source = up ? row + lines : row - lines;
    bool from_window = up ? source <= bottom : source >= top;
    Cell* to = &video.At(row, left);
    if (from_window) {
      const Cell* from = &video.At(source, left);
      if (std::memcmp(to, from, width * sizeof(Cell)) != 0) {
        std::memcpy(to, from, width * sizeof(Cell));
        changed = true;
      }
    } else {
      changed |= Blank(to, width, blank);
    }
  }
  if (changed) ++video.Generation;
}

}  // namespace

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
      ScrollRows(video_, regs.CH() + 1, regs.CL() + 1, regs.DH() + 1, regs.DL() + 1, regs.AL(), regs.BH(),
                 regs.AH() == 0x06);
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

void Machine::NoteScreenChange() {
  seen_generation_ = video_.Generation;
  if (presents_screen_) Present(false);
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

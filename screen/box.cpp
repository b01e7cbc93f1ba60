/*
 * Draws a box on the caller's screen with ANSI cursor moves and code page 437 line characters. The
 * frame style picks the six characters, and the shadow is drawn last. The colour in effect on
 * entry is saved first and set again at the end, because the shadow changes it.
 */
#include "screen/box.h"

#include <algorithm>
#include <string>

#include "screen/output.h"
#include "session/door.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

// Top-left, horizontal, top-right, bottom-right, bottom-left, vertical.
struct Frame {
  char TopLeft, Horizontal, TopRight, BottomRight, BottomLeft, Vertical;
};

// Maps a style number to its frame characters; any number other than 2, 3 or 4 falls to the
// single-line set.
Frame FrameFor(int style) {
  switch (style) {
    case 2: return {'\xD5', '\xCD', '\xB8', '\xBE', '\xD4', '\xB3'};
    case 3: return {'\xD6', '\xC4', '\xB7', '\xBD', '\xD3', '\xBA'};
    case 4: return {'\xC9', '\xCD', '\xBB', '\xBC', '\xC8', '\xBA'};
    default: return {'\xDA', '\xC4', '\xBF', '\xD9', '\xC0', '\xB3'};
  }
}

constexpr char kBlock = '\xDB';

}  // namespace

void AnsiBox(Door& door, int left, int top, int right, int bottom, int style, int shadow) {
  if (door.session.Emulation < 1) return;
  AnsiLocate(door, top, left);
  int fg = door.screen.CurrentAttr % 16, bg = door.screen.CurrentAttr / 16;
  Frame f = FrameFor(style);
  // The count of horizontal characters between the corners. With left 10 and right 20 it is 9, so
  // each row is 11 characters wide and covers columns 10 to 20. If right is not past left, it is 0
  // and only the corners are drawn.
  size_t inner = static_cast<size_t>(std::max(right - left - 1, 0));
  SendLine(door, f.TopLeft + std::string(inner, f.Horizontal) + f.TopRight);
  std::string side = f.Vertical + std::string(inner, ' ') + f.Vertical;
  // ESC [ n C moves the cursor n columns right. With left 10, each side row starts with ESC[9C to
  // reach column 10.
  if (left > 1) side = "\x1B[" + IntToText(left - 1) + "C" + side;
  for (int row = top + 1; row < bottom; ++row) SendLine(door, side);
  AnsiLocate(door, bottom, left);
  SendLine(door, f.BottomLeft + std::string(inner, f.Horizontal) + f.BottomRight);
  if (shadow != 0) {
    SmartColor(door, 8, 0);
    // Two blocks to the right of each row below the top fill columns right+1 and right+2, which
    // are 21 and 22 in the example above.
    for (int row = top + 1; row <= bottom; ++row) {
      AnsiLocate(door, row, right + 1);
      SendString(door, std::string(2, kBlock));
    }
    AnsiLocate(door, bottom + 1, left + 2);
    // The bottom shadow starts two columns in and is as wide as the box. In the example it covers
    // columns 12 to 22 and meets the side shadow.
    SendLine(door, std::string(static_cast<size_t>(std::max(right - left + 1, 0)), kBlock));
    SendString(door, "\x1B[0m");
  }
  SmartColor(door, fg, bg);
}

}  // namespace tallowick

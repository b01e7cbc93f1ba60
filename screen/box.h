// Framed boxes on the caller's screen, with an optional drop shadow.
#pragma once

namespace tallowick {

struct Door;

// Draws a frame with its vertical lines at columns left and right and its
// horizontal lines at rows top and bottom (inclusive), in the current colour.
// Styles: 2 double horizontal and single vertical lines, 3 single horizontal
// and double vertical, 4 all double, anything else all single. A shadow (dark
// grey blocks) falls one row lower and two columns to the right. Nothing is
// sent to an ASCII caller.
void AnsiBox(Door& door, int left, int top, int right, int bottom, int style, int shadow);

}  // namespace tallowick

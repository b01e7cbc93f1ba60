// The local console as a plain teletype, outside the emulator: for what the
// door prints for the sysop alone (an error, the end of the door, the shell).
#pragma once

#include <string_view>

namespace tallowick {

struct Door;

// Clears the whole 80 x 25 screen in white on black; the cursor (the
// hardware's and the emulator's) goes to the top left.
void LocalConsoleClear(Door& door);

// Prints a line at the hardware cursor in white on black, then moves to the
// start of the next row, scrolling the whole screen at the bottom.
void LocalConsoleWriteLine(Door& door, std::string_view text);

}  // namespace tallowick

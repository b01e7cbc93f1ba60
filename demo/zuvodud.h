// ZUVODUD, the demonstration door: the library's features, screen by screen.
#pragma once

#include <string>

namespace tallowick {

struct Door;

// The door's own status line, 80 columns: its name, version and notice; the
// emulation and environment labels go into columns 66-79.
std::string ZuvodudStatusLine();

// Runs the whole door on a machine: start-up from the command line and drop
// file, the terminal probe, the eight screens, and the exit.
[[noreturn]] void RunZuvodud(Door& door);

}  // namespace tallowick

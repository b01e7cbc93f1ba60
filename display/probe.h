// What the caller's terminal can do, found out by what it sends back.
#pragma once

#include <string>

namespace tallowick {

struct Door;

// Tells an ANSI terminal, an Avatar/0+ terminal and a plain teletype apart by
// the cursor column a terminal reports after a crafted probe, and sends the
// verdict as a line: "ANSI", "Avatar/0+" or "Standard TTY". The session's
// emulation is not changed.
void ProbeTerminal(Door& door);

// Asks the caller to press Enter, then asks the terminal whether it speaks
// RIPscrip: 1 when it answers "RIP", else 0. Whatever else it sent is dropped.
int DetectRip(Door& door);

// Up to count characters from the caller: after 9 ticks, one character per
// attempt of up to 9 ticks; an attempt without input ends the reading.
// Characters not taken stay queued.
std::string ReadReply(Door& door, int count);

}  // namespace tallowick

// How a door comes up and goes down. The door program reads the drop file
// (LoadDropFile), builds its texts and settings, arms its termination handler
// and calls OpenDoor; every way out then goes through ExitDoor, which hands
// the line back to the BBS and ends the program with exit code 0.
#pragma once

#include <cstdint>
#include <string>

#include "session/session.h"

namespace tallowick {

struct Door;

// Opens the door: copies the texts and settings into the session, derives
// port, emulation, rows and time limit, detects the multitasker, chooses the
// local screen, opens the port (through the FOSSIL path when a driver answers
// and comm_mode is 0, driving the UART when it is 1, no port for any other
// value), starts the session clock and draws the status bar. comm_mode comes
// back -1 for a local session, 1 when the UART is driven because no FOSSIL
// answered; irq_or_status receives the FOSSIL's answer.
void OpenDoor(Door& door, const DoorText& texts, const DoorSetting& settings, int16_t& comm_mode,
              int16_t handshake, int16_t& irq_or_status);

// The one way out: resets the caller's colours, tells the sysop, raises the
// termination event, closes the port without touching DTR, exit code 0.
[[noreturn]] void ExitDoor(Door& door);

// Shows an error on the local screen and leaves through ExitDoor.
[[noreturn]] void FatalError(Door& door, const std::string& message);

// Runs another program through the command interpreter (an interactive shell
// for an empty command) with the port released, then opens the port again as
// it was opened.
void RunWithPortReleased(Door& door, const std::string& command);

// Starts the caller's time now, with the minutes of the drop file.
void StartSessionClock(Door& door);

}  // namespace tallowick

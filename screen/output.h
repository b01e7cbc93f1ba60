// Emulation-aware output: every text for the caller goes to the line first,
// then through the local emulator onto the sysop's screen, then the status
// clock is refreshed. Colour and cursor codes are built for the caller's
// emulation (0 ASCII, 1 ANSI, 2 and above Avatar/0+) against the local
// emulator's current attribute, the only record of the caller's colour.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "session/session.h"

namespace tallowick {

struct Door;

// To the caller, onto the local screen, then the status clock.
void SendString(Door& door, std::string_view text);
// SendString of text and the line end.
void SendLine(Door& door, std::string_view text);
// To the caller and onto the local screen, without the status refresh.
void SendNoRefresh(Door& door, std::string_view text);
// To the caller only.
void SendRemote(Door& door, std::string_view text);
// Onto the local screen only, through the emulator; the hardware cursor is
// placed once, after the text.
void ShowLocal(Door& door, std::string_view text);

// The codes that change the caller's colour to (foreground, background), as
// text; empty when nothing changes or the caller has no colour.
std::string ColorCode(Door& door, int foreground, int background);
// Sends those codes.
void SmartColor(Door& door, int foreground, int background);
// Takes the caller's colour to be attr without sending anything: the next
// colour codes are built against it. A bright attr makes the next change to
// a dim foreground begin with a full reset.
void AssumeColor(Door& door, uint8_t attr);
// Moves the caller's and the local cursor to (row, column). An ASCII caller's
// cursor can only move down and right: it walks there with line ends and
// blanks, and ends one column right of the column asked for.
void AnsiLocate(Door& door, int row, int column);
// Clears both screens and draws the status bar again.
void ClearScreen(Door& door);
// ESC [0m to an ANSI or Avatar caller; nothing in ASCII.
void ResetColor(Door& door);
void SendBackspaces(Door& door, int count);
void SendNewlines(Door& door, int count);
// The bell, to the caller only.
void SendBell(Door& door);
// 0 silences the bell; anything else makes it byte 7 again.
void SetBell(Door& door, int on);
int16_t GetEmulation(const Door& door);
void SetEmulation(Door& door, int16_t emulation);
// The caller's terminal family (session/session.h): found out when the door
// opens; a door program may set it. A UTF-8 caller on a line is painted from
// the sysop's window from then on.
TerminalFamily GetTerminalFamily(const Door& door);
void SetTerminalFamily(Door& door, TerminalFamily family);

// A text that shows text centred when sent at the start of a line.
std::string CenterText(Door& door, std::string_view text);

}  // namespace tallowick

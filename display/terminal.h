// The caller's terminal: its family (a BBS terminal or a UTF-8 VT terminal)
// and its screen size, found out when the door opens and on request.
//
// The sysop's setting Terminal (TALLOWICK_TERMINAL, or the configuration
// file) chooses the family: "bbs", "utf8", or "auto" (also when unset). In auto, a door that speaks telnet on its line asks the
// caller's terminal for its type names and takes the family from the first
// name that tells one; a door without telnet whose caller uses ANSI or Avatar
// (or one whose terminal's names told nothing) sends a character that is one
// glyph in UTF-8 and three in code page 437 and asks where the cursor went. No answer within half a second leaves a BBS
// terminal. A plain-text caller (emulation 0) is never probed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "session/session.h"

namespace tallowick {

struct Door;

// The family the names a terminal gave over telnet tell, in order: the first
// that tells one (an MTTS bit field with its UTF-8 bit, a name of the VT
// family, a name of a BBS terminal), compared without regard to case;
// nothing when none does ("ansi" alone says nothing either way).
std::optional<TerminalFamily> FamilyFromNames(const std::vector<std::string>& names);

// Found out when the door opens, after the port: the family and, where telnet
// tells it, the screen size. Only the family is waited for, and only in auto.
void DetectTerminal(Door& door);

// Notes a caller's screen of fewer than 24 rows on the sysop's bottom row,
// once a session.
void NoteSmallScreen(Door& door);

// Asks the caller's terminal for its size with the cursor-position probe (to
// a terminal that understands ANSI cursor codes; none to a plain-text caller)
// and keeps what it answers within half a second. True when the size is known
// afterwards, by this answer or by telnet before.
bool ProbeScreenSize(Door& door);

// The caller's screen size; 0 while it is not known. A telnet terminal's
// window is followed as it tells it again.
int CallerRows(Door& door);
int CallerColumns(Door& door);

}  // namespace tallowick

#include "display/terminal.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "comm/serial_kit.h"
#include "input/clock.h"
#include "screen/output.h"
#include "screen/video_helpers.h"
#include "session/door.h"
#include "session/door_config.h"

namespace tallowick {
namespace {

// Half a second: the longest the door waits for a terminal's answer.
constexpr uint32_t kAnswerTicks = 9;

// Type names asked for at most: a terminal whose list never repeats is not
// asked forever.
constexpr size_t kNamesAsked = 4;

// Terminal names of the VT family, as prefixes ("xterm" covers "xterm-256color").
constexpr std::string_view kVtNames[] = {
    "xterm", "vt1", "vt2", "vt3", "vt4", "vt5", "linux", "screen", "tmux", "putty", "rxvt",
    "alacritty", "foot", "kitty", "wezterm", "gnome", "konsole", "st-", "iterm", "mintty",
};
// Names BBS terminals give.
constexpr std::string_view kBbsNames[] = {
    "syncterm", "ansi-bbs", "pcansi", "netrunner", "magiterm", "icyterm", "qodem", "cterm",
};

std::string Lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool StartsWithAny(const std::string& name, std::span<const std::string_view> prefixes) {
  return std::any_of(prefixes.begin(), prefixes.end(),
                     [&name](std::string_view prefix) { return name.starts_with(prefix); });
}

// The family one name tells, if it tells one.
std::optional<TerminalFamily> FamilyFromName(const std::string& given) {
  std::string name = Lower(given);
  if (name.starts_with("mtts ")) {
    // MTTS: a bit field; 4 is UTF-8. Without it, the field says nothing of
    // the character set (a BBS terminal may send one too).
    long bits = std::strtol(name.c_str() + 5, nullptr, 10);
    return (bits & 4) != 0 ? std::optional(TerminalFamily::Utf8) : std::nullopt;
  }
  if (StartsWithAny(name, kBbsNames)) return TerminalFamily::Bbs;
  if (StartsWithAny(name, kVtNames)) return TerminalFamily::Utf8;
  return std::nullopt;
}

// Ticks since start, across midnight.
uint32_t TicksSince(Door& door, uint32_t start) {
  uint32_t now = TickCount(door);
  return now >= start ? now - start : now + kTicksPerDay - start;
}

// Reads a cursor position report (ESC [ row ; column R) within half a second;
// bytes before it are dropped with it. Nothing when none came.
std::optional<std::pair<int, int>> ReadPositionReport(Door& door) {
  const uint32_t start = TickCount(door);
  std::string reply;
  for (;;) {
    while (CommCharsWaiting(door) != 0) {
      char c = static_cast<char>(CommReadChar(door));
      if (c == '\x1B') reply.clear();
      reply += c;
      if (c == 'R' && reply.starts_with("\x1B[")) {
        int row = 0, column = 0;
        if (std::sscanf(reply.c_str(), "\x1B[%d;%dR", &row, &column) == 2) return std::pair(row, column);
        reply.clear();
      }
      if (reply.size() > 16) reply.clear();
    }
    if (TicksSince(door, start) >= kAnswerTicks) return std::nullopt;
    WaitTicks(door, 1);
  }
}

void SetSize(Door& door, int rows, int columns) {
  Session& s = door.session;
  s.CallerRows = static_cast<int16_t>(std::clamp(rows, 0, 999));
  s.CallerColumns = static_cast<int16_t>(std::clamp(columns, 0, 999));
}

// The window size a telnet terminal last told, taken into the session; a
// terminal tells it again whenever its window changes.
void TakeTelnetSize(Door& door) {
  const Line* line = door.kit.line.get();
  const TerminalReport* report = line != nullptr ? line->Terminal() : nullptr;
  if (report != nullptr && report->Columns > 0 && report->Rows > 0) {
    SetSize(door, report->Rows, report->Columns);
  }
}

// Waits for a telnet terminal's type names, asking for the next while none
// tells the family, until one does, the list repeats or is refused, or half
// a second is over; takes the family they tell.
void WaitForTerminalType(Door& door, Line& line) {
  const TerminalReport& report = *line.Terminal();
  size_t asked = 1;
  const uint32_t start = TickCount(door);
  for (;;) {
    CommCharsWaiting(door);  // the line takes the answers out of what it receives
    const std::vector<std::string>& names = report.Names;
    bool repeated = names.size() >= 2 && Lower(names.back()) == Lower(names[names.size() - 2]);
    if (report.TypeRefused || FamilyFromNames(names) || repeated || names.size() >= kNamesAsked ||
        TicksSince(door, start) >= kAnswerTicks) {
      break;
    }
    if (names.size() == asked) {
      line.AskNextTerminalName();
      ++asked;
    }
    WaitTicks(door, 1);
  }
  if (std::optional<TerminalFamily> family = FamilyFromNames(report.Names)) {
    door.session.Family = *family;
  }
}

// The UTF-8 probe: one character, three bytes in UTF-8, and the cursor's
// column after it; then the line is erased.
void ProbeFamily(Door& door) {
  CommWriteString(door, "\r\xE2\x96\x92\x1B[6n");
  std::optional<std::pair<int, int>> at = ReadPositionReport(door);
  CommWriteString(door, "\r\x1B[K");
  if (at && at->second == 2) door.session.Family = TerminalFamily::Utf8;
  if (at && at->second == 4) door.session.Family = TerminalFamily::Bbs;
}

}  // namespace

std::optional<TerminalFamily> FamilyFromNames(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (std::optional<TerminalFamily> family = FamilyFromName(name)) return family;
  }
  return std::nullopt;
}

void DetectTerminal(Door& door) {
  Session& s = door.session;
  std::string setting = DoorConfigValue(door, "Terminal").value_or("auto");
  bool automatic = setting != "bbs" && setting != "utf8";
  if (!automatic) s.Family = setting == "utf8" ? TerminalFamily::Utf8 : TerminalFamily::Bbs;
  if (s.LocalMode == 0 && door.kit.line) {
    Line& line = *door.kit.line;
    // Telnet: the terminal is asked for its type and window; the type is
    // waited for only when it decides the family, the window is taken
    // whenever it comes.
    if (line.AskTerminal()) {
      if (automatic) {
        WaitForTerminalType(door, line);
        // A terminal that answered with names that tell nothing (an "ansi"
        // alone) is there to answer the probe too.
        const TerminalReport& report = *line.Terminal();
        if (!report.Names.empty() && !FamilyFromNames(report.Names) && s.Emulation != 0) {
          ProbeFamily(door);
        }
      }
      TakeTelnetSize(door);
    } else if (automatic && s.Emulation != 0) {
      ProbeFamily(door);
    }
  }
  UpdateCallerScreen(door);
}

bool ProbeScreenSize(Door& door) {
  Session& s = door.session;
  TakeTelnetSize(door);
  if (s.CallerRows > 0) return true;
  if (s.LocalMode != 0 || (s.Emulation == 0 && s.Family != TerminalFamily::Utf8)) return false;
  if (door.caller_screen) door.caller_screen->Paint();
  // The cursor is kept and put back; a move to row and column 999 stops at
  // the terminal's last row and column.
  CommWriteString(door, "\x1B[s\x1B[999;999H\x1B[6n\x1B[u");
  std::optional<std::pair<int, int>> at = ReadPositionReport(door);
  if (!at) return false;
  SetSize(door, at->first, at->second);
  NoteSmallScreen(door);
  return s.CallerRows > 0;
}

void NoteSmallScreen(Door& door) {
  Session& s = door.session;
  if (s.CallerRows <= 0 || s.CallerRows >= 24 || s.SmallScreenNoted) return;
  s.SmallScreenNoted = true;
  ShowBottomMessage(door, "The caller's screen has " + std::to_string(s.CallerRows) +
                              " rows, fewer than the 24 a door expects");
}

int CallerRows(Door& door) {
  TakeTelnetSize(door);
  NoteSmallScreen(door);
  return door.session.CallerRows;
}

int CallerColumns(Door& door) {
  TakeTelnetSize(door);
  return door.session.CallerColumns;
}

}  // namespace tallowick

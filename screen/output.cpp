/*
 * Sends each caller text either to the painted caller screen or to the line and the local
 * emulator, and builds colour and cursor codes for the session's emulation. ColorCode compares
 * against the emulator's attribute, so it stays true only while sent codes also pass through the
 * emulator.
 */
#include "screen/output.h"

#include "comm/serial_kit.h"
#include "screen/caller_screen.h"
#include "screen/local_screen.h"
#include "session/door.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

constexpr char kCtrlV = 22;

// The callback may be absent; ClearScreen is the only caller here passing 1.
void RefreshStatus(Door& door, int full) {
  if (door.StatusRefresh != nullptr) door.StatusRefresh(door, full);
}

bool Avatar(const Door& door) { return door.session.Emulation > 1; }
bool Ansi(const Door& door) { return door.session.Emulation == 1; }

std::string AvatarBytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}


}  // namespace

void SendString(Door& door, std::string_view text) {
  SendNoRefresh(door, text);
  RefreshStatus(door, 0);
}

void SendLine(Door& door, std::string_view text) {
  std::string line(text);
  line += door.session.CrLfText;
  SendString(door, line);
}

// A painted caller screen takes the text alone: neither the line nor ShowLocal is used here.
void SendNoRefresh(Door& door, std::string_view text) {
  if (door.caller_screen) {
    ShowPainted(door, text);
    return;
  }
  CommWriteString(door, text);
  ShowLocal(door, text);
}

void SendRemote(Door& door, std::string_view text) {
  if (door.caller_screen) {
    // A painted caller's bell is the bell; any other text for the caller
    // alone is shown on its terminal as it stands.
    if (text.find_first_not_of('\x07') == std::string_view::npos) {
      door.caller_screen->PassThrough(text);
    } else {
      door.caller_screen->SendOutside(text);
    }
    return;
  }
  CommWriteString(door, text);
}

void ShowLocal(Door& door, std::string_view text) {
  EmulateText(door, text);
  SetLocalCursor(door, door.screen.Row, door.screen.Col);
}

void AssumeColor(Door& door, uint8_t attr) { door.screen.SetAttribute(attr); }

std::string ColorCode(Door& door, int foreground, int background) {
  const Session& s = door.session;
  int current = door.screen.CurrentAttr;
  if (Avatar(door)) {
    // Avatar sets the whole attribute: foreground 14 on background 1 gives 1*16+14 = 30, sent as
    // 22, 1, 30 unless 30 is already current.
    int attr = (background * 16 + foreground) & 0xFF;
    if (attr == current) return {};
    return AvatarBytes({kCtrlV, 1, attr});
  }
  if (!Ansi(door)) return {};
  int cur_fg = current % 16, cur_bg = current / 16;
  std::string code;
  bool reset = false;
  if (foreground != cur_fg) {
    // ANSI cannot drop bold alone, so bright to dim sends a full reset, which also makes the
    // background 0 and may force it to be sent again.
    if (cur_fg <= 7 && foreground > 7) code += s.AnsiBold;
    if (cur_fg > 7 && foreground <= 7) {
      code += s.AnsiReset;
      reset = true;
    }
    code += s.AnsiFore[foreground & 7];
  }
  if (reset) cur_bg = 0;
  if (background != cur_bg) code += s.AnsiBack[background & 7];
  return code;
}

void SmartColor(Door& door, int foreground, int background) {
  SendString(door, ColorCode(door, foreground, background));
}

void AnsiLocate(Door& door, int row, int column) {
  if (Avatar(door)) {
    SendString(door, AvatarBytes({kCtrlV, 8, row, column}));
  } else if (Ansi(door)) {
    SendString(door, "\x1B[" + IntToText(row) + ";" + IntToText(column) + "H");
  } else {
    // A row above or a column left of the cursor sends nothing for that axis.
    SendNewlines(door, row - door.screen.Row);
    int spaces = column - door.screen.Col + 1;
    if (spaces > 0) SendString(door, std::string(static_cast<size_t>(spaces), ' '));
  }
}

void ClearScreen(Door& door) {
  if (Ansi(door)) {
    // The reset comes first so the erase uses the default attribute; other emulations get the
    // session's form feed text.
    SendString(door, "\x1B[0m\x1B[2J");
  } else {
    SendString(door, door.session.FormFeedText);
  }
  RefreshStatus(door, 0);
  RefreshStatus(door, 1);
}

void ResetColor(Door& door) {
  if (door.session.Emulation >= 1) SendString(door, door.session.AnsiReset);
}

void SendBackspaces(Door& door, int count) {
  for (int i = 0; i < count; ++i) SendString(door, door.session.EraseCharText);
}

void SendNewlines(Door& door, int count) {
  for (int i = 0; i < count; ++i) SendString(door, door.session.CrLfText);
}

void SendBell(Door& door) { SendRemote(door, door.session.BellText); }

void SetBell(Door& door, int on) { door.session.BellText = on == 0 ? "" : "\x07"; }

int16_t GetEmulation(const Door& door) { return door.session.Emulation; }

void SetEmulation(Door& door, int16_t emulation) { door.session.Emulation = emulation; }

TerminalFamily GetTerminalFamily(const Door& door) { return door.session.Family; }

void SetTerminalFamily(Door& door, TerminalFamily family) {
  door.session.Family = family;
  UpdateCallerScreen(door);
}

std::string CenterText(Door& door, std::string_view text) {
  // Centred on 80 columns: a 20-character text gives pad 30, so Avatar goes to column 30 and ANSI
  // moves 29 right; text over 80 characters gives a negative pad, clamped only for ASCII.
  int pad = (80 - static_cast<int>(text.size())) / 2;
  if (Avatar(door)) return AvatarBytes({kCtrlV, 8, door.screen.Row, pad}) + std::string(text);
  if (Ansi(door)) return "\x1B[" + IntToText(pad - 1) + "C" + std::string(text);
  return "\r" + std::string(static_cast<size_t>(std::max(pad, 0)), ' ') + std::string(text);
}

}  // namespace tallowick

/*
 * Runs the demonstration door. RunZuvodud loads the drop file and opens the door through StartUp,
 * probes the caller's terminal, and turns away a caller whose emulation reads 0. It then shows
 * eight screens in a fixed order and exits. Each screen sets SmartColor before the text it
 * colours, and most end by waiting for Enter. ScreenTwo and ScreenFour do not clear the screen, so
 * their boxes are drawn over what the screen before them left.
 */
#include "demo/zuvodud.h"

#include <cmath>
#include <random>
#include <vector>

#include "comm/multitasker.h"
#include "display/file_display.h"
#include "display/probe.h"
#include "input/keys.h"
#include "input/menu.h"
#include "input/sysop.h"
#include "screen/box.h"
#include "screen/console.h"
#include "screen/output.h"
#include "session/defaults.h"
#include "session/door.h"
#include "session/dropfile.h"
#include "session/startup.h"
#include "session/termination.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

constexpr const char* kPressEnter = "Press [Enter] to continue.";

// Reads keys until Enter; every other key is read and ignored.
void WaitForEnter(Door& door) {
  // Only the string "\r" ends the loop; the body is empty because reading the key is all the wait
  // needs.
  while (GetKeyWait(door) != "\r") {
  }
}

void At(Door& door, int row, int column, const std::string& text) {
  AnsiLocate(door, row, column);
  SendLine(door, text);
}

// The prompt goes out without a line end, so the cursor stays on the same row after it while the
// wait runs.
void PressEnterAt(Door& door, int row, int column) {
  AnsiLocate(door, row, column);
  SendString(door, kPressEnter);
  WaitForEnter(door);
}

// Makes the local screen's cursor visible (BIOS cursor shape, lines 6-7).
void ShowLocalCursor(Door& door) {
  Registers regs;
  regs.SetAH(0x01);
  regs.CX = 0x0607;
  door.machine.Interrupt(0x10, regs);
}

void StartUp(Door& door) {
  // The drop file is loaded first, because the caller's name, graphics setting and status labels
  // below all read the session it fills.
  LoadDropFile(door);
  Session& s = door.session;
  s.CrLfText = "\r\n";
  ProperName(s.Caller.UserName);
  std::string status = ZuvodudStatusLine();
  // Idle waits give their time back: the setting is on.
  DoorSetting settings = StandardDoorSettings();
  settings[DoorSetting::MultitaskerSupport] = 1;
  // The assignment stores the detected multitasker in the session and passes the same code on for
  // the status line labels.
  StatusLineLabels(status, s.Caller.GraphicsText, s.MultitaskerCode = DetectMultitasker(door));
  DoorText texts = StandardDoorTexts(s.Caller, status);
  ArmTermination(door, [](Door& d) {
    LocalConsoleClear(d);
    LocalConsoleWriteLine(d, "Door terminated");
  });
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, texts, settings, comm_mode, 2, irq);
}

void ScreenOne(Door& door) {
  ClearScreen(door);
  SmartColor(door, 15, 1);
  SendLine(door, CenterText(door, "This is the SmartColor and the AnsiLocate routine..."));
  // Seeded from the tick count, so the stars land in different places on each run.
  std::mt19937 random(TickCount(door));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int i = 1; i <= 200; ++i) {
    // The colours cycle with i: at i = 15 the foreground is 1 and the background 16; at i = 100
    // they are 11 and 1.
    SmartColor(door, i % 15 + 1, i % 100 + 1);
    double r1 = unit(random);
    double r2 = unit(random);
    // Rows run from 3 to 22 and columns from 1 to 66. For example, r1 = 0.5 gives 12.5, which
    // lround rounds to row 13; at column 66 the 13-character text ends at column 78.
    AnsiLocate(door, static_cast<int>(std::lround(r1 * 19 + 3)), static_cast<int>(std::lround(r2 * 65 + 1)));
    SendString(door, "* Tallowick *");
  }
  SmartColor(door, 11, 3);
  AnsiBox(door, 20, 10, 60, 15, 2, 1);
  SmartColor(door, 15, 3);
  At(door, 11, 22, "You can use the AnsiBox routine to");
  At(door, 12, 22, "make pretty box like this one!");
  PressEnterAt(door, 14, 32);
}

void ScreenTwo(Door& door) {
  SmartColor(door, 15, 5);
  AnsiBox(door, 18, 9, 62, 15, 2, 1);
  SmartColor(door, 15, 5);
  At(door, 10, 20, "Tallowick has nice simple menu routines.");
  At(door, 11, 20, "It also has built-in support for ANSI and");
  At(door, 12, 20, "Avatar/0+ control codes.");
  PressEnterAt(door, 14, 34);
}

void ScreenThree(Door& door) {
  ClearScreen(door);
  SmartColor(door, 15, 0);
  SendLine(door, "The SendFile routine let you send ANSI or AVATAR files.");
  SendNewlines(door, 2);
  SmartColor(door, 3, 0);
  SendLine(door, "Use cursor keys or press space to toggle between choice. Press Enter to select.");
  SendLine(door, "");
  SmartColor(door, 14, 0);
  SendString(door, "Wich file type you want to see: ");
  // MenuChoice writes the chosen entry's number into choice. The entries are split at semicolons,
  // and entry 3, Skip this part, sends no file.
  int choice = 1;
  MenuChoice(door, "ANSI;Avatar/0+;Skip this part", 1, choice);
  // pause_only 0 sends the picture with both the stop and pause keys live.
  if (choice == 1) SendFile(door, "SHUTTLE2.ANS", 0);
  if (choice == 2) SendFile(door, "SHUTTLE2.AVT", 0);
}

void ScreenFour(Door& door) {
  // There is no ClearScreen here, so the box lands on the picture ScreenThree left, or on its menu
  // when the caller skipped.
  SmartColor(door, 11, 3);
  AnsiBox(door, 18, 10, 58, 14, 4, 0);
  SmartColor(door, 15, 3);
  At(door, 11, 20, "That was a fast display!");
  PressEnterAt(door, 13, 30);
}

void ScreenFive(Door& door) {
  ClearScreen(door);
  SmartColor(door, 15, 0);
  SendLine(door, "");
  SendString(door, "Now look at the first line of the status bar and then press [Enter].");
  // The wait comes before the change, so the caller sees the bar as StartUp set it and then the
  // new text.
  WaitForEnter(door);
  // SetDoorText is given only the session; the redraw that shows the new text comes from
  // UpdateStatusAndClock.
  SetDoorText(door.session, DoorText::StatusLine, " This bar can contain your own specific message!");
  UpdateStatusAndClock(door, 1);
  SendNewlines(door, 2);
  SendLine(door, "Now look at it again.");
  SmartColor(door, 9, 0);
  SendLine(door, "");
  SendLine(door, "Has you can see Tallowick is fully customizable.");
  SendLine(door, "");
  SmartColor(door, 3, 0);
  SendLine(door, "Tallowick can also be translated to another language like French or Spanish");
  SendLine(door, "without pain.");
  SendLine(door, "");
  SmartColor(door, 14, 0);
  SendString(door, kPressEnter);
  WaitForEnter(door);
}

void ScreenSix(Door& door) {
  std::vector<std::string> items = {"Start a new game", "Continue a game", "Display high scores", "Quit"};
  ClearScreen(door);
  // chosen starts at 1 and receives the number of the entry picked, which is printed below the
  // menu.
  int chosen = 1;
  LightbarMenu(door, "Main menu", items, 4, chosen, 15, 14, 1, 5, 2, 1);
  AnsiLocate(door, 16, 1);
  SmartColor(door, 15, 0);
  SendLine(door, "You have selected option #" + IntToText(chosen));
  SendLine(door, "");
  SmartColor(door, 14, 0);
  SendString(door, kPressEnter);
  WaitForEnter(door);
}

void ScreenSeven(Door& door) {
  ClearScreen(door);
  SmartColor(door, 15, 0);
  SendLine(door, "Tallowick supports various multitaskers:");
  SmartColor(door, 3, 0);
  for (const char* name : {"Windows", "OS/2", "DESQview", "DoubleDOS", "PC-MOS"}) {
    SendLine(door, std::string("   - ") + name);
  }
  SendLine(door, "");
  SmartColor(door, 15, 0);
  SendLine(door, "With the Tallowick library your application will have:");
  SmartColor(door, 3, 0);
  SendLine(door, "   - Automatic time slicing");
  SendLine(door, "   - DESQview virtual screen support");
  SendLine(door, "");
  SmartColor(door, 11, 0);
  SendString(door, " \xFE Your system is running under ");
  // Detection runs again here instead of reading the code StartUp stored; any code not listed
  // falls to the DOS line.
  switch (DetectMultitasker(door)) {
    case kWindowsEnhanced: SendLine(door, "Windows."); break;
    case kDesqView: SendLine(door, "DESQview or TopView."); break;
    case kDoubleDos: SendLine(door, "DoubleDOS."); break;
    case kPcMos: SendLine(door, "PC-MOS."); break;
    case kOs2: SendLine(door, "OS/2."); break;
    default: SendLine(door, "DOS or an unknown operating system."); break;
  }
  SendLine(door, "");
  SmartColor(door, 14, 0);
  SendString(door, kPressEnter);
  WaitForEnter(door);
}

void ScreenEight(Door& door) {
  // This is a copy of the "\r\n" StartUp put in the session; appended to a SendLine, it leaves one
  // blank line after the text.
  const std::string crlf = door.session.CrLfText;
  SmartColor(door, 15, 1);
  AnsiBox(door, 7, 3, 72, 16, 2, 0);
  AnsiLocate(door, 5, 1);
  SmartColor(door, 14, 1);
  SendLine(door, CenterText(door, "Thanks for watching the Tallowick Library demo"));
  SmartColor(door, 15, 1);
  SendLine(door, CenterText(door, "ZUVODUD 1.0, (c) 2026 the Tallowick developers") + crlf);
  SendLine(door, CenterText(door, "Drawn up by the Tallowick team, tallowick@example.org") + crlf);
  for (const char* line : {"Tallowick Door Works", "17 Lantern Lane", "Harbour Town",
                           "Nowhere 00000"}) {
    SendLine(door, CenterText(door, line));
  }
  // Three line endings plus SendLine's own move the cursor down four lines before the prompt.
  SendLine(door, crlf + crlf + crlf);
  SmartColor(door, 14, 0);
  SendString(door, kPressEnter);
  WaitForEnter(door);
}

}  // namespace

std::string ZuvodudStatusLine() {
  std::string line = " ZUVODUD 1.0  Tallowick door library demonstration  (c) 2026";
  // resize pads the text with blanks to exactly 80 columns (it would cut a longer one), so the
  // labels placed in columns 66-79 fall on blanks.
  line.resize(80, ' ');
  return line;
}

void RunZuvodud(Door& door) {
  StartUp(door);
  ShowLocalCursor(door);
  ProbeTerminal(door);
  // ProbeTerminal only sends its verdict as a line and leaves the session's emulation as it was;
  // an emulation of 0 here ends the door after Enter.
  if (GetEmulation(door) == 0) {
    ClearScreen(door);
    SendLine(door, "Sorry, you need ANSI or AVATAR capabilities to run this door.");
    WaitForEnter(door);
    ExitDoor(door);
  }
  ScreenOne(door);
  ScreenTwo(door);
  ScreenThree(door);
  ScreenFour(door);
  ScreenFive(door);
  ScreenSix(door);
  ScreenSeven(door);
  ScreenEight(door);
  ClearScreen(door);
  ExitDoor(door);
}

}  // namespace tallowick

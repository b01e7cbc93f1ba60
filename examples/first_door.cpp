// A first door: copy this file to start your own.
//
// It reads the drop file the BBS wrote, opens the door with the standard
// wording, asks the caller's favourite colour with a menu, asks for a short
// message in an input field, shows a picture, and says goodbye. Everything a
// door needs besides (the status bar, the sysop's hot keys, the time and
// inactivity limits, carrier loss) comes with the library.
//
//   first_door                 local mode: you are the caller
//   first_door /bbs/door.sys   as a BBS starts it
#include <string>

#include "tallowick.h"

using namespace tallowick;

namespace {

// Waits until the caller presses Enter.
void WaitForEnter(Door& door) {
  SmartColor(door, 14, 0);
  SendString(door, "Press [Enter] to continue.");
  while (GetKeyWait(door) != "\r") {
  }
  SendNewlines(door, 1);
}

// The door itself. RunDoor runs it: however the door ends (the caller
// hanging up, the time running out, the sysop's keys), the stack unwinds back
// to RunDoor, so objects of the door's own (a score file, say) are destroyed
// and flushed on the way.
void FirstDoor(Door& door) {
  // 1. Who is calling: the drop file (or local mode without one).
  LoadDropFile(door);
  ProperName(door.session.Caller.UserName);

  // 2. The door's wording and settings, with our own status line.
  std::string status = " My First Door 1.0";
  status.resize(80, ' ');
  DoorText texts = StandardDoorTexts(door.session.Caller, status);
  DoorSetting settings = StandardDoorSettings();

  // 3. What the sysop's screen shows when the door ends, however it ends.
  ArmTermination(door, [](Door& d) {
    LocalConsoleClear(d);
    LocalConsoleWriteLine(d, "My First Door has ended.");
  });

  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, texts, settings, comm_mode, 2, irq);

  // 4. A menu.
  SmartColor(door, 15, 1);
  SendLine(door, CenterText(door, "Welcome, " + door.session.UserName() + "!"));
  SmartColor(door, 7, 0);
  SendNewlines(door, 1);
  SendString(door, "Your favourite colour: ");
  int colour = 1;
  MenuChoice(door, "Red;Green;Blue", 1, colour);
  SmartColor(door, 7, 0);
  SendNewlines(door, 2);

  // 5. An input field.
  std::string message;
  int length = 40;
  InputLine(door, "Leave a short message: ", message, 15, 4, length);
  SendLine(door, "Thank you! You wrote: " + message);

  // 6. A picture (ANSI or plain text by the caller's emulation).
  WaitForEnter(door);
  std::string key;
  SendScreenFile(door, "WELCOME", "", key, 1);
  SendNewlines(door, 1);
  WaitForEnter(door);

  // 7. Goodbye: back to the BBS.
  ClearScreen(door);
  ExitDoor(door);
}

}  // namespace

int main(int argc, char** argv) { return RunDoor(argc, argv, FirstDoor); }

// A first door: copy this file to start your own. It greets the caller, asks
// their favourite colour with a menu and for a message in an input field,
// shows a picture and goes back to the BBS. The status bar, the sysop's hot
// keys, the time and inactivity limits and carrier loss come with the library.
//
//   first_door                 local mode: you are the caller
//   first_door /bbs/door.sys   as a BBS starts it
#include <tallowick/door.hpp>

using namespace tallowick;

// Waits until the caller presses Enter.
void WaitForEnter(DoorProgram& door) {
  door.SetColour(Colour::Yellow);
  door.Print("Press [Enter] to continue.");
  while (door.WaitKey().Kind != Key::Enter) {
  }
  door.PrintLine();
}

void FirstDoor(DoorProgram& door) {
  door.SetColour(Colour::White, Colour::Blue);
  door.PrintCentred("Welcome, " + door.Caller().Name + "!");
  door.SetColour(Colour::LightGrey);
  door.PrintLine();
  door.Print("Your favourite colour: ");
  std::optional<Colour> colour = door.Choose<Colour>(
      {{Colour::LightRed, "Red"}, {Colour::LightGreen, "Green"}, {Colour::LightBlue, "Blue"}});
  door.SetColour(Colour::LightGrey);
  door.PrintLine();
  door.PrintLine();
  std::string message = door.Input(
      "Leave a short message: ", {.Length = 40, .Text = Colour::White, .Background = Colour::Red});
  door.SetColour(colour.value_or(Colour::LightGrey));
  door.PrintLine("Thank you! You wrote: " + message);
  WaitForEnter(door);
  door.ShowScreen("WELCOME");  // WELCOME.ANS, or WELCOME.ASC for a plain-text caller
  door.PrintLine();
  WaitForEnter(door);
  door.ClearScreen();
}  // Returning ends the door: back to the BBS.

int main(int argc, char** argv) {
  DoorProgram door(argc, argv, {.Name = "My First Door", .StatusLine = " My First Door 1.0"});
  return door.Run(FirstDoor);
}

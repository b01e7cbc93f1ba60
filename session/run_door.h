// The frame a door program runs in. Every way out of the door (ExitDoor from
// the watchdogs, the sysop's keys or the program itself, FatalError, a drop
// file that cannot be read) unwinds the door program's stack back to
// RunDoor, so its objects are destroyed on the way and their files flushed;
// RunDoor then hands back the exit code for main to return.
//
//   int main(int argc, char** argv) {
//     return tallowick::RunDoor(argc, argv, [](tallowick::Door& door) {
//       tallowick::LoadDropFile(door);
//       ...
//     });
//   }
//
// Where unwinding is not possible (outside RunDoor, while another exception
// is being unwound, through a noexcept function or a destructor), the door
// ends as it always did: at once, with the terminal put back and exit code 0.
#pragma once

#include <functional>

namespace tallowick {

class Machine;
struct Door;

// Runs body with a door on the machine. A body that returns from a door it
// opened leaves through ExitDoor; one that never opened it just returns.
int RunDoor(Machine& machine, const std::function<void(Door&)>& body);

// The same on the real machine made from the program's arguments.
int RunDoor(int argc, char** argv, const std::function<void(Door&)>& body);

}  // namespace tallowick

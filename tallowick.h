// Everything a door program uses, in one include. Installed as
// <tallowick/tallowick.h>; in this repository it is "tallowick.h".
//
//   #include <tallowick/tallowick.h>
//
//   int main(int argc, char** argv) {
//     return tallowick::RunDoor(argc, argv, [](tallowick::Door& door) {
//       tallowick::LoadDropFile(door);
//       ...
//     });
//   }
#pragma once

// The door as one object, for doors written in today's C++ (also alone). Its
// name is the same in the source and installed: the folder that holds
// tallowick/ is on the include path in both.
#include <tallowick/door.hpp>

// The door, its drop file, and how it comes up and goes down.
#include "session/defaults.h"
#include "session/door.h"
#include "session/door_config.h"
#include "session/dropfile.h"
#include "session/fexist.h"
#include "session/shared_data.h"
#include "session/run_door.h"
#include "session/startup.h"
#include "session/termination.h"
#include "session/text_helpers.h"
#include "session/text_to_long.h"

// What the caller and the sysop see.
#include "screen/box.h"
#include "screen/console.h"
#include "screen/output.h"

// Keys, the session's watchdogs, the status bar and the sysop's keys.
#include "input/clock.h"
#include "input/keys.h"
#include "input/sysop.h"
#include "input/watchdogs.h"

// The line to the caller and the machine the door runs on.
#include "comm/multitasker.h"
#include "comm/serial_kit.h"
#include "platform/host_machine.h"

// Menus, input fields, file display and terminal probes, where this copy of
// the library has them.
#if __has_include("input/menu.h")
#include "input/menu.h"
#endif
#if __has_include("input/input_field.h")
#include "input/input_field.h"
#endif
#if __has_include("display/file_display.h")
#include "display/file_display.h"
#endif
#if __has_include("display/probe.h")
#include "display/probe.h"
#endif

// The termination event: a door-wide notification with one handler, armed by
// the door program. The door's exit raises it every time; the serial kit
// raises it when the carrier is lost in its strict watch mode. The handler runs
// at once, inside the routine that raised it, and control then goes back there.
#pragma once

#include <functional>

namespace tallowick {

struct Door;

using TerminationHandler = std::function<void(Door&)>;

// Arms the event with the door program's handler (replacing any earlier one).
void ArmTermination(Door& door, TerminationHandler handler);

// Raises the event: runs the armed handler, if any.
void RaiseTermination(Door& door);

}  // namespace tallowick

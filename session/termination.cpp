/*
 * Keeps the door's one termination handler and runs it when raised; with none armed, raising does
 * nothing.
 */
#include "session/termination.h"

#include "session/door.h"

namespace tallowick {

void ArmTermination(Door& door, TerminationHandler handler) { door.Termination = std::move(handler); }

void RaiseTermination(Door& door) {
  if (door.Termination) door.Termination(door);
}

}  // namespace tallowick

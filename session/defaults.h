// The standard wording and settings of a door: what a door program passes to
// OpenDoor when it has no wording of its own. A door program may change any
// entry before it opens the door.
#pragma once

#include <string>

#include "session/session.h"

namespace tallowick {

// The 37 texts, with the caller's texts in entries 30-35 (the name already
// capitalised by the caller of this function) and the door's own status line.
DoorText StandardDoorTexts(const CallerTexts& caller, const std::string& status_line);

// The 20 settings: 23 rows for the door and a status bar of two rows in light
// cyan on blue, 120 seconds of inactivity allowed, carrier watched, sysop
// exit and time keys allowed, Avatar codes shown locally, time slices given
// back while idle.
DoorSetting StandardDoorSettings();

}  // namespace tallowick

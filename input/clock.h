// The door's clock: the BIOS tick counter (18.2 ticks a second, back to 0 at
// midnight), waits counted in its ticks, and the caller's session time read
// off it (started by StartSessionClock when the door opens).
#pragma once

#include <cstdint>

namespace tallowick {

struct Door;
struct Session;

// The library's day: 1,573,032 ticks (18.2 a second, restarting at midnight).
constexpr int32_t kLibraryTicksPerDay = 1573032;
constexpr int32_t kTicksPerMinute = 1092;

// The BIOS tick counter: 18.2 a second, back to 0 at midnight.
uint32_t TickCount(Door& door);
// Waits until the low byte of the tick counter has changed n times; a
// negative n counts as its absolute value.
void WaitTicks(Door& door, int n);

// Ticks since the caller's time began, across midnight.
int32_t ElapsedTicks(Door& door);
// Seconds the caller has left: (limit - elapsed) x 10 / 182, rounded.
int32_t RemainingSeconds(Door& door);
// The same at a tick count already read.
int32_t RemainingSecondsAt(const Session& session, uint32_t ticks);

}  // namespace tallowick

#include "input/clock.h"

#include <cstdlib>

#include "session/door.h"

namespace tallowick {
namespace {

int32_t ElapsedTicksAt(const Session& session, uint32_t ticks) {
  int32_t elapsed = static_cast<int32_t>(ticks) - session.SessionStartTicks;
  // The counter starts again at midnight. A start moved ahead of now by the
  // sysop's extra time is not a midnight: only a gap of more than half a day
  // is, as no session lasts that long.
  if (elapsed < -kLibraryTicksPerDay / 2) elapsed += kLibraryTicksPerDay;
  return elapsed;
}

}  // namespace

uint32_t TickCount(Door& door) { return door.machine.TickCount(); }

void WaitTicks(Door& door, int n) {
  int changes = std::abs(n);
  uint8_t last = TickCount(door) & 0xFF;
  while (changes > 0) {
    uint8_t now = TickCount(door) & 0xFF;
    if (now != last) {
      last = now;
      --changes;
    }
  }
}

int32_t ElapsedTicks(Door& door) { return ElapsedTicksAt(door.session, TickCount(door)); }

int32_t RemainingSecondsAt(const Session& session, uint32_t ticks) {
  // Ticks to seconds (10 / 182), rounded to the nearest, halves away from
  // zero; in whole numbers, as ten times a tick count is never half a second.
  int64_t tenths = (int64_t{session.SessionLimitTicks} - ElapsedTicksAt(session, ticks)) * 10;
  int64_t seconds = tenths >= 0 ? (tenths + 91) / 182 : -((-tenths + 91) / 182);
  return static_cast<int32_t>(seconds);
}

int32_t RemainingSeconds(Door& door) { return RemainingSecondsAt(door.session, TickCount(door)); }

}  // namespace tallowick

// The host's clock as a door asks it: the time of day for the BIOS tick
// count, and the short moments its line and console keep.
//
// A door asks for the time several times for every few bytes it sends (its
// tick count for the status bar, its line for whether a quiet moment is
// over), so one reading of the kernel's coarse monotonic clock answers a few
// questions in a row. A reading is taken again after kUses questions and
// whenever the machine waits, which a door waiting for a key does every time
// round; a moment measured from an older reading can only seem to last
// longer, never end early.
#pragma once

#include <time.h>

#include <cstdint>

namespace tallowick {

class HostClock {
 public:
  // Monotonic nanoseconds, from the last reading while it is fresh.
  int64_t Now() {
    if (uses_left_ <= 0) Read();
    --uses_left_;
    return now_ns_;
  }
  // Monotonic nanoseconds from a new reading.
  int64_t Fresh() {
    Read();
    --uses_left_;
    return now_ns_;
  }
  // Milliseconds since local midnight, from the last reading while it is
  // fresh. The coarse clock moves every few milliseconds and a door asks far
  // more often: a reading already worked out gives the same answer.
  uint64_t MillisecondsSinceMidnight() {
    if (Now() == of_day_ns_) return of_day_ms_;
    return WorkOutTimeOfDay();
  }
  // The step in which the coarse clock moves, in whole milliseconds.
  static int StepMs();

 private:
  static constexpr int kUses = 6;
  void Read() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    now_ns_ = int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
    uses_left_ = kUses;
  }
  uint64_t WorkOutTimeOfDay();

  int64_t now_ns_ = 0;
  int uses_left_ = 0;
  // Local midnight on the monotonic clock, in milliseconds, worked out again
  // every second of it: the wall clock and the time zone are read once a second.
  int64_t midnight_ms_ = 0;
  int64_t based_second_ = -1;
  // The reading the time of day was last worked out for, and its result.
  int64_t of_day_ns_ = -1;
  uint64_t of_day_ms_ = 0;
};

}  // namespace tallowick

#include "platform/host_clock.h"

#include <time.h>

#include <algorithm>

namespace tallowick {
namespace {

constexpr int64_t kMsPerDay = 86400000;

}  // namespace

// The time of day for the reading just taken: midnight on the monotonic
// clock is worked out again when the reading's second has changed.
uint64_t HostClock::WorkOutTimeOfDay() {
  of_day_ns_ = now_ns_;
  int64_t now_ms = now_ns_ / 1000000;
  if (now_ms / 1000 != based_second_) {
    struct timespec wall;
    clock_gettime(CLOCK_REALTIME_COARSE, &wall);
    struct tm local;
    localtime_r(&wall.tv_sec, &local);
    int64_t of_day = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 +
                     wall.tv_nsec / 1000000;
    midnight_ms_ = now_ms - of_day;
    based_second_ = now_ms / 1000;
  }
  // Within the second after midnight the day may not have been seen to end yet.
  of_day_ms_ = static_cast<uint64_t>(std::clamp<int64_t>(now_ms - midnight_ms_, 0, kMsPerDay - 1));
  return of_day_ms_;
}

int HostClock::StepMs() {
  static const int step = [] {
    struct timespec resolution;
    if (clock_getres(CLOCK_MONOTONIC_COARSE, &resolution) != 0) return 10;
    return static_cast<int>(std::clamp<long>((resolution.tv_nsec + 999999) / 1000000, 1, 10));
  }();
  return step;
}

}  // namespace tallowick

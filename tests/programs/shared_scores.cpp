// A door's node working on a shared data file, for the tests that run many
// nodes at once on the real machine. Records are 16 bytes, ending in "\n".
//
//   shared_scores add FILE NODE COUNT    appends COUNT scores "NODE SEQ", each
//                                        under the whole-file lock: read,
//                                        append, replace, unlock; a tick's
//                                        pause after every 100
//   shared_scores count FILE NODE COUNT  adds 1 to the counter in record NODE,
//                                        COUNT times, under that record's lock
//   shared_scores churn FILE RECORDS     holds the whole-file lock and
//                                        replaces the file again and again
//                                        with RECORDS records of one
//                                        generation each time, until killed
//
// Exits with 0 when done, 1 with the reason on standard error when the
// shared file reported an error, 2 on wrong arguments.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/clock.h"
#include "platform/host_machine.h"
#include "session/door.h"
#include "session/shared_data.h"

using namespace tallowick;

namespace {

constexpr size_t kRecord = 16;
// The nodes wait for each other far longer than a test ever takes: a time-out
// would be a failure of its own, not the one these runs look for.
const int32_t kPatience = SecondsToTicks(120);

// A score, a counter and a generation's record.
std::string Score(uint64_t node, uint64_t seq) {
  char text[kRecord + 1];
  std::snprintf(text, sizeof text, "N%03" PRIu64 " S%09" PRIu64 "\n", node, seq);
  return std::string(text, kRecord);
}

std::string Counter(uint64_t node, uint64_t value) {
  char text[kRecord + 1];
  std::snprintf(text, sizeof text, "C%03" PRIu64 " %010" PRIu64 "\n", node, value);
  return std::string(text, kRecord);
}

std::string Generation(uint64_t generation) {
  char text[kRecord + 1];
  std::snprintf(text, sizeof text, "G%014" PRIu64 "\n", generation);
  return std::string(text, kRecord);
}

void Add(Door& door, const std::string& file, uint64_t node, uint64_t count) {
  SharedData scores(door, file, kRecord);
  for (uint64_t seq = 0; seq < count; ++seq) {
    SharedLock lock = scores.LockAll(door, LockMode::Exclusive, kPatience);
    std::string all = scores.Read();
    all += Score(node, seq);
    scores.Replace(all);
    lock.Release();
    // A node talking to its caller lets time pass between its writes: now
    // and then a tick passes here, and the others, trying once a tick, may
    // take the lock in between.
    if (seq % 100 == 99) WaitTicks(door, 1);
  }
}

void Count(Door& door, const std::string& file, uint64_t node, uint64_t count) {
  SharedData counters(door, file, kRecord);
  for (uint64_t i = 0; i < count; ++i) {
    SharedLock lock = counters.LockRecord(door, node, LockMode::Exclusive, kPatience);
    std::optional<std::string> record = counters.ReadRecord(node);
    uint64_t value =
        record && (*record)[0] == 'C' ? std::strtoull(record->c_str() + 5, nullptr, 10) : 0;
    counters.WriteRecord(door, node, Counter(node, value + 1), kPatience);
  }
}

[[noreturn]] void Churn(Door& door, const std::string& file, uint64_t records) {
  SharedData data(door, file, kRecord);
  SharedLock lock = data.LockAll(door, LockMode::Exclusive, kPatience);
  std::string all = data.Read();
  uint64_t generation = all.empty() ? 0 : std::strtoull(all.c_str() + 1, nullptr, 10);
  for (;;) {
    ++generation;
    std::string one = Generation(generation);
    all.clear();
    for (uint64_t i = 0; i < records; ++i) all += one;
    data.Replace(all);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 4) return 2;
  std::string mode = argv[1], file = argv[2];
  HostMachine machine(argc, argv);
  Door door(machine);
  try {
    if (mode == "add" && argc == 5) {
      Add(door, file, std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    } else if (mode == "count" && argc == 5) {
      Count(door, file, std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    } else if (mode == "churn" && argc == 4) {
      Churn(door, file, std::strtoull(argv[3], nullptr, 10));
    } else {
      return 2;
    }
  } catch (const SharedDataError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 1;
  }
  return 0;
}

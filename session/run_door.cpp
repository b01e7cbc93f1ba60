#include "session/run_door.h"

#include <cstdlib>
#include <exception>
#include <utility>

#include "platform/host_machine.h"
#include "session/door.h"
#include "session/startup.h"

namespace tallowick {
namespace {

// The machine of the door RunDoor runs, for the terminate handler.
Machine* g_running = nullptr;
std::terminate_handler g_previous = nullptr;

// A DoorExit thrown where it cannot unwind (out of a noexcept function or a
// destructor) ends in std::terminate: the door then ends at once, as it
// would outside RunDoor, instead of aborting.
[[noreturn]] void EndOnTerminate() {
  static bool ending = false;
  if (!ending && g_running != nullptr) {
    ending = true;
    if (std::exception_ptr current = std::current_exception()) {
      try {
        std::rethrow_exception(current);
      } catch (const DoorExit& exit) {
        g_running->EndNow(exit.Code);
      } catch (...) {
      }
    }
  }
  if (g_previous != nullptr) g_previous();
  std::abort();
}

// Installs the terminate handler for one RunDoor, and puts the one before
// it back however RunDoor is left.
class RunningDoor {
 public:
  explicit RunningDoor(Machine& machine)
      : outer_machine_(std::exchange(g_running, &machine)),
        outer_previous_(g_previous),
        replaced_(std::set_terminate(EndOnTerminate)) {
    if (replaced_ != EndOnTerminate) g_previous = replaced_;
  }
  ~RunningDoor() {
    std::set_terminate(replaced_);
    g_running = outer_machine_;
    g_previous = outer_previous_;
  }
  RunningDoor(const RunningDoor&) = delete;
  RunningDoor& operator=(const RunningDoor&) = delete;

 private:
  Machine* outer_machine_;
  std::terminate_handler outer_previous_;
  std::terminate_handler replaced_;
};

}  // namespace

int RunDoor(Machine& machine, const std::function<void(Door&)>& body) {
  int code = 0;
  {
    RunningDoor running(machine);
    Door door(machine);
    Machine::ExitFrame frame(machine);
    try {
      body(door);
      // OpenDoor sets the status refresh: an opened door leaves through its exit.
      if (door.StatusRefresh != nullptr) ExitDoor(door);
    } catch (const DoorExit& exit) {
      code = exit.Code;
    }
  }
  machine.Finish();
  return code;
}

int RunDoor(int argc, char** argv, const std::function<void(Door&)>& body) {
  HostMachine machine(argc, argv);
  return RunDoor(machine, body);
}

}  // namespace tallowick

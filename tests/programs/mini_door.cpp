// A very small door for the tests on the real machine: it echoes the caller's
// keys until "q", which ends it through the door's one exit. Ctrl-N ends it
// from a noexcept function, Ctrl-U from a destructor while another exception
// is being unwound: places where the door's end cannot unwind the stack.
//
// With MINI_DOOR_NOTE naming a file, it keeps that file open while it runs
// the way a game keeps its scores: "opened" is written at the start and
// "destroyed" when the object holding the file goes, both only as the file is
// flushed. With MINI_DOOR_RUN_DOOR=1 it runs inside RunDoor. The tests see
// from the file whether the door's own objects were destroyed as it ended.
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "input/keys.h"
#include "platform/host_machine.h"
#include "screen/console.h"
#include "screen/output.h"
#include "session/defaults.h"
#include "session/dropfile.h"
#include "session/run_door.h"
#include "session/startup.h"
#include "session/termination.h"

using namespace tallowick;

namespace {

class Note {
 public:
  explicit Note(const char* path) {
    if (path != nullptr) file_.open(path);
    file_ << "opened\n";
  }
  ~Note() { file_ << "destroyed\n"; }
  Note(const Note&) = delete;
  Note& operator=(const Note&) = delete;

 private:
  std::ofstream file_;
};

// Ends the door from where no exception may pass.
void EndWithoutUnwinding(Door& door) noexcept { ExitDoor(door); }

// Ends the door from its destructor, which runs while an exception unwinds.
// ExitDoor is called through a pointer, as through a routine that may end the
// door: known never to return, it would let the compiler drop the handler
// the exception is thrown to.
struct EndsOnDestruction {
  Door& door;
  ~EndsOnDestruction() {
    void (*volatile end)(Door&) = ExitDoor;
    end(door);
  }
};

void MiniDoor(Door& door) {
  LoadDropFile(door);
  Session& s = door.session;
  std::string status = " Tallowick mini door";
  status.resize(80, ' ');
  ArmTermination(door, [](Door& d) {
    LocalConsoleClear(d);
    LocalConsoleWriteLine(d, "Door terminated");
  });
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, StandardDoorTexts(s.Caller, status), StandardDoorSettings(), comm_mode, 2, irq);
  Note note(std::getenv("MINI_DOOR_NOTE"));
  SendLine(door, "Hello from the mini door.");
  for (;;) {
    WaitForKeyIdle(door);
    std::string key = GetKeyDecoded(door);
    if (key.empty()) continue;
    if (key == "q") break;
    if (key == "\x0E") EndWithoutUnwinding(door);
    if (key == "\x15") {
      try {
        EndsOnDestruction ender{door};
        throw std::runtime_error("unwinding");
      } catch (const std::runtime_error&) {
      }
    }
    SendString(door, key);
  }
  ClearScreen(door);
  ExitDoor(door);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* run = std::getenv("MINI_DOOR_RUN_DOOR"); run != nullptr && std::string(run) == "1") {
    return RunDoor(argc, argv, MiniDoor);
  }
  HostMachine machine(argc, argv);
  Door door(machine);
  MiniDoor(door);
}

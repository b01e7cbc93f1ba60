// A very small door for the tests on the real machine: it echoes the caller's
// keys until "q", which ends it through the door's one exit.
#include "input/keys.h"
#include "screen/console.h"
#include "screen/output.h"
#include "platform/host_machine.h"
#include "session/defaults.h"
#include "session/dropfile.h"
#include "session/startup.h"
#include "session/termination.h"

using namespace tallowick;

int main(int argc, char** argv) {
  HostMachine machine(argc, argv);
  Door door(machine);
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
  SendLine(door, "Hello from the mini door.");
  for (;;) {
    WaitForKeyIdle(door);
    std::string key = GetKeyDecoded(door);
    if (key.empty()) continue;
    if (key == "q") break;
    SendString(door, key);
  }
  ClearScreen(door);
  ExitDoor(door);
}

// A door built against the installed library: it greets the caller, waits
// for one key, says which key it was and ends.
#include <tallowick/tallowick.h>

using namespace tallowick;

int main(int argc, char** argv) {
  HostMachine machine(argc, argv);
  Door door(machine);
  LoadDropFile(door);

  std::string status = " An installed door";
  status.resize(80, ' ');
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, StandardDoorTexts(door.session.Caller, status), StandardDoorSettings(), comm_mode,
           2, irq);
  SendLine(door, "Hello, " + door.session.Caller.UserName + ". Press any key.");

  std::string key;
  while (key.empty()) {
    WaitForKeyIdle(door);
    key = GetKeyDecoded(door);
  }
  SendLine(door, "You pressed " + key + ".");
  ExitDoor(door);
}

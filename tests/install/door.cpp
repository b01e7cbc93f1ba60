// A door built against the installed library: it greets the caller, waits
// for one key, says which key it was and ends.
#include <tallowick/tallowick.h>

// Built with the flags the installed library gives and no others: they make
// the door C++20, and they leave the library's own folders (session/,
// screen/ ...) off the include path, where they would stand beside the door's
// own headers of the same names.
static_assert(__cplusplus >= 202002L, "the installed library's flags must ask for C++20");
#if __has_include(<session/door.h>)
#error "the library's internal include folder is on the include path"
#endif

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

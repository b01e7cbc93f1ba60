// The door the whole-process benchmarks run, on the real machine.
//
//   bench_door DROPFILE send NAME     sends the file NAME (in the working
//                                     directory) with SendFile, then ends
//   bench_door DROPFILE send-after-key NAME
//                                     the same once the caller pressed a key
//   bench_door DROPFILE input LENGTH  reads lines with InputLine, LENGTH
//                                     keys long, until the line "quit"
//
// The drop file is the only argument the door itself sees; the rest tell this
// program what to do. The door opens with the standard settings, so the
// status bar, the watchdogs and the local screen all run as in any door.
#include <cstdlib>
#include <string>

#include "display/file_display.h"
#include "input/input_field.h"
#include "input/keys.h"
#include "platform/host_machine.h"
#include "screen/console.h"
#include "screen/output.h"
#include "session/defaults.h"
#include "session/door.h"
#include "session/dropfile.h"
#include "session/startup.h"
#include "session/termination.h"

using namespace tallowick;

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::string mode = argv[2], argument = argv[3];
  HostMachine machine(2, argv);
  Door door(machine);
  LoadDropFile(door);
  Session& s = door.session;
  std::string status = " Tallowick bench door";
  status.resize(80, ' ');
  ArmTermination(door, [](Door& d) {
    LocalConsoleClear(d);
    LocalConsoleWriteLine(d, "Door terminated");
  });
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, StandardDoorTexts(s.Caller, status), StandardDoorSettings(), comm_mode, 2, irq);
  if (mode == "send") {
    SendFile(door, argument, 0);
  } else if (mode == "send-after-key") {
    SendLine(door, "Ready.");
    GetKeyWait(door);
    SendFile(door, argument, 0);
  } else if (mode == "input") {
    int length = std::atoi(argument.c_str());
    SendLine(door, "Ready.");
    for (;;) {
      std::string line;
      int field = length;
      InputLine(door, "> ", line, 15, 0, field);
      if (line == "quit") break;
    }
  }
  ExitDoor(door);
}

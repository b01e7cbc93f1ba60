// The first stage of a door's main program on the real machine: reads the
// command line and the drop file, then says what it found on standard output.
// Tests run it under a terminal, without one, and on a socket.
#include <cstdio>

#include "platform/host_machine.h"
#include "session/dropfile.h"

int main(int argc, char** argv) {
  tallowick::HostMachine machine(argc, argv);
  tallowick::Door door(machine);
  tallowick::LoadDropFile(door);
  std::printf("read %s\n", door.session.Caller.UserName.c_str());
  return 3;
}

// ZUVODUD on the real machine. Run it with no arguments for local mode, or
// with the path of the drop file the BBS wrote.
#include "demo/zuvodud.h"
#include "platform/host_machine.h"
#include "session/door.h"

int main(int argc, char** argv) {
  tallowick::HostMachine machine(argc, argv);
  tallowick::Door door(machine);
  tallowick::RunZuvodud(door);
}

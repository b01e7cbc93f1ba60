// ZUVODUD on the real machine. Run it with no arguments for local mode, or
// with the path of the drop file the BBS wrote.
#include "demo/zuvodud.h"
#include "session/run_door.h"

int main(int argc, char** argv) { return tallowick::RunDoor(argc, argv, tallowick::RunZuvodud); }

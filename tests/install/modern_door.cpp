// The door of door.cpp on the door object, built against the installed
// library: it greets the caller, waits for one key, says which key it was and
// ends.
#include <tallowick/door.hpp>

using namespace tallowick;

int main(int argc, char** argv) {
  DoorProgram door(argc, argv, {.Name = "An installed door"});
  return door.Run([](DoorProgram& d) {
    d.PrintLine("Hello, " + d.Caller().Name + ". Press any key.");
    KeyPress key = d.WaitKey();
    d.PrintLine("You pressed " + std::string(1, key.Char) + ".");
  });
}

// A door on the door object that calls a routine where the door is not open,
// as MISUSE_CASE says: "before" (the object made, Run not yet called),
// "nested" (Run inside Run), "unwinding" (from a destructor as the door's end
// unwinds its function), "after" (once Run has returned), "again" (Run a
// second time); any other value or none uses the door rightly. It runs in
// local mode, or on the drop file its command line names.
#include <cstdlib>
#include <string>
#include <tallowick/door.hpp>

using namespace tallowick;

namespace {

// Says a last word as it is destroyed.
struct LastWord {
  DoorProgram& door;
  ~LastWord() { door.PrintLine("A last word."); }
};

}  // namespace

int main(int argc, char** argv) {
  const char* setting = std::getenv("MISUSE_CASE");
  const std::string how = setting != nullptr ? setting : "";
  DoorProgram door(argc, argv, {.Name = "Misuse door"});
  if (how == "before") door.Print("Too early.");
  int code = door.Run([&](DoorProgram& d) {
    d.PrintLine("Hello from the misuse door.");
    if (how == "nested") d.Run([](DoorProgram&) {});
    if (how == "unwinding") {
      LastWord last{d};
      d.End();
    }
  });
  if (how == "after") door.PrintLine("Too late.");
  if (how == "again") door.Run([](DoorProgram&) {});
  return code;
}

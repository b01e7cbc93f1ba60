// tallowick-dropinfo: reads a drop file exactly as a door would and prints
// what the door learns from it. A sysop's first check when a door misbehaves.
//
//   tallowick-dropinfo [--json] DROPFILE
//
// The whole argument list after --json, joined by blanks, is the drop-file
// path, as the door takes its whole command line. No path: local mode.

#include <cstdio>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/host_machine.h"
#include "session/dropfile.h"

using namespace tallowick;

namespace {

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : Cp437ToUtf8(text)) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Field {
  const char* Name;
  const std::string* Text;
};

}  // namespace

int main(int argc, char** argv) {
  bool json = argc > 1 && std::string(argv[1]) == "--json";
  std::vector<char*> args(argv, argv + argc);
  if (json) args.erase(args.begin() + 1);

  HostMachine machine(static_cast<int>(args.size()), args.data());
  Door door(machine);
  DropFileResult result = ReadDropFile(door);
  const Session& s = door.session;
  if (result != DropFileResult::Local && result != DropFileResult::Read) {
    std::fprintf(stderr, "%s\n", Cp437ToUtf8(DropFileErrorLine(s, result)).c_str());
    return 1;
  }

  const Field fields[] = {{"UserName", &s.Caller.UserName},         {"UserCity", &s.Caller.UserCity},
                          {"BaudText", &s.Caller.BaudText},         {"ComPortText", &s.Caller.ComPortText},
                          {"GraphicsText", &s.Caller.GraphicsText}, {"TimeLeftText", &s.Caller.TimeLeftText},
                          {"RealName", &s.RealName},                {"Alias", &s.Alias}};
  // The node as the door settles it: the drop file's, else TALLOWICK_NODE, else 1.
  const int node = DoorNode(door);
  std::string out;
  if (json) {
    out = "{\"BbsType\": " + std::to_string(s.BbsType) + ", \"DropFilePath\": " +
          JsonString(s.DropFilePath) + ", \"DropFileRead\": " + std::to_string(s.DropFileRead) +
          ", \"Node\": " + std::to_string(node);
    for (const Field& field : fields) out += std::string(", \"") + field.Name + "\": " + JsonString(*field.Text);
    out += "}\n";
  } else {
    out = "BbsType: " + std::to_string(s.BbsType) + " (" + BbsTypeName(s.BbsType) + ")\n";
    out += "DropFilePath: " + Cp437ToUtf8(s.DropFilePath) + "\n";
    out += "DropFileRead: " + std::to_string(s.DropFileRead) + "\n";
    out += "Node: " + std::to_string(node) + "\n";
    // Texts are quoted: a leading or trailing blank is part of what the door reads.
    for (const Field& field : fields) out += std::string(field.Name) + ": \"" + Cp437ToUtf8(*field.Text) + "\"\n";
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

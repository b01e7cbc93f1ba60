// tallowick-dropinfo: reads a drop file exactly as a door would and prints
// what the door learns from it. A sysop's first check when a door misbehaves.
//
//   tallowick-dropinfo [--json] [--settings] DROPFILE
//
// The whole argument list after the options, joined by blanks, is the
// drop-file path, as the door takes its whole command line. No path: local
// mode. With --settings it prints instead every setting and text the sysop
// may set, as the configuration file and the environment decide them for
// that drop file's node, each with where it comes from, and every problem
// found; run it where the door runs (the configuration file may be the
// working directory's tallowick.ini). A door program's own values are not
// known here: the library's standard ones stand for them.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/host_machine.h"
#include "session/defaults.h"
#include "session/door_config.h"
#include "session/dropfile.h"
#include "session/text_helpers.h"

using namespace tallowick;

namespace {

// A UTF-8 text as a JSON string.
std::string JsonUtf8(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string JsonString(const std::string& text) {
  return JsonUtf8(Cp437ToUtf8(text));
}

struct Field {
  const char* Name;
  const std::string* Text;
};

// node: as the door settles it (the drop file's, else TALLOWICK_NODE, else 1).
void PrintCaller(const Session& s, int node, bool json) {
  const Field fields[] = {
      {"UserName", &s.Caller.UserName},         {"UserCity", &s.Caller.UserCity},
      {"BaudText", &s.Caller.BaudText},         {"ComPortText", &s.Caller.ComPortText},
      {"GraphicsText", &s.Caller.GraphicsText}, {"TimeLeftText", &s.Caller.TimeLeftText},
      {"RealName", &s.RealName},                {"Alias", &s.Alias}};
  std::string out;
  if (json) {
    out = "{\"BbsType\": " + std::to_string(s.BbsType) +
          ", \"DropFilePath\": " + JsonString(s.DropFilePath) +
          ", \"DropFileRead\": " + std::to_string(s.DropFileRead) + ", \"Node\": " + std::to_string(node);
    for (const Field& field : fields)
      out += std::string(", \"") + field.Name + "\": " + JsonString(*field.Text);
    out += "}\n";
  } else {
    out = "BbsType: " + std::to_string(s.BbsType) + " (" + BbsTypeName(s.BbsType) + ")\n";
    out += "DropFilePath: " + Cp437ToUtf8(s.DropFilePath) + "\n";
    out += "DropFileRead: " + std::to_string(s.DropFileRead) + "\n";
    out += "Node: " + std::to_string(node) + "\n";
    // Texts are quoted: a leading or trailing blank is part of what the door reads.
    for (const Field& field : fields)
      out += std::string(field.Name) + ": \"" + Cp437ToUtf8(*field.Text) + "\"\n";
  }
  std::fputs(out.c_str(), stdout);
}

// A value as the file would write it: texts in their notation, devices and
// folders in double quotes, numbers and flags as they are.
std::string Notation(const ConfigKey& key, const std::string& value) {
  if (key.Kind == ConfigKind::Text) return ConfigTextNotation(value);
  if (key.Kind == ConfigKind::Value) return "\"" + value + "\"";
  return value;
}

const char* PlaceName(ConfigOrigin::Place place) {
  switch (place) {
    case ConfigOrigin::Place::File:
      return "file";
    case ConfigOrigin::Place::Environment:
      return "environment";
    default:
      return "program";
  }
}

// What is in force for the door: the sysop's values over the library's
// standard texts and settings, which stand for the door program's.
void PrintSettings(Door& door, bool json) {
  Session& s = door.session;
  // The caller's name capitalised, as a door program hands it over.
  CallerTexts caller = s.Caller;
  ProperName(caller.UserName);
  s.Texts = StandardDoorTexts(caller, std::string(80, ' '));
  s.Settings = StandardDoorSettings();
  ConfigInForce in_force = ResolveDoorConfig(door);
  const ConfigFile& file = DoorConfigFile(door);
  const int node = DoorNode(door);
  std::string out;
  if (json) {
    out = "{\"DropFilePath\": " + JsonString(s.DropFilePath) +
          ", \"Node\": " + std::to_string(node) +
          ", \"ConfigFile\": " + (file.Path.empty() ? "null" : JsonUtf8(file.Path)) +
          ", \"Settings\": [";
  } else {
    out = "DropFilePath: " + Cp437ToUtf8(s.DropFilePath) + "\nNode: " + std::to_string(node) +
          "\nConfigFile: " + (file.Path.empty() ? "none" : file.Path) + "\n";
  }
  bool first = true;
  for (const ConfigInForce::Item& item : in_force.Items) {
    const ConfigKey& key = *item.Key;
    if (key.Kind == ConfigKind::Owned) continue;
    std::optional<std::string> value;
    ConfigOrigin origin;
    if (item.Choice) {
      value = item.Choice->Value;
      origin = item.Choice->Origin;
    } else if (key.Target == ConfigTarget::Text) {
      value = s.Texts[key.Entry];
    } else if (key.Target == ConfigTarget::Setting) {
      value = std::to_string(s.Settings[key.Entry]);
    }
    if (json) {
      out += std::string(first ? "" : ", ") + "{\"Name\": \"" + std::string(key.Name) +
             "\", \"Value\": " + (value ? JsonUtf8(Notation(key, *value)) : "null") +
             ", \"From\": " + (value ? std::string("\"") + PlaceName(origin.Where) + "\"" : "null");
      if (origin.Where == ConfigOrigin::Place::File) {
        out += ", \"File\": " + JsonUtf8(origin.Name) +
               ", \"Line\": " + std::to_string(origin.Line) +
               ", \"Section\": " + JsonUtf8(origin.Section);
      } else if (origin.Where == ConfigOrigin::Place::Environment) {
        out += ", \"Variable\": " + JsonUtf8(origin.Name);
      }
      out += "}";
    } else {
      out += std::string(key.Name) + ": " +
             (value ? Notation(key, *value) + " (" + DescribeOrigin(origin) + ")"
                    : std::string("not set")) +
             "\n";
    }
    first = false;
  }
  if (json) {
    out += "], \"Problems\": [";
    for (size_t i = 0; i < in_force.Problems.size(); ++i)
      out += (i ? ", " : "") + JsonUtf8(in_force.Problems[i]);
    out += "]}\n";
  } else if (!in_force.Problems.empty()) {
    out += "Problems:\n";
    for (const std::string& problem : in_force.Problems) out += "  " + problem + "\n";
  }
  std::fputs(out.c_str(), stdout);
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false, settings = false;
  std::vector<char*> args(argv, argv + argc);
  while (args.size() > 1) {
    std::string option = args[1];
    if (option == "--json") {
      json = true;
    } else if (option == "--settings") {
      settings = true;
    } else {
      break;
    }
    args.erase(args.begin() + 1);
  }

  HostMachine machine(static_cast<int>(args.size()), args.data());
  Door door(machine);
  DropFileResult result = ReadDropFile(door);
  if (result != DropFileResult::Local && result != DropFileResult::Read) {
    std::fprintf(stderr, "%s\n", Cp437ToUtf8(DropFileErrorLine(door.session, result)).c_str());
    return 1;
  }
  if (settings) {
    PrintSettings(door, json);
  } else {
    PrintCaller(door.session, DoorNode(door), json);
  }
  return 0;
}

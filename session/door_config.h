// The sysop's configuration as a door uses it: the file found and read once,
// a setting looked up by its plain name, and the sysop's settings and texts
// laid over the door program's when the door opens.
//
// A value is looked for, in this order: the environment (TALLOWICK_ and the
// name in capitals, TALLOWICK_RUN_DIR for RunDir), the file's [node N]
// section for the door's node, its [door] section ([texts] for a text);
// what none of them gives stays as the door program set it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/config_file.h"

namespace tallowick {

struct Door;

// The file the door reads, the first of: the file TALLOWICK_CONFIG names
// (none at all when it is set empty), tallowick.ini in the working
// directory, this one. None is no fault: the door program's values stand.
constexpr std::string_view kSystemConfigPath = "/etc/tallowick/tallowick.ini";

// The door's configuration, read on first use.
struct DoorConfig {
  bool Read = false;
  ConfigFile File;  // without a path when there is no file
  // The problems found when the door opened, for the sysop's bottom row.
  std::vector<std::string> Problems;
};

// Where a value in force comes from.
struct ConfigOrigin {
  enum class Place : uint8_t { Program, File, Environment };
  Place Where = Place::Program;
  std::string Name = {};     // the file's path, or the environment variable
  int Line = 0;              // the file's line
  std::string Section = {};  // the file's section: "door", "texts" or "node N"
};

// "door program", "environment TALLOWICK_IDLE_SECONDS",
// "tallowick.ini line 4 [node 2]".
std::string DescribeOrigin(const ConfigOrigin& origin);

struct ConfigChoice {
  std::string Value;
  ConfigOrigin Origin;
};

// The configuration file, found and read on first use; its path is empty
// when there is none.
const ConfigFile& DoorConfigFile(Door& door);

// The node whose [node N] section applies is the door's node (DoorNode in
// session/dropfile.h).

// A setting by its plain name ("Terminal", "Com1", "RunDir", "IdleSeconds",
// "IdleWarnText" ...), compared without regard to case or underscores: the
// environment, then [node N], then [door] or [texts]; nothing when none
// gives it. A value the key cannot take (and a text that would not fit where
// it is shown) is passed over for the next. A name the file does not know is
// looked for in the environment alone, and taken as it is there.
std::optional<std::string> DoorConfigValue(Door& door, std::string_view name);

// The same, with where the value comes from.
std::optional<ConfigChoice> FindDoorConfig(Door& door, std::string_view name);

// What the configuration decides for a door whose session holds the door
// program's texts and settings: for every key, the sysop's value and where
// it comes from, or nothing (the program's value stands, or the line
// setting is not set); and every problem, one line each: the file's, the
// environment's, and texts that would not fit where this door shows them.
struct ConfigInForce {
  struct Item {
    const ConfigKey* Key;
    std::optional<ConfigChoice> Choice;
  };
  std::vector<Item> Items;
  std::vector<std::string> Problems;
};
ConfigInForce ResolveDoorConfig(Door& door);

// Lays the sysop's settings and texts over the door program's, which
// OpenDoor has just copied into the session, and tells every problem on
// standard error (the machine's ReportProblem).
void ApplyDoorConfig(Door& door);

// Shows the problems ApplyDoorConfig found on the sysop's bottom row, once
// the door's screen is ready: the problem when there is one, else how many.
void ShowDoorConfigProblems(Door& door);

}  // namespace tallowick

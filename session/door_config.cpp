/*
 * Finds and reads the sysop's configuration file once, caching it in door.config, and decides each
 * key's value by looking in the environment, then the door's [node N] section, then [door] or
 * [texts]. Choose answers for one key; ResolveDoorConfig runs it for every key and gathers all
 * problems. ApplyDoorConfig writes the chosen settings and texts over the program's values in the
 * session and keeps the problems, which ShowDoorConfigProblems can show only after that.
 */
#include "session/door_config.h"

#include "session/dropfile.h"

#include <algorithm>

#include "platform/cp437.h"
#include "platform/dos_files.h"
#include "screen/video_helpers.h"
#include "session/door.h"

namespace tallowick {
namespace {

// A file larger than this is no configuration file.
constexpr size_t kLargestFile = 1 << 20;

// The clock field begins at column 72: the connection field ends before it.
constexpr int kClockColumn = 72;

// The bottom row holds 78 columns of a message.
constexpr size_t kBottomMessage = 78;

// Reads in 16 KB pieces until the reader returns 0; a negative count is a read failure. The size
// test follows each append, so exactly 1048576 bytes pass and one byte more sets too_large.
std::optional<std::string> ReadWhole(FileReader& reader, bool& too_large) {
  std::string contents;
  char buffer[16384];
  for (;;) {
    long got = reader.Read(reinterpret_cast<uint8_t*>(buffer), sizeof buffer);
    if (got < 0) return std::nullopt;
    if (got == 0) return contents;
    contents.append(buffer, static_cast<size_t>(got));
    if (contents.size() > kLargestFile) {
      too_large = true;
      return std::nullopt;
    }
  }
}

// Finds and reads the file; a file that is named but cannot be read is a
// problem of the file.
ConfigFile ReadConfigFile(Door& door) {
  Machine& machine = door.machine;
  FileSystem& files = machine.Files();
  std::string path;
  std::optional<std::string> named = machine.Environment("TALLOWICK_CONFIG");
  if (named) {
    // TALLOWICK_CONFIG set but empty turns the file off: the result has no path and no problems,
    // the same as when no file exists.
    if (named->empty()) return {};
    path = *named;
  } else if (files.Kind("tallowick.ini") != EntryKind::Missing) {
    path = "tallowick.ini";
  } else if (files.Kind(std::string(kSystemConfigPath)) != EntryKind::Missing) {
    path = kSystemConfigPath;
  } else {
    return {};
  }
  ConfigFile failed;
  failed.Path = path;
  std::optional<std::string> host = ResolvePath(files, path);
  if (!host) {
    failed.Problems.push_back(
        {0, path + " (TALLOWICK_CONFIG): not found; no settings taken from it"});
    return failed;
  }
  if (files.Kind(*host) == EntryKind::Directory) {
    failed.Problems.push_back({0, path + ": a directory, not a file; no settings taken from it"});
    return failed;
  }
  std::unique_ptr<FileReader> reader = files.OpenRead(*host);
  bool too_large = false;
  std::optional<std::string> contents = reader ? ReadWhole(*reader, too_large) : std::nullopt;
  if (!contents) {
    failed.Problems.push_back(
        {0, path +
                (too_large ? ": larger than 1 MB, so no configuration file" : ": cannot be read") +
                "; no settings taken from it"});
    return failed;
  }
  return ParseConfigFile(path, *contents);
}

std::string SectionName(const ConfigKey& key, int node) {
  if (node != 0) return "node " + std::to_string(node);
  return key.Target == ConfigTarget::Text ? "texts" : "door";
}

// The columns a text has where this door shows it; 0 for any length.
int TextColumns(const Door& door, const ConfigKey& key) {
  if (key.Columns != kConnectionField) return key.Columns;
  // Reads StatusBaudColumn from the session as it stands when called; at 42 this is 30 columns,
  // and a column of 72 or more clamps to 0.
  return std::max(0, kClockColumn - door.session.Settings[DoorSetting::StatusBaudColumn]);
}

// Why a value a key was given cannot be taken; empty when it can.
std::string ValueProblem(const Door& door, const ConfigKey& key, const std::string& value) {
  // Only texts shown in a field are measured; settings, line values and texts with Columns 0
  // always pass.
  if (key.Kind != ConfigKind::Text || key.Columns == 0) return {};
  return ConfigTextFitProblem(value, TextColumns(door, key));
}

// What the environment gives for a key: the value, or why it is refused;
// nothing when the variable is not set.
struct EnvironmentValue {
  std::string Variable;
  std::optional<std::string> Value;
  std::string Problem;
};

std::optional<EnvironmentValue> FromEnvironment(Door& door, const ConfigKey& key) {
  EnvironmentValue found;
  found.Variable = ConfigVariable(key.Name);
  std::optional<std::string> written = door.machine.Environment(found.Variable);
  // An unset variable gives nothing, while a refused one comes back with Value empty and its
  // Problem set, so callers can tell refused from absent.
  if (!written) return std::nullopt;
  found.Value = ConvertConfigValue(key, {*written}, found.Problem);
  if (found.Value) {
    found.Problem = ValueProblem(door, key, *found.Value);
    if (!found.Problem.empty()) found.Value.reset();
  }
  return found;
}

std::optional<ConfigChoice> Choose(Door& door, const ConfigKey& key) {
  // Owned names are never taken from any source, so the door program's or the drop file's value
  // stands.
  if (key.Kind == ConfigKind::Owned) return std::nullopt;
  if (std::optional<EnvironmentValue> env = FromEnvironment(door, key); env && env->Value) {
    return ConfigChoice{*env->Value, {ConfigOrigin::Place::Environment, env->Variable}};
  }
  const ConfigFile& file = DoorConfigFile(door);
  // DoorNode never returns below 1, so [node 1] applies when no node is known; a node value that
  // does not fit is passed over for the shared section's.
  for (int node : {DoorNode(door), 0}) {
    const ConfigEntry* entry = file.Find(key, node);
    if (entry != nullptr && ValueProblem(door, key, entry->Value).empty()) {
      return ConfigChoice{
          entry->Value,
          {ConfigOrigin::Place::File, file.Path, entry->Line, SectionName(key, node)}};
    }
  }
  return std::nullopt;
}

}  // namespace

std::string DescribeOrigin(const ConfigOrigin& origin) {
  switch (origin.Where) {
    case ConfigOrigin::Place::Environment:
      return "environment " + origin.Name;
    case ConfigOrigin::Place::File:
      return origin.Name + " line " + std::to_string(origin.Line) + " [" + origin.Section + "]";
    default:
      return "door program";
  }
}

const ConfigFile& DoorConfigFile(Door& door) {
  DoorConfig& config = door.config;
  if (!config.Read) {
    config.File = ReadConfigFile(door);
    config.Read = true;
  }
  return config.File;
}


std::optional<ConfigChoice> FindDoorConfig(Door& door, std::string_view name) {
  // An unknown name is read raw from its environment variable, unconverted and unchecked; a known
  // Owned key gives nothing.
  if (const ConfigKey* key = FindConfigKey(name)) return Choose(door, *key);
  std::string variable = ConfigVariable(name);
  std::optional<std::string> value = door.machine.Environment(variable);
  if (!value) return std::nullopt;
  return ConfigChoice{*value, {ConfigOrigin::Place::Environment, variable}};
}

std::optional<std::string> DoorConfigValue(Door& door, std::string_view name) {
  std::optional<ConfigChoice> choice = FindDoorConfig(door, name);
  if (!choice) return std::nullopt;
  return std::move(choice->Value);
}

ConfigInForce ResolveDoorConfig(Door& door) {
  ConfigInForce result;
  const ConfigFile& file = DoorConfigFile(door);
  // The file's problems, with the texts it gives that would not fit where
  // this door shows them (in whichever section they stand), by line.
  std::vector<ConfigProblem> problems = file.Problems;
  // Every entry is measured, in whatever section, so a text that would not fit in another node's
  // section is reported too.
  for (const ConfigEntry& entry : file.Entries) {
    std::string problem = ValueProblem(door, *entry.Key, entry.Value);
    if (!problem.empty()) {
      problems.push_back({entry.Line, file.Path + " line " + std::to_string(entry.Line) + ": " +
                                          std::string(entry.Key->Name) + ": " + problem +
                                          "; ignored"});
    }
  }
  SortConfigProblems(problems);
  for (ConfigProblem& problem : problems) result.Problems.push_back(std::move(problem.Text));
  for (const ConfigKey& key : ConfigKeys()) {
    // Environment refusals follow all file problems, in key order; Choose calls FromEnvironment
    // again for the same key.
    if (std::optional<EnvironmentValue> env = FromEnvironment(door, key); env && !env->Value) {
      result.Problems.push_back("environment " + env->Variable + ": " + env->Problem + "; ignored");
    }
    result.Items.push_back({&key, Choose(door, key)});
  }
  return result;
}

void ApplyDoorConfig(Door& door) {
  Session& s = door.session;
  ConfigInForce in_force = ResolveDoorConfig(door);
  for (const ConfigInForce::Item& item : in_force.Items) {
    if (!item.Choice) continue;
    const ConfigKey& key = *item.Key;
    if (key.Target == ConfigTarget::Setting) {
      // Number and flag values come from ConvertConfigValue as decimal text, which stoi reads;
      // line-target keys are not written into the session here.
      s.Settings[key.Entry] = static_cast<int16_t>(std::stoi(item.Choice->Value));
    } else if (key.Target == ConfigTarget::Text) {
      s.Texts[key.Entry] = item.Choice->Value;
    }
  }
  // The problems quote the file, which is UTF-8; the machine takes code page 437.
  for (const std::string& problem : in_force.Problems)
    door.machine.ReportProblem(Utf8ToCp437(problem));
  door.config.Problems = std::move(in_force.Problems);
}

void ShowDoorConfigProblems(Door& door) {
  const std::vector<std::string>& problems = door.config.Problems;
  if (problems.empty()) return;
  std::string message = problems.size() == 1
                            ? problems.front()
                            : std::to_string(problems.size()) +
                                  " problems in the configuration, each told on standard error";
  // The count message is converted too, and the cut to 78 comes after conversion, where each code
  // page 437 byte is one shown character.
  message = Utf8ToCp437(message);
  ShowBottomMessage(door, std::string_view(message).substr(0, kBottomMessage));
}

}  // namespace tallowick

// The sysop's configuration file: what it may hold, and reading it.
//
// An INI file, read with inih:
//
//   [door]          the sysop's settings for every node: the line and
//                   caller settings (Terminal, Telnet, Com1-Com4, RunDir,
//                   Log, Monitor) and the door settings a sysop owns
//                   (IdleSeconds, StatusAttr ...)
//   [texts]         the library's messages by their DoorText names
//   [node N]        any of both, for node N only
//
// Keys and section names are compared without regard to case or to
// underscores (IdleSeconds, idle_seconds). A value in double quotes is taken
// as it stands between them, blanks included. A text takes the escapes \r \n
// \t \f \b \e \a \\ \" and \xHH (a byte), and its other characters are
// written in UTF-8 and stored as the code page 437 bytes that show them; a
// text too long for one line goes on on the next lines, indented, each piece
// in double quotes.
//
// Nothing here reads a file or the environment: this takes the file's bytes
// and says what they hold and what is wrong with them. session/door_config
// finds the file and applies it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick {

// What a key's value is.
enum class ConfigKind : uint8_t {
  Text,      // a DoorText entry: a text, in code page 437 once read
  Number,    // a DoorSetting entry: a whole number from Min to Max
  Flag,      // a DoorSetting entry or a line setting: 1 or 0 (yes/no, on/off, true/false)
  Terminal,  // the caller's terminal family: bbs, utf8 or auto
  Value,     // a device, a folder or a file: taken as written
  Owned,     // a name the file knows but may not set (the door program's own, or the drop file's)
};

// What a key sets.
enum class ConfigTarget : uint8_t { Line, Setting, Text };

struct ConfigKey {
  std::string_view Name;
  ConfigKind Kind;
  ConfigTarget Target = ConfigTarget::Line;
  // The DoorSetting or DoorText entry the key names; 0 for the line settings.
  int Entry = 0;
  int16_t Min = 0, Max = 0;
  // For a Text: the columns of the status-bar field it is shown in, or of
  // the bottom row; 0 when it is not shown in a field. The connection
  // field's width depends on where the door puts it (kConnectionField).
  int Columns = 0;
  // For Owned: whose it is, for the message that refuses it.
  std::string_view Owner = {};
};

// Columns of a text shown in the status bar's connection field: from the
// door's StatusBaudColumn up to the clock field.
constexpr int kConnectionField = -1;

// Every key: the line settings, the door settings, then the texts in
// DoorText order.
std::span<const ConfigKey> ConfigKeys();

// The key of a name, compared without regard to case or underscores;
// nullptr for a name the file does not know.
const ConfigKey* FindConfigKey(std::string_view name);

// The environment variable of a name: TALLOWICK_ and the name in capitals,
// with an underscore where a small letter or digit is followed by a capital
// (RunDir: TALLOWICK_RUN_DIR, Com1: TALLOWICK_COM1).
std::string ConfigVariable(std::string_view name);

// What the door takes from a value as written for a key: a text in code
// page 437, a number in decimal, a flag as "1" or "0", a terminal family as
// "bbs", "utf8" or "auto", anything else as written (without its quotes).
// Nothing, and why in problem, for a value the key cannot take. A text comes
// in the pieces of its lines; every other kind has one piece.
std::optional<std::string> ConvertConfigValue(const ConfigKey& key,
                                              const std::vector<std::string>& pieces,
                                              std::string& problem);

// Why a text does not fit where it is shown (a status-bar field, the bottom
// row), given the columns there; empty when it fits. Blanks at its end, which
// the field may cut, do not count.
std::string ConfigTextFitProblem(std::string_view text, int columns);

// A code page 437 text as the file writes it: in double quotes, in UTF-8,
// with escapes for the control bytes, the backslash and the double quote.
// Read back it gives the same bytes.
std::string ConfigTextNotation(std::string_view text);

// One value the file gives.
struct ConfigEntry {
  const ConfigKey* Key = nullptr;
  int Node = 0;  // 0: [door] or [texts]; else the node of its [node N] section
  int Line = 0;
  std::string Value;  // as ConvertConfigValue gives it
};

// A problem with the file: the line it is on (0 for the whole file), and a
// line of text that names the file, the line and the key.
struct ConfigProblem {
  int Line = 0;
  std::string Text;
};

// Orders problems by their lines, keeping the order of those on one line.
void SortConfigProblems(std::vector<ConfigProblem>& problems);

struct ConfigFile {
  std::string Path;  // as the messages name it
  // The values the file gives, in the order of their lines; values with a
  // problem are not among them.
  std::vector<ConfigEntry> Entries;
  // Every problem, in the order of the lines.
  std::vector<ConfigProblem> Problems;
  // The value for a key in a section (node 0: [door] or [texts]); the last
  // line wins when a section gives a key twice.
  const ConfigEntry* Find(const ConfigKey& key, int node) const;
};

// Reads a configuration file's bytes. A file that cannot be read as INI at
// all (a line that is no section, key or comment, or a NUL byte) is one
// problem, and nothing of it is taken. inih reads a line into a buffer of a
// fixed size (198 bytes and the line end): a longer line is a problem and
// is left out.
ConfigFile ParseConfigFile(std::string path, std::string_view contents);

}  // namespace tallowick

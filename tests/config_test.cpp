// The sysop's configuration file: what a value as written becomes, which
// place wins (door program < [door] < [node N] < environment), how the file
// is found, what a door does with it, and every kind of bad input told on
// standard error and the bottom row while the door runs on.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "session/config_file.h"
#include "session/door_config.h"
#include "session/dropfile.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

// True when part occurs anywhere in text, so checks against the whole sent stream or a screen row
// need no exact position.
bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Looks up a key by its name; an unknown name fails the calling test with that name in the
// message.
const ConfigKey& Key(std::string_view name) {
  const ConfigKey* key = FindConfigKey(name);
  EXPECT_NE(key, nullptr) << name;
  return *key;
}

// What a key takes from pieces as written, or "problem: " and why not.
std::string Converted(std::string_view name, const std::vector<std::string>& pieces) {
  // ConvertConfigValue leaves the reason in problem when it returns no value, so both outcomes fit
  // into one string the tables can compare against.
  std::string problem;
  std::optional<std::string> value = ConvertConfigValue(Key(name), pieces, problem);
  return value ? *value : "problem: " + problem;
}

// Each written entry is a list of pieces, as on continued lines; every case is read as the text
// key IdleWarnText, and the result is the raw code page 437 bytes the door sends.
TEST(ConfigText, WrittenInUtf8WithEscapesBecomesCodePage437) {
  struct Case {
    std::vector<std::string> written;
    std::string bytes;
  } cases[] = {
      {{"\\r\\nHello"}, "\r\nHello"},
      {{"Gr\u00FC\u00DF e"}, "Gr\x81\xE1 e"},
      {{"\u2550\u25A0\u263A\u00A0"},
       "\xCD\xFE\x01\xFF"},                  // box line, block, smiling face, byte 255
      {{"\"  Pausiert \""}, "  Pausiert "},  // quotes keep the blanks
      {{"say \"hi\""}, "say \"hi\""},        // quotes inside are the text's
      {{"\\f\\b\\e\\t\\a\\\\\\\""}, "\f\b\x1B\t\a\\\""},
      {{"\\xFE\\x0c\\x00"}, std::string("\xFE\x0C\0", 3)},
      {{"\"\\f\\r\\n\"", "\"Le sysop \"", "\"est l\u00E0\""}, "\f\r\nLe sysop est l\x85"},
      {{""}, ""},
  };
  // The first piece labels a failing case, since the bytes alone are hard to read.
  for (const Case& c : cases)
    EXPECT_EQ(Converted("IdleWarnText", c.written), c.bytes) << c.written.front();
}

// A lone \x with one hex digit counts as an unknown escape, not a short byte. Cut or overlong
// UTF-8 gets the same plain answer. A character outside code page 437 is named with its code
// point.
TEST(ConfigText, RefusedWithTheReason) {
  struct Case {
    std::string written, problem;
  } cases[] = {
      {"odd \\q",
       "problem: unknown escape \\q (\\r \\n \\t \\f \\b \\e \\a \\\\ \\\" and \\xHH are known)"},
      {"\\x4",
       "problem: unknown escape \\x (\\r \\n \\t \\f \\b \\e \\a \\\\ \\\" and \\xHH are known)"},
      {"ends in \\", "problem: a backslash ends it (write \\\\ for a backslash)"},
      {"cut \xC3", "problem: not UTF-8"},
      {"overlong \xC0\xAF", "problem: not UTF-8"},
      {"5 \u20AC", "problem: \"\u20AC\" (U+20AC) has no code page 437 form"},
  };
  // ChatStartText is used only as some text key; the reasons do not depend on which one.
  for (const Case& c : cases)
    EXPECT_EQ(Converted("ChatStartText", {c.written}), c.problem) << c.written;
}

// Feeding all 256 byte values through the notation and back through conversion must give the same
// 256 bytes, so no byte is lost or changed.
TEST(ConfigText, ItsNotationReadsBackAsTheSameBytes) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  std::string notation = ConfigTextNotation(every);
  EXPECT_EQ(Converted("ChatHelloText", {notation}), every);
  // The notation quotes the whole text, escapes quotes, backslashes and control bytes, and writes
  // a byte with a code page 437 picture, such as the block, as that UTF-8 character.
  EXPECT_EQ(ConfigTextNotation("\r\n\xFE Hi \"x\" \\ \x1B[0m\x01"),
            "\"\\r\\n\u25A0 Hi \\\"x\\\" \\\\ \\e[0m\\x01\"");
}

// Numbers are trimmed and may be quoted, and each key has its own range. Flags take any case of
// yes or no words and become 0 or 1. Terminal is folded to lower case. Owned keys are refused with
// the reason whose they are.
TEST(ConfigValue, EachKindTakesWhatItMayAndSaysWhyNot) {
  struct Case {
    const char* key;
    std::string written, value;
  } cases[] = {
      {"IdleSeconds", "60", "60"},
      {"IdleSeconds", " 300 ", "300"},
      {"IdleSeconds", "\"90\"", "90"},
      {"IdleSeconds", "59", "problem: 59 is out of range (60-32767)"},
      {"IdleSeconds", "40000", "problem: 40000 is out of range (60-32767)"},
      {"IdleSeconds", "2 minutes", "problem: \"2 minutes\" is not a whole number"},
      {"IdleSeconds", "", "problem: no value"},
      {"LowTimeSeconds", "0", "0"},
      {"LowTimeSeconds", "-1", "problem: -1 is out of range (0-32767)"},
      {"StatusAttr", "256", "problem: 256 is out of range (0-255)"},
      {"StatusAttr", "&H1B", "problem: \"&H1B\" is not a whole number"},
      {"WatchCarrier", "No", "0"},
      {"SysopExitAllowed", "off", "0"},
      {"StatusBarOn", "TRUE", "1"},
      {"Telnet", "1", "1"},
      {"Telnet", "maybe", "problem: \"maybe\" is not yes or no (1 or 0, on or off, true or false)"},
      {"Terminal", "UTF8", "utf8"},
      {"Terminal", "vt100", "problem: \"vt100\" is not bbs, utf8 or auto"},
      {"Com1", "/dev/ttyUSB0", "/dev/ttyUSB0"},
      {"RunDir", "\"/srv/bbs/run dir\"", "/srv/bbs/run dir"},
      {"DoorRows", "25", "problem: DoorRows is the door program's own, not the sysop's to set"},
      {"StatusLine", "x", "problem: StatusLine is the door program's own, not the sysop's to set"},
      {"UserName", "x", "problem: UserName is the drop file's, not the sysop's to set"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Converted(c.key, {c.written}), c.value) << c.key << " = " << c.written;
  // Only a text may be built from several pieces, so a second piece for a number is refused even
  // when it is quoted.
  EXPECT_EQ(Converted("IdleSeconds", {"60", "\"0\""}),
            "problem: only a text may go on over several lines");
}

// Lookup ignores case and underscores. Each key's variable is TALLOWICK_ followed by its words
// upper-cased and joined by underscores, with no break before a digit, so Com1 gives
// TALLOWICK_COM1.
TEST(ConfigKeys, NamesIgnoreCaseAndUnderscoresAndHaveTheirVariables) {
  EXPECT_EQ(FindConfigKey("idle_seconds"), FindConfigKey("IdleSeconds"));
  EXPECT_EQ(FindConfigKey("IDLEWARNTEXT"), FindConfigKey("IdleWarnText"));
  EXPECT_EQ(FindConfigKey("Node"), nullptr);  // the node chooses a section, it is no key
  EXPECT_EQ(FindConfigKey("IdleSecs"), nullptr);
  EXPECT_EQ(ConfigVariable("RunDir"), "TALLOWICK_RUN_DIR");
  EXPECT_EQ(ConfigVariable("Com1"), "TALLOWICK_COM1");
  EXPECT_EQ(ConfigVariable("IdleWarnText"), "TALLOWICK_IDLE_WARN_TEXT");
  EXPECT_EQ(ConfigVariable("Terminal"), "TALLOWICK_TERMINAL");
  // Every DoorText and DoorSetting entry the file names is named once.
  std::map<int, int> texts, settings;
  // Counts how often each DoorText and DoorSetting entry is the target of some key, so an entry
  // with no key and an entry with two keys both show up.
  for (const ConfigKey& key : ConfigKeys()) {
    if (key.Target == ConfigTarget::Text) ++texts[key.Entry];
    if (key.Target == ConfigTarget::Setting) ++settings[key.Entry];
  }
  // Every text entry has exactly one key, so there are as many distinct entries as
  // DoorText::Count.
  EXPECT_EQ(texts.size(), static_cast<size_t>(DoorText::Count));
  EXPECT_EQ(settings.size(), static_cast<size_t>(DoorSetting::Count - 1));  // entry 10 has no name
  for (const auto& [entry, count] : texts) EXPECT_EQ(count, 1) << entry;
  for (const auto& [entry, count] : settings) EXPECT_EQ(count, 1) << entry;
}

// A door on the simulated machine with a configuration file in its working
// directory, on node 2.
struct ConfigDoor : OpenSimDoor {
  // Start tick 18000 is what the timing test below counts from. An empty file argument puts no
  // tallowick.ini on the disk at all, which is not the same as an empty file.
  explicit ConfigDoor(const std::string& file = "", uint32_t start_tick = 18000)
      : OpenSimDoor(start_tick) {
    if (!file.empty()) sim.Disk.AddFile("/tallowick.ini", file);
    // Node 2 makes [node 2] the door's own section and [node 3] someone else's.
    door.session.Node = 2;
  }
  // Row 25 is the bottom row, where problems and the status bar are shown.
  std::string BottomRow() { return Row(25); }
};

// [node 3] never wins here, since it belongs to another node.
TEST(DoorConfig, PrecedenceOfASettingAndAText) {
  // Which places give IdleSeconds and IdleWarnText, and what wins. Node 2 is
  // the door's; [node 3] is another node's.
  struct Case {
    bool door, node2, node3, env;
    int16_t seconds;
    std::string text, from;
  } cases[] = {
      {false, false, false, false, 120,
       "\r\n\r\n**** Warning - User inactivity timeout in 30 seconds.", "door program"},
      {true, false, false, false, 200, "door", "tallowick.ini line 2 [door]"},
      {true, false, true, false, 200, "door", "tallowick.ini line 2 [door]"},
      {false, true, false, false, 300, "node 2", "tallowick.ini line 6 [node 2]"},
      {true, true, true, false, 300, "node 2", "tallowick.ini line 6 [node 2]"},
      {false, false, false, true, 500, "env", "environment TALLOWICK_IDLE_SECONDS"},
      {true, true, true, true, 500, "env", "environment TALLOWICK_IDLE_SECONDS"},
  };
  for (const Case& c : cases) {
    // Absent places leave their lines as comments, so every line keeps its number.
    auto line = [](bool on, const std::string& text) { return (on ? "" : "; ") + text + "\n"; };
    std::string file =
        "[door]\n" + line(c.door, "IdleSeconds = 200") + "[texts]\n" +
        line(c.door, "IdleWarnText = door") + "[node 2]\n" + line(c.node2, "idle_seconds = 300") +
        line(c.node2, "IdleWarnText = \"node 2\"") + "[node 3]\n" +
        line(c.node3, "IdleSeconds = 400") + line(c.node3, "IdleWarnText = node 3") + "\n";
    // The door is built and the environment filled before Open, which is where the configuration
    // is read.
    ConfigDoor t(file);
    if (c.env) {
      t.sim.Env["TALLOWICK_IDLE_SECONDS"] = "500";
      t.sim.Env["TALLOWICK_IDLE_WARN_TEXT"] = "env";
    }
    const std::string what = std::string("door ") + (c.door ? "y" : "n") + " node2 " +
                             (c.node2 ? "y" : "n") + " node3 " + (c.node3 ? "y" : "n") + " env " +
                             (c.env ? "y" : "n");
    ASSERT_EQ(t.Open(), -1) << what;
    EXPECT_EQ(t.door.session.Settings[DoorSetting::IdleSeconds], c.seconds) << what;
    // The inactivity limit the session uses must follow the chosen setting, not just the settings
    // table.
    EXPECT_EQ(t.door.session.IdleLimitSeconds, c.seconds) << what;
    EXPECT_EQ(t.door.session.Texts[DoorText::IdleWarnText], c.text) << what;
    std::optional<ConfigChoice> choice = FindDoorConfig(t.door, "IdleSeconds");
    // With no choice found, the value comes from the door program, which the first case expects.
    EXPECT_EQ(choice ? DescribeOrigin(choice->Origin) : "door program", c.from) << what;
    // gtest evaluates the streamed message only on failure, so front() is reached only when
    // Problems has something in it.
    EXPECT_TRUE(t.sim.Problems.empty()) << what << ": " << t.sim.Problems.front();
  }
}

TEST(DoorConfig, TheNodeIsTheDropFilesThenTheEnvironmentsThenOne) {
  struct Case {
    int drop_file;
    const char* env;  // nullptr: unset
    int node;
  } cases[] = {{0, nullptr, 1}, {0, "3", 3}, {4, "3", 4},
               {0, "x", 1},     {0, "0", 1}, {5, nullptr, 5}};
  for (const Case& c : cases) {
    SimDoor t;
    t.door.session.Node = c.drop_file;
    if (c.env) t.sim.Env["TALLOWICK_NODE"] = c.env;
    EXPECT_EQ(DoorNode(t.door), c.node) << c.drop_file << " " << (c.env ? c.env : "unset");
  }
}

// The named file wins even over a file in the working directory. TALLOWICK_CONFIG set to empty
// turns off every file, not just the named one.
TEST(DoorConfig, TheFileIsTheNamedOneElseTheWorkingDirectorysElseTheSystems) {
  struct Case {
    const char* named;  // TALLOWICK_CONFIG; nullptr: unset
    bool here, system;
    std::string path;  // "" for none
  } cases[] = {
      {nullptr, true, true, "tallowick.ini"},
      {nullptr, false, true, "/etc/tallowick/tallowick.ini"},
      {nullptr, false, false, ""},
      {"/srv/door/door.ini", true, true, "/srv/door/door.ini"},
      {"", true, true, ""},  // set empty: no file at all
  };
  for (const Case& c : cases) {
    SimDoor t;
    // Each candidate file gives its own IdleSeconds (61, 62, 63), so the value read shows which
    // file was used.
    t.sim.Disk.AddFile("/srv/door/door.ini", "[door]\nIdleSeconds = 61\n");
    if (c.here) t.sim.Disk.AddFile("/tallowick.ini", "[door]\nIdleSeconds = 62\n");
    if (c.system) t.sim.Disk.AddFile("/etc/tallowick/tallowick.ini", "[door]\nIdleSeconds = 63\n");
    if (c.named) t.sim.Env["TALLOWICK_CONFIG"] = c.named;
    EXPECT_EQ(DoorConfigFile(t.door).Path, c.path) << (c.named ? c.named : "unset");
    // c.path[1] tells /etc/... ('e') from /srv/... ('s').
    std::string expected = c.path.empty()              ? ""
                           : c.path == "tallowick.ini" ? "62"
                           : c.path[1] == 'e'          ? "63"
                                                       : "61";
    EXPECT_EQ(DoorConfigValue(t.door, "IdleSeconds").value_or(""), expected);
    // Having no file at all is not counted as a problem.
    EXPECT_TRUE(DoorConfigFile(t.door).Problems.empty());
  }
}

// One line of bad input: the problem it is told as, and the door opening and
// running with the door program's values.
struct BadInput {
  // Labels the case in failure messages.
  const char* what;
  std::string file;  // the working directory's tallowick.ini
  std::map<std::string, std::string> env;
  // Written in UTF-8 and converted to code page 437 before it is compared.
  std::string problem;
  // Runs after the file and environment are in place and before Open, to change the simulated
  // disk.
  std::function<void(SimMachine&)> setup = nullptr;
};

TEST(DoorConfig, BadInputIsToldOnceAndTheDoorRunsWithTheProgramsValues) {
  // The 15 bytes of "IdleWarnText = " plus 190 make a 205-byte line, over the parser's 198.
  const std::string long_line = "IdleWarnText = " + std::string(190, 'x');
  // Three kinds of outcome appear. A bad line or value is "ignored" and the rest of the file still
  // counts. An over-long line is "left out". An unparsable line, NUL bytes, or a file that cannot
  // be opened costs the whole file. The width cases set the limit: " Minuten " is 8 columns
  // against MinutesLabel's 6, and 79 R's are one past ReturnStatus's 78.
  const BadInput cases[] = {
      {"an unknown key",
       "[door]\nIdleSecs = 60\n",
       {},
       "tallowick.ini line 2: IdleSecs: no such key; ignored"},
      {"an unknown section",
       "[colours]\nStatusAttr = 31\n",
       {},
       "tallowick.ini line 1: [colours] is no section of this file ([door], [texts], [node N]); "
       "its lines are "
       "ignored"},
      {"a node section without a number",
       "[node x]\nIdleSeconds = 60\n",
       {},
       "tallowick.ini line 1: [node x] is no section of this file ([door], [texts], [node N]); its "
       "lines are "
       "ignored"},
      {"a key before any section",
       "IdleSeconds = 60\n",
       {},
       "tallowick.ini line 1: IdleSeconds: a key before any section; ignored"},
      {"a text in [door]",
       "[door]\nIdleWarnText = Hey\n",
       {},
       "tallowick.ini line 2: IdleWarnText is a text: it belongs in [texts] or [node N]; ignored"},
      {"a setting in [texts]",
       "[texts]\n\nIdleSeconds = 60\n",
       {},
       "tallowick.ini line 3: IdleSeconds is no text: it belongs in [door] or [node N]; ignored"},
      {"a value of the wrong kind",
       "[door]\nIdleSeconds = soon\n",
       {},
       "tallowick.ini line 2: IdleSeconds: \"soon\" is not a whole number; ignored"},
      {"a value out of range",
       "[node 2]\nStatusAttr = 300\n",
       {},
       "tallowick.ini line 2: StatusAttr: 300 is out of range (0-255); ignored"},
      {"a flag that is no flag",
       "[door]\nSysopExitAllowed = sometimes\n",
       {},
       "tallowick.ini line 2: SysopExitAllowed: \"sometimes\" is not yes or no (1 or 0, on or off, "
       "true or "
       "false); ignored"},
      {"a setting of the door program",
       "[door]\nDoorRows = 25\n",
       {},
       "tallowick.ini line 2: DoorRows: DoorRows is the door program's own, not the sysop's to "
       "set; ignored"},
      {"a text of the drop file",
       "[texts]\nUserName = Root\n",
       {},
       "tallowick.ini line 2: UserName: UserName is the drop file's, not the sysop's to set; "
       "ignored"},
      {"a text with an unknown escape",
       "[texts]\nChatEndText = Bye\\z\n",
       {},
       "tallowick.ini line 2: ChatEndText: unknown escape \\z (\\r \\n \\t \\f \\b \\e \\a \\\\ "
       "\\\" and \\xHH are "
       "known); ignored"},
      {"a text that is no UTF-8",
       "[texts]\nChatEndText = Tsch\xFC\x73s\n",
       {},
       "tallowick.ini line 2: ChatEndText: not UTF-8; ignored"},
      {"a character code page 437 lacks",
       "[texts]\nChatEndText = 5 \u20AC\n",
       {},
       "tallowick.ini line 2: ChatEndText: \"\u20AC\" (U+20AC) has no code page 437 form; ignored"},
      {"a status-bar text too wide",
       "[texts]\nMinutesLabel = \" Minuten \"\n",
       {},
       "tallowick.ini line 2: MinutesLabel: 8 columns, more than the 6 where it is shown; ignored"},
      {"a bottom-row text too wide",
       "[texts]\nReturnStatus = " + std::string(79, 'R') + "\n",
       {},
       "tallowick.ini line 2: ReturnStatus: 79 columns, more than the 78 where it is shown; "
       "ignored"},
      {"an indented line after a setting",
       "[door]\nIdleSeconds = 60\n  LowTimeSeconds = 60\n",
       {},
       "tallowick.ini line 3: IdleSeconds: an indented line goes on with the value of line 2; only "
       "a text goes "
       "on so, each piece in double quotes; ignored"},
      {"a line too long for the parser",
       "[texts]\n" + long_line + "\n",
       {},
       "tallowick.ini line 2: longer than 198 bytes; left out"},
      {"a file that cannot be parsed",
       "[door]\nIdleSeconds = 60\nthis is no setting\n",
       {},
       "tallowick.ini line 3: not a [section], a key = value or a comment; the whole file is "
       "ignored"},
      {"a section header left open",
       "[door\nIdleSeconds = 60\n",
       {},
       "tallowick.ini line 1: not a [section], a key = value or a comment; the whole file is "
       "ignored"},
      {"a binary file",
       std::string("[door]\nIdleSeconds = 60\n\0\x01\x02", 27),
       {},
       "tallowick.ini: holds NUL bytes, so it is no text file; the whole file is ignored"},
      {"an unreadable file",
       "[door]\nIdleSeconds = 60\n",
       {},
       "tallowick.ini: cannot be read; no settings taken from it",
       [](SimMachine& sim) { sim.Disk.MakeUnreadable("/tallowick.ini"); }},
      {"a directory where the file should be",
       "",
       {},
       "tallowick.ini: a directory, not a file; no settings taken from it",
       [](SimMachine& sim) { sim.Disk.AddDirectory("/tallowick.ini"); }},
      {"a named file that is not there",
       "",
       {{"TALLOWICK_CONFIG", "/srv/door/tallowick.ini"}},
       "/srv/door/tallowick.ini (TALLOWICK_CONFIG): not found; no settings taken from it"},
      {"a bad value in the environment",
       "",
       {{"TALLOWICK_IDLE_SECONDS", "1"}},
       "environment TALLOWICK_IDLE_SECONDS: 1 is out of range (60-32767); ignored"},
      {"a bad terminal in the environment",
       "",
       {{"TALLOWICK_TERMINAL", "vt100"}},
       "environment TALLOWICK_TERMINAL: \"vt100\" is not bbs, utf8 or auto; ignored"},
  };
  for (const BadInput& c : cases) {
    ConfigDoor t(c.file);
    for (const auto& [name, value] : c.env) t.sim.Env[name] = value;
    // The unreadable and directory cases need the disk changed after the constructor has added the
    // file.
    if (c.setup) c.setup(t.sim);
    ASSERT_EQ(t.Open(), -1) << c.what;
    // Told once on standard error, in code page 437, and on the bottom row.
    std::string told = Utf8ToCp437(c.problem);
    // Exactly one problem each, so nothing is reported twice or added on top.
    EXPECT_EQ(t.sim.Problems, std::vector<std::string>{told}) << c.what;
    // Only the first 78 bytes are looked for on the bottom row, as longer problems do not fit
    // there in full.
    EXPECT_TRUE(Has(t.BottomRow(), told.substr(0, 78))) << c.what << ": " << t.BottomRow();
    // Nothing of the sysop's taken: the program's texts and settings stand.
    for (int n = 1; n <= DoorSetting::Count; ++n) {
      EXPECT_EQ(t.door.session.Settings[n], t.settings[n]) << c.what << ": setting " << n;
    }
    for (int n = 1; n <= DoorText::Count; ++n) {
      EXPECT_EQ(t.door.session.Texts[n], t.texts[n]) << c.what << ": text " << n;
    }
    // Even the bad Terminal value leaves the family at bbs.
    EXPECT_EQ(t.door.session.Family, TerminalFamily::Bbs) << c.what;
    // And the door runs on.
    SendString(t.door, "still here");
    EXPECT_TRUE(Has(t.Sent(), "still here")) << c.what;
  }
}

TEST(DoorConfig, AFileThatCannotBeParsedGivesNothingOfWhatItHolds) {
  ConfigDoor t("[door]\nIdleSeconds = 300\n[texts]\nIdleWarnText = Achtung\nno value here\n");
  ASSERT_EQ(t.Open(), -1);
  // 120 is the door program's limit, as in the first precedence case.
  EXPECT_EQ(t.door.session.IdleLimitSeconds, 120);
  EXPECT_EQ(t.door.session.Texts[DoorText::IdleWarnText], t.texts[DoorText::IdleWarnText]);
  // Once a file is ignored, its values cannot be looked up either.
  EXPECT_FALSE(DoorConfigValue(t.door, "IdleSeconds").has_value());
}

TEST(DoorConfig, GoodLinesAreTakenBesideBadOnes) {
  ConfigDoor t(
      "[door]\nIdleSeconds = 300\nIdleSecs = 3\n[texts]\nIdleWarnText = Achtung\nMinutesLabel = \" "
      "Minuten\"\n");
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.IdleLimitSeconds, 300);
  EXPECT_EQ(t.door.session.Texts[DoorText::IdleWarnText], "Achtung");
  EXPECT_EQ(t.door.session.Texts[DoorText::MinutesLabel], t.texts[DoorText::MinutesLabel]);
  // Problems come in file order.
  ASSERT_EQ(t.sim.Problems.size(), 2u);
  EXPECT_EQ(t.sim.Problems[0], "tallowick.ini line 3: IdleSecs: no such key; ignored");
  EXPECT_EQ(
      t.sim.Problems[1],
      "tallowick.ini line 6: MinutesLabel: 8 columns, more than the 6 where it is shown; ignored");
  // Several problems: the bottom row counts them.
  EXPECT_TRUE(Has(t.BottomRow(), "2 problems in the configuration, each told on standard error"))
      << t.BottomRow();
}

// Refusing a value hands the choice to the next place down, not back to the program's default.
TEST(DoorConfig, ARefusedValueLeavesTheNextPlaceInOrder) {
  // The environment's value is refused: [node 2] decides; its text does not
  // fit the field: [texts] decides.
  ConfigDoor t(
      "[texts]\nPausedLabel = \" Halt\"\n[node 2]\nIdleSeconds = 240\nPausedLabel = \" "
      "Angehalten!\"\n");
  t.sim.Env["TALLOWICK_IDLE_SECONDS"] = "ten";
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.IdleLimitSeconds, 240);
  EXPECT_EQ(t.door.session.Texts[DoorText::PausedLabel], " Halt");
  // File problems are listed before the environment's, even though the environment would have won.
  EXPECT_EQ(t.sim.Problems,
            (std::vector<std::string>{
                "tallowick.ini line 5: PausedLabel: 12 columns, more than the 9 where it is shown; "
                "ignored",
                "environment TALLOWICK_IDLE_SECONDS: \"ten\" is not a whole number; ignored"}));
}

TEST(DoorConfig, TheConnectionFieldIsMeasuredWhereTheDoorPutsIt) {
  const std::string label(20, 'L');
  for (int16_t column : {42, 60}) {
    ConfigDoor t("[texts]\nLocalModeLabel = " + label + "\n");
    t.Local();
    t.settings[DoorSetting::StatusBaudColumn] = column;
    ASSERT_EQ(t.Open(), -1);
    // From column 42, 30 columns are free, so the 20-column label fits and starts at index 41 of
    // the row (column 42 counted from 1). From column 60 only 12 are free, so the label is refused
    // and the program's "Local Mode" stays.
    if (column == 42) {  // 30 columns to the clock field
      EXPECT_EQ(t.door.session.Texts[DoorText::LocalModeLabel], label);
      EXPECT_EQ(t.Row(25).substr(41, 20), label);
      EXPECT_TRUE(t.sim.Problems.empty());
    } else {  // 12 columns
      EXPECT_EQ(t.door.session.Texts[DoorText::LocalModeLabel], "Local Mode");
      EXPECT_EQ(t.sim.Problems,
                std::vector<std::string>{"tallowick.ini line 2: LocalModeLabel: 20 columns, more "
                                         "than the 12 where it is shown; ignored"});
    }
  }
}

TEST(DoorConfig, TheLineSettingsReachTheMachine) {
  // [node 2]'s Com1 overrides [door]'s, and "no" for Telnet becomes false in the line request.
  ConfigDoor t(
      "[door]\nCom1 = /dev/ttyUSB0\nTelnet = no\nTerminal = utf8\n[node 2]\nCom1 = /dev/ttyUSB1\n");
  // The environment's TALLOWICK_TERMINAL is removed so that the file's utf8 decides the family.
  t.sim.Env.erase("TALLOWICK_TERMINAL");
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.sim.Connection.Device, std::optional<std::string>("/dev/ttyUSB1"));
  ASSERT_FALSE(t.sim.LineRequests.empty());
  // The last line request is the one that counts, and it carries both the device and the telnet
  // choice.
  EXPECT_EQ(t.sim.LineRequests.back().Device, std::optional<std::string>("/dev/ttyUSB1"));
  EXPECT_EQ(t.sim.LineRequests.back().Telnet, std::optional<bool>(false));
  EXPECT_EQ(t.door.session.Family, TerminalFamily::Utf8);

  // The environment wins over the file; without any, nothing is named.
  ConfigDoor e("[door]\nCom1 = /dev/ttyUSB0\n");
  // Environment values beat the file's Com1 and add a telnet choice the file lacks.
  e.sim.Env["TALLOWICK_COM1"] = "/dev/ttyS3";
  e.sim.Env["TALLOWICK_TELNET"] = "1";
  ASSERT_EQ(e.Open(), -1);
  EXPECT_EQ(e.sim.Connection.Device, std::optional<std::string>("/dev/ttyS3"));
  EXPECT_EQ(e.sim.LineRequests.back().Device, std::optional<std::string>("/dev/ttyS3"));
  EXPECT_EQ(e.sim.LineRequests.back().Telnet, std::optional<bool>(true));

  // With no file and no variables, device and telnet stay unset instead of getting defaults.
  ConfigDoor none;
  ASSERT_EQ(none.Open(), -1);
  EXPECT_FALSE(none.sim.Connection.Device.has_value());
  EXPECT_FALSE(none.sim.LineRequests.back().Device.has_value());
  EXPECT_FALSE(none.sim.LineRequests.back().Telnet.has_value());
}

TEST(DoorConfig, ANameTheFileDoesNotKnowIsTheEnvironmentsAlone) {
  // No Open is needed here, because DoorConfigValue reads the file and environment when called.
  ConfigDoor t(
      "[door]\nRunDir = /run/door\nLog = /var/log/door.log\n[node 2]\nMonitor = no\n");
  t.sim.Env["TALLOWICK_LOG"] = "/tmp/door.log";
  t.sim.Env["TALLOWICK_NODE"] = "7";
  EXPECT_EQ(DoorConfigValue(t.door, "RunDir"), std::optional<std::string>("/run/door"));
  EXPECT_EQ(DoorConfigValue(t.door, "run_dir"), std::optional<std::string>("/run/door"));
  // Log is set in both places and the environment's value comes back.
  EXPECT_EQ(DoorConfigValue(t.door, "Log"), std::optional<std::string>("/tmp/door.log"));
  EXPECT_EQ(DoorConfigValue(t.door, "Monitor"), std::optional<std::string>("0"));
  // Node is no key, yet it is still looked up through TALLOWICK_NODE.
  EXPECT_EQ(DoorConfigValue(t.door, "Node"), std::optional<std::string>("7"));
  EXPECT_FALSE(DoorConfigValue(t.door, "Com2").has_value());
  // Com2 is set nowhere, and Elsewhere is no known name; both give no value.
  EXPECT_FALSE(DoorConfigValue(t.door, "Elsewhere").has_value());
}

TEST(DoorConfig, TheSysopsInactivityLimitAndWarningReachTheCaller) {
  const std::string warning =
      "**** Attention : aucune touche depuis 30 secondes, d\u00E9connexion bient\u00F4t.";
  // The text is written quoted, with escaped newlines and UTF-8 accents, which become code page
  // 437 bytes on the way to the caller.
  ConfigDoor t("[door]\nIdleSeconds = 60\n[texts]\nIdleWarnText = \"\\r\\n\\r\\n" + warning +
               "\"\nIdleHangupText = \"\\r\\n**** D\u00E9connexion.\"\n");
  ASSERT_EQ(t.Open(), -1);
  uint32_t warned = 0, hung_up = 0;
  const std::string cp437_warning = Utf8ToCp437(warning);
  // A probe on each of ticks 1 to 1500 after the start records the first tick at which each
  // message has been sent. 1500 is past the hang-up at tick 1099 after the start.
  for (uint32_t i = 1; i <= 1500; ++i) {
    t.sim.After(i, [&] {
      if (warned == 0 && Has(t.Sent(), cp437_warning)) warned = t.Now();
      if (hung_up == 0 && Has(t.Sent(),
                              "\r\n**** D\x82"
                              "connexion."))
        hung_up = t.Now();
    });
  }
  EXPECT_EQ(t.RunToExit([&] { WaitForKeyIdle(t.door); }), 0);
  // At 18 ticks a second, 31 seconds is 558 ticks, so the warning first shows at 18000 + 558 + 1 =
  // 18559. The hang-up at 61 seconds shows at 18000 + 1098 + 1 = 19099.
  EXPECT_EQ(warned, 18000u + 31 * 18 + 1);   // idle first above 30 seconds
  EXPECT_EQ(hung_up, 18000u + 61 * 18 + 1);  // and above 60
  // The door adds a bell before the sysop's text and a line end after it, while the text's own
  // \r\n\r\n stay in place.
  EXPECT_TRUE(Has(t.Sent(), "\x07\r\n\r\n" + cp437_warning + "\r\n"));
  // The program's default warning must not be sent as well.
  EXPECT_FALSE(Has(t.Sent(), "User inactivity timeout"));
}

TEST(DoorConfig, TheStatusColourAndTheSysopsKeysAreTheSysops) {
  ConfigDoor t("[door]\nStatusAttr = 78\nSysopExitAllowed = no\nTimeAdjustAllowed = off\n");
  ASSERT_EQ(t.Open(), -1);
  // Row 25, column 2 lies in the status bar, so its attribute shows StatusAttr.
  EXPECT_EQ(t.sim.Video().At(25, 2).Attr, 78);
  for (uint8_t scan : {0x2D, 0x83}) {  // Alt-X: no exit; Alt-=: no more time
    t.PressAlt(scan);
    t.sim.After(5, [&t] { t.sim.Caller.Send("k"); });
    // After a refused Alt key, the next key the caller sends is the one GetKeyWait gets, and the
    // door does not exit.
    EXPECT_EQ(t.RunToExit([&] { EXPECT_EQ(GetKeyWait(t.door), "k"); }), -1);
    EXPECT_EQ(t.sim.KeysWaiting(), 0u) << "the key was taken";
  }
  // 20 minutes left shows Alt-= added no time, and terminations still at 0 shows Alt-X did not end
  // the door.
  EXPECT_EQ(MinutesLeft(t.door), 20);
  EXPECT_EQ(t.terminations, 0);
}

std::string ReadDoc(const std::string& name) {
  // Read in binary so the bytes match the guide exactly; a file that is missing gives an empty
  // string, which the test then refuses.
  std::ifstream in(std::string(TALLOWICK_DOCS) + "/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The example a sysop copies names every key the sysop may set, each once,
// as a comment; with every such line taken out of its comment it reads
// without a problem. The sysop's guide shows it whole.
TEST(ConfigExample, NamesEveryKeyAndReadsCleanlyWhenEveryLineIsUsed) {
  const std::string example = ReadDoc("tallowick.ini.example");
  ASSERT_FALSE(example.empty());
  std::istringstream lines(example);
  std::string used, line;
  while (std::getline(lines, line)) {
    // ";Key = value" and ";[node 3]" are settings left as comments; "; text" is a comment.
    if (line.size() > 1 && line[0] == ';' && line[1] != ' ') line.erase(0, 1);
    used += line + "\n";
  }
  ConfigFile file = ParseConfigFile("tallowick.ini", used);
  // front() is evaluated only when the expectation fails, that is, when there is a problem.
  EXPECT_TRUE(file.Problems.empty()) << file.Problems.front().Text;
  for (const ConfigKey& key : ConfigKeys()) {
    // Keys of kind Owned are skipped; every other key must appear among the uncommented lines.
    if (key.Kind == ConfigKind::Owned) continue;
    EXPECT_NE(file.Find(key, 0), nullptr) << key.Name;
  }
  // As it stands, it sets nothing.
  EXPECT_TRUE(ParseConfigFile("tallowick.ini", example).Entries.empty());

  // The guide holds it as an indented block, line for line.
  const std::string guide = ReadDoc("SYSOPS.md");
  std::istringstream again(example);
  std::string block;
  while (std::getline(again, line)) block += (line.empty() ? "" : "    " + line) + "\n";
  EXPECT_NE(guide.find(block), std::string::npos)
      << "docs/SYSOPS.md does not show docs/tallowick.ini.example";
}

}  // namespace
}  // namespace tallowick

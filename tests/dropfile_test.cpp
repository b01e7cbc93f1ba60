/*
 * Checks how drop files left by a BBS are found, recognised and turned into the caller texts, node
 * and names held in the session, both on the simulated disk and on the host. Fixtures are CR LF
 * text: Lines splits them, WithLine edits one line, Join puts them back. ReadAs then places the
 * result on a fresh simulated disk, runs ReadDropFile and checks that no file was left open.
 * Failures go through LoadDropFile under RunToExit and must leave one cleared console with an
 * empty line and one error line. The last tests run the tallowick-dropinfo tool through a shell
 * and compare its plain and JSON output.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/host_machine.h"
#include "session/config_file.h"
#include "session/dropfile.h"
#include "session/text_helpers.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

namespace fs = std::filesystem;

// The BBS type and the six caller texts that one fixture must produce.
struct Expected {
  int16_t bbs_type;
  CallerTexts caller;
};

// Compares the six caller texts and checks that the file was marked read; what names the case in
// every failure message.
void ExpectCaller(const Session& s, const Expected& e, const std::string& what) {
  EXPECT_EQ(s.BbsType, e.bbs_type) << what;
  EXPECT_EQ(s.DropFileRead, 1) << what;
  EXPECT_EQ(s.Caller.UserName, e.caller.UserName) << what;
  EXPECT_EQ(s.Caller.UserCity, e.caller.UserCity) << what;
  EXPECT_EQ(s.Caller.BaudText, e.caller.BaudText) << what;
  EXPECT_EQ(s.Caller.ComPortText, e.caller.ComPortText) << what;
  EXPECT_EQ(s.Caller.GraphicsText, e.caller.GraphicsText) << what;
  EXPECT_EQ(s.Caller.TimeLeftText, e.caller.TimeLeftText) << what;
}

// Line ends of a CR LF file: as written, LF only, or alternating.
std::string LfOnly(const std::string& crlf) {
  std::string out;
  for (size_t i = 0; i < crlf.size(); ++i) {
    // A CR is dropped only when an LF follows it, so a lone CR stays in the output.
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') continue;
    out += crlf[i];
  }
  return out;
}

std::string Mixed(const std::string& crlf) {
  std::string out;
  // Flips on each CR LF, so odd pairs lose their CR and even pairs keep it: "a\r\nb\r\n" becomes
  // "a\nb\r\n".
  bool drop = false;
  for (size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r' && i + 1 < crlf.size() && crlf[i + 1] == '\n') {
      drop = !drop;
      if (drop) continue;
    }
    out += crlf[i];
  }
  return out;
}

// The lines of a CR LF fixture, and a fixture made from lines.
std::vector<std::string> Lines(const std::string& crlf) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on CR LF only, and text after the last CR LF is not returned, so a fixture's last line
  // counts only if it ends in CR LF.
  for (size_t end; (end = crlf.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(crlf.substr(start, end - start));
  }
  return lines;
}

std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  // Adds CR LF after every line, the last included, so Join(Lines(x)) gives back x whenever x ends
  // in CR LF.
  for (const std::string& line : lines) out += line + "\r\n";
  return out;
}

std::string WithLine(const std::string& fixture, size_t n, const std::string& value) {
  std::vector<std::string> lines = Lines(fixture);
  // n is one-based, and at() throws when the fixture has fewer than n lines.
  lines.at(n - 1) = value;
  return Join(lines);
}

// Reads a drop file placed on the simulated disk under a lower-case path.
Session ReadAs(const std::string& path, const std::string& bytes, DropFileResult expect = DropFileResult::Read) {
  // Each call gets a fresh simulated door whose command line is the path itself.
  SimDoor t;
  t.sim.Disk.AddFile(path, bytes);
  t.sim.Tail = path;
  EXPECT_EQ(ReadDropFile(t.door), expect) << path;
  // Checked after every read, whether it succeeded or failed.
  EXPECT_EQ(t.sim.Disk.OpenCount(), 0) << "the drop file was left open";
  return t.door.session;
}

struct FormatCase {
  const char* fixture;
  const char* path;
  size_t real_lines;  // lines the BBS writes (0: binary)
  Expected expected;
};

// The nine formats, each with the disk path it is placed at and the texts the door must derive;
// the paths are lower case, while the session keeps the upper-cased command line.
const FormatCase kFormats[] = {
    {"DORINFO1.DEF", "/bbs/node1/dorinfo1.def", 13,
     {kDorinfo, {"ARTHUR DENTWORTH", "", "19200 BAUD,N,8,1", "2", "1", "45"}}},
    {"DOOR.SYS", "/bbs/node1/door.sys", 52,
     {kDoorSys, {"Zaphod Beeblebrox", "", "38400 Baud", "1", "1", "45"}}},
    {"INFO.BBS", "/bbs/node1/info.bbs", 9, {kInfoBbs, {"Ford Prefect", "", "2400", "1", "1", "30"}}},
    {"CALLINFO.BBS", "/wc/callinfo.bbs", 31,
     {kCallinfo, {"TRILLIAN ASTRA", "", "9600 Baud", "3", "1", "60"}}},
    {"SFDOORS.DAT", "/sf/sfdoors.dat", 24,
     {kSfDoorsDat, {"Marvin Android", "", "14400 Baud", "2", "1", "25"}}},
    {"CHAIN.TXT", "/wwiv/chain.txt", 37,
     {kChainTxt, {"Slartibartfast Norway", "", "57600", "4", "1", " 45"}}},
    {"PCBOARD.SYS", "/pcb/pcboard.sys", 0, {kPcboardSys, {"DEEP THOUGHT", "", "9600", "1", "1", "45"}}},
    {"DOBBS.BAT", "/bbs/dobbs.bat", 3, {kDobbsBat, {"Unknown", "", "2400", "1", "1", "180"}}},
    {"DOOR32.SYS", "/mystic/node3/door32.sys", 11,
     {kDoor32Sys, {"Agrajag", "", "115200 Baud", "1", "1", "58"}}},
};

TEST(DropFile, EveryFormatReadsToTheCallerTexts) {
  for (const FormatCase& f : kFormats) {
    std::string bytes = ReadFixture("dropfiles/" + std::string(f.fixture));
    // ASSERT ends the whole test at the first empty fixture, before any format is read.
    ASSERT_FALSE(bytes.empty()) << f.fixture;
    if (f.real_lines) {
      // Comparing against real_lines catches a fixture edit that adds or drops a line.
      EXPECT_EQ(Lines(bytes).size(), f.real_lines) << f.fixture;
    }
    Session s = ReadAs(f.path, bytes);
    ExpectCaller(s, f.expected, f.fixture);
    // The stored path is the command line upper-cased, not the spelling found on disk.
    EXPECT_EQ(s.DropFilePath, UpperCase(f.path));
  }
}

// The node and the caller's two names, where the drop file tells them; the
// node otherwise from TALLOWICK_NODE, else 1.
TEST(DropFile, TheNodeAndTheCallersNames) {
  // node_setting goes into TALLOWICK_NODE. A node found in the file (DOOR32.SYS, DOOR.SYS) or in
  // the dorinfo file name wins over the setting. CHAIN.TXT takes the setting, and an unset or
  // unparsable value such as "none" gives 1.
  const struct {
    const char* path;
    std::string bytes;
    const char* node_setting;  // nullptr: unset
    int node;
    const char* real_name;
    const char* alias;
  } cases[] = {
      {"/bbs/door32.sys", ReadFixture("dropfiles/DOOR32.SYS"), "9", 3, "Agrajag Smith", "Agrajag"},
      {"/bbs/door32.sys", WithLine(ReadFixture("dropfiles/DOOR32.SYS"), 11, "12"), nullptr, 12, "Agrajag Smith",
       "Agrajag"},
      {"/bbs/door.sys", WithLine(ReadFixture("dropfiles/DOOR.SYS"), 4, "7"), "9", 7, "", ""},
      {"/bbs/node4/dorinfo4.def", ReadFixture("dropfiles/DORINFO1.DEF"), nullptr, 4, "", ""},
      {"/bbs/chain.txt", ReadFixture("dropfiles/CHAIN.TXT"), "6", 6, "Slartibartfast Norway", "SLARTI"},
      {"/bbs/chain.txt", ReadFixture("dropfiles/CHAIN.TXT"), nullptr, 1, "Slartibartfast Norway", "SLARTI"},
      {"/bbs/chain.txt", ReadFixture("dropfiles/CHAIN.TXT"), "none", 1, "Slartibartfast Norway", "SLARTI"},
  };
  for (const auto& c : cases) {
    SimDoor t;
    t.sim.Disk.AddFile(c.path, c.bytes);
    t.sim.Tail = c.path;
    if (c.node_setting != nullptr) t.sim.Env["TALLOWICK_NODE"] = c.node_setting;
    ASSERT_EQ(ReadDropFile(t.door), DropFileResult::Read) << c.path;
    EXPECT_EQ(DoorNode(t.door), c.node) << c.path << " " << (c.node_setting ? c.node_setting : "unset");
    EXPECT_EQ(t.door.session.RealName, c.real_name) << c.path;
    EXPECT_EQ(t.door.session.Alias, c.alias) << c.path;
  }
}

TEST(DropFile, LfOnlyAndMixedLineEndsReadTheSame) {
  // Binary PCBOARD.SYS has no lines to rewrite and is skipped.
  for (const FormatCase& f : kFormats) {
    if (!f.real_lines) continue;
    std::string bytes = ReadFixture("dropfiles/" + std::string(f.fixture));
    // Every text format must give the same caller texts with LF-only and with alternating line
    // ends.
    ExpectCaller(ReadAs(f.path, LfOnly(bytes)), f.expected, std::string(f.fixture) + " LF");
    ExpectCaller(ReadAs(f.path, Mixed(bytes)), f.expected, std::string(f.fixture) + " mixed");
  }
}

TEST(DropFile, Door32KeepsTheConnectionForTheSerialKit) {
  // DOOR32.SYS keeps the comm type and the handle from the file in the session, beside the caller
  // texts.
  Session s = ReadAs("/m/door32.sys", ReadFixture("dropfiles/DOOR32.SYS"));
  EXPECT_EQ(s.Door32CommType, 2);
  EXPECT_EQ(s.Door32Handle, 5);
}

// RecognizeDropFile runs its tests in order and the last one that passes sets the type. So
// CALLINFO.BBS, which also passes the INFO.BBS test, ends as CALLINFO, and DOOR32.SYS under a
// PCBOARD folder stays DOOR32.SYS.
TEST(DropFile, RecognitionLastSuccessfulTestWins) {
  struct Case {
    const char* path;
    int16_t type;
  } cases[] = {
      {"C:\\BBS\\DORINFO1.DEF", kDorinfo},
      {"C:\\BBS\\DOOR.SYS", kDoorSys},
      {"C:\\BBS\\INFO.BBS", kInfoBbs},
      {"C:\\BBS\\INFO.BBS ", kNoFormat},     // no longer ends in INFO.BBS
      {"C:\\WC\\CALLINFO.BBS", kCallinfo},   // passes test 3, then test 4
      {"C:\\SFDOORS.DAT", kSfDoorsDat},
      {"C:\\SF\\USER.DAT", kSfDoorsDat},     // SF and .DAT anywhere
      {"C:\\BBS\\USER.DAT", kNoFormat},
      {"C:\\WWIV\\CHAIN.TXT", kChainTxt},
      {"C:\\PCBOARD\\DOOR.SYS", kPcboardSys},  // DOOR.SYS under a PCBOARD directory
      {"C:\\PCB\\PCBOARD.SYS", kPcboardSys},
      {"C:\\DOBBS.BAT", kDobbsBat},
      {"/SBBS/NODE1/DOOR32.SYS", kDoor32Sys},
      {"/PCBOARD/DOOR32.SYS", kDoor32Sys},   // tested after the eight
      {"c:\\bbs\\door.sys", kNoFormat},      // recognition itself sees only upper case
      {"C:\\BBS\\README.TXT", kNoFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(RecognizeDropFile(c.path), c.type) << c.path;
}

TEST(DropFile, ConversionsThatAreEasyToGetWrong) {
  const std::string door = ReadFixture("dropfiles/DOOR.SYS");
  const std::string info = ReadFixture("dropfiles/INFO.BBS");
  const std::string callinfo = ReadFixture("dropfiles/CALLINFO.BBS");
  const std::string chain = ReadFixture("dropfiles/CHAIN.TXT");
  const std::string sf = ReadFixture("dropfiles/SFDOORS.DAT");
  const std::string dorinfo = ReadFixture("dropfiles/DORINFO1.DEF");
  const std::string door32 = ReadFixture("dropfiles/DOOR32.SYS");
  struct Case {
    const char* what;
    const char* path;
    std::string bytes;
    std::string CallerTexts::*field;
    std::string value;
  } cases[] = {
      {"DOOR.SYS RIP", "/door.sys", WithLine(door, 20, "RIP"), &CallerTexts::GraphicsText, "1"},
      {"DOOR.SYS NG", "/door.sys", WithLine(door, 20, "NG"), &CallerTexts::GraphicsText, ""},
      {"DOOR.SYS gr", "/door.sys", WithLine(door, 20, "gr"), &CallerTexts::GraphicsText, ""},
      {"DOOR.SYS GR blank", "/door.sys", WithLine(door, 20, "GR "), &CallerTexts::GraphicsText, ""},
      {"DOOR.SYS COM2:", "/door.sys", WithLine(door, 1, "COM2:"), &CallerTexts::ComPortText, "2"},
      {"DOOR.SYS COM0:", "/door.sys", WithLine(door, 1, "COM0:"), &CallerTexts::ComPortText, "0"},
      {"DOOR.SYS short port", "/door.sys", WithLine(door, 1, "CO"), &CallerTexts::ComPortText, ""},
      {"INFO.BBS local", "/info.bbs", WithLine(info, 5, "TRUE"), &CallerTexts::ComPortText, "0"},
      {"INFO.BBS true", "/info.bbs", WithLine(info, 5, "true"), &CallerTexts::ComPortText, "1"},
      {"INFO.BBS True", "/info.bbs", WithLine(info, 5, "True"), &CallerTexts::ComPortText, "1"},
      {"INFO.BBS no ANSI", "/info.bbs", WithLine(info, 8, "FALSE"), &CallerTexts::GraphicsText, ""},
      {"INFO.BBS ansi true", "/info.bbs", WithLine(info, 8, "true"), &CallerTexts::GraphicsText, ""},
      {"CALLINFO 1", "/callinfo.bbs", WithLine(callinfo, 2, "1"), &CallerTexts::BaudText, "300 Baud"},
      {"CALLINFO 2", "/callinfo.bbs", WithLine(callinfo, 2, "2"), &CallerTexts::BaudText, "1200 Baud"},
      {"CALLINFO 3", "/callinfo.bbs", WithLine(callinfo, 2, "3"), &CallerTexts::BaudText, "9600 Baud"},
      {"CALLINFO 4", "/callinfo.bbs", WithLine(callinfo, 2, "4"), &CallerTexts::BaudText, "2400 Baud"},
      {"CALLINFO 6", "/callinfo.bbs", WithLine(callinfo, 2, "6"), &CallerTexts::BaudText, "6"},
      {"CALLINFO 2.6", "/callinfo.bbs", WithLine(callinfo, 2, "2.6"), &CallerTexts::BaudText, "9600 Baud"},
      {"CALLINFO 1.5", "/callinfo.bbs", WithLine(callinfo, 2, "1.5"), &CallerTexts::BaudText, "1200 Baud"},
      {"CALLINFO padded", "/callinfo.bbs", WithLine(callinfo, 2, " 4"), &CallerTexts::BaudText, "2400 Baud"},
      {"CALLINFO word", "/callinfo.bbs", WithLine(callinfo, 2, "FAST"), &CallerTexts::BaudText, "0"},
      {"CALLINFO 14400", "/callinfo.bbs", WithLine(callinfo, 2, "14400"), &CallerTexts::BaudText, "14400"},
      {"CALLINFO mono", "/callinfo.bbs", WithLine(callinfo, 6, "MONO"), &CallerTexts::GraphicsText, ""},
      {"CALLINFO Mono", "/callinfo.bbs", WithLine(callinfo, 6, "Mono"), &CallerTexts::GraphicsText, "1"},
      {"CALLINFO local", "/callinfo.bbs", WithLine(callinfo, 28, "LOCAL"), &CallerTexts::ComPortText, "0"},
      {"CALLINFO local lower", "/callinfo.bbs", WithLine(callinfo, 28, "local"), &CallerTexts::ComPortText, "3"},
      {"CHAIN 59 s", "/chain.txt", WithLine(chain, 16, "59"), &CallerTexts::TimeLeftText, " 0"},
      {"CHAIN 600 s", "/chain.txt", WithLine(chain, 16, "600"), &CallerTexts::TimeLeftText, " 10"},
      {"CHAIN 89.5 s", "/chain.txt", WithLine(chain, 16, "89.5"), &CallerTexts::TimeLeftText, " 1"},
      {"CHAIN 119.6 s", "/chain.txt", WithLine(chain, 16, "119.6"), &CallerTexts::TimeLeftText, " 2"},
      {"CHAIN -120 s", "/chain.txt", WithLine(chain, 16, "-120"), &CallerTexts::TimeLeftText, "-2"},
      {"CHAIN -59 s", "/chain.txt", WithLine(chain, 16, "-59"), &CallerTexts::TimeLeftText, " 0"},
      {"CHAIN empty", "/chain.txt", WithLine(chain, 16, ""), &CallerTexts::TimeLeftText, " 0"},
      {"SF TRUE", "/sfdoors.dat", WithLine(sf, 10, "FALSE"), &CallerTexts::GraphicsText, ""},
      {"SF True", "/sfdoors.dat", WithLine(sf, 10, "True"), &CallerTexts::GraphicsText, ""},
      {"DORINFO COM4", "/dorinfo1.def", WithLine(dorinfo, 4, "COM4"), &CallerTexts::ComPortText, "4"},
      {"DORINFO empty port", "/dorinfo1.def", WithLine(dorinfo, 4, ""), &CallerTexts::ComPortText, ""},
      {"DORINFO no last name", "/dorinfo1.def", WithLine(dorinfo, 8, ""), &CallerTexts::UserName, "ARTHUR "},
      {"DOOR32 no alias", "/door32.sys", WithLine(door32, 7, ""), &CallerTexts::UserName, "Agrajag Smith"},
      {"DOOR32 local", "/door32.sys", WithLine(door32, 1, "0"), &CallerTexts::ComPortText, "0"},
      {"DOOR32 serial", "/door32.sys", WithLine(door32, 1, "1"), &CallerTexts::ComPortText, "1"},
      {"DOOR32 ascii", "/door32.sys", WithLine(door32, 10, "0"), &CallerTexts::GraphicsText, "0"},
      {"DOOR32 avatar", "/door32.sys", WithLine(door32, 10, "2"), &CallerTexts::GraphicsText, "2"},
      {"DOOR32 rip", "/door32.sys", WithLine(door32, 10, "3"), &CallerTexts::GraphicsText, "1"},
      {"DOOR32 full", "/door32.sys", WithLine(door32, 10, "4"), &CallerTexts::GraphicsText, "1"},
      {"DOOR32 unknown", "/door32.sys", WithLine(door32, 10, "7"), &CallerTexts::GraphicsText, "0"},
      {"DOOR32 time", "/door32.sys", WithLine(door32, 9, " 12"), &CallerTexts::TimeLeftText, " 12"},
  };
  // Each case is read on a fresh disk, so edits never carry over from one case to the next.
  for (const Case& c : cases) EXPECT_EQ(ReadAs(c.path, c.bytes).Caller.*c.field, c.value) << c.what;
}

// PCBOARD.SYS is a fixed 128-byte record. The test overwrites the baud at offset 18, the name at
// 84 (padded with blanks to 25 bytes), the minutes at 109, the graphics byte at 11 and the port
// byte at 125.
TEST(DropFile, PcboardFieldsAreFixedBytes) {
  std::string record = ReadFixture("dropfiles/PCBOARD.SYS");
  ASSERT_EQ(record.size(), 128u);
  record.replace(18, 5, "2400 ");
  record.replace(84, 25, std::string("FENCHURCH") + std::string(16, ' '));
  record[109] = static_cast<char>(200);  // only the first byte of the minutes is read
  // Byte 110 is set to 1 so that a two-byte read would give 200 + 256 = 456 instead of 200.
  record[110] = 1;
  // 'N' in the graphics byte gives an empty GraphicsText.
  record[11] = 'N';
  record[125] = '2';
  Session s = ReadAs("/pcb/pcboard.sys", record);
  EXPECT_EQ(s.Caller.BaudText, "2400");
  EXPECT_EQ(s.Caller.UserName, "FENCHURCH");
  EXPECT_EQ(s.Caller.TimeLeftText, "200");
  EXPECT_EQ(s.Caller.GraphicsText, "");
  EXPECT_EQ(s.Caller.ComPortText, "2");
  // 127 bytes is enough: the record the door reads ends there.
  EXPECT_EQ(ReadAs("/pcb/pcboard.sys", record.substr(0, 127)).Caller.UserName, "FENCHURCH");
}

TEST(DropFile, DobbsWithTwoWordsLeavesThePortEmpty) {
  // With only two words the port text stays empty; words after the port are ignored, and the name
  // and time come out as fixed texts.
  Session s = ReadAs("/dobbs.bat", "DOOR 2400\r\n");
  EXPECT_EQ(s.Caller.BaudText, "2400");
  EXPECT_EQ(s.Caller.ComPortText, "");
  EXPECT_EQ(s.Caller.UserName, "Unknown");
  EXPECT_EQ(s.Caller.TimeLeftText, "180");
  EXPECT_EQ(ReadAs("/dobbs.bat", "DOOR 2400 2 EXTRA WORDS").Caller.ComPortText, "2");
}

TEST(DropFile, EmptyCommandLineIsLocalMode) {
  // A blank or all-space command line means local mode: fixed placeholder texts, no drop file
  // read, and LoadDropFile returns -1 so the door goes on.
  for (const char* tail : {"", "   "}) {
    SimDoor t;
    t.sim.Tail = tail;
    EXPECT_EQ(ReadDropFile(t.door), DropFileResult::Local);
    const Session& s = t.door.session;
    EXPECT_EQ(s.BbsType, 0);
    EXPECT_EQ(s.DropFileRead, 0);
    EXPECT_EQ(s.DropFilePath, "No file Name");
    EXPECT_EQ(s.Caller.UserName, "Unknown");
    EXPECT_EQ(s.Caller.UserCity, "Nowhere");
    EXPECT_EQ(s.Caller.BaudText, "0 BAUD,N,8,1");
    EXPECT_EQ(s.Caller.ComPortText, "0");
    EXPECT_EQ(s.Caller.GraphicsText, "1");
    EXPECT_EQ(s.Caller.TimeLeftText, "20");
    EXPECT_EQ(t.RunToExit([&] { LoadDropFile(t.door); }), -1);  // goes on with the door
  }
}

TEST(DropFile, CommandLineKeepsTrailingBlanksAndIsUpperCased) {
  SimDoor t;
  // Leading blanks are dropped, but the trailing blank stays part of the name, so the file on disk
  // is not found.
  t.sim.Tail = "  /bbs/door.sys ";
  t.sim.Disk.AddFile("/bbs/door.sys", ReadFixture("dropfiles/DOOR.SYS"));
  EXPECT_EQ(ReadDropFile(t.door), DropFileResult::NotFound);
  EXPECT_EQ(t.door.session.DropFilePath, "/BBS/DOOR.SYS ");
}

// The first stage of the door: on failure, the error line and exit code 0.
struct Failure {
  // what names the case, tail is the command line, and line is the error line expected on the
  // console.
  const char* what;
  std::string tail;
  std::string line;
};

void ExpectErrorLine(SimDoor& t, const Failure& f) {
  // LoadDropFile must exit with 0 after clearing the console once and writing an empty line and
  // the error. It must leave nothing read, no port opened, nothing sent to the caller and no file
  // open.
  EXPECT_EQ(t.RunToExit([&] { LoadDropFile(t.door); }), 0) << f.what;
  EXPECT_EQ(t.sim.ConsoleClears, 1) << f.what;
  ASSERT_EQ(t.sim.ConsoleLines.size(), 2u) << f.what;
  EXPECT_EQ(t.sim.ConsoleLines[0], "") << f.what;
  EXPECT_EQ(t.sim.ConsoleLines[1], f.line) << f.what;
  EXPECT_EQ(t.door.session.DropFileRead, 0) << f.what;
  EXPECT_FALSE(t.sim.Caller.Open) << f.what;  // nothing opened
  EXPECT_EQ(t.sim.Caller.FromDoor, "") << f.what;
  EXPECT_EQ(t.sim.Disk.OpenCount(), 0) << f.what;
}

TEST(DropFile, MissingOrUnrecognisedFileEndsWithTheErrorLine) {
  const std::string not_found = " not found or BBS type not recognized.";
  // Every failure except an unreadable file gives the same not-found message; a wildcard matching
  // two files and a directory both count as not found.
  Failure cases[] = {
      {"missing", "/bbs/nothere.sys", "ERROR: /BBS/NOTHERE.SYS" + not_found},
      {"trailing blank", "/bbs/info.bbs ", "ERROR: /BBS/INFO.BBS " + not_found},
      {"no format", "/bbs/readme.txt", "ERROR: /BBS/README.TXT" + not_found},
      {"two matches", "/bbs/dorinfo?.def", "ERROR: /BBS/DORINFO?.DEF" + not_found},
      {"a directory", "/bbs/chain.txt", "ERROR: /BBS/CHAIN.TXT" + not_found},
      {"unreadable", "/bbs/locked/door.sys", "ERROR: /BBS/LOCKED/DOOR.SYS could not be read."},
  };
  for (const Failure& f : cases) {
    SimDoor t;
    t.sim.Disk.AddFile("/bbs/info.bbs", ReadFixture("dropfiles/INFO.BBS"));
    t.sim.Disk.AddFile("/bbs/readme.txt", "hello\r\n");
    t.sim.Disk.AddFile("/bbs/dorinfo1.def", ReadFixture("dropfiles/DORINFO1.DEF"));
    t.sim.Disk.AddFile("/bbs/dorinfo2.def", ReadFixture("dropfiles/DORINFO1.DEF"));
    t.sim.Disk.AddDirectory("/bbs/chain.txt");
    t.sim.Disk.AddFile("/bbs/locked/door.sys", ReadFixture("dropfiles/DOOR.SYS"));
    // The file exists but cannot be read, which gives a message of its own.
    t.sim.Disk.MakeUnreadable("/bbs/locked/door.sys");
    t.sim.Tail = f.tail;
    ExpectErrorLine(t, f);
  }
}

TEST(DropFile, ShortFilesEndWithTheErrorLineNotACrash) {
  for (const FormatCase& fc : kFormats) {
    std::string bytes = ReadFixture("dropfiles/" + std::string(fc.fixture));
    std::string short_bytes;
    // PCBOARD.SYS is cut to 126 bytes, one fewer than the 127 the door reads.
    if (fc.expected.bbs_type == kPcboardSys) {
      short_bytes = bytes.substr(0, 126);
    } else {
      // One line fewer than the format reads.
      static const size_t kReads[] = {0, 12, 20, 9, 29, 11, 32, 0, 1, 11};
      std::vector<std::string> lines = Lines(bytes);
      // kReads is indexed by BBS type: DOOR.SYS, type 2, reads 20 lines, so it is cut to 19.
      lines.resize(kReads[fc.expected.bbs_type] - 1);
      short_bytes = Join(lines);
    }
    SimDoor t;
    t.sim.Disk.AddFile(fc.path, short_bytes);
    t.sim.Tail = fc.path;
    std::string name = BbsTypeName(fc.expected.bbs_type);
    ExpectErrorLine(t, {fc.fixture, fc.path,
                        "ERROR: " + UpperCase(fc.path) + " is too short for a " + name + " drop file."});
    // The user name stays empty, so a failed read keeps no fields from the lines read before the
    // shortage.
    EXPECT_EQ(t.door.session.Caller.UserName, "") << fc.fixture;  // nothing half-read is kept
  }
}

TEST(DropFile, ExactLineCountIsEnoughAndALastLineNeedsNoLineEnd) {
  // DOOR.SYS cut to exactly the 20 lines it reads still reads, with or without the last line's CR
  // LF and with a trailing Ctrl-Z.
  std::vector<std::string> lines = Lines(ReadFixture("dropfiles/DOOR.SYS"));
  lines.resize(20);
  std::string bytes = Join(lines);
  EXPECT_EQ(ReadAs("/door.sys", bytes).Caller.GraphicsText, "1");
  bytes.resize(bytes.size() - 2);  // "GR" without its CR LF
  EXPECT_EQ(ReadAs("/door.sys", bytes).Caller.GraphicsText, "1");
  EXPECT_EQ(ReadAs("/door.sys", bytes + "\x1A").Caller.GraphicsText, "1");
  // A Ctrl-Z ends the file: the lines after it are not there.
  std::string cut = Join(std::vector<std::string>(lines.begin(), lines.begin() + 10)) + "\x1A" +
                    Join(std::vector<std::string>(lines.begin() + 10, lines.end()));
  // A Ctrl-Z after the tenth line hides the rest, so the same content reads as too short.
  ReadAs("/door.sys", cut, DropFileResult::TooShort);
}

// On the host's case-sensitive file system, through the real machine.
TEST(DropFile, LowerCasePathIsFoundOnTheHost) {
  char tmpl[] = "/tmp/tallowick-drop-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path root = tmpl;
  fs::create_directories(root / "Node1");
  std::ofstream(root / "Node1" / "door.sys", std::ios::binary) << ReadFixture("dropfiles/DOOR.SYS");
  // The argument differs in case from the disk in both the folder and the file name, so the host
  // lookup must resolve both.
  std::string arg = (root / "node1" / "DOOR.sys").string();
  char prog[] = "door";
  char* argv[] = {prog, arg.data()};
  // argv[1] carries the drop file path, the way the door receives it on its command line.
  HostMachine host(2, argv);
  Door door(host);
  EXPECT_EQ(ReadDropFile(door), DropFileResult::Read);
  EXPECT_EQ(door.session.Caller.UserName, "Zaphod Beeblebrox");
  fs::remove_all(root);
}

// The sysop's tool, run as a sysop runs it.
std::string RunDropInfo(const std::string& args, int& status, const std::string& before = "") {
  // TALLOWICK_BIN is the directory holding the built tool. before lets a caller prefix a cd and
  // environment settings, and 2>&1 brings error lines into the captured output.
  std::string command = before + std::string(TALLOWICK_BIN) + "/tallowick-dropinfo " + args + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  std::string out;
  char buffer[256];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // pclose returns the wait status, from which WEXITSTATUS takes the tool's exit code.
  status = WEXITSTATUS(pclose(pipe));
  return out;
}

// One field per line by default, or one JSON object with --json. With no file the tool reports
// local mode, and a missing file gives the door's error line and exit status 1.
TEST(DropInfo, PrintsWhatTheDoorReads) {
  std::string dir = std::string(TALLOWICK_FIXTURES) + "/dropfiles/";
  int status = -1;
  std::string out = RunDropInfo(dir + "DOOR.SYS", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "BbsType: 2 (DOOR.SYS)\nDropFilePath: " + UpperCase(dir) +
                     "DOOR.SYS\nDropFileRead: 1\nNode: 1\nUserName: \"Zaphod Beeblebrox\"\n"
                     "UserCity: \"\"\nBaudText: \"38400 Baud\"\nComPortText: \"1\"\n"
                     "GraphicsText: \"1\"\nTimeLeftText: \"45\"\nRealName: \"\"\nAlias: \"\"\n");

  out = RunDropInfo("--json " + dir + "CHAIN.TXT", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "{\"BbsType\": 6, \"DropFilePath\": \"" + UpperCase(dir) +
                     "CHAIN.TXT\", \"DropFileRead\": 1, \"Node\": 1, \"UserName\": \"Slartibartfast Norway\", "
                     "\"UserCity\": \"\", \"BaudText\": \"57600\", \"ComPortText\": \"4\", "
                     "\"GraphicsText\": \"1\", \"TimeLeftText\": \" 45\", "
                     "\"RealName\": \"Slartibartfast Norway\", \"Alias\": \"SLARTI\"}\n");

  out = RunDropInfo("--json", status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("\"BbsType\": 0, \"DropFilePath\": \"No file Name\", \"DropFileRead\": 0"),
            std::string::npos) << out;

  out = RunDropInfo(dir + "NOPE.SYS", status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, "ERROR: " + UpperCase(dir) + "NOPE.SYS not found or BBS type not recognized.\n");
}

// The sysop's settings in force for a node, as the door in that folder would
// take them, each with where it comes from, and the problems found.
TEST(DropInfo, SettingsShowWhatIsInForceAndWhereItComesFrom) {
  char tmpl[] = "/tmp/tallowick-info-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const fs::path dir = tmpl;
  // The [door] section sets IdleSeconds to 90 and an invalid Telnet value. [node 2] overrides
  // IdleSeconds with 240, and [node 3] does not apply to node 2, so LowTimeSeconds keeps the
  // program's 120.
  std::ofstream(dir / "tallowick.ini", std::ios::binary)
      << "[door]\nIdleSeconds = 90\nTelnet = maybe\n[texts]\nIdleWarnText = \"\\r\\nAchtung, gleich ist Schlu\u00DF!\"\n"
         "[node 2]\nIdleSeconds = 240\n[node 3]\nLowTimeSeconds = 60\n";
  // Local mode: the node is the environment's.
  auto run = [&](const std::string& args, int& status) {
    // The tool runs inside the settings folder, with node 2 and a UTF-8 terminal taken from the
    // environment.
    return RunDropInfo("--settings " + args, status, "cd '" + dir.string() +
                                                         "' && TALLOWICK_NODE=2 TALLOWICK_TERMINAL=UTF8 ");
  };
  int status = -1;
  std::string out = run("", status);
  EXPECT_EQ(status, 0);
  // rfind from position 0 matches only at the start, so this checks that the output begins with
  // these three lines.
  EXPECT_EQ(out.rfind("DropFilePath: No file Name\nNode: 2\nConfigFile: tallowick.ini\n", 0), 0u) << out;
  for (const std::string line : {
           "\nTerminal: utf8 (environment TALLOWICK_TERMINAL)\n",
           "\nTelnet: not set\n",
           "\nCom1: not set\n",
           "\nIdleSeconds: 240 (tallowick.ini line 7 [node 2])\n",
           "\nLowTimeSeconds: 120 (door program)\n",
           "\nIdleWarnText: \"\\r\\nAchtung, gleich ist Schlu\u00DF!\" (tallowick.ini line 5 [texts])\n",
           "\nMoreErase: \"\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\\b\" (door program)\n",
           "\nChatEscHint: \"\u25A0 ESC to End Chat Mode\\r\\n\" (door program)\n",
           "\nProblems:\n  tallowick.ini line 3: Telnet: \"maybe\" is not yes or no (1 or 0, on or off, true or "
           "false); ignored\n"}) {
    EXPECT_NE(out.find(line), std::string::npos) << line << "in:\n" << out;
  }
  // Every key a sysop may set, once; none that is the door program's.
  for (const ConfigKey& key : ConfigKeys()) {
    size_t count = 0;
    // Counts the lines for each key: keys of kind Owned must not appear at all, every other key
    // exactly once.
    for (size_t at = out.find("\n" + std::string(key.Name) + ": "); at != std::string::npos;
         at = out.find("\n" + std::string(key.Name) + ": ", at + 1)) {
      ++count;
    }
    EXPECT_EQ(count, key.Kind == ConfigKind::Owned ? 0u : 1u) << key.Name;
  }

  // The JSON form carries the same sources as fields: an unset value and its source are null, and
  // a file value names the file, line and section.
  out = run("--json", status);
  EXPECT_EQ(status, 0);
  for (const std::string part : {
           "{\"DropFilePath\": \"No file Name\", \"Node\": 2, \"ConfigFile\": \"tallowick.ini\", \"Settings\": [",
           "{\"Name\": \"Terminal\", \"Value\": \"utf8\", \"From\": \"environment\", \"Variable\": "
           "\"TALLOWICK_TERMINAL\"}",
           "{\"Name\": \"Telnet\", \"Value\": null, \"From\": null}",
           "{\"Name\": \"IdleSeconds\", \"Value\": \"240\", \"From\": \"file\", \"File\": \"tallowick.ini\", "
           "\"Line\": 7, \"Section\": \"node 2\"}",
           "{\"Name\": \"IdleWarnText\", \"Value\": \"\\\"\\\\r\\\\nAchtung, gleich ist Schlu\u00DF!\\\"\", \"From\": "
           "\"file\", \"File\": \"tallowick.ini\", \"Line\": 5, \"Section\": \"texts\"}",
           "{\"Name\": \"HangupTicks\", \"Value\": \"55\", \"From\": \"program\"}",
           "], \"Problems\": [\"tallowick.ini line 3: Telnet: \\\"maybe\\\" is not yes or no (1 or 0, on or off, true "
           "or false); ignored\"]}\n"}) {
    EXPECT_NE(out.find(part), std::string::npos) << part << "\nin:\n" << out;
  }
  fs::remove_all(dir);
}

TEST(DropInfo, ShowsCodePage437AsUtf8AndEscapesJson) {
  char tmpl[] = "/tmp/tallowick-info-XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  fs::path file = fs::path(tmpl) / "DOOR32.SYS";
  // The name holds a byte above 0x7F, quotes, a backslash and an ESC sequence. The expected output
  // shows the byte as ü and ESC as an arrow, with the quotes and the backslash escaped for JSON.
  std::ofstream(file, std::ios::binary)
      << WithLine(ReadFixture("dropfiles/DOOR32.SYS"), 7, "J\x81rgen \"Q\" \\ \x1B[2J");
  int status = -1;
  std::string out = RunDropInfo("--json " + file.string(), status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("\"UserName\": \"J\u00FCrgen \\\"Q\\\" \\\\ \u2190[2J\""), std::string::npos) << out;
  fs::remove_all(tmpl);
}

}  // namespace
}  // namespace tallowick

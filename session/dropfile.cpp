/*
 * Reads the BBS drop file named on the command line into the session: the caller's name, speed,
 * port, graphics and time-left texts, plus node, real name, alias and DOOR32 values for some
 * formats. ReadDropFile clears that state, picks the format from the upper-cased name and lets
 * ReadFormat read PCBOARD's fixed record or a fixed count of lines; a failed read clears the state
 * again. LoadDropFile stops the program when no file is read, and DoorNode gives the node the
 * configuration uses.
 */
#include "session/dropfile.h"

#include <algorithm>
#include <cstdlib>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "platform/dos_files.h"
#include "session/fexist.h"
#include "session/text_helpers.h"
#include "session/text_to_long.h"

namespace tallowick {
namespace {

// The fixed-width record of PCBOARD.SYS that the door reads.
constexpr size_t kPcboardRecord = 127;

// The longest drop-file line the reader keeps.
constexpr size_t kLongestDropFileLine = 1024;

// The lines each text format reads, by BbsType (0 for the binary format).
constexpr int kFormatLines[] = {0, 12, 20, 9, 29, 11, 32, 0, 1, 11};

bool Contains(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

// The last character of a line as a text; empty for an empty line.
std::string LastChar(const std::string& line) { return line.empty() ? "" : line.substr(line.size() - 1); }

// The n-th character of a line (1-based) as a text; empty when it is shorter.
std::string CharAt(const std::string& line, size_t n) { return line.size() < n ? "" : line.substr(n - 1, 1); }

std::string TrimTrailingBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Only an exact match counts: "TRUE" gives "1", while "true" or "TRUE " give the empty text.
std::string FlagText(const std::string& line, const char* yes) { return line == yes ? "1" : ""; }

// A line's numeric value (leading blanks, a sign, digits and a fraction),
// rounded half away from zero and held to 32 bits; 0 when nothing is numeric.
int32_t RoundedValue(const std::string& line) {
  // Example: "  -12.5xyz" scans "-12.5", which rounds to -13; a line with no digits gives 0, and
  // "9999999999" clamps to 2147483647.
  size_t i = line.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  size_t end = i;
  if (end < line.size() && (line[end] == '-' || line[end] == '+')) ++end;
  while (end < line.size() && ((line[end] >= '0' && line[end] <= '9') || line[end] == '.')) ++end;
  double value = std::strtod(line.substr(i, end - i).c_str(), nullptr);
  value = std::round(value);
  if (!(value >= std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Takes the caller's texts from the lines of a text format. L(n) is line n.
void ReadTextFormat(Session& s, int16_t format, const std::vector<std::string>& lines) {
  // Lines are 1-based; ReadFormat has filled exactly the format's line count, and every L(n) below
  // stays within it.
  auto L = [&lines](int n) -> const std::string& { return lines[static_cast<size_t>(n - 1)]; };
  CallerTexts& c = s.Caller;
  switch (format) {
    case kDorinfo: {
      // The node is the number in the file's name: DORINFO3.DEF is node 3.
      size_t at = s.DropFilePath.rfind("DORINFO");
      // atoi reads the digits after the seven letters of DORINFO and stops at the dot; no digit
      // there gives node 0.
      s.Node = at == std::string::npos ? 0 : std::atoi(s.DropFilePath.c_str() + at + 7);
      c.ComPortText = LastChar(L(4));
      c.BaudText = L(5);
      c.UserName = L(7) + " " + L(8);
      c.GraphicsText = L(10);
      c.TimeLeftText = L(12);
      break;
    }
    case kDoorSys:
      s.Node = static_cast<int>(TextToLong(L(4)));
      c.ComPortText = CharAt(L(1), 4);
      c.BaudText = L(2) + " Baud";
      c.UserName = L(10);
      c.TimeLeftText = L(19);
      c.GraphicsText = (L(20) == "GR" || L(20) == "RIP") ? "1" : "";
      break;
    case kInfoBbs:
      c.UserName = L(1);
      c.BaudText = L(2);
      c.ComPortText = L(3);
      if (L(5) == "TRUE") c.ComPortText = "0";
      c.TimeLeftText = L(7);
      c.GraphicsText = FlagText(L(8), "TRUE");
      break;
    case kCallinfo: {
      c.UserName = L(1);
      int32_t speed = RoundedValue(L(2));
      switch (speed) {
        case 1: c.BaudText = "300 Baud"; break;
        case 2: c.BaudText = "1200 Baud"; break;
        case 3: c.BaudText = "9600 Baud"; break;
        case 4: c.BaudText = "2400 Baud"; break;
        default: c.BaudText = std::to_string(speed); break;
      }
      c.TimeLeftText = L(5);
      c.GraphicsText = L(6) == "MONO" ? "" : "1";
      c.ComPortText = LastChar(L(29));
      if (L(28) == "LOCAL") c.ComPortText = "0";
      break;
    }
    case kSfDoorsDat:
      c.UserName = L(2);
      c.BaudText = L(5) + " Baud";
      c.ComPortText = L(6);
      c.TimeLeftText = L(7);
      c.GraphicsText = FlagText(L(10), "TRUE");
      break;
    case kChainTxt: {
      s.Alias = L(2);
      s.RealName = L(3);
      c.UserName = L(3);
      c.GraphicsText = L(14);
      int32_t minutes = RoundedValue(L(16)) / 60;
      c.TimeLeftText = (minutes >= 0 ? " " : "") + std::to_string(minutes);
      c.BaudText = L(20);
      c.ComPortText = L(21);
      break;
    }
    case kDobbsBat: {
      std::vector<std::string> words;
      int count = 3;
      // count starts at 3 and is read back as the number of words found; a missing second or third
      // word leaves speed or port empty.
      SplitWords(L(1), words, count, " ");
      c.BaudText = count >= 2 ? words[1] : "";
      c.ComPortText = count >= 3 ? words[2] : "";
      c.UserName = "Unknown";
      c.UserCity = "";
      c.GraphicsText = "1";
      c.TimeLeftText = "180";
      break;
    }
    case kDoor32Sys: {
      s.Door32CommType = TextToLong(L(1));
      s.Door32Handle = TextToLong(L(2));
      c.ComPortText = s.Door32CommType == 0 ? "0" : "1";
      c.BaudText = L(3) + " Baud";
      c.UserName = L(7).empty() ? L(6) : L(7);
      s.RealName = L(6);
      s.Alias = L(7);
      s.Node = static_cast<int>(TextToLong(L(11)));
      c.TimeLeftText = L(9);
      int32_t emulation = TextToLong(L(10));
      // Emulation 2 gives "2", 1, 3 and 4 give "1", and any other number, 0 included, gives "0".
      c.GraphicsText = emulation == 2 ? "2" : (emulation >= 1 && emulation <= 4) ? "1" : "0";
      break;
    }
    default:
      break;
  }
}

void ReadPcboardRecord(CallerTexts& c, const std::string& record) {
  // Offsets are 0-based bytes of the full 127-byte record; byte 109 holds the time left as one
  // binary byte, shown as 0 to 255.
  c.GraphicsText = record[11] == 'Y' ? "1" : "";
  c.BaudText = TrimTrailingBlanks(record.substr(18, 5));
  c.UserName = TrimTrailingBlanks(record.substr(84, 25));
  c.TimeLeftText = std::to_string(static_cast<unsigned char>(record[109]));
  c.ComPortText = record.substr(125, 1);
}

// Reads the drop file named by the session's path in its recognised format.
DropFileResult ReadFormat(Door& door) {
  Session& s = door.session;
  std::unique_ptr<FileReader> reader = OpenShared(door.machine.Files(), s.DropFilePath);
  if (!reader) return DropFileResult::Unreadable;

  if (s.BbsType == kPcboardSys) {
    std::optional<std::string> record = ReadRecord(*reader, kPcboardRecord);
    if (!record) return DropFileResult::Unreadable;
    // The record is decoded only when complete, since ReadPcboardRecord reads up to offset 125
    // without a length check.
    if (record->size() < kPcboardRecord) return DropFileResult::TooShort;
    ReadPcboardRecord(s.Caller, *record);
    return DropFileResult::Read;
  }

  // Drop-file lines are short; a longer one is kept only up to this length.
  TextFile file(std::move(reader), kLongestDropFileLine);
  // Exactly the format's count of lines is read and later lines are ignored; running out first is
  // TooShort unless the reader failed.
  std::vector<std::string> lines(static_cast<size_t>(kFormatLines[s.BbsType]));
  for (std::string& line : lines) {
    if (!file.ReadLine(line)) {
      return file.Failed() ? DropFileResult::Unreadable : DropFileResult::TooShort;
    }
  }
  ReadTextFormat(s, s.BbsType, lines);
  return DropFileResult::Read;
}

}  // namespace

int DoorNode(Door& door) {
  // TALLOWICK_NODE needs 1 to 5 digits: "00007" gives 7, while "0" or "12a" fall through to 1.
  if (door.session.Node > 0) return door.session.Node;
  // A node number of up to five digits; anything else is no node.
  std::optional<std::string> node = door.machine.Environment("TALLOWICK_NODE");
  if (node && !node->empty() && node->size() <= 5 &&
      std::all_of(node->begin(), node->end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int number = std::stoi(*node);
    if (number > 0) return number;
  }
  return 1;
}

const char* BbsTypeName(int bbs_type) {
  static const char* const kNames[] = {"Local mode", "DORINFO",   "DOOR.SYS",
                                       "INFO.BBS",   "CALLINFO",  "SF...DAT",
                                       "CHAIN.TXT",  "PCBOARD",   "DOBBS.BAT",
                                       "DOOR32.SYS"};
  if (bbs_type < 0 || bbs_type > kDoor32Sys) return "none";
  return kNames[bbs_type];
}

int16_t RecognizeDropFile(const std::string& path) {
  // Each test that matches overwrites the one before, over the whole path: "C:\PCBOARD\DOOR.SYS"
  // matches DOOR.SYS, then PCBOARD, which wins.
  int16_t type = kNoFormat;
  if (Contains(path, "DORINFO")) type = kDorinfo;
  if (Contains(path, "DOOR.SYS")) type = kDoorSys;
  if (path.size() >= 8 && path.ends_with("INFO.BBS")) type = kInfoBbs;
  if (Contains(path, "CALLINF")) type = kCallinfo;
  if (Contains(path, "SF") && Contains(path, ".DAT")) type = kSfDoorsDat;
  if (Contains(path, "CHAIN.TXT")) type = kChainTxt;
  if (Contains(path, "PCBOARD")) type = kPcboardSys;
  if (Contains(path, "DOBBS.BAT")) type = kDobbsBat;
  if (Contains(path, "DOOR32.SYS")) type = kDoor32Sys;
  return type;
}

DropFileResult ReadDropFile(Door& door) {
  Session& s = door.session;
  std::string tail = door.machine.CommandTail();
  size_t first = tail.find_first_not_of(' ');
  s.BbsType = kNoFormat;
  s.DropFileRead = 0;
  // Upper-casing lets the name tests below match whatever case the path was given in; trailing
  // blanks stay in the path.
  s.DropFilePath = UpperCase(first == std::string::npos ? "" : tail.substr(first));
  s.Caller = CallerTexts{};
  s.Door32CommType = -1;
  s.Door32Handle = -1;
  s.Node = 0;
  s.RealName.clear();
  s.Alias.clear();

  if (s.DropFilePath.empty()) {
    s.DropFilePath = "No file Name";
    // An empty tail is local mode rather than an error: fixed caller texts are used and no file is
    // opened.
    s.Caller = {"Unknown", "Nowhere", "0 BAUD,N,8,1", "0", "1", "20"};
    s.BbsType = kLocalMode;
    return DropFileResult::Local;
  }
  if (FExist(door, s.DropFilePath) == 0) return DropFileResult::NotFound;
  s.BbsType = RecognizeDropFile(s.DropFilePath);
  if (s.BbsType == kNoFormat) return DropFileResult::NotFound;

  DropFileResult result = ReadFormat(door);
  if (result != DropFileResult::Read) {
    // Clears whatever a partial read set; BbsType and the path stay, since DropFileErrorLine names
    // both.
    s.Caller = CallerTexts{};
    s.Door32CommType = -1;
    s.Door32Handle = -1;
    s.Node = 0;
    s.RealName.clear();
    s.Alias.clear();
    return result;
  }
  s.DropFileRead = 1;
  return result;
}

std::string DropFileErrorLine(const Session& session, DropFileResult result) {
  std::string line = "ERROR: " + session.DropFilePath;
  switch (result) {
    case DropFileResult::TooShort:
      return line + " is too short for a " + BbsTypeName(session.BbsType) + " drop file.";
    case DropFileResult::Unreadable:
      return line + " could not be read.";
    default:
      return line + " not found or BBS type not recognized.";
  }
}

void LoadDropFile(Door& door) {
  DropFileResult result = ReadDropFile(door);
  // Every other result clears the console, prints a blank line and the error line, and exits with
  // status 0.
  if (result == DropFileResult::Local || result == DropFileResult::Read) return;
  door.machine.ConsoleClear();
  door.machine.ConsoleWriteLine("");
  door.machine.ConsoleWriteLine(DropFileErrorLine(door.session, result));
  door.machine.Exit(0);
}

}  // namespace tallowick

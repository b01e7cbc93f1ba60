/*
 * Reads the door's INI configuration into checked entries and line-numbered problems. A line
 * reader feeds inih one line at a time, counting lines and noting section headers, and the handler
 * gathers raw entries, joining indented quoted pieces onto the key before them. ParseConfigFile
 * then classifies each raw entry's section and finds its key in a fixed table by name, without
 * regard to case or underscores. It keeps texts to [texts] or [node N] and settings to [door] or
 * [node N], and converts each value. A NUL byte or an inih error discards the whole file;
 * otherwise the problems are sorted by line at the end.
 */
#include "session/config_file.h"

#include <ini.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "platform/cp437.h"
#include "session/session.h"

namespace tallowick {
namespace {

using K = ConfigKind;

// Owners named when an owned key is refused, as in "StatusLine is the door program's own, not the
// sysop's to set".
constexpr std::string_view kProgram = "the door program's own";
constexpr std::string_view kDropFile = "the drop file's";

// The status bar's fields and the bottom row, in columns.
constexpr int kBottomRow = 78;      // a centred message keeps a column free at each end
constexpr int kClockField = 9;      // columns 72-80
constexpr int kClockLabel = 6;      // the clock field less the minutes (" 45")
constexpr int kExceededField = 11;  // columns 70-80

// Keys of the line and the monitor give only a name and a kind; a Value kind keeps its trimmed,
// unquoted text as written.
constexpr ConfigKey LineKey(std::string_view name, ConfigKind kind) {
  return {name, kind};
}
// A whole-number setting; ConvertConfigValue refuses values outside min to max, both ends
// included, so HangupTicks takes 1 to 32767.
constexpr ConfigKey Number(std::string_view name, int entry, int16_t min, int16_t max) {
  return {name, K::Number, ConfigTarget::Setting, entry, min, max};
}
constexpr ConfigKey Flag(std::string_view name, int entry) {
  return {name, K::Flag, ConfigTarget::Setting, entry};
}
// A text at a DoorText entry; columns, when not 0, is the width it is shown in, as
// ConfigTextFitProblem measures it.
constexpr ConfigKey Text(std::string_view name, int entry, int columns = 0) {
  return {name, K::Text, ConfigTarget::Text, entry, 0, 0, columns};
}
// Owned keys are in the table so their names are known, yet ConvertConfigValue refuses every value
// for them and names the owner.
constexpr ConfigKey ProgramSetting(std::string_view name, int entry) {
  return {name, K::Owned, ConfigTarget::Setting, entry, 0, 0, 0, kProgram};
}
constexpr ConfigKey OwnedText(std::string_view name, int entry, std::string_view owner) {
  return {name, K::Owned, ConfigTarget::Text, entry, 0, 0, 0, owner};
}

// ConfigFile entries point into this array, so ConfigFile::Find tells keys apart by address;
// FindConfigKey scans it in order and returns the first key whose name matches.
constexpr ConfigKey kKeys[] = {
    // The line and the caller's terminal.
    LineKey("Terminal", K::Terminal),
    LineKey("Telnet", K::Flag),
    LineKey("Com1", K::Value),
    LineKey("Com2", K::Value),
    LineKey("Com3", K::Value),
    LineKey("Com4", K::Value),
    // Used by the sysop's monitor.
    LineKey("RunDir", K::Value),
    LineKey("Log", K::Value),
    LineKey("Monitor", K::Flag),
    // The door settings a sysop owns.
    Number("HangupTicks", DoorSetting::HangupTicks, 1, 32767),
    Number("PauseLimit", DoorSetting::PauseLimit, 1, 32767),
    Number("IdleSeconds", DoorSetting::IdleSeconds, 60, 32767),
    Number("NoCarrierTicks", DoorSetting::NoCarrierTicks, 0, 32767),
    Flag("WatchCarrier", DoorSetting::WatchCarrier),
    Number("StatusAttr", DoorSetting::StatusAttr, 0, 255),
    Flag("SysopExitAllowed", DoorSetting::SysopExitAllowed),
    Number("LowTimeSeconds", DoorSetting::LowTimeSeconds, 0, 32767),
    Flag("TimeAdjustAllowed", DoorSetting::TimeAdjustAllowed),
    Flag("StatusBarOn", DoorSetting::StatusBarOn),
    // The settings of the door's own working.
    ProgramSetting("MissingFileWait", DoorSetting::MissingFileWait),
    ProgramSetting("DoorRows", DoorSetting::DoorRows),
    ProgramSetting("ClockRunning", DoorSetting::ClockRunning),
    ProgramSetting("ShellRow", DoorSetting::ShellRow),
    ProgramSetting("ScreenDisturbed", DoorSetting::ScreenDisturbed),
    ProgramSetting("InChat", DoorSetting::InChat),
    ProgramSetting("StatusBaudColumn", DoorSetting::StatusBaudColumn),
    ProgramSetting("AvatarLocal", DoorSetting::AvatarLocal),
    ProgramSetting("MultitaskerSupport", DoorSetting::MultitaskerSupport),
    // The texts, in DoorText order.
    Text("ChatStartText", DoorText::ChatStartText),
    Text("ChatEscHint", DoorText::ChatEscHint),
    Text("ChatHelloText", DoorText::ChatHelloText),
    Text("SysopChatColour", DoorText::SysopChatColour),
    Text("UserChatColour", DoorText::UserChatColour),
    Text("ChatEndText", DoorText::ChatEndText),
    Text("IdleWarnText", DoorText::IdleWarnText),
    Text("IdleHangupText", DoorText::IdleHangupText),
    Text("ErrorPrefix", DoorText::ErrorPrefix),
    Text("StopPauseHint", DoorText::StopPauseHint),
    Text("PauseHint", DoorText::PauseHint),
    Text("PauseKey", DoorText::PauseKey),
    Text("StopKey", DoorText::StopKey),
    Text("HangupStatus", DoorText::HangupStatus, kBottomRow),
    Text("NoCarrierStatus", DoorText::NoCarrierStatus, kBottomRow),
    Text("MissingFileText", DoorText::MissingFileText),
    Text("ReturnStatus", DoorText::ReturnStatus, kBottomRow),
    Text("ExceededStatus", DoorText::ExceededStatus, kExceededField),
    Text("TimeLimitText", DoorText::TimeLimitText),
    Text("MorePrompt", DoorText::MorePrompt),
    Text("MoreYesKey", DoorText::MoreYesKey),
    Text("MoreNoKey", DoorText::MoreNoKey),
    Text("MoreErase", DoorText::MoreErase),
    OwnedText("StatusLine", DoorText::StatusLine, kProgram),
    Text("PausedLabel", DoorText::PausedLabel, kClockField),
    Text("ShellLeaveText", DoorText::ShellLeaveText),
    Text("ShellLocalBanner", DoorText::ShellLocalBanner),
    Text("ShellBackText", DoorText::ShellBackText),
    Text("LowTimeText", DoorText::LowTimeText),
    OwnedText("UserName", DoorText::UserName, kDropFile),
    OwnedText("UserCity", DoorText::UserCity, kDropFile),
    OwnedText("BaudText", DoorText::BaudText, kDropFile),
    OwnedText("ComPortText", DoorText::ComPortText, kDropFile),
    OwnedText("GraphicsText", DoorText::GraphicsText, kDropFile),
    OwnedText("TimeLeftText", DoorText::TimeLeftText, kDropFile),
    Text("LocalModeLabel", DoorText::LocalModeLabel, kConnectionField),
    Text("MinutesLabel", DoorText::MinutesLabel, kClockLabel),
};

// Only A to Z change; every other byte, including those above 0x7F, passes through whatever the C
// locale is.
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A name as it is compared: small letters, without underscores.
std::string Folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c != '_') out += LowerAscii(c);
  }
  return out;
}

std::string Lowered(std::string_view text) {
  std::string out;
  for (char c : text) out += LowerAscii(c);
  return out;
}

std::string_view Trimmed(std::string_view text) {
  const char* blanks = " \t\r\n";
  // A text of blanks only, or an empty one, gives an empty view.
  size_t start = text.find_first_not_of(blanks);
  if (start == std::string_view::npos) return {};
  return text.substr(start, text.find_last_not_of(blanks) - start + 1);
}

// A value between double quotes is taken as it stands between them.
std::string_view Unquoted(std::string_view value) {
  // Both quotes must be there: a lone quote of one byte stays as it is, and two quotes alone give
  // an empty value.
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

// What a section's name is: [door], [texts], [node N]; nothing for another.
enum class SectionKind { Door, Texts, Node, Unknown };

struct Section {
  SectionKind Kind = SectionKind::Unknown;
  int Node = 0;
};

// The name is trimmed and folded first, so [Node_12] and [ node 12 ] both give node 12. At most
// five digits keep std::stoi in range; node 0, a sign, or a name such as "nodes" give Unknown.
Section ClassifySection(std::string_view written) {
  std::string name = Folded(Trimmed(written));
  if (name == "door") return {SectionKind::Door};
  if (name == "texts") return {SectionKind::Texts};
  if (!name.starts_with("node")) return {};
  std::string_view number = Trimmed(std::string_view(name).substr(4));
  if (number.empty() || number.size() > 5 ||
      !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return {};
  }
  int node = std::stoi(std::string(number));
  if (node < 1) return {};
  return {SectionKind::Node, node};
}

// Adds one UTF-8 character of text at i as its code page 437 byte; false,
// with the reason, when it is no UTF-8 or has no such byte.
bool TakeUtf8(std::string_view text, size_t& i, std::string& out, std::string& problem) {
  // The decoder works on a copy of the position, so i moves past the character only when a byte is
  // added; a problem quotes the character's own bytes, from i to where decoding stopped.
  size_t at = i;
  std::optional<char32_t> c = DecodeUtf8(text, at);
  if (!c) {
    problem = "not UTF-8";
    return false;
  }
  std::optional<uint8_t> pc = Cp437ByteOf(*c);
  if (!pc) {
    char code[16];
    // The code point in hex, with at least four digits after U+.
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*c));
    problem =
        "\"" + std::string(text.substr(i, at - i)) + "\" (" + code + ") has no code page 437 form";
    return false;
  }
  out += static_cast<char>(*pc);
  i = at;
  return true;
}

// Gives -1 for anything that is not a hex digit, in either case.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = LowerAscii(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One piece of a text as written: its quotes taken off, its escapes and
// UTF-8 made code page 437 bytes.
bool DecodeText(std::string_view written, std::string& out, std::string& problem) {
  // Bytes below 0x80 are copied, other bytes must form UTF-8 characters, and a backslash starts an
  // escape. An escape gives its byte directly, with no code page translation: \x41 gives 4 × 16 +
  // 1 = 65, an A.
  std::string_view text = Unquoted(written);
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c != '\\') {
      if (static_cast<unsigned char>(c) < 0x80) {
        out += c;
        ++i;
      } else if (!TakeUtf8(text, i, out, problem)) {
        return false;
      }
      continue;
    }
    // A backslash as the last character has nothing to escape.
    if (i + 1 >= text.size()) {
      problem = "a backslash ends it (write \\\\ for a backslash)";
      return false;
    }
    char escape = text[i + 1];
    // kTo holds the bytes for kFrom's letters at the same positions: 'e' at position 5 gives ESC.
    static constexpr std::string_view kFrom = "rntfbea\\\"", kTo = "\r\n\t\f\b\x1B\a\\\"";
    if (size_t at = kFrom.find(escape); at != std::string_view::npos) {
      out += kTo[at];
      i += 2;
    } else if (escape == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 &&
               HexDigit(text[i + 3]) >= 0) {
      // Exactly two hex digits are needed; \x4 at the end, or \x4G, falls to the unknown escape.
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 4;
    } else {
      problem = "unknown escape \\" + std::string(1, escape) +
                " (\\r \\n \\t \\f \\b \\e \\a \\\\ \\\" and \\xHH are known)";
      return false;
    }
  }
  return true;
}

// Sets the reason and returns no value, so each refusal in ConvertConfigValue is a single return.
std::optional<std::string> Refuse(std::string& problem, std::string why) {
  problem = std::move(why);
  return std::nullopt;
}

std::string Quoted(std::string_view value) {
  return "\"" + std::string(value) + "\"";
}

// Whether two names are the same without regard to case or underscores.
bool SameName(std::string_view a, std::string_view b) {
  // Walks both names at once without building folded copies, skipping underscores on both sides:
  // Status_Attr matches statusattr, and a name of underscores only matches an empty one. The names
  // match only when both run out together.
  size_t i = 0, j = 0;
  for (;;) {
    while (i < a.size() && a[i] == '_') ++i;
    while (j < b.size() && b[j] == '_') ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (LowerAscii(a[i++]) != LowerAscii(b[j++])) return false;
  }
}

}  // namespace

std::span<const ConfigKey> ConfigKeys() {
  return kKeys;
}

// Returns nullptr when no key matches; ParseConfigFile then reports the name as no such key.
const ConfigKey* FindConfigKey(std::string_view name) {
  for (const ConfigKey& key : kKeys) {
    if (SameName(key.Name, name)) return &key;
  }
  return nullptr;
}

// An underscore goes before each capital that follows a small letter or a digit, and small letters
// become capitals: HangupTicks gives TALLOWICK_HANGUP_TICKS, and Com1 gives TALLOWICK_COM1.
std::string ConfigVariable(std::string_view name) {
  std::string out = "TALLOWICK_";
  for (size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    bool capital = c >= 'A' && c <= 'Z';
    if (capital && i > 0) {
      char before = name[i - 1];
      if ((before >= 'a' && before <= 'z') || (before >= '0' && before <= '9')) out += '_';
    }
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return out;
}

std::optional<std::string> ConvertConfigValue(const ConfigKey& key,
                                              const std::vector<std::string>& pieces,
                                              std::string& problem) {
  // Owned keys are refused before their value is looked at, so even an empty value names the
  // owner.
  if (key.Kind == K::Owned) {
    return Refuse(problem, std::string(key.Name) + " is " + std::string(key.Owner) +
                               ", not the sysop's to set");
  }
  // Each piece is decoded on its own and appended in order, without trimming, so blanks inside the
  // quotes count; a failure in any piece refuses the whole text.
  if (key.Kind == K::Text) {
    std::string text;
    for (const std::string& piece : pieces) {
      if (!DecodeText(piece, text, problem)) return std::nullopt;
    }
    return text;
  }
  // A key that is no text but gained a quoted continuation piece is refused here as a whole.
  if (pieces.size() != 1) {
    return Refuse(problem, "only a text may go on over several lines");
  }
  // Blanks are trimmed before the quotes come off, so a quoted value keeps the blanks inside its
  // quotes.
  std::string_view value = Unquoted(Trimmed(pieces.front()));
  if (value.empty()) return Refuse(problem, "no value");
  std::string lowered = Lowered(value);
  switch (key.Kind) {
    case K::Number: {
      // One leading minus is allowed and a plus is not; at most nine digits keep the value within
      // a 32-bit long for std::stol.
      std::string_view digits = value.front() == '-' ? value.substr(1) : value;
      if (digits.empty() || digits.size() > 9 ||
          !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return Refuse(problem, Quoted(value) + " is not a whole number");
      }
      long number = std::stol(std::string(value));
      if (number < key.Min || number > key.Max) {
        return Refuse(problem, std::to_string(number) + " is out of range (" +
                                   std::to_string(key.Min) + "-" + std::to_string(key.Max) + ")");
      }
      // The number is written back in plain form: 007 gives 7 and -0 gives 0.
      return std::to_string(number);
    }
    case K::Flag:
      // Compared in small letters, so YES and On count; the stored value is 1 or 0.
      for (const char* yes : {"1", "yes", "on", "true"}) {
        if (lowered == yes) return "1";
      }
      for (const char* no : {"0", "no", "off", "false"}) {
        if (lowered == no) return "0";
      }
      return Refuse(problem,
                    Quoted(value) + " is not yes or no (1 or 0, on or off, true or false)");
    case K::Terminal:
      // The lowered form is kept, so UTF8 is stored as utf8.
      if (lowered == "bbs" || lowered == "utf8" || lowered == "auto") return lowered;
      return Refuse(problem, Quoted(value) + " is not bbs, utf8 or auto");
    // The Value kind keeps the trimmed, unquoted text unchanged.
    default:
      return std::string(value);
  }
}

// Trailing blanks do not count, and each byte is one column; an empty result means the text fits.
// Twelve visible bytes in a field of 9 give "12 columns, more than the 9 where it is shown"; a
// negative width is taken as 0.
std::string ConfigTextFitProblem(std::string_view text, int columns) {
  size_t end = text.find_last_not_of(' ');
  size_t width = end == std::string_view::npos ? 0 : end + 1;
  if (width <= static_cast<size_t>(std::max(columns, 0))) return {};
  return std::to_string(width) + " columns, more than the " + std::to_string(std::max(columns, 0)) +
         " where it is shown";
}

// Writes bytes in the notation DecodeText reads. Bytes with a named escape get it, other bytes
// below 32 and byte 127 become \xHH, and every other byte becomes the UTF-8 of its code page 437
// character; 0x1B comes out as \e and 0x01 as \x01.
std::string ConfigTextNotation(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    static constexpr std::string_view kFrom = "\r\n\t\f\b\x1B\a\\\"", kTo = "rntfbea\\\"";
    if (size_t at = kFrom.find(c); at != std::string_view::npos && byte != 0) {
      out += '\\';
      out += kTo[at];
    } else if (byte < 32 || byte == 127) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 15];
    } else {
      AppendUtf8(out, Cp437ToUnicode(byte));
    }
  }
  return out + "\"";
}

void SortConfigProblems(std::vector<ConfigProblem>& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return a.Line < b.Line; });
}

// Searches from the last entry, so when a key is set twice for one node the later line wins; node
// 0 holds the values of [door] and [texts].
const ConfigEntry* ConfigFile::Find(const ConfigKey& key, int node) const {
  for (auto entry = Entries.rbegin(); entry != Entries.rend(); ++entry) {
    if (entry->Key == &key && entry->Node == node) return &*entry;
  }
  return nullptr;
}

namespace {

// A key's value as inih gave it, with the pieces of the lines it goes on over.
struct RawEntry {
  // The section and name as inih gave them, before any classification.
  std::string Section, Name;
  // The value of the key's own line, then each quoted continuation piece with its quotes.
  std::vector<std::string> Pieces;
  // The line of the key itself, by the reader's count.
  int Line = 0;
  bool Refused = false;  // a line that goes on with it was refused
};

// The state of one reading: inih asks the reader for lines and hands the
// values to the handler; the reader counts the lines, so every value is
// known by the line it came from whether or not inih tells line numbers.
class Reading {
 public:
  // Holds a reference to path, so the Reading must not outlive that string; ParseConfigFile passes
  // its ConfigFile's own Path.
  Reading(const std::string& path, std::string_view contents) : path_(path), rest_(contents) {}

  // inih's reader callback; self is the Reading given to ini_parse_stream.
  static char* Reader(char* buffer, int size, void* self) {
    return static_cast<Reading*>(self)->NextLine(buffer, size);
  }
  // Returns nonzero so inih never stops on a value; each value is judged after parsing instead.
  static int Handler(void* self, const char* section, const char* name, const char* value) {
    static_cast<Reading*>(self)->Take(section, name, value);
    return 1;
  }

  std::string Where(int line) const { return path_ + " line " + std::to_string(line); }

  std::vector<RawEntry> Entries;
  std::vector<ConfigProblem> Problems;

 private:
  // Hands inih one line per call, and nullptr once the contents run out. Each call counts one
  // line, so line_ is the number of the line inih is working on; a last line without a newline is
  // given one.
  char* NextLine(char* buffer, int size) {
    if (rest_.empty()) return nullptr;
    size_t end = rest_.find('\n');
    std::string_view line = rest_.substr(0, end);
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    ++line_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The buffer holds the line, its line end and the closing NUL.
    if (size < 3 || line.size() > static_cast<size_t>(size) - 2) {
      // The buffer must hold the line, a newline and a NUL, so a size of 200 fits 198 bytes. A
      // longer line goes to inih as an empty one, keeping inih's line count and the reader's in
      // step.
      Problems.push_back({line_, Where(line_) + ": longer than " +
                                     std::to_string(std::max(size - 2, 0)) + " bytes; left out"});
      line = {};
    }
    std::string_view content = line;
    // A UTF-8 byte order mark on the first line is set aside for the indentation and header checks
    // only; the buffer still gets it.
    if (line_ == 1 && content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
    // Take reads this flag while inih handles the line just given, so it describes the value's own
    // line.
    indented_ = !content.empty() && (content.front() == ' ' || content.front() == '\t');
    NoteSection(Trimmed(content));
    std::memcpy(buffer, line.data(), line.size());
    buffer[line.size()] = '\n';
    buffer[line.size() + 1] = '\0';
    return buffer;
  }

  // A section's header: an unknown section is told once, at its header.
  void NoteSection(std::string_view line) {
    // section_line_ records every header, known or not, so Take joins no indented line to a key
    // above it.
    if (!line.starts_with('[')) return;
    size_t close = line.find(']');
    if (close == std::string_view::npos) return;  // inih finds the fault
    section_line_ = line_;
    // The name between the brackets, classified as ParseConfigFile later classifies the section
    // inih reports.
    std::string_view name = line.substr(1, close - 1);
    if (ClassifySection(name).Kind == SectionKind::Unknown) {
      Problems.push_back(
          {line_,
           Where(line_) + ": [" + std::string(name) +
               "] is no section of this file ([door], [texts], [node N]); its lines are ignored"});
    }
  }

  void Take(const char* section, const char* name, const char* value) {
    // A null value becomes an empty piece.
    std::string piece = value != nullptr ? value : "";
    // An indented line right after a key's line, in the same section, goes on
    // with that key's value.
    if (indented_ && !Entries.empty() && Entries.back().Line > section_line_ &&
        Entries.back().Section == section && Entries.back().Name == name) {
      // The previous entry must follow the latest header, so a key repeated under a later header
      // of the same name starts a new entry.
      ContinueWith(Entries.back(), piece);
      return;
    }
    // Otherwise a new entry, recorded at the reader's current line.
    Entries.push_back({section, name, {piece}, line_});
  }

  // A piece on a line of its own is in double quotes, with at most a comment
  // after it (inih leaves comments on such lines).
  void ContinueWith(RawEntry& entry, const std::string& piece) {
    // Finds the closing quote, stepping over each backslash and the byte after it, so an escaped
    // quote does not end the piece. A piece with no closing quote, or with anything but a ;
    // comment after it, marks the entry refused; only the first refusal is reported, and
    // ParseConfigFile then drops the entry whole.
    std::string_view rest = piece;
    size_t close = std::string_view::npos;
    if (rest.starts_with('"')) {
      for (size_t i = 1; i < rest.size(); ++i) {
        if (rest[i] == '\\') {
          ++i;
        } else if (rest[i] == '"') {
          close = i;
          break;
        }
      }
    }
    std::string_view after =
        close == std::string_view::npos ? rest : Trimmed(rest.substr(close + 1));
    if (close == std::string_view::npos || (!after.empty() && after.front() != ';')) {
      if (!entry.Refused) {
        Problems.push_back(
            {line_, Where(line_) + ": " + entry.Name +
                        ": an indented line goes on with the value of line " +
                        std::to_string(entry.Line) +
                        "; only a text goes on so, each piece in double quotes; ignored"});
      }
      entry.Refused = true;
      return;
    }
    // The piece keeps its quotes, which DecodeText takes off; the comment after it is dropped.
    entry.Pieces.emplace_back(rest.substr(0, close + 1));
  }

  const std::string& path_;
  std::string_view rest_;
  // The number of the line last handed to inih; 0 before the first.
  int line_ = 0;
  // The line of the latest section header; 0 before any.
  int section_line_ = 0;
  bool indented_ = false;
};

}  // namespace

// A NUL byte is refused before parsing, since inih reads each line as a C string and would stop
// there.
ConfigFile ParseConfigFile(std::string path, std::string_view contents) {
  ConfigFile file;
  file.Path = std::move(path);
  if (contents.find('\0') != std::string_view::npos) {
    file.Problems.push_back(
        {0, file.Path + ": holds NUL bytes, so it is no text file; the whole file is ignored"});
    return file;
  }
  Reading reading(file.Path, contents);
  // inih returns 0 on success, the number of the first bad line, or a negative value when it could
  // not parse at all; on any error the file keeps only this one problem.
  int fault = ini_parse_stream(Reading::Reader, &reading, Reading::Handler, &reading);
  if (fault != 0) {
    file.Problems.push_back(
        {std::max(fault, 0),
         fault > 0 ? reading.Where(fault) +
                         ": not a [section], a key = value or a comment; the whole file is ignored"
                   : file.Path + ": could not be read as INI; the whole file is ignored"});
    return file;
  }
  // The reader's problems come first; the entries' problems follow, and all are sorted by line at
  // the end.
  file.Problems = std::move(reading.Problems);
  for (const RawEntry& raw : reading.Entries) {
    if (raw.Refused) continue;
    auto at = [&] { return reading.Where(raw.Line) + ": "; };
    Section section = ClassifySection(raw.Section);
    // Keys above the first header come with an empty section name.
    if (raw.Section.empty() && section.Kind == SectionKind::Unknown) {
      file.Problems.push_back({raw.Line, at() + raw.Name + ": a key before any section; ignored"});
      continue;
    }
    if (section.Kind == SectionKind::Unknown) continue;  // told at the section's header
    // The name as written may differ in case and underscores; messages use the table's spelling.
    const ConfigKey* key = FindConfigKey(raw.Name);
    if (key == nullptr) {
      file.Problems.push_back({raw.Line, at() + raw.Name + ": no such key; ignored"});
      continue;
    }
    const std::string name(key->Name);
    bool text = key->Target == ConfigTarget::Text;
    // [door] takes settings only and [texts] texts only, while [node N] takes both.
    if (section.Kind == SectionKind::Door && text) {
      file.Problems.push_back(
          {raw.Line, at() + name + " is a text: it belongs in [texts] or [node N]; ignored"});
      continue;
    }
    if (section.Kind == SectionKind::Texts && !text) {
      file.Problems.push_back(
          {raw.Line, at() + name + " is no text: it belongs in [door] or [node N]; ignored"});
      continue;
    }
    std::string problem;
    std::optional<std::string> value = ConvertConfigValue(*key, raw.Pieces, problem);
    if (!value) {
      file.Problems.push_back({raw.Line, at() + name + ": " + problem + "; ignored"});
      continue;
    }
    // Repeats are all kept; ConfigFile::Find picks the last one for a key and node.
    file.Entries.push_back({key, section.Node, raw.Line, std::move(*value)});
  }
  SortConfigProblems(file.Problems);
  return file;
}

}  // namespace tallowick

// The library as a C++ programmer of today meets it: one door object, made
// from the program's arguments and a struct of options, that opens the door,
// runs the door's own function and hands back the exit code; results come
// back as return values, colours and keys are enums, positions are one
// {row, column} type.
//
//   #include <tallowick/door.hpp>
//
//   int main(int argc, char** argv) {
//     tallowick::DoorProgram door(argc, argv, {.Name = "My Door"});
//     return door.Run([](tallowick::DoorProgram& door) {
//       door.PrintLine("Hello, " + door.Caller().Name + "!");
//       door.WaitKey();
//     });
//   }
//
// Run reads the drop file, opens the door, runs the function and, however the
// door ends (the function returns or calls End, the caller hangs up, the time
// runs out, the sysop presses Alt-X), unwinds the function's stack back to
// itself, so the door's own objects are destroyed on the way.
//
// The object's routines work only while the door is open: inside Run, from
// the moment the function is called until the door's end begins. A routine
// called before (the object made, Run not yet called) or after (the door has
// ended, in a destructor run by the unwinding, or once Run has returned)
// stops the program at once: a line on standard error names the routine, and
// the exit code is kMisuseExitCode. Options out of range stop it the same way
// as the object is made. Arguments a routine cannot work with (more than ten
// choices, a field of no length) throw std::invalid_argument, which ends the
// door as any exception out of its function does.
//
// Texts are the library's bytes, in code page 437, as everywhere else in it.
// Everything this interface does not cover is there underneath: Plain() is
// the door the library's routines (tallowick.h) take as their first argument.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "session/session.h"
#include "session/shared_data.h"

namespace tallowick {

struct Door;
class Machine;

// The exit code of a program stopped for calling a routine when the door was
// not open (EX_SOFTWARE of sysexits.h): a fault of the program, not an end
// the door made itself, which is always 0.
constexpr int kMisuseExitCode = 70;

// The PC's sixteen colours. Bright is a flag as well as dark grey's value:
// Colour::Blue | Colour::Bright is Colour::LightBlue. Blink is a flag for a
// text colour (Colour::Yellow | Colour::Blink). Backgrounds are the eight
// dark colours; Bright and Blink are left out of a background.
enum class Colour : uint8_t {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
  Bright = 8,
  Blink = 16,
};

constexpr Colour operator|(Colour a, Colour b) {
  return static_cast<Colour>(static_cast<uint8_t>(a) | static_cast<uint8_t>(b));
}

// What the caller's terminal understands of colour and cursor codes.
enum class Emulation : uint8_t { Ascii = 0, Ansi = 1, Avatar = 2 };

// A place on the screen: rows and columns count from 1, the screen is 80
// columns by 25 rows, and the door's window is the rows above the status bar.
struct Position {
  int Row = 1;
  int Column = 1;
  bool operator==(const Position&) const = default;
};

// A box's frame: single lines, double lines across and single down, single
// across and double down, or double lines all round.
enum class BoxStyle : uint8_t { Single = 1, DoubleAcross = 2, DoubleDown = 3, Double = 4 };

// The handshake on a serial device (a connection the BBS hands over has none).
enum class FlowControl : uint8_t { None = 0, XonXoff = 1, RtsCts = 2, Both = 3 };

// A key from either keyboard: a character, or one of the keys without one.
// ESC alone is no key here: it begins the sequences of the caller's cursor
// keys (the input fields take it, and empty themselves).
enum class Key : uint8_t {
  Character,
  Enter,
  Backspace,
  Tab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  Delete,
};

struct KeyPress {
  Key Kind = Key::Character;
  char Char = 0;  // the character of Key::Character; 0 for the others
  bool operator==(const KeyPress&) const = default;
};

// Who is calling and with what, as the drop file and the terminal told it.
struct CallerInfo {
  std::string Name{};  // as the status bar shows it
  std::string RealName{};
  std::string Alias{};
  std::string City{};
  int Node = 0;        // the BBS's node, 0 when the drop file does not say
  bool Local = false;  // local mode: the sysop at the keyboard is the caller
  tallowick::Emulation Emulation = tallowick::Emulation::Ansi;
  TerminalFamily Family = TerminalFamily::Bbs;
  int Rows = 0, Columns = 0;  // the caller's screen; 0 while not known
  int MinutesLeft = 0;
};

// The library's settings by name, with the standard values. Every member
// of the option structs has a default, so designated initializers may name
// only those that change: {.Name = "My Door", .Settings = {.Rows = 25}}.
struct DoorSettings {
  // The rows of the door's window from row 1; 24 leaves the status bar only
  // the bottom row, 25 gives the door the whole screen and no status bar.
  int Rows = 23;
  bool StatusBar = true;
  Colour StatusText = Colour::LightCyan;
  Colour StatusBackground = Colour::Blue;
  // A wait for a key longer than this ends the door (a warning comes 30
  // seconds before).
  std::chrono::seconds IdleLimit{120};
  // The low-time warning is sent once when less than this is left; 0: never.
  std::chrono::seconds LowTimeWarning{120};
  // How long a paused file display waits before it goes on by itself.
  std::chrono::seconds PauseLimit{15};
  bool WatchCarrier = true;
  bool SysopMayEnd = true;          // Alt-R and Alt-X send the caller back
  bool SysopMayChangeTime = true;   // Alt and - or = take or give a minute
  bool AvatarOnSysopScreen = true;  // Ctrl-V and Ctrl-Y as Avatar/0+ codes
  int ShellRow = 5;                 // where the sysop's shell starts
  int ConnectionColumn = 42;        // the connection's column on the status bar
};

struct DoorOptions {
  // The door's name: the status bar's line and the end message say it.
  std::string Name = "Tallowick door";
  // The status bar's upper row; a blank and the name when empty. Cut or
  // padded to 80 columns.
  std::string StatusLine{};
  // What the sysop's screen shows once the door has ended, however it ended
  // (a line at each '\n'); the name and " has ended." when empty.
  std::string EndMessage{};
  // The library's wording, entry by entry (session/session.h names them):
  // {{DoorText::MorePrompt, "Mehr J/n? "}, {DoorText::MoreYesKey, "J"}}.
  std::map<DoorText::Entry, std::string> Texts{};
  DoorSettings Settings{};
  // The caller's name is shown with capitals ("ZAPHOD" becomes "Zaphod").
  bool CapitaliseName = true;
  FlowControl Handshake = FlowControl::RtsCts;
};

// An input field's size and colours.
struct InputField {
  int Length = 40;
  Colour Text = Colour::White;
  Colour Background = Colour::Blue;
  bool Capitals = false;  // what is typed is shown and returned in capitals
};

// A text of several lines the caller types, words wrapping as they go.
struct TextArea {
  int Lines = 5;
  int Width = 70;
  int Column = 1;
  bool EscapeEnds = true;  // the caller's ESC ends the text early
};

// A menu in a box, centred across the screen; a choice is picked with the
// cursor keys and Enter, or by its first letter when that is a capital.
struct MenuBox {
  std::string Title{};
  std::vector<std::string> Choices{};
  int TopRow = 5;
  Colour Text = Colour::White;
  Colour Letter = Colour::Yellow;
  Colour Background = Colour::Blue;
  BoxStyle Style = BoxStyle::DoubleAcross;
  bool Shadow = true;
};

class DoorProgram;

// A data file every node of the door reads and writes at once (a score list,
// a game's world), opened by DoorProgram::Shared. Locks wait for other nodes
// with the door kept alive (the sysop's keys, the carrier, the clock) and
// throw SharedDataError when the time-out passes; writes replace the file at
// once. session/shared_data.h tells the whole of it.
class SharedDataFile {
 public:
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};

  [[nodiscard]] SharedLock Lock(LockMode mode = LockMode::Exclusive,
                                std::chrono::milliseconds timeout = kDefaultTimeout);
  [[nodiscard]] SharedLock LockRecord(uint64_t index, LockMode mode = LockMode::Exclusive,
                                      std::chrono::milliseconds timeout = kDefaultTimeout);
  std::string Read();
  // Needs this file's exclusive whole-file lock.
  void Replace(std::string_view contents);
  uint64_t RecordCount();
  std::optional<std::string> ReadRecord(uint64_t index);
  // Needs an exclusive lock over the record.
  void WriteRecord(uint64_t index, std::string_view record,
                   std::chrono::milliseconds timeout = kDefaultTimeout);
  // Locks the whole file, hands its contents to change and writes what
  // change returns in their place, all under the one lock.
  void Update(const std::function<std::string(std::string)>& change,
              std::chrono::milliseconds timeout = kDefaultTimeout);
  const std::string& Path() const { return data_.Path(); }

 private:
  friend class DoorProgram;
  SharedDataFile(DoorProgram& door, SharedData data) : door_(&door), data_(std::move(data)) {}
  DoorProgram* door_;
  SharedData data_;
};

class DoorProgram {
 public:
  // On Linux: the machine of the program's arguments (the drop file's path,
  // or none for local mode).
  DoorProgram(int argc, char** argv, DoorOptions options = {});
  // On a machine of the caller's (a SimMachine in tests).
  explicit DoorProgram(Machine& machine, DoorOptions options = {});
  ~DoorProgram();
  DoorProgram(const DoorProgram&) = delete;
  DoorProgram& operator=(const DoorProgram&) = delete;

  // Reads the drop file, opens the door, runs body and returns the exit code
  // once the door has ended: 0 for every end the door makes itself. Returning
  // from body ends the door as End does. An exception out of body ends it as
  // Fail does, with the exception's message. A door object runs one door.
  int Run(const std::function<void(DoorProgram&)>& body);

  // Whether the door is open: whether the routines below may be called.
  bool IsOpen() const;

  // Back to the BBS: the caller's colours reset, the line handed back, the
  // end message shown; the stack unwinds to Run.
  [[noreturn]] void End();
  // The same after a line on the sysop's screen saying what went wrong.
  [[noreturn]] void Fail(std::string_view message);

  CallerInfo Caller();
  int MinutesLeft();
  std::chrono::seconds TimeLeft();
  // Leaves the caller exactly this many minutes from now.
  void SetMinutesLeft(int minutes);

  // Text to the caller and the sysop's screen.
  void Print(std::string_view text);
  void PrintLine(std::string_view text = {});
  void PrintAt(Position at, std::string_view text);
  // A line with text centred on the 80 columns.
  void PrintCentred(std::string_view text);
  void SetColour(Colour text, Colour background = Colour::Black);
  void ResetColour();
  void MoveTo(Position at);
  // Clears both screens and draws the status bar again.
  void ClearScreen();
  void Bell();
  // A frame in the current colour, corners included; nothing for an ASCII
  // caller.
  void Box(Position top_left, Position bottom_right, BoxStyle style = BoxStyle::Single,
           bool shadow = false);

  // The next key from either keyboard; waits for it, keeping the door alive.
  KeyPress WaitKey();
  // A key when one is there; nothing when none is.
  std::optional<KeyPress> PollKey();
  // A prompt, then one of keys (compared without regard to case); the key in
  // capitals. Nothing is echoed.
  char Ask(std::string_view prompt, std::string_view keys);
  // Ask with the texts' yes and no keys ("Y" and "N" unless reworded).
  bool AskYesNo(std::string_view prompt);
  // A prompt and an input field; what the caller typed when Enter came (ESC
  // empties the field).
  std::string Input(std::string_view prompt, const InputField& field = {});
  // An input field as wide as the numbers min to max; nothing when what the
  // caller typed is not a whole number in that range.
  std::optional<int> InputNumber(std::string_view prompt, int min, int max);
  // A fixed-format field: 9 a digit, a a letter, A a letter in capitals, x
  // any key, X any key in capitals; the mask's other characters are shown.
  std::string InputMask(std::string_view mask);
  std::vector<std::string> InputLines(const TextArea& area = {});

  // A bar of up to ten choices from the cursor on: the index of the chosen
  // one, from 0; nothing when there is nothing to choose.
  std::optional<int> Choose(const std::vector<std::string>& choices, int first = 0);
  // The same with a value for each label: the chosen label's value.
  template <typename T>
  std::optional<T> Choose(std::initializer_list<std::pair<T, std::string_view>> choices,
                          int first = 0);
  // A menu in a box: the index of the chosen choice; nothing for no choices.
  std::optional<int> Lightbar(const MenuBox& menu);

  // A picture (ANSI, Avatar/0+ or plain text) byte for byte; a key of keys
  // stops it. The key that stopped it, in capitals; nothing when it was shown
  // whole. A missing file is told to the caller.
  std::optional<char> ShowPicture(const std::filesystem::path& file, std::string_view keys = {});
  // base with .ANS for an ANSI or Avatar/0+ caller when that file exists, else
  // with .ASC, shown as ShowPicture shows it.
  std::optional<char> ShowScreen(const std::filesystem::path& base, std::string_view keys = {});
  // A text file a screenful at a time, with the More prompt and the stop and
  // pause keys.
  void ShowText(const std::filesystem::path& file);

  // The folder the door's program file is in: where a door keeps what it
  // brings along, such as its pictures.
  std::filesystem::path ProgramFolder();

  // A data file shared by every node, opened (created empty when missing)
  // beside whatever folder the path names; record_size gives a file of
  // records of that size.
  SharedDataFile Shared(const std::filesystem::path& file, size_t record_size = 0);

  // The door as the library's routines take it, for what this interface
  // does not cover: SendFile(door.Plain(), "NEWS.ANS", 0).
  Door& Plain();

 private:
  friend class SharedDataFile;
  enum class State : uint8_t { NotOpen, Opening, Open, Ended };

  // The open door for a routine of this interface; stops the program when
  // the door is not open.
  Door& Opened(std::string_view routine);
  [[noreturn]] void Misuse(std::string_view routine, std::string_view what);
  void Open(Door& door);

  std::unique_ptr<Machine> own_machine_;
  Machine* machine_;
  DoorOptions options_;
  Door* door_ = nullptr;
  State state_ = State::NotOpen;
  bool failed_ = false;  // the door ends on an error the sysop's screen shows
};

template <typename T>
std::optional<T> DoorProgram::Choose(std::initializer_list<std::pair<T, std::string_view>> choices,
                                     int first) {
  std::vector<std::string> labels;
  for (const auto& choice : choices) labels.emplace_back(choice.second);
  std::optional<int> chosen = Choose(labels, first);
  if (!chosen) return std::nullopt;
  return (choices.begin() + *chosen)->first;
}

}  // namespace tallowick

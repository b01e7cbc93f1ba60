/*
 * Wraps the library's door routines in one object for doors written in modern C++. DoorProgram
 * checks its options when built, runs one door through RunDoor in Run, and moves through the
 * states Opening, Open and Ended. Every public routine goes through Opened, which ends the program
 * with the misuse exit code when the door is not open. Named settings and texts become the
 * library's lists before OpenDoor, and the termination handler armed in Open marks the object
 * Ended as the door's end begins. SharedDataFile forwards to SharedData, turning milliseconds into
 * ticks and checking on each call that the door is open.
 */
#include "tallowick/door.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <stdexcept>

#include "display/file_display.h"
#include "display/terminal.h"
#include "input/clock.h"
#include "input/input_field.h"
#include "input/keys.h"
#include "input/menu.h"
#include "input/watchdogs.h"
#include "platform/host_machine.h"
#include "screen/box.h"
#include "screen/console.h"
#include "screen/output.h"
#include "session/defaults.h"
#include "session/door.h"
#include "session/dropfile.h"
#include "session/fexist.h"
#include "session/run_door.h"
#include "session/startup.h"
#include "session/termination.h"
#include "session/text_helpers.h"

namespace tallowick {
namespace {

int Value(Colour colour) {
  return static_cast<int>(colour);
}
// Only the low four bits are the text colour; a value of 0x1F gives 15.
int TextColour(Colour colour) {
  return Value(colour) & 0x0F;
}
// A background has only eight colours, so only the low three bits count; a value of 12 gives 4.
int BackgroundColour(Colour colour) {
  return Value(colour) & 0x07;
}
bool Blinks(Colour colour) {
  return (Value(colour) & Value(Colour::Blink)) != 0;
}

// The library's settings list from the settings by name.
DoorSetting SettingsFor(const DoorSettings& named) {
  DoorSetting settings = StandardDoorSettings();
  settings[DoorSetting::DoorRows] = static_cast<int16_t>(named.Rows);
  settings[DoorSetting::StatusBarOn] = named.StatusBar ? 1 : 0;
  // The attribute byte has the background in the high nibble and the text in the low one;
  // background 1 with text 15 gives 0x1F.
  settings[DoorSetting::StatusAttr] = static_cast<int16_t>(
      BackgroundColour(named.StatusBackground) * 16 + TextColour(named.StatusText));
  settings[DoorSetting::IdleSeconds] = static_cast<int16_t>(named.IdleLimit.count());
  settings[DoorSetting::LowTimeSeconds] = static_cast<int16_t>(named.LowTimeWarning.count());
  settings[DoorSetting::PauseLimit] = static_cast<int16_t>(named.PauseLimit.count());
  settings[DoorSetting::WatchCarrier] = named.WatchCarrier ? 1 : 0;
  settings[DoorSetting::SysopExitAllowed] = named.SysopMayEnd ? 1 : 0;
  settings[DoorSetting::TimeAdjustAllowed] = named.SysopMayChangeTime ? 1 : 0;
  settings[DoorSetting::AvatarLocal] = named.AvatarOnSysopScreen ? 1 : 0;
  settings[DoorSetting::ShellRow] = static_cast<int16_t>(named.ShellRow);
  settings[DoorSetting::StatusBaudColumn] = static_cast<int16_t>(named.ConnectionColumn);
  return settings;
}

// What is wrong with a door's options; empty when nothing is.
std::string OptionsProblem(const DoorOptions& options) {
  const DoorSettings& s = options.Settings;
  // Builds the message for a setting outside its range, naming the setting, its value and the
  // range allowed.
  auto outside = [](const char* name, long long value, long long low, long long high) {
    return "DoorOptions: Settings." + std::string(name) + " is " + std::to_string(value) +
           "; it must be " + std::to_string(low) + " to " + std::to_string(high);
  };
  if (s.Rows < 1 || s.Rows > 25) return outside("Rows", s.Rows, 1, 25);
  if (s.IdleLimit.count() < 1 || s.IdleLimit.count() > INT16_MAX) {
    return outside("IdleLimit", s.IdleLimit.count(), 1, INT16_MAX);
  }
  if (s.LowTimeWarning.count() < 0 || s.LowTimeWarning.count() > INT16_MAX) {
    return outside("LowTimeWarning", s.LowTimeWarning.count(), 0, INT16_MAX);
  }
  if (s.PauseLimit.count() < 0 || s.PauseLimit.count() > INT16_MAX) {
    return outside("PauseLimit", s.PauseLimit.count(), 0, INT16_MAX);
  }
  if (s.ShellRow < 1 || s.ShellRow > 25) return outside("ShellRow", s.ShellRow, 1, 25);
  if (s.ConnectionColumn < 1 || s.ConnectionColumn > 80) {
    return outside("ConnectionColumn", s.ConnectionColumn, 1, 80);
  }
  // Each text entry must be a valid DoorText index, since Open writes it straight into the
  // library's text list.
  for (const auto& [entry, text] : options.Texts) {
    if (!DoorText::Valid(entry)) {
      return "DoorOptions: Texts has an entry " + std::to_string(static_cast<int>(entry)) +
             "; the texts are 1 to " + std::to_string(DoorText::Count);
    }
  }
  return {};
}

// A lock's time-out in ticks (18.2 a second), rounded up: any time-out of
// more than nothing waits at least one tick.
int32_t TimeoutTicks(std::chrono::milliseconds timeout) {
  // Zero or negative means a single try, as LockAll and LockRecord take 0.
  if (timeout.count() <= 0) return 0;
  // Milliseconds times 18.2 per 1000, rounded up: 10000 ms gives 182 ticks, 54 ms gives 1 and 55
  // ms gives 2.
  int64_t ticks = (static_cast<int64_t>(timeout.count()) * 182 + 9999) / 10000;
  return static_cast<int32_t>(std::min<int64_t>(ticks, INT32_MAX));
}

// A key text of the library as a key of this interface.
KeyPress KeyOf(const Session& s, const std::string& key) {
  // Fixed control texts are checked first, then the session's own texts for the arrow and editing
  // keys; anything else is taken as its first character.
  if (key == "\r") return {Key::Enter, 0};
  if (key == "\b" || key == "\x7F") return {Key::Backspace, 0};
  if (key == "\t") return {Key::Tab, 0};
  if (key == s.KeyUp) return {Key::Up, 0};
  if (key == s.KeyDown) return {Key::Down, 0};
  if (key == s.KeyLeft) return {Key::Left, 0};
  if (key == s.KeyRight) return {Key::Right, 0};
  if (key == s.KeyHome) return {Key::Home, 0};
  if (key == s.KeyEnd) return {Key::End, 0};
  if (key == s.KeyDel) return {Key::Delete, 0};
  return {Key::Character, key.empty() ? '\0' : key[0]};
}

// The characters a number from min to max takes, its sign included.
int Width(int min, int max) {
  // Example: min -5 and max 100 give 3, the width of "100", and "-5" also fits.
  return static_cast<int>(std::max(std::to_string(min).size(), std::to_string(max).size()));
}

}  // namespace

DoorProgram::DoorProgram(int argc, char** argv, DoorOptions options)
    : own_machine_(std::make_unique<HostMachine>(argc, argv)),
      machine_(own_machine_.get()),
      options_(std::move(options)) {
  // Options with a problem end the program at construction, before any door is opened.
  if (std::string problem = OptionsProblem(options_); !problem.empty())
    Misuse("DoorProgram", problem);
}

DoorProgram::DoorProgram(Machine& machine, DoorOptions options)
    : machine_(&machine), options_(std::move(options)) {
  if (std::string problem = OptionsProblem(options_); !problem.empty())
    Misuse("DoorProgram", problem);
}

DoorProgram::~DoorProgram() = default;

void DoorProgram::Misuse(std::string_view routine, std::string_view what) {
  machine_->ReportProblem(std::string(routine) + ": " + std::string(what));
  // Stops at once with kMisuseExitCode after reporting; no door exit runs.
  machine_->EndNow(kMisuseExitCode);
  std::abort();  // a machine's EndNow never returns
}

Door& DoorProgram::Opened(std::string_view routine) {
  // Outside Open, Misuse ends the program, so each public routine either gets the door or never
  // returns.
  if (state_ == State::Open) return *door_;
  Misuse(routine, state_ == State::Ended
                      ? "called after the door had ended"
                      : "called before the door was open (only inside DoorProgram::Run)");
}

bool DoorProgram::IsOpen() const {
  return state_ == State::Open;
}

void DoorProgram::Open(Door& door) {
  LoadDropFile(door);
  Session& s = door.session;
  if (options_.CapitaliseName) ProperName(s.Caller.UserName);
  // The status line is padded with blanks, or cut, to exactly 80 columns.
  std::string status = options_.StatusLine.empty() ? " " + options_.Name : options_.StatusLine;
  status.resize(80, ' ');
  DoorText texts = StandardDoorTexts(s.Caller, status);
  // The program's own texts replace the standard ones entry by entry.
  for (const auto& [entry, text] : options_.Texts) texts[entry] = text;
  std::string end =
      options_.EndMessage.empty() ? options_.Name + " has ended." : options_.EndMessage;
  // The handler captures this and the end message; ExitDoor raises it, so it runs on every way the
  // door ends.
  ArmTermination(door, [this, end](Door& d) {
    // The door's end has begun: from here on nothing of it may be used.
    state_ = State::Ended;
    // The end message goes under an error the door ended on, else on a clear screen.
    if (!failed_) LocalConsoleClear(d);
    size_t start = 0;
    // The end message is written one console line per newline-separated part; the part after the
    // last newline is written too, even when empty.
    for (size_t stop; (stop = end.find('\n', start)) != std::string::npos; start = stop + 1) {
      LocalConsoleWriteLine(d, std::string_view(end).substr(start, stop - start));
    }
    LocalConsoleWriteLine(d, std::string_view(end).substr(start));
  });
  int16_t comm_mode = 0, irq = 0;
  OpenDoor(door, texts, SettingsFor(options_.Settings), comm_mode,
           static_cast<int16_t>(options_.Handshake), irq);
}

int DoorProgram::Run(const std::function<void(DoorProgram&)>& body) {
  // One DoorProgram runs one door: Run while opening or open, or after the end, is misuse.
  if (state_ == State::Opening || state_ == State::Open) {
    Misuse("DoorProgram::Run", "called while the door was open (a door object runs one door)");
  }
  if (state_ == State::Ended) {
    Misuse("DoorProgram::Run",
           "called again after the door had ended (a door object runs one door)");
  }
  state_ = State::Opening;
  int code = RunDoor(*machine_, [this, &body](Door& door) {
    door_ = &door;
    Open(door);
    state_ = State::Open;
    std::string failure;
    try {
      body(*this);
      return;
    } catch (const DoorExit&) {
      throw;
    } catch (const std::exception& error) {
      failure = error.what();
    } catch (...) {
      failure = "an exception that is no std::exception";
    }
    // Out of the handler first: the door's end unwinds from here.
    if (state_ == State::Open) {
      failed_ = true;
      machine_->ReportProblem("the door ended on an exception: " + failure);
      FatalError(door, failure);
    }
  });
  // Once RunDoor returns the Door no longer exists, so the pointer is cleared and later calls are
  // refused through Opened.
  door_ = nullptr;
  state_ = State::Ended;
  return code;
}

void DoorProgram::End() {
  ExitDoor(Opened("DoorProgram::End"));
}

void DoorProgram::Fail(std::string_view message) {
  Door& d = Opened("DoorProgram::Fail");
  // failed_ is set before FatalError so the termination handler leaves the error on screen and
  // does not clear it.
  failed_ = true;
  FatalError(d, std::string(message));
}

CallerInfo DoorProgram::Caller() {
  Door& d = Opened("DoorProgram::Caller");
  const Session& s = d.session;
  CallerInfo info;
  info.Name = s.UserName();
  info.RealName = s.RealName;
  info.Alias = s.Alias;
  info.City = s.Texts[DoorText::UserCity];
  info.Node = s.Node;
  info.Local = s.LocalMode != 0;
  // Emulation 0 or less is ASCII, 1 is ANSI, and any higher value is Avatar.
  info.Emulation = s.Emulation <= 0   ? Emulation::Ascii
                   : s.Emulation == 1 ? Emulation::Ansi
                                      : Emulation::Avatar;
  info.Family = s.Family;
  info.Rows = CallerRows(d);
  info.Columns = CallerColumns(d);
  info.MinutesLeft = tallowick::MinutesLeft(d);
  return info;
}

int DoorProgram::MinutesLeft() {
  return tallowick::MinutesLeft(Opened("DoorProgram::MinutesLeft"));
}

std::chrono::seconds DoorProgram::TimeLeft() {
  return std::chrono::seconds(RemainingSeconds(Opened("DoorProgram::TimeLeft")));
}

void DoorProgram::SetMinutesLeft(int minutes) {
  SetTimeLimit(Opened("DoorProgram::SetMinutesLeft"), minutes);
}

void DoorProgram::Print(std::string_view text) {
  SendString(Opened("DoorProgram::Print"), text);
}

void DoorProgram::PrintLine(std::string_view text) {
  SendLine(Opened("DoorProgram::PrintLine"), text);
}

void DoorProgram::PrintAt(Position at, std::string_view text) {
  Door& d = Opened("DoorProgram::PrintAt");
  AnsiLocate(d, at.Row, at.Column);
  SendString(d, text);
}

void DoorProgram::PrintCentred(std::string_view text) {
  Door& d = Opened("DoorProgram::PrintCentred");
  SendLine(d, CenterText(d, text));
}

void DoorProgram::SetColour(Colour text, Colour background) {
  Door& d = Opened("DoorProgram::SetColour");
  int fg = TextColour(text), bg = BackgroundColour(background);
  bool blink = Blinks(text);
  // With ASCII, emulation 0, nothing is sent at all.
  if (d.session.Emulation > 1) {
    // Avatar/0+ sets the whole attribute, its blink bit with it.
    SmartColor(d, fg, bg + (blink ? 8 : 0));
  } else if (d.session.Emulation == 1) {
    // ANSI turns blinking off only with a reset, and on with a code of its own.
    bool blinking = (d.screen.CurrentAttr & 0x80) != 0;
    if (blinking && !blink) SendString(d, d.session.AnsiReset);
    SmartColor(d, fg, bg);
    if (blink && !blinking) SendString(d, "\x1B[5m");
  }
}

void DoorProgram::ResetColour() {
  ResetColor(Opened("DoorProgram::ResetColour"));
}

void DoorProgram::MoveTo(Position at) {
  AnsiLocate(Opened("DoorProgram::MoveTo"), at.Row, at.Column);
}

void DoorProgram::ClearScreen() {
  tallowick::ClearScreen(Opened("DoorProgram::ClearScreen"));
}

void DoorProgram::Bell() {
  SendBell(Opened("DoorProgram::Bell"));
}

void DoorProgram::Box(Position top_left, Position bottom_right, BoxStyle style, bool shadow) {
  AnsiBox(Opened("DoorProgram::Box"), top_left.Column, top_left.Row, bottom_right.Column,
          bottom_right.Row, static_cast<int>(style), shadow ? 1 : 0);
}

KeyPress DoorProgram::WaitKey() {
  Door& d = Opened("DoorProgram::WaitKey");
  return KeyOf(d.session, NextDecodedKey(d));
}

std::optional<KeyPress> DoorProgram::PollKey() {
  Door& d = Opened("DoorProgram::PollKey");
  // Returns nothing at once when no key waits, and also when the decoder gives back an empty key.
  if (KeyWaiting(d) == 0) return std::nullopt;
  std::string key = GetKeyDecoded(d);
  if (key.empty()) return std::nullopt;
  return KeyOf(d.session, key);
}

char DoorProgram::Ask(std::string_view prompt, std::string_view keys) {
  Door& d = Opened("DoorProgram::Ask");
  if (keys.empty()) throw std::invalid_argument("DoorProgram::Ask needs at least one key");
  std::string wanted(keys), answer;
  // The first character of the answer is returned, or '\0' when PromptKeys gives none.
  PromptKeys(d, std::string(prompt), wanted, answer, 0);
  return answer.empty() ? '\0' : answer[0];
}

bool DoorProgram::AskYesNo(std::string_view prompt) {
  Door& d = Opened("DoorProgram::AskYesNo");
  std::string yes = d.session.Texts[DoorText::MoreYesKey],
              no = d.session.Texts[DoorText::MoreNoKey];
  // Empty yes or no texts fall back to Y and N; only each text's first character is offered.
  if (yes.empty()) yes = "Y";
  if (no.empty()) no = "N";
  // The answer is compared with the yes key's first character in capitals.
  return Ask(prompt, yes.substr(0, 1) + no.substr(0, 1)) == UpperCase(yes)[0];
}

std::string DoorProgram::Input(std::string_view prompt, const InputField& field) {
  Door& d = Opened("DoorProgram::Input");
  if (field.Length < 1 || field.Length > 79) {
    throw std::invalid_argument("DoorProgram::Input: a field is 1 to 79 characters long");
  }
  std::string result;
  // A negative length tells InputLine to capitalise what is typed.
  int length = field.Capitals ? -field.Length : field.Length;
  InputLine(d, std::string(prompt), result, TextColour(field.Text),
            BackgroundColour(field.Background), length);
  return result;
}

std::optional<int> DoorProgram::InputNumber(std::string_view prompt, int min, int max) {
  Opened("DoorProgram::InputNumber");
  if (min > max) throw std::invalid_argument("DoorProgram::InputNumber: min is more than max");
  // The field is just wide enough for min and max; for 1 to 10 it is 2 characters.
  std::string typed = Input(prompt, {.Length = Width(min, max)});
  size_t first = typed.find_first_not_of(' '), last = typed.find_last_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const char* begin = typed.data() + first;
  const char* end = typed.data() + last + 1;
  int value = 0;
  auto [stop, error] = std::from_chars(begin, end, value);
  // The whole trimmed text must be a number within range: "7 " gives 7, while "1a", an empty field
  // or 11 for 1 to 10 give nothing.
  if (error != std::errc() || stop != end || value < min || value > max) return std::nullopt;
  return value;
}

std::string DoorProgram::InputMask(std::string_view mask) {
  Door& d = Opened("DoorProgram::InputMask");
  std::string result;
  tallowick::InputMask(d, std::string(mask), result);
  return result;
}

std::vector<std::string> DoorProgram::InputLines(const TextArea& area) {
  Door& d = Opened("DoorProgram::InputLines");
  if (area.Lines < 1 || area.Width < 1 || area.Column < 1 || area.Column + area.Width > 81) {
    throw std::invalid_argument(
        "DoorProgram::InputLines: at least a line of a character, within the 80 columns");
  }
  std::vector<std::string> lines;
  // The last argument is 0 when Escape ends the input and 1 when it does not.
  tallowick::InputLines(d, lines, area.Lines, area.Column, area.Width, area.EscapeEnds ? 0 : 1);
  return lines;
}

std::optional<int> DoorProgram::Choose(const std::vector<std::string>& choices, int first) {
  Door& d = Opened("DoorProgram::Choose");
  if (choices.empty()) return std::nullopt;
  if (choices.size() > 10) throw std::invalid_argument("DoorProgram::Choose: at most ten choices");
  std::string joined;
  for (size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].find(';') != std::string::npos) {
      throw std::invalid_argument("DoorProgram::Choose: a choice holds no ';'");
    }
    // MenuChoice takes the choices as one ';'-separated list, which is why a choice may not hold
    // ';'.
    if (i > 0) joined += ';';
    joined += choices[i];
  }
  int result = 1;
  // MenuChoice numbers choices from 1; the index is shifted by one on the way in and on the way
  // out.
  MenuChoice(d, joined, first + 1, result);
  return result - 1;
}

std::optional<int> DoorProgram::Lightbar(const MenuBox& menu) {
  Door& d = Opened("DoorProgram::Lightbar");
  if (menu.Choices.empty()) return std::nullopt;
  int result = 1;
  LightbarMenu(d, menu.Title, menu.Choices, static_cast<int>(menu.Choices.size()), result,
               TextColour(menu.Text), TextColour(menu.Letter), BackgroundColour(menu.Background),
               menu.TopRow, static_cast<int>(menu.Style), menu.Shadow ? 1 : 0);
  // LightbarMenu counts from 1, so the result is returned numbered from 0.
  return result - 1;
}

std::optional<char> DoorProgram::ShowPicture(const std::filesystem::path& file,
                                             std::string_view keys) {
  Door& d = Opened("DoorProgram::ShowPicture");
  // The display leaves the one key that stopped it in the list; the list's
  // first key is given twice, so a list that comes back longer than one key
  // means that none did.
  std::string hot(keys);
  if (!hot.empty()) hot += hot[0];
  int mode = kFileHotKeys;
  SendContent(d, file.string(), mode, hot);
  // With no keys given, nothing is returned even when a key stopped the display.
  if (keys.empty() || hot.size() != 1) return std::nullopt;
  return hot[0];
}

std::optional<char> DoorProgram::ShowScreen(const std::filesystem::path& base,
                                            std::string_view keys) {
  Door& d = Opened("DoorProgram::ShowScreen");
  std::filesystem::path ansi = base, plain = base;
  ansi += ".ANS";
  plain += ".ASC";
  // The .ANS picture is shown only to a non-ASCII caller and only when that file exists; otherwise
  // the .ASC file is used.
  bool pictures = d.session.Emulation != 0 && FExist(d, ansi.string()) != 0;
  return ShowPicture(pictures ? ansi : plain, keys);
}

void DoorProgram::ShowText(const std::filesystem::path& file) {
  SendTextFile(Opened("DoorProgram::ShowText"), file.string(), 0);
}

std::filesystem::path DoorProgram::ProgramFolder() {
  return ProgramDirectory(Opened("DoorProgram::ProgramFolder"));
}

SharedDataFile DoorProgram::Shared(const std::filesystem::path& file, size_t record_size) {
  Door& d = Opened("DoorProgram::Shared");
  // The shared file is opened with the door now, so a missing or unopenable file throws
  // SharedDataError here.
  return SharedDataFile(*this, SharedData(d, file.string(), record_size));
}

Door& DoorProgram::Plain() {
  return Opened("DoorProgram::Plain");
}

SharedLock SharedDataFile::Lock(LockMode mode, std::chrono::milliseconds timeout) {
  // Each call first checks that the door is still open, then turns the time-out into ticks for the
  // wait.
  return data_.LockAll(door_->Opened("SharedDataFile::Lock"), mode, TimeoutTicks(timeout));
}

SharedLock SharedDataFile::LockRecord(uint64_t index, LockMode mode,
                                      std::chrono::milliseconds timeout) {
  return data_.LockRecord(door_->Opened("SharedDataFile::LockRecord"), index, mode,
                          TimeoutTicks(timeout));
}

std::string SharedDataFile::Read() {
  door_->Opened("SharedDataFile::Read");
  return data_.Read();
}

void SharedDataFile::Replace(std::string_view contents) {
  door_->Opened("SharedDataFile::Replace");
  data_.Replace(contents);
}

uint64_t SharedDataFile::RecordCount() {
  door_->Opened("SharedDataFile::RecordCount");
  return data_.RecordCount();
}

std::optional<std::string> SharedDataFile::ReadRecord(uint64_t index) {
  door_->Opened("SharedDataFile::ReadRecord");
  return data_.ReadRecord(index);
}

void SharedDataFile::WriteRecord(uint64_t index, std::string_view record,
                                 std::chrono::milliseconds timeout) {
  data_.WriteRecord(door_->Opened("SharedDataFile::WriteRecord"), index, record,
                    TimeoutTicks(timeout));
}

void SharedDataFile::Update(const std::function<std::string(std::string)>& change,
                            std::chrono::milliseconds timeout) {
  // The exclusive whole-file lock is held across the read, the change and the replace, so no other
  // node writes in between; the lock is released on return, or when change throws.
  SharedLock lock = data_.LockAll(door_->Opened("SharedDataFile::Update"), LockMode::Exclusive,
                                  TimeoutTicks(timeout));
  data_.Replace(change(data_.Read()));
}

}  // namespace tallowick

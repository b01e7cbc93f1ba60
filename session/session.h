// The door-wide session record: the caller's texts, the door program's texts
// and settings, the port and emulation state, the session clock, the control
// texts, colour sequences and key texts.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallowick {

// The 37 texts through which a door program words the library's messages, by
// number from 1. Entries 30-35 carry the caller's texts from the drop file.
class DoorText {
 public:
  enum Entry : int {
    ChatStartText = 1,
    ChatEscHint = 2,
    ChatHelloText = 3,
    SysopChatColour = 4,
    UserChatColour = 5,
    ChatEndText = 6,
    IdleWarnText = 7,
    IdleHangupText = 8,
    ErrorPrefix = 9,
    StopPauseHint = 10,
    PauseHint = 11,
    PauseKey = 12,
    StopKey = 13,
    HangupStatus = 14,
    NoCarrierStatus = 15,
    MissingFileText = 16,
    ReturnStatus = 17,
    ExceededStatus = 18,
    TimeLimitText = 19,
    MorePrompt = 20,
    MoreYesKey = 21,
    MoreNoKey = 22,
    MoreErase = 23,
    StatusLine = 24,
    PausedLabel = 25,
    ShellLeaveText = 26,
    ShellLocalBanner = 27,
    ShellBackText = 28,
    LowTimeText = 29,
    UserName = 30,
    UserCity = 31,
    BaudText = 32,
    ComPortText = 33,
    GraphicsText = 34,
    TimeLeftText = 35,
    LocalModeLabel = 36,
    MinutesLabel = 37,
  };
  static constexpr int Count = 37;

  static bool Valid(int number) { return number >= 1 && number <= Count; }
  std::string& operator[](int number) { return entries_.at(Slot(number)); }
  const std::string& operator[](int number) const { return entries_.at(Slot(number)); }

 private:
  static size_t Slot(int number) {
    if (!Valid(number)) throw std::out_of_range("DoorText entry out of range");
    return static_cast<size_t>(number - 1);
  }
  std::array<std::string, Count> entries_{};
};

// The 20 signed 16-bit settings of a door program, by number from 1.
class DoorSetting {
 public:
  enum Entry : int {
    HangupTicks = 1,
    PauseLimit = 2,
    IdleSeconds = 3,
    NoCarrierTicks = 4,
    MissingFileWait = 5,
    DoorRows = 6,
    WatchCarrier = 7,
    StatusAttr = 8,
    ClockRunning = 9,
    Unused10 = 10,
    ShellRow = 11,
    SysopExitAllowed = 12,
    LowTimeSeconds = 13,
    TimeAdjustAllowed = 14,
    ScreenDisturbed = 15,
    InChat = 16,
    StatusBarOn = 17,
    StatusBaudColumn = 18,
    AvatarLocal = 19,
    MultitaskerSupport = 20,
  };
  static constexpr int Count = 20;

  static bool Valid(int number) { return number >= 1 && number <= Count; }
  int16_t& operator[](int number) { return entries_.at(Slot(number)); }
  int16_t operator[](int number) const { return entries_.at(Slot(number)); }

 private:
  static size_t Slot(int number) {
    if (!Valid(number)) throw std::out_of_range("DoorSetting entry out of range");
    return static_cast<size_t>(number - 1);
  }
  std::array<int16_t, Count> entries_{};
};

// The six texts a drop file tells about the caller, as the main program holds
// them before it hands them over in DoorText entries 30-35.
struct CallerTexts {
  std::string UserName;
  std::string UserCity;
  std::string BaudText;
  std::string ComPortText;
  std::string GraphicsText;
  std::string TimeLeftText;
};

// Copies the caller's texts into DoorText entries 30-35.
void PlaceCallerTexts(DoorText& texts, const CallerTexts& caller);

// The parameters used to open the port, kept to reopen it after it was
// released for another program.
struct SavedOpenParams {
  int16_t Port = 0;
  int16_t Handshake = 0;
  int16_t Fossil = 0;
  int16_t IrqOrStatus = 0;
};

// The two kinds of terminal a caller may have. A BBS terminal shows code
// page 437 and works as the sysop's screen does (form feed and ESC [ 2 J
// clear and home, the cursor wraps as soon as it passes column 80): the
// door's bytes go to it as they are. A UTF-8 terminal of the VT family
// (xterm and its kind) is painted from the sysop's window instead, and its
// keys are decoded as such a terminal sends them.
enum class TerminalFamily : uint8_t { Bbs, Utf8 };

// How a door ended, as the log tells it.
enum class DoorEnd : uint8_t {
  Normal, TimeLimit, Inactivity, CarrierLost, SysopHangup, SysopExit, FatalError, NoLine
};

struct Session {
  // Main-program fields, set by the drop-file reader.
  std::string DropFilePath;
  int16_t BbsType = -1;  // -1 none recognised, 0 local mode, 1-9 the formats
  int16_t DropFileRead = 0;
  int16_t MultitaskerCode = 0;
  CallerTexts Caller;
  // The node the door runs on: as the drop file tells it (0 when it does
  // not), then as OpenDoor settles it (DoorNode); the caller's real name and
  // alias where the drop file has both.
  int Node = 0;
  std::string RealName;
  std::string Alias;
  // What a DOOR32.SYS drop file says of the connection the BBS handed over:
  // its comm type (0 local, 1 serial, 2 telnet) and its handle; -1 for none.
  int Door32CommType = -1;
  long Door32Handle = -1;

  // The session's copies of the door program's lists.
  DoorText Texts;
  DoorSetting Settings;

  // The caller's texts as the session holds them (DoorText 30-35).
  const std::string& UserName() const { return Texts[DoorText::UserName]; }
  const std::string& BaudText() const { return Texts[DoorText::BaudText]; }
  const std::string& ComPortText() const { return Texts[DoorText::ComPortText]; }
  const std::string& GraphicsText() const { return Texts[DoorText::GraphicsText]; }
  const std::string& TimeLeftText() const { return Texts[DoorText::TimeLeftText]; }

  // Fields derived or initialised when the door opens.
  int16_t DoorRows = 23;
  int16_t PortNumber = 0;
  int16_t LocalMode = 1;
  int16_t Emulation = 0;
  TerminalFamily Family = TerminalFamily::Bbs;
  DoorEnd EndedBy = DoorEnd::Normal;  // told by whatever ends the door
  int32_t OpenedTicks = 0;             // the tick count when the door opened
  bool OpenLogged = false;             // the sysop's log has the door's opening
  // The caller's screen in rows and columns, as its terminal told it; 0
  // while it is not known.
  int16_t CallerRows = 0;
  int16_t CallerColumns = 0;
  bool SmallScreenNoted = false;  // a caller's screen of fewer than 24 rows was told
  int16_t CommKind = -1;  // -1 no port, 0 direct UART, 1 FOSSIL driver
  SavedOpenParams SavedOpen;
  int16_t IdleLimitSeconds = 0;
  int32_t SessionStartTicks = 0;
  int32_t SessionLimitTicks = 0;
  int16_t LowTimeSent = 0;
  int16_t DisplayKeysEnabled = 1;
  uint16_t VideoSegment = 0;
  int16_t MonoAdapter = 0;
  int16_t DvShadowVideo = 0;

  // Control texts.
  std::string BellText = "\x07";
  std::string CrLfText = "\r\n";
  std::string NulText = std::string(1, '\0');
  std::string BackspaceText = "\x08";
  std::string EraseCharText = "\x08 \x08";
  std::string FormFeedText = "\x0C";
  std::string EscText = "\x1B";

  // Colour sequences; the colour tables are indexed by PC colour 0-7.
  std::string AnsiReset = "\x1B[0m";
  std::string AnsiBold = "\x1B[1m";
  std::array<std::string, 8> AnsiFore = {"\x1B[30m", "\x1B[34m", "\x1B[32m", "\x1B[36m",
                                         "\x1B[31m", "\x1B[35m", "\x1B[33m", "\x1B[37m"};
  std::array<std::string, 8> AnsiBack = {"\x1B[40m", "\x1B[44m", "\x1B[42m", "\x1B[46m",
                                         "\x1B[41m", "\x1B[45m", "\x1B[43m", "\x1B[47m"};

  // The extended-key codes input routines return for cursor keys.
  std::string KeyUp = std::string("\0H", 2);
  std::string KeyDown = std::string("\0P", 2);
  std::string KeyRight = std::string("\0M", 2);
  std::string KeyLeft = std::string("\0K", 2);
  std::string KeyHome = std::string("\0G", 2);
  std::string KeyEnd = std::string("\0O", 2);
  std::string KeyDel = std::string("\0S", 2);
};

// Ticks a caller may stay for a minutes text: minutes x 1092 - 18. The sum is
// held to 32 bits, so 45 minutes give 49,122 ticks where 16 bits would wrap.
int32_t TimeLimitTicks(const std::string& time_left_text);

// Takes the door's rows from setting 6: more than 24 rows leave no room for
// the status bar, so the door gets all 25 and the status bar is switched off.
void ClampDoorRows(Session& session);

// Replaces one entry of the session's texts or settings; a number outside
// 1-37 or 1-20 changes nothing. Derived fields are not recomputed.
void SetDoorText(Session& session, int number, const std::string& text);
void SetDoorSetting(Session& session, int number, int16_t value);

}  // namespace tallowick

// The door object on the simulated machine: a door opened from its options,
// the caller, output and colours, keys, fields, menus, pictures, shared data,
// the ways the door ends, and routines called when the door is not open.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim_machine.h"
#include "tallowick.h"

namespace tallowick {
namespace {

// A DOOR32.SYS for a telnet caller with 30 minutes, on node 2.
std::string Door32(const std::string& emulation, const std::string& name = "ZAPHOD BEEBLEBROX") {
  // The lines are joined with CR LF, and the name goes on two lines, once as the real name and
  // once as the alias. The emulation line is the one the tests vary: "0", "1" and "2" come out as
  // Ascii, Ansi and Avatar in TheCallerAsOneStruct. The name is written in capitals, and the
  // standard options turn it into "Zaphod Beeblebrox".
  return "2\r\n3\r\n38400\r\nTest BBS\r\n1\r\n" + name + "\r\n" + name + "\r\n10\r\n30\r\n" +
         emulation + "\r\n2\r\n";
}

// Counts matches that do not overlap, because the search resumes past the whole match:
// Count("aaaa", "aa") is 2, not 3.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

// Each test gets a fresh SimMachine with an ANSI caller from a DOOR32.SYS, the terminal family set
// to "bbs" and a fixed tick count; tests change these only before they call Run.
class ModernDoor : public ::testing::Test {
 protected:
  ModernDoor() {
    // Emulation "1" is ANSI; tests that need another emulation call CallerWith again before
    // running the door.
    CallerWith("1");
    // This is why the Family the door reports is TerminalFamily::Bbs until the session itself
    // changes it (TheCallerAsOneStruct).
    sim.Env["TALLOWICK_TERMINAL"] = "bbs";
    sim.SetTicks(36000);
  }

  // Rewrites the same drop file and points sim.Tail at it, so a later call replaces the earlier
  // caller. Clearing sim.Tail instead runs the door in local mode, with the caller "Unknown" and
  // 20 minutes.
  void CallerWith(const std::string& emulation) {
    sim.Disk.AddFile("/bbs/door32.sys", Door32(emulation));
    sim.Tail = "/bbs/door32.sys";
  }

  // Runs a door with these options; its exit code, also when it stopped
  // before Run could hand one back.
  int Run(const std::function<void(DoorProgram&)>& body, DoorOptions options = {}) {
    // The object is built inside the try because its constructor can already stop the program. The
    // door is also destroyed while a SimExit unwinds, so its end runs before the code is returned.
    try {
      DoorProgram door(sim, std::move(options));
      return door.Run(body);
    } catch (const SimExit& exit) {
      // On the simulated machine, a program that stops throws SimExit carrying its exit code;
      // catching it here stands for the process ending.
      return exit.Code;
    }
  }

  // The code a program stopping in fn exits with; -1 when fn returns.
  static int ExitCodeOf(const std::function<void()>& fn) {
    // Returning -1 keeps "fn returned normally" apart from every real exit code, since the misuse
    // tests expect kMisuseExitCode here.
    try {
      fn();
    } catch (const SimExit& exit) {
      return exit.Code;
    }
    return -1;
  }

  // The caller types keys once the door has opened.
  void Type(const std::string& keys, uint32_t after = 1) {
    // keys is captured by value because the lambda runs later, when the simulated clock reaches
    // `after` ticks. By then Run is under way and this call has long returned.
    sim.After(after, [this, keys] { sim.Caller.Send(keys); });
  }

  // What the door sent to the caller while fn ran.
  std::string SentBy(const std::function<void()>& fn) {
    // Only bytes appended after the mark are returned, so output from opening the door, or from
    // earlier cases, is left out.
    size_t mark = sim.Caller.FromDoor.size();
    fn();
    return sim.Caller.FromDoor.substr(mark);
  }

  // Rows and the columns within a row are 1-based on the sysop's screen; Row(n).substr(c - 1, …)
  // reads from column c.
  std::string Row(int row) { return std::string(sim.Video().RowText(row)); }
  // Looks at all 25 rows, status rows included, and returns true on the first row that contains
  // the text.
  bool OnScreen(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (Row(row).find(text) != std::string::npos) return true;
    }
    return false;
  }

  SimMachine sim;
};

TEST_F(ModernDoor, RunOpensTheDoorFromTheOptionsAndEndsItWhenTheBodyReturns) {
  DoorOptions options{.Name = "Well Door",
                      .EndMessage = "Well Door is closed.\nSee you.",
                      .Texts = {{DoorText::MinutesLabel, " mins "}}};
  std::string status, names;
  bool open = false;
  int code = Run(
      [&](DoorProgram& door) {
        open = door.IsOpen();
        status = Row(24);
        names = Row(25);
        door.PrintLine("Inside.");
      },
      options);
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(open);
  // Row 24 is the status line: the name with one leading space, padded with spaces to the full 80
  // columns (10 + 70).
  EXPECT_EQ(status, " Well Door" + std::string(70, ' '));
  EXPECT_EQ(names.substr(1, 17), "Zaphod Beeblebrox");
  EXPECT_NE(names.find(" 30 mins "), std::string::npos) << names;
  // The end: the caller's colours reset, the sysop's screen cleared and the
  // end message on it.
  EXPECT_TRUE(sim.Caller.FromDoor.ends_with("Inside.\r\n\x1B[0m"));
  // After the end, the sysop's screen was cleared and the two lines of EndMessage start at rows 1
  // and 2. Row 25, which held the names, is blank.
  EXPECT_EQ(Row(1).substr(0, 20), "Well Door is closed.");
  EXPECT_EQ(Row(2).substr(0, 8), "See you.");
  EXPECT_EQ(Row(25), std::string(80, ' '));
}

// The first case shows the standard name and capitalisation. The second gives a StatusLine of 90
// characters, which comes out cut to 80 columns, and turns CapitaliseName off so the drop file's
// capitals stay.
TEST_F(ModernDoor, TheStandardOptionsNameTheDoorAndCapitaliseTheCaller) {
  const struct {
    const char* Name;
    DoorOptions Options;
    std::string Status, Caller, End;
  } cases[] = {
      {"standard", {}, " Tallowick door", "Zaphod Beeblebrox", "Tallowick door has ended."},
      {"a status line of its own, the name as given",
       {.Name = "Caves", .StatusLine = std::string(90, '*'), .CapitaliseName = false},
       std::string(80, '*'),
       "ZAPHOD BEEBLEBROX",
       "Caves has ended."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string status, caller;
    EXPECT_EQ(Run(
                  [&](DoorProgram& door) {
                    status = Row(24);
                    caller = door.Caller().Name;
                  },
                  c.Options),
              0);
    EXPECT_EQ(status.substr(0, c.Status.size()), c.Status);
    // The status row is checked for exactly 80 characters: the 90 stars of the second case do not
    // spill past the screen's width.
    EXPECT_EQ(status.size(), 80u);
    EXPECT_EQ(caller, c.Caller);
    EXPECT_EQ(Row(1).substr(0, c.End.size()), c.End);
  }
}

// Each case changes one field of DoorSettings and names the entry of the library's DoorSetting
// list it must reach. Durations arrive in seconds: 5 minutes is 300. StatusAttr is a text-mode
// attribute, background in the high nibble and text in the low one: yellow text gives 0x1E, and a
// Red|Bright background gives 0x4B, so Bright is not kept in the background nibble.
TEST_F(ModernDoor, SettingsByNameReachTheLibrarysList) {
  const struct {
    const char* Name;
    std::function<void(DoorSettings&)> Change;
    DoorSetting::Entry Entry;
    int16_t Value;
  } cases[] = {
      {"Rows", [](DoorSettings& s) { s.Rows = 20; }, DoorSetting::DoorRows, 20},
      {"StatusBar", [](DoorSettings& s) { s.StatusBar = false; }, DoorSetting::StatusBarOn, 0},
      {"StatusText", [](DoorSettings& s) { s.StatusText = Colour::Yellow; },
       DoorSetting::StatusAttr, 0x1E},
      {"StatusBackground",
       [](DoorSettings& s) { s.StatusBackground = Colour::Red | Colour::Bright; },
       DoorSetting::StatusAttr, 0x4B},
      {"IdleLimit", [](DoorSettings& s) { s.IdleLimit = std::chrono::minutes(5); },
       DoorSetting::IdleSeconds, 300},
      {"LowTimeWarning", [](DoorSettings& s) { s.LowTimeWarning = std::chrono::seconds(0); },
       DoorSetting::LowTimeSeconds, 0},
      {"PauseLimit", [](DoorSettings& s) { s.PauseLimit = std::chrono::seconds(4); },
       DoorSetting::PauseLimit, 4},
      {"WatchCarrier", [](DoorSettings& s) { s.WatchCarrier = false; }, DoorSetting::WatchCarrier,
       0},
      {"SysopMayEnd", [](DoorSettings& s) { s.SysopMayEnd = false; }, DoorSetting::SysopExitAllowed,
       0},
      {"SysopMayChangeTime", [](DoorSettings& s) { s.SysopMayChangeTime = false; },
       DoorSetting::TimeAdjustAllowed, 0},
      {"AvatarOnSysopScreen", [](DoorSettings& s) { s.AvatarOnSysopScreen = false; },
       DoorSetting::AvatarLocal, 0},
      {"ShellRow", [](DoorSettings& s) { s.ShellRow = 9; }, DoorSetting::ShellRow, 9},
      {"ConnectionColumn", [](DoorSettings& s) { s.ConnectionColumn = 30; },
       DoorSetting::StatusBaudColumn, 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    DoorOptions options;
    c.Change(options.Settings);
    // The session's list is copied out while the door is open, because it is compared only after
    // Run has returned.
    DoorSetting seen;
    EXPECT_EQ(Run([&](DoorProgram& door) { seen = door.Plain().session.Settings; }, options), 0);
    // The one setting changed; every other one as the standard list has it.
    DoorSetting standard = StandardDoorSettings();
    // The entries are indexed from 1 to DoorSetting::Count; every entry except the changed one
    // must match StandardDoorSettings().
    for (int entry = 1; entry <= DoorSetting::Count; ++entry) {
      int16_t expected = entry == c.Entry ? c.Value : standard[entry];
      EXPECT_EQ(seen[entry], expected) << "setting " << entry;
    }
  }
}

// Rows = 25 leaves no room for the status bar, so StatusBarOn reads 0 and row 25 belongs to the
// door: text printed at {25, 1} lands there.
TEST_F(ModernDoor, TwentyFiveRowsGiveTheDoorTheWholeScreen) {
  int16_t rows = 0, bar = 1;
  EXPECT_EQ(Run(
                [&](DoorProgram& door) {
                  rows = door.Plain().session.DoorRows;
                  bar = door.Plain().session.Settings[DoorSetting::StatusBarOn];
                  door.PrintAt({25, 1}, "bottom");
                  EXPECT_EQ(Row(25).substr(0, 6), "bottom");
                },
                {.Settings = {.Rows = 25}}),
            0);
  EXPECT_EQ(rows, 25);
  EXPECT_EQ(bar, 0);
}

// Caller() returns a CallerInfo value, so `before` keeps what it saw. Changes made to the session
// afterwards show only in the next call, `after`.
TEST_F(ModernDoor, TheCallerAsOneStruct) {
  const struct {
    std::string Drop;  // the drop file's emulation; empty for local mode
    Emulation Expected;
  } cases[] = {{"0", Emulation::Ascii},
               {"1", Emulation::Ansi},
               {"2", Emulation::Avatar},
               {"", Emulation::Ansi}};
  for (const auto& c : cases) {
    SCOPED_TRACE("emulation " + c.Drop);
    if (c.Drop.empty()) {
      // No drop file means local mode: the name "Unknown", 20 minutes and ANSI, as the
      // expectations below check.
      sim.Tail.clear();
    } else {
      CallerWith(c.Drop);
    }
    CallerInfo before, after;
    EXPECT_EQ(Run([&](DoorProgram& door) {
                before = door.Caller();
                // What the session learns later (the terminal's size) or from
                // the drop file's other lines shows in the next look.
                Session& s = door.Plain().session;
                s.RealName = "Zaphod B.";
                s.Alias = "Zed";
                s.Node = 4;
                s.CallerRows = 50;
                s.CallerColumns = 132;
                s.Family = TerminalFamily::Utf8;
                s.Texts[DoorText::UserCity] = "Betelgeuse";
                after = door.Caller();
              }),
              0);
    EXPECT_EQ(before.Name, c.Drop.empty() ? "Unknown" : "Zaphod Beeblebrox");
    EXPECT_EQ(before.Emulation, c.Expected);
    EXPECT_EQ(before.Local, c.Drop.empty());
    EXPECT_EQ(before.MinutesLeft, c.Drop.empty() ? 20 : 30);
    EXPECT_EQ(before.Family, TerminalFamily::Bbs);
    EXPECT_EQ(before.Rows, 0);
    EXPECT_EQ(after.RealName, "Zaphod B.");
    EXPECT_EQ(after.Alias, "Zed");
    EXPECT_EQ(after.Node, 4);
    EXPECT_EQ(after.City, "Betelgeuse");
    EXPECT_EQ(after.Rows, 50);
    EXPECT_EQ(after.Columns, 132);
    EXPECT_EQ(after.Family, TerminalFamily::Utf8);
  }
}

TEST_F(ModernDoor, TheCallersTimeIsReadAndSet) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              // MinutesLeft is whole minutes. TimeLeft is finer, so after the few ticks spent
              // opening the door it lies between 29 and 30 minutes.
              EXPECT_EQ(door.MinutesLeft(), 30);
              EXPECT_GT(door.TimeLeft(), std::chrono::minutes(29));
              EXPECT_LE(door.TimeLeft(), std::chrono::minutes(30));
              // Setting the minutes changes the session's time left, so MinutesLeft, Caller() and
              // TimeLeft all report the new 5 minutes.
              door.SetMinutesLeft(5);
              EXPECT_EQ(door.MinutesLeft(), 5);
              EXPECT_EQ(door.Caller().MinutesLeft, 5);
              EXPECT_LE(door.TimeLeft(), std::chrono::minutes(5));
            }),
            0);
}

// Each case gives the drop file's emulation ("0" ASCII, "1" ANSI, "2" Avatar) and the exact bytes
// the action sends. In Avatar, a position is ^V^H followed by the raw row and column bytes (5,
// 10); a clear screen is a form feed in both Avatar and ASCII. An ASCII caller gets no colour
// codes, and a Box sends it nothing at all.
TEST_F(ModernDoor, TextAndCursorCodesForEachEmulation) {
  const struct {
    std::string Emulation;
    std::function<void(DoorProgram&)> Action;
    std::string Sent;
  } cases[] = {
      {"1", [](DoorProgram& d) { d.Print("plain"); }, "plain"},
      {"1", [](DoorProgram& d) { d.PrintLine("line"); }, "line\r\n"},
      {"1", [](DoorProgram& d) { d.PrintLine(); }, "\r\n"},
      {"1",
       [](DoorProgram& d) {
         d.PrintAt({5, 10}, "hi");
       },
       "\x1B[5;10Hhi"},
      {"1",
       [](DoorProgram& d) {
         d.MoveTo({12, 40});
       },
       "\x1B[12;40H"},
      {"1", [](DoorProgram& d) { d.PrintCentred("mid"); }, "\x1B[37Cmid\r\n"},
      {"1", [](DoorProgram& d) { d.ClearScreen(); }, "\x1B[0m\x1B[2J"},
      {"1", [](DoorProgram& d) { d.ResetColour(); }, "\x1B[0m"},
      {"1", [](DoorProgram& d) { d.Bell(); }, "\x07"},
      {"2",
       [](DoorProgram& d) {
         d.PrintAt({5, 10}, "hi");
       },
       "\x16\x08\x05\x0Ahi"},
      {"2", [](DoorProgram& d) { d.ClearScreen(); }, "\x0C"},
      {"0", [](DoorProgram& d) { d.ResetColour(); }, ""},
      {"0", [](DoorProgram& d) { d.ClearScreen(); }, "\x0C"},
      {"0",
       [](DoorProgram& d) {
         d.Box({2, 2}, {5, 20});
       },
       ""},
  };
  for (const auto& c : cases) {
    // The drop file is rewritten for each case, so the door built by Run reads that case's
    // emulation.
    CallerWith(c.Emulation);
    std::string sent;
    EXPECT_EQ(Run([&](DoorProgram& door) { sent = SentBy([&] { c.Action(door); }); }), 0);
    EXPECT_EQ(sent, c.Sent) << "emulation " << c.Emulation << ": "
                            << testing::PrintToString(c.Sent);
  }
}

// The same position must come out on the sysop's screen whether the caller receives it as ANSI or
// as Avatar codes: row 7, column 33, which is index 32 of the row's text.
TEST_F(ModernDoor, TextAtAPositionLandsThereOnTheSysopsScreen) {
  for (const std::string emulation : {"1", "2"}) {
    CallerWith(emulation);
    EXPECT_EQ(Run([&](DoorProgram& door) {
                door.PrintAt({7, 33}, "here");
                EXPECT_EQ(Row(7).substr(32, 4), "here") << emulation;
              }),
              0);
  }
}

// Yellow and Brown|Bright produce the same bytes and the attribute 0x1E. Blink adds ESC[5m and the
// 0x80 bit (0x9E). Going from blinking to steady yellow sends ESC[0m first and then the whole
// colour again. White to Red on black sends ESC[0m then ESC[31m and nothing more. A background
// keeps only its base colour: Green|Bright|Blink gives 2 in the high nibble (0x2C). Setting the
// colour that is already current sends nothing. Avatar sends ^V^A followed by the attribute byte.
TEST_F(ModernDoor, ColoursWithBrightAndBlinkFlags) {
  const struct {
    std::string Emulation;
    std::optional<std::pair<Colour, Colour>> Before;  // a colour set first
    Colour Text, Background;
    std::string Sent;
    std::optional<uint8_t> Attr;  // the sysop's screen's colour afterwards; nothing: unchanged
  } cases[] = {
      {"1", {}, Colour::Yellow, Colour::Blue, "\x1B[1m\x1B[33m\x1B[44m", 0x1E},
      {"1", {}, Colour::Brown | Colour::Bright, Colour::Blue, "\x1B[1m\x1B[33m\x1B[44m", 0x1E},
      {"1",
       {},
       Colour::Yellow | Colour::Blink,
       Colour::Blue,
       "\x1B[1m\x1B[33m\x1B[44m\x1B[5m",
       0x9E},
      {"1", std::pair{Colour::Yellow | Colour::Blink, Colour::Blue}, Colour::Yellow, Colour::Blue,
       "\x1B[0m\x1B[1m\x1B[33m\x1B[44m", 0x1E},
      {"1", std::pair{Colour::White, Colour::Black}, Colour::Red, Colour::Black, "\x1B[0m\x1B[31m",
       0x04},
      {"1",
       {},
       Colour::LightRed,
       Colour::Green | Colour::Bright | Colour::Blink,
       "\x1B[1m\x1B[31m\x1B[42m",
       0x2C},
      {"1", std::pair{Colour::Yellow, Colour::Blue}, Colour::Yellow, Colour::Blue, "", 0x1E},
      {"2", {}, Colour::Yellow, Colour::Blue, "\x16\x01\x1E", 0x1E},
      {"2", {}, Colour::Yellow | Colour::Blink, Colour::Blue, "\x16\x01\x9E", 0x9E},
      {"0", {}, Colour::Yellow, Colour::Blue, "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Sent));
    CallerWith(c.Emulation);
    std::string sent;
    uint8_t before = 0, attr = 0;
    EXPECT_EQ(Run([&](DoorProgram& door) {
                if (c.Before) door.SetColour(c.Before->first, c.Before->second);
                // The attribute is read before the call, because for an ASCII caller (Attr
                // nullopt) the sysop's screen must keep that colour unchanged.
                before = door.Plain().screen.CurrentAttr;
                sent = SentBy([&] { door.SetColour(c.Text, c.Background); });
                attr = door.Plain().screen.CurrentAttr;
              }),
              0);
    EXPECT_EQ(sent, c.Sent);
    EXPECT_EQ(attr, c.Attr.value_or(before));
  }
}

TEST_F(ModernDoor, ABoxHasItsCornersAtItsTwoPositions) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              // The corners and edges are code page 437 box characters (0xC9, 0xBB, 0xC8, 0xBC for
              // the double corners). `true` asks for a shadow, which is drawn in 0xDB blocks.
              door.Box({3, 10}, {7, 30}, BoxStyle::Double, true);
              const VideoBuffer& video = sim.Video();
              EXPECT_EQ(video.At(3, 10).Char, 0xC9);
              EXPECT_EQ(video.At(3, 30).Char, 0xBB);
              EXPECT_EQ(video.At(7, 10).Char, 0xC8);
              EXPECT_EQ(video.At(7, 30).Char, 0xBC);
              EXPECT_EQ(video.At(5, 10).Char, 0xBA);
              EXPECT_EQ(video.At(3, 20).Char, 0xCD);
              // The shadow: two columns to the right, one row below.
              EXPECT_EQ(video.At(4, 31).Char, 0xDB);
              // The shadow sits one row below and two columns right, so on row 8 it starts at
              // column 12; column 11 stays blank.
              EXPECT_EQ(video.At(8, 12).Char, 0xDB);
              EXPECT_EQ(video.At(8, 11).Char, ' ');
              // With no style or shadow given, the box uses single-line corners (0xDA, 0xD9) and
              // casts no shadow: row 13 below it stays blank.
              door.Box({10, 1}, {12, 5});
              EXPECT_EQ(video.At(10, 1).Char, 0xDA);
              EXPECT_EQ(video.At(12, 5).Char, 0xD9);
              EXPECT_EQ(video.At(13, 3).Char, ' ');
            }),
            0);
}

// Caller bytes are decoded from ANSI sequences: ESC[H is Home and ESC[K is End, and both BS and
// DEL become Backspace. A sysop key with character 0 is decoded by its PC scan code (0x53 Delete,
// 0x48 Up). A sysop key with a character gives that character, whatever its scan code.
TEST_F(ModernDoor, KeysFromEitherSideAsKeyPresses) {
  const struct {
    std::string Caller;  // bytes the caller sends; empty: the sysop's key below
    KeyStroke Local;
    KeyPress Expected;
  } cases[] = {
      {"a", {}, {Key::Character, 'a'}},
      {"7", {}, {Key::Character, '7'}},
      {"\r", {}, {Key::Enter, 0}},
      {"\b", {}, {Key::Backspace, 0}},
      {"\x7F", {}, {Key::Backspace, 0}},
      {"\t", {}, {Key::Tab, 0}},
      {"\x1B[A", {}, {Key::Up, 0}},
      {"\x1B[B", {}, {Key::Down, 0}},
      {"\x1B[C", {}, {Key::Right, 0}},
      {"\x1B[D", {}, {Key::Left, 0}},
      {"\x1B[H", {}, {Key::Home, 0}},
      {"\x1B[K", {}, {Key::End, 0}},
      {"", {0, 0x53}, {Key::Delete, 0}},
      {"", {0, 0x48}, {Key::Up, 0}},
      {"", {'Q', 0x10}, {Key::Character, 'Q'}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Caller) + " " + std::to_string(c.Local.Scan));
    if (c.Caller.empty()) {
      // The sysop's key is pushed at tick 1, the same moment Type would deliver caller bytes, so
      // both arrive while WaitKey is waiting.
      sim.After(1, [&] { sim.PushKey(c.Local.Char, c.Local.Scan); });
    } else {
      Type(c.Caller);
    }
    KeyPress got;
    EXPECT_EQ(Run([&](DoorProgram& door) { got = door.WaitKey(); }), 0);
    EXPECT_EQ(got.Kind, c.Expected.Kind);
    EXPECT_EQ(got.Char, c.Expected.Char);
  }
}

// PollKey never waits: it gives nullopt when nothing is pending and takes one key per call, so a
// second call after "z" is empty again.
TEST_F(ModernDoor, PollKeyGivesNothingUntilAKeyIsThere) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              EXPECT_EQ(door.PollKey(), std::nullopt);
              sim.Caller.Send("z");
              EXPECT_EQ(door.PollKey(), (KeyPress{Key::Character, 'z'}));
              EXPECT_EQ(door.PollKey(), std::nullopt);
            }),
            0);
}

// Enter ends the field. Backspace removes the character before it. ESC throws away everything
// typed so far ("abc", ESC, "xy" gives "xy"). Characters beyond Length are ignored, and Capitals
// turns letters into upper case.
TEST_F(ModernDoor, AnInputFieldGivesWhatWasTyped) {
  const struct {
    InputField Field;
    std::string Typed, Expected;
  } cases[] = {
      {{}, "Arthur Dent\r", "Arthur Dent"},
      {{.Capitals = true}, "arthur\r", "ARTHUR"},
      {{.Length = 3}, "abcdef\r", "abc"},
      {{}, "abc\x1Bxy\r", "xy"},
      {{}, "ab\bc\r", "ac"},
      {{}, "\r", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Typed));
    // A fresh door is built for each case, and its Input reads the keys scheduled here for tick 1.
    Type(c.Typed);
    std::string got;
    EXPECT_EQ(Run([&](DoorProgram& door) { got = door.Input("Name: ", c.Field); }), 0);
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(ModernDoor, AnInputFieldShowsThePromptAndTheFieldInItsColours) {
  Type("Hi\r");
  EXPECT_EQ(Run([&](DoorProgram& door) {
              door.MoveTo({4, 1});
              // The prompt "Say: " fills columns 1–5, so the five-column field covers columns
              // 6–10. It is painted in yellow on red (0x4E), and column 11 falls back to light
              // grey on black (0x07).
              door.Input("Say: ", {.Length = 5, .Text = Colour::Yellow, .Background = Colour::Red});
              EXPECT_EQ(Row(4).substr(0, 10), "Say: Hi   ");
              EXPECT_EQ(sim.Video().At(4, 6).Attr, 0x4E);
              EXPECT_EQ(sim.Video().At(4, 10).Attr, 0x4E);
              EXPECT_EQ(sim.Video().At(4, 11).Attr, 0x07);
            }),
            0);
}

// A number is returned only when the whole entry parses and lies within Min..Max: "101", "0", "4x"
// and an empty entry give nullopt, while a leading space and a minus sign are accepted. With a
// maximum of 9, "12" gives 1: only the first digit is kept, just as Input with Length 3 keeps only
// "abc".
TEST_F(ModernDoor, ANumberFieldGivesANumberInRangeOrNothing) {
  const struct {
    int Min, Max;
    std::string Typed;
    std::optional<int> Expected;
  } cases[] = {
      {1, 100, "42\r", 42},
      {1, 100, "100\r", 100},
      {1, 100, "101\r", std::nullopt},
      {1, 100, "0\r", std::nullopt},
      {1, 100, "4x\r", std::nullopt},
      {1, 100, "\r", std::nullopt},
      {1, 100, " 7\r", 7},
      {-10, 10, "-7\r", -7},
      {1, 9, "12\r", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Typed));
    Type(c.Typed);
    // Starting from -999 shows whether Run ever assigned the result: nullopt can only have come
    // from InputNumber.
    std::optional<int> got = -999;
    EXPECT_EQ(Run([&](DoorProgram& door) { got = door.InputNumber("Number: ", c.Min, c.Max); }), 0);
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(ModernDoor, AFixedFormatFieldAndATextOfSeveralLines) {
  Type("5551234567\r");
  EXPECT_EQ(Run([&](DoorProgram& door) {
              // Each 9 in the mask takes one digit and the other characters are filled in, so ten
              // typed digits give "(555) 123-4567".
              EXPECT_EQ(door.InputMask("(999) 999-9999"), "(555) 123-4567");
            }),
            0);
  // The second Run schedules its own keys. Words wrap at Width 10: "one two three" would be 13
  // characters, so "three" starts the second line and "three four" fills it exactly. "five" is the
  // third line, and the last Enter goes to no line, since 3 lines are already taken.
  Type("one two three four\rfive\r\r");
  std::vector<std::string> lines;
  EXPECT_EQ(Run([&](DoorProgram& door) { lines = door.InputLines({.Lines = 3, .Width = 10}); }), 0);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "one two");
  EXPECT_EQ(lines[1], "three four");
}

// Ask ignores keys not in its list, matches letters in either case and returns the key as the list
// spells it ('b' typed, 'B' returned). It echoes nothing: only the prompt is sent.
TEST_F(ModernDoor, AskTakesOnlyItsKeys) {
  Type("xzb");
  char got = 0;
  std::string sent;
  EXPECT_EQ(
      Run([&](DoorProgram& door) { sent = SentBy([&] { got = door.Ask("Go where? ", "aB"); }); }),
      0);
  EXPECT_EQ(got, 'B');
  EXPECT_EQ(sent, "Go where? ");

  // The yes and no keys of AskYesNo come from DoorText::MoreYesKey and MoreNoKey; keys that are
  // neither, such as the 'q' in "qy", are skipped.
  const struct {
    std::map<DoorText::Entry, std::string> Texts;
    std::string Typed;
    bool Expected;
  } yes_no[] = {
      {{}, "qy", true},
      {{}, "N", false},
      {{{DoorText::MoreYesKey, "J"}}, "yj", true},
      {{{DoorText::MoreYesKey, "J"}, {DoorText::MoreNoKey, "K"}}, "nk", false},
  };
  for (const auto& c : yes_no) {
    SCOPED_TRACE(c.Typed);
    Type(c.Typed);
    // Starts opposite to the expected answer, so a Run that never assigns it fails the check.
    bool answer = !c.Expected;
    EXPECT_EQ(
        Run([&](DoorProgram& door) { answer = door.AskYesNo("Again? "); }, {.Texts = c.Texts}), 0);
    EXPECT_EQ(answer, c.Expected);
  }
}

// First is the choice highlighted at the start. Right moves to the next choice and Left from the
// first wraps to the last. Each space moves on one choice and wraps too: from 1, two spaces give 2
// and then 0.
TEST_F(ModernDoor, ChooseGivesAnIndexOrTheChoicesValue) {
  enum class Level { Easy, Normal, Hard };
  const struct {
    std::string Typed;
    int First;
    int Index;
    Level Value;
  } cases[] = {
      {"\r", 0, 0, Level::Easy}, {"\x1B[C\r", 0, 1, Level::Normal}, {"\x1B[D\r", 0, 2, Level::Hard},
      {"\r", 2, 2, Level::Hard}, {"  \r", 1, 0, Level::Easy},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Typed));
    Type(c.Typed);
    // Two Choose calls run in one door, so the keys are sent twice: once at tick 1 for the first
    // call and again at tick 30 for the second.
    Type(c.Typed, 30);
    std::optional<int> index;
    std::optional<Level> value;
    EXPECT_EQ(Run([&](DoorProgram& door) {
                index = door.Choose({"Easy", "Normal", "Hard"}, c.First);
                value = door.Choose<Level>(
                    {{Level::Easy, "Easy"}, {Level::Normal, "Normal"}, {Level::Hard, "Hard"}},
                    c.First);
              }),
              0);
    EXPECT_EQ(index, c.Index);
    EXPECT_EQ(value, c.Value);
  }
}

// Empty lists return nullopt without painting anything, Lightbar with only a title included.
TEST_F(ModernDoor, NothingToChooseFromGivesNothingAndSendsNothing) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              std::string sent = SentBy([&] {
                EXPECT_EQ(door.Choose({}), std::nullopt);
                EXPECT_EQ(door.Choose<int>({}), std::nullopt);
                EXPECT_EQ(door.Lightbar({.Title = "Empty"}), std::nullopt);
              });
              EXPECT_EQ(sent, "");
            }),
            0);
}

// A letter picks the choice it starts with, in either case, and a letter that starts none ("x") is
// ignored. Up from the first choice wraps to the last, and Enter takes the highlighted choice,
// which is the first one at the start.
TEST_F(ModernDoor, ALightbarMenuPicksByLetterOrByCursor) {
  const struct {
    std::string Typed;
    int Expected;
  } cases[] = {{"S", 1}, {"q", 2}, {"xp", 0}, {"\x1B[B\x1B[B\r", 2}, {"\x1B[A\r", 2}, {"\r", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.Typed));
    Type(c.Typed);
    std::optional<int> got;
    EXPECT_EQ(Run([&](DoorProgram& door) {
                got = door.Lightbar(
                    {.Title = "Main", .Choices = {"Play", "Scores", "Quit"}, .TopRow = 6});
                EXPECT_TRUE(OnScreen("Main"));
              }),
              0);
    EXPECT_EQ(got, c.Expected);
  }
}

// A picture with lines long enough that it is many blocks of the display.
std::string Picture(char fill) {
  // Clears the screen, then 20 lines of 60 characters, each ended by CR LF: 4 + 20 × 62 = 1244
  // bytes.
  std::string picture = "\x1B[2J";
  for (int row = 0; row < 20; ++row) picture += std::string(60, fill) + "\r\n";
  return picture;
}

// With no hot keys, or a typed key that is not one, the picture is sent whole and nullopt comes
// back. A hot key stops the sending early, within the first 100 bytes, and comes back in the case
// the hot-key list spells it ('q' gives 'Q', 'b' gives 'B').
TEST_F(ModernDoor, APictureIsShownWholeOrUntilAHotKey) {
  const std::string title = Picture('#');
  const struct {
    const char* Name;
    std::string Keys, Typed;
    bool Whole;
    std::optional<char> Expected;
  } cases[] = {
      {"no keys", "", "", true, std::nullopt},
      {"no keys, the caller types", "", "q", true, std::nullopt},
      {"a hot key pressed", "Q", "q", false, 'Q'},
      {"one of several", "abc", "b", false, 'B'},
      {"a key that is no hot key", "Q", "x", true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Added in capitals and opened as "/art/title.ans", so the simulated disk finds it whatever
    // the case of the name.
    sim.Disk.AddFile("/art/TITLE.ANS", title);
    if (!c.Typed.empty()) Type(c.Typed);
    std::optional<char> got = '?';
    std::string sent;
    EXPECT_EQ(Run([&](DoorProgram& door) {
                // Two ticks let the key scheduled for tick 1 arrive before ShowPicture starts
                // sending.
                WaitTicks(door.Plain(), 2);  // the caller's key is there before the picture
                sent = SentBy([&] { got = door.ShowPicture("/art/title.ans", c.Keys); });
              }),
              0);
    EXPECT_EQ(got, c.Expected);
    EXPECT_EQ(sent == title, c.Whole) << sent.size();
    if (!c.Whole) {
      EXPECT_LT(sent.size(), 100u);
    }
  }
}

// A missing file returns nullopt and tells the caller "Data file not found.", rather than stopping
// the door.
TEST_F(ModernDoor, AMissingPictureIsToldToTheCaller) {
  std::optional<char> got = '?';
  EXPECT_EQ(Run([&](DoorProgram& door) { got = door.ShowPicture("/art/NONE.ANS", "Q"); }), 0);
  EXPECT_EQ(got, std::nullopt);
  EXPECT_NE(sim.Caller.FromDoor.find("Data file not found."), std::string::npos);
}

// ShowScreen takes a name without extension. An ANSI or Avatar caller gets the .ANS file when
// there is one; an ASCII caller, or any caller when there is no .ANS, gets the .ASC file.
TEST_F(ModernDoor, AScreenIsChosenByTheCallersEmulation) {
  const struct {
    std::string Emulation;
    bool Ansi;  // whether there is an .ANS file
    std::string Expected;
  } cases[] = {
      {"1", true, "ansi"}, {"2", true, "ansi"}, {"0", true, "plain"}, {"1", false, "plain"}};
  int screen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Emulation + (c.Ansi ? " with .ANS" : ""));
    CallerWith(c.Emulation);
    // Each case uses its own name because the disk keeps files from earlier cases; the case
    // without an .ANS would otherwise find the previous case's file.
    std::string base = "/art/MENU" + std::to_string(++screen);
    if (c.Ansi) sim.Disk.AddFile(base + ".ANS", "\x1B[1mansi picture");
    sim.Disk.AddFile(base + ".ASC", "plain picture");
    std::string sent;
    EXPECT_EQ(Run([&](DoorProgram& door) { sent = SentBy([&] { door.ShowScreen(base); }); }), 0);
    EXPECT_NE(sent.find(c.Expected + " picture"), std::string::npos) << sent;
  }
}

TEST_F(ModernDoor, ATextFileStopsAtEachScreenfulForMore) {
  std::string text;
  for (int line = 1; line <= 30; ++line) text += "line " + std::to_string(line) + "\r\n";
  sim.Disk.AddFile("/NEWS.TXT", text);
  Type("\r", 20);
  EXPECT_EQ(Run([&](DoorProgram& door) { door.ShowText("/NEWS.TXT"); }), 0);
  const std::string& sent = sim.Caller.FromDoor;
  EXPECT_EQ(Count(sent, "More Y/n? "), 1u);
  EXPECT_NE(sent.find("line 30\r\n"), std::string::npos);
  EXPECT_LT(sent.find("line 20\r\n"), sent.find("More Y/n? "));
}

// Update reads the whole file, passes it to the function and writes back what the function
// returns, all under the lock. Two updates therefore append in order.
TEST_F(ModernDoor, ASharedFileIsUpdatedUnderItsLock) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              SharedDataFile scores = door.Shared("/DATA/SCORES.DAT");
              scores.Update([](std::string all) { return all + "Zaphod 100\r\n"; });
              scores.Update([](std::string all) { return all + "Arthur 50\r\n"; });
              EXPECT_EQ(scores.Read(), "Zaphod 100\r\nArthur 50\r\n");
              {
                // The exclusive lock lives until the closing brace, so it is released before the
                // second open reads the file.
                SharedLock lock = scores.Lock(LockMode::Exclusive);
                scores.Replace("cleared\r\n");
              }
              // Another node's open of the same file reads what this one wrote.
              SharedData other(door.Plain(), "/data/scores.dat");
              // Opened with a lower-case path, it still reads the file written through the
              // upper-case name.
              EXPECT_EQ(other.Read(), "cleared\r\n");
            }),
            0);
}

TEST_F(ModernDoor, ALockAnotherNodeHoldsIsWaitedForUntilItsTimeOut) {
  std::optional<SharedDataError::Reason> why;
  uint32_t waited = 0;
  EXPECT_EQ(Run([&](DoorProgram& door) {
              SharedDataFile mine = door.Shared("/SCORES.DAT");
              SharedData other(door.Plain(), "/SCORES.DAT");
              // The second open holds the whole file exclusively for the rest of the body, so
              // `mine` cannot get its lock.
              SharedLock held = other.LockAll(door.Plain(), LockMode::Exclusive);
              uint32_t start = sim.TickCount();
              try {
                // Update gives up after its 500 ms and throws SharedDataError with TimedOut. The
                // function never runs, so "lost" is never written and the file stays empty.
                mine.Update([](std::string all) { return all + "lost"; },
                            std::chrono::milliseconds(500));
              } catch (const SharedDataError& error) {
                why = error.Why();
              }
              waited = sim.TickCount() - start;
              EXPECT_EQ(other.Read(), "");
            }),
            0);
  EXPECT_EQ(why, SharedDataError::Reason::TimedOut);
  // Half a second is nine ticks and a bit: ten tries a tick apart.
  EXPECT_GE(waited, 9u);
  EXPECT_LE(waited, 12u);
}

// Records are 8 bytes each and numbered from 0. Writing record 2 makes the file three records
// long. Record 0, never written, reads as eight NUL bytes, and a record past the end reads as
// nullopt.
TEST_F(ModernDoor, ASharedFileOfRecords) {
  EXPECT_EQ(Run([&](DoorProgram& door) {
              SharedDataFile players = door.Shared("/PLAYERS.DAT", 8);
              {
                SharedLock lock = players.LockRecord(2);
                players.WriteRecord(2, "Zaphod  ");
              }
              EXPECT_EQ(players.RecordCount(), 3u);
              EXPECT_EQ(players.ReadRecord(2), "Zaphod  ");
              EXPECT_EQ(players.ReadRecord(0), std::string(8, '\0'));
              EXPECT_EQ(players.ReadRecord(3), std::nullopt);
            }),
            0);
}

// Notes its destruction, and whether the door was still open then.
struct SetOnDestruction {
  // Held by reference, so the destructor can still reach the door object while the body unwinds.
  DoorProgram& Program;
  bool& Flag;
  bool& OpenThen;
  // Notes the destruction through Flag, and records in OpenThen whether the door was still open at
  // that moment.
  ~SetOnDestruction() {
    Flag = true;
    OpenThen = Program.IsOpen();
  }
};

// Each way of ending must unwind the body: the local object is destroyed, "after" is never sent,
// the end message appears and Run returns 0. The caller hangs up by dropping carrier at tick 20
// while WaitKey waits. The sysop's Alt-X is scan code 0x2D pushed with the Alt flag. Running out
// of time comes from a one-minute limit while the body waits for keys forever.
TEST_F(ModernDoor, EveryWayOutUnwindsTheBody) {
  const struct {
    const char* Name;
    std::function<void(SimMachine&)> Before;
    std::function<void(DoorProgram&)> End;
  } ways[] = {
      {"End", [](SimMachine&) {}, [](DoorProgram& door) { door.End(); }},
      {"Fail", [](SimMachine&) {}, [](DoorProgram& door) { door.Fail("No monsters."); }},
      {"the caller hangs up",
       [](SimMachine& sim) { sim.After(20, [&sim] { sim.Caller.Carrier = false; }); },
       [](DoorProgram& door) { door.WaitKey(); }},
      {"the sysop's Alt-X",
       [](SimMachine& sim) { sim.After(20, [&sim] { sim.PushKey(0, 0x2D, true); }); },
       [](DoorProgram& door) { door.WaitKey(); }},
      {"the time runs out", [](SimMachine&) {},
       [](DoorProgram& door) {
         door.SetMinutesLeft(1);
         for (;;) door.WaitKey();
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.Name);
    bool destroyed = false, open_then = true;
    // Schedules what happens from outside (a dropped carrier, a sysop key) before Run, so it
    // happens while the body waits.
    way.Before(sim);
    int code = Run([&](DoorProgram& door) {
      SetOnDestruction flag{door, destroyed, open_then};
      door.PrintLine("before");
      way.End(door);
      door.PrintLine("after");
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(destroyed);
    EXPECT_NE(sim.Caller.FromDoor.find("before"), std::string::npos);
    EXPECT_EQ(sim.Caller.FromDoor.find("after"), std::string::npos);
    EXPECT_TRUE(OnScreen("Tallowick door has ended."));
    // The door had ended before its objects were destroyed.
    EXPECT_FALSE(open_then);
    // A fresh caller brings back the carrier and empties FromDoor, so the next way starts
    // connected and its "before" and "after" checks see only its own output.
    sim.Caller = SimCaller();
  }
}

// Fail shows its text as an error on the sysop's screen but reports no problem. A thrown
// exception, including the one Choose throws for eleven choices, is shown the same way and also
// reported once, with its what() text. Anything that is not a std::exception gets a fixed text.
// Run returns 0 in every case.
TEST_F(ModernDoor, FailAndAnExceptionTellTheSysopWhatWentWrong) {
  const struct {
    const char* Name;
    std::function<void(DoorProgram&)> Body;
    std::string Shown, Reported;
  } cases[] = {
      {"Fail", [](DoorProgram& door) { door.Fail("No monsters."); }, "ERROR: No monsters.", ""},
      {"an exception", [](DoorProgram&) { throw std::runtime_error("the cave collapsed"); },
       "ERROR: the cave collapsed", "the door ended on an exception: the cave collapsed"},
      {"a misused routine",
       [](DoorProgram& door) { door.Choose(std::vector<std::string>(11, "x")); },
       "ERROR: DoorProgram::Choose: at most ten choices",
       "the door ended on an exception: DoorProgram::Choose: at most ten choices"},
      {"an exception of no standard kind", [](DoorProgram&) { throw 42; },
       "ERROR: an exception that is no std::exception",
       "the door ended on an exception: an exception that is no std::exception"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Problems builds up over the whole test, so it is cleared for each case to compare against
    // that case alone.
    sim.Problems.clear();
    EXPECT_EQ(Run(c.Body), 0);
    // The error stays on the sysop's screen, the end message under it.
    EXPECT_TRUE(OnScreen(c.Shown));
    EXPECT_TRUE(OnScreen("Tallowick door has ended."));
    if (c.Reported.empty()) {
      EXPECT_TRUE(sim.Problems.empty());
    } else {
      EXPECT_EQ(sim.Problems, std::vector<std::string>{c.Reported});
    }
  }
}

// Every routine of the interface, called on a door object.
struct Routine {
  const char* Name;
  std::function<void(DoorProgram&)> Call;
};

// Each Name is exactly the prefix expected in the problem text, so the two misuse tests below
// compare Name + suffix.
std::vector<Routine> EveryRoutine() {
  return {
      {"DoorProgram::End", [](DoorProgram& d) { d.End(); }},
      {"DoorProgram::Fail", [](DoorProgram& d) { d.Fail("x"); }},
      {"DoorProgram::Caller", [](DoorProgram& d) { d.Caller(); }},
      {"DoorProgram::MinutesLeft", [](DoorProgram& d) { d.MinutesLeft(); }},
      {"DoorProgram::TimeLeft", [](DoorProgram& d) { d.TimeLeft(); }},
      {"DoorProgram::SetMinutesLeft", [](DoorProgram& d) { d.SetMinutesLeft(3); }},
      {"DoorProgram::Print", [](DoorProgram& d) { d.Print("x"); }},
      {"DoorProgram::PrintLine", [](DoorProgram& d) { d.PrintLine("x"); }},
      {"DoorProgram::PrintAt",
       [](DoorProgram& d) {
         d.PrintAt({1, 1}, "x");
       }},
      {"DoorProgram::PrintCentred", [](DoorProgram& d) { d.PrintCentred("x"); }},
      {"DoorProgram::SetColour", [](DoorProgram& d) { d.SetColour(Colour::Red); }},
      {"DoorProgram::ResetColour", [](DoorProgram& d) { d.ResetColour(); }},
      {"DoorProgram::MoveTo",
       [](DoorProgram& d) {
         d.MoveTo({2, 2});
       }},
      {"DoorProgram::ClearScreen", [](DoorProgram& d) { d.ClearScreen(); }},
      {"DoorProgram::Bell", [](DoorProgram& d) { d.Bell(); }},
      {"DoorProgram::Box",
       [](DoorProgram& d) {
         d.Box({1, 1}, {3, 3});
       }},
      {"DoorProgram::WaitKey", [](DoorProgram& d) { d.WaitKey(); }},
      {"DoorProgram::PollKey", [](DoorProgram& d) { d.PollKey(); }},
      {"DoorProgram::Ask", [](DoorProgram& d) { d.Ask("?", "Y"); }},
      {"DoorProgram::AskYesNo", [](DoorProgram& d) { d.AskYesNo("?"); }},
      {"DoorProgram::Input", [](DoorProgram& d) { d.Input("?"); }},
      {"DoorProgram::InputNumber", [](DoorProgram& d) { d.InputNumber("?", 1, 9); }},
      {"DoorProgram::InputMask", [](DoorProgram& d) { d.InputMask("99"); }},
      {"DoorProgram::InputLines", [](DoorProgram& d) { d.InputLines(); }},
      {"DoorProgram::Choose",
       [](DoorProgram& d) {
         d.Choose({"a", "b"});
       }},
      {"DoorProgram::Lightbar", [](DoorProgram& d) { d.Lightbar({.Choices = {"A"}}); }},
      {"DoorProgram::ShowPicture", [](DoorProgram& d) { d.ShowPicture("X.ANS"); }},
      {"DoorProgram::ShowScreen", [](DoorProgram& d) { d.ShowScreen("X"); }},
      {"DoorProgram::ShowText", [](DoorProgram& d) { d.ShowText("X.TXT"); }},
      {"DoorProgram::ProgramFolder", [](DoorProgram& d) { d.ProgramFolder(); }},
      {"DoorProgram::Shared", [](DoorProgram& d) { d.Shared("X.DAT"); }},
      {"DoorProgram::Plain", [](DoorProgram& d) { d.Plain(); }},
  };
}

// A door object that is constructed but never run is not open. Each routine then stops the program
// with kMisuseExitCode and reports its own name, and nothing reaches the caller.
TEST_F(ModernDoor, EveryRoutineCalledBeforeTheDoorIsOpenStopsTheProgram) {
  for (const Routine& routine : EveryRoutine()) {
    SCOPED_TRACE(routine.Name);
    sim.Problems.clear();
    // A new object for each routine, since a stopped call leaves the previous one behind.
    DoorProgram door(sim);
    EXPECT_EQ(ExitCodeOf([&] { routine.Call(door); }), kMisuseExitCode);
    EXPECT_EQ(sim.Problems, std::vector<std::string>{std::string(routine.Name) +
                                                     ": called before the door was open (only "
                                                     "inside DoorProgram::Run)"});
    EXPECT_FALSE(door.IsOpen());
    EXPECT_EQ(sim.Caller.FromDoor, "");
  }
}

// After Run has returned, the door has ended. Each routine stops the program again, now with the
// "after" message, and sends nothing more: FromDoor keeps its size from before the call.
TEST_F(ModernDoor, EveryRoutineCalledAfterTheDoorEndedStopsTheProgram) {
  for (const Routine& routine : EveryRoutine()) {
    SCOPED_TRACE(routine.Name);
    sim.Problems.clear();
    DoorProgram door(sim);
    EXPECT_EQ(door.Run([](DoorProgram&) {}), 0);
    size_t sent = sim.Caller.FromDoor.size();
    EXPECT_EQ(ExitCodeOf([&] { routine.Call(door); }), kMisuseExitCode);
    EXPECT_EQ(sim.Problems, std::vector<std::string>{std::string(routine.Name) +
                                                     ": called after the door had ended"});
    EXPECT_EQ(sim.Caller.FromDoor.size(), sent);
  }
}

// The shared file is moved out of the body into an optional that outlives Run. Every method tried
// on it afterwards stops the program and names itself. The record size is 4, so "1234" is exactly
// one record.
TEST_F(ModernDoor, ASharedFileKeptPastTheDoorsEndStopsTheProgram) {
  const struct {
    const char* Name;
    std::function<void(SharedDataFile&)> Call;
  } cases[] = {
      {"SharedDataFile::Lock", [](SharedDataFile& f) { (void)f.Lock(); }},
      {"SharedDataFile::LockRecord", [](SharedDataFile& f) { (void)f.LockRecord(0); }},
      {"SharedDataFile::Read", [](SharedDataFile& f) { f.Read(); }},
      {"SharedDataFile::Replace", [](SharedDataFile& f) { f.Replace("x"); }},
      {"SharedDataFile::RecordCount", [](SharedDataFile& f) { f.RecordCount(); }},
      {"SharedDataFile::ReadRecord", [](SharedDataFile& f) { f.ReadRecord(0); }},
      {"SharedDataFile::WriteRecord", [](SharedDataFile& f) { f.WriteRecord(0, "1234"); }},
      {"SharedDataFile::Update",
       [](SharedDataFile& f) { f.Update([](std::string s) { return s; }); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    sim.Problems.clear();
    std::optional<SharedDataFile> kept;
    DoorProgram door(sim);
    // The file is emplaced inside the body, where Shared is allowed; only later use of it is
    // misuse.
    EXPECT_EQ(door.Run([&](DoorProgram& d) { kept.emplace(d.Shared("/KEPT.DAT", 4)); }), 0);
    EXPECT_EQ(ExitCodeOf([&] { c.Call(*kept); }), kMisuseExitCode);
    EXPECT_EQ(sim.Problems,
              std::vector<std::string>{std::string(c.Name) + ": called after the door had ended"});
  }
}

TEST_F(ModernDoor, ADoorObjectRunsOneDoor) {
  DoorProgram door(sim);
  int inner = -1;
  // Run inside Run: the program stops there (on this machine the stop
  // reaches the outer Run, which hands its code back).
  EXPECT_EQ(door.Run([&](DoorProgram& d) { inner = d.Run([](DoorProgram&) {}); }), kMisuseExitCode);
  // The inner Run stopped the program before returning, so `inner` keeps -1. The stop ran up
  // through the outer body, and the outer Run handed back kMisuseExitCode.
  EXPECT_EQ(inner, -1);
  EXPECT_EQ(sim.Problems, std::vector<std::string>{
                              "DoorProgram::Run: called while the door was open (a door object "
                              "runs one door)"});
  sim.Problems.clear();
  // The second Run happens outside any Run, so its stop escapes as SimExit and ExitCodeOf catches
  // it.
  EXPECT_EQ(ExitCodeOf([&] { door.Run([](DoorProgram&) {}); }), kMisuseExitCode);
  EXPECT_EQ(sim.Problems, std::vector<std::string>{
                              "DoorProgram::Run: called again after the door had ended (a door "
                              "object runs one door)"});
}

// Options are checked when the door object is constructed, before any Run. Durations are checked
// in seconds: 10 hours shows as 36000, above 32767. A Texts entry outside 1–37 is refused too. The
// problem is prefixed with "DoorProgram: DoorOptions: ".
TEST_F(ModernDoor, OptionsOutOfRangeStopTheProgramAtOnce) {
  const struct {
    DoorOptions Options;
    std::string Problem;
  } cases[] = {
      {{.Settings = {.Rows = 0}}, "Settings.Rows is 0; it must be 1 to 25"},
      {{.Settings = {.Rows = 26}}, "Settings.Rows is 26; it must be 1 to 25"},
      {{.Settings = {.IdleLimit = std::chrono::seconds(0)}},
       "Settings.IdleLimit is 0; it must be 1 to 32767"},
      {{.Settings = {.LowTimeWarning = std::chrono::seconds(-1)}},
       "Settings.LowTimeWarning is -1; it must be 0 to 32767"},
      {{.Settings = {.PauseLimit = std::chrono::hours(10)}},
       "Settings.PauseLimit is 36000; it must be 0 to 32767"},
      {{.Settings = {.ShellRow = 30}}, "Settings.ShellRow is 30; it must be 1 to 25"},
      {{.Settings = {.ConnectionColumn = 81}},
       "Settings.ConnectionColumn is 81; it must be 1 to 80"},
      {{.Texts = {{static_cast<DoorText::Entry>(38), "x"}}},
       "Texts has an entry 38; the texts are 1 to 37"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Problem);
    sim.Problems.clear();
    // Constructing the object is enough to stop the program, so construction itself is wrapped in
    // ExitCodeOf.
    EXPECT_EQ(ExitCodeOf([&] { DoorProgram door(sim, c.Options); }), kMisuseExitCode);
    EXPECT_EQ(sim.Problems, std::vector<std::string>{"DoorProgram: DoorOptions: " + c.Problem});
  }
}

}  // namespace
}  // namespace tallowick

// A UTF-8 VT caller's terminal painted from the sysop's window: a plain
// libvterm (form feed a line feed, ESC [ 2 J not homing, the wrap deferred)
// fed what the door sent shows the window cell for cell.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "display/probe.h"
#include "display/terminal.h"
#include "input/keys.h"
#include "screen/output.h"
#include "support/bbs_terminal.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

// A door whose caller has a UTF-8 VT terminal, and that terminal: every tick
// it takes what the door sent and sends back what it answers.
struct PaintedDoor : OpenSimDoor {
  // The terminal at the far end: a VT terminal, or a BBS terminal.
  std::unique_ptr<BbsTerminal> far_end;
  BbsTerminal& terminal;
  bool answers = true;  // whether it answers questions
  size_t fed = 0;

  explicit PaintedDoor(const char* setting = "utf8", bool vt = true)
      : far_end(std::make_unique<BbsTerminal>(!vt)), terminal(*far_end) {
    sim.Env["TALLOWICK_TERMINAL"] = setting;
    Pump();
  }
  void Pump() {
    sim.After(1, [this] {
      Feed();
      Pump();
    });
  }
  // The terminal takes what the door sent and answers.
  void Feed() {
    terminal.Feed(std::string_view(sim.Caller.FromDoor).substr(fed));
    fed = sim.Caller.FromDoor.size();
    std::string answer = terminal.TakeAnswers();
    if (answers) sim.Caller.Send(answer);
  }
  // The door waits (and so paints), then the terminal takes it all.
  void Settle() {
    WaitTicks(door, 1);
    Feed();
  }
  // The first difference between the caller's screen and the window, or "".
  std::string Difference() {
    for (int row = 1; row <= door.session.DoorRows; ++row) {
      for (int column = 1; column <= 80; ++column) {
        const Cell cell = sim.Video().At(row, column);
        const Seen seen = terminal.At(row, column);
        const char32_t glyph = cell.Char == 0 ? U' ' : Cp437ToUnicode(cell.Char);
        if (seen.Char != glyph || seen.Fg != (cell.Attr & 15) || seen.Bg != ((cell.Attr >> 4) & 7)) {
          std::string want;
          AppendUtf8(want, glyph);
          return "row " + std::to_string(row) + " column " + std::to_string(column) + ": caller " +
                 Describe(seen) + ", window '" + want + "' attr " + std::to_string(cell.Attr);
        }
      }
    }
    auto [row, column] = terminal.Cursor();
    if (row != sim.Video().CursorRow || column != sim.Video().CursorColumn) {
      return "cursor " + std::to_string(row) + "," + std::to_string(column);
    }
    return "";
  }
};

// Texts whose bytes a VT terminal would show otherwise than the window does.
TEST(CallerScreen, TheCallerSeesTheWindowCellForCell) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"form feed", "abc\r\ndef\x0Cghi"},
      {"ESC [ 2 J homes", "abc\r\n\r\n   x" + ESC + "[2Jhome"},
      {"the wrap at column 80", ESC + "[5;75Habcdefghij"},
      {"the form feed's colour", ESC + "[1;33;44m\x0C" "coloured"},
      {"code page 437", "\xC9\xCD\xBB \xB0\xB1\xB2\xDB \x01\x02\x03 \x9B\xE1"},
      {"control glyphs", std::string("a\x00" "b\x07" "c\x1A" "d", 8)},
      {"Avatar codes", "\x16\x01\x1E" "Avatar\x16\x08\x0A\x0A" "there\x19" "x\x05"},
      {"scrolling", std::string(30, '\n') + "bottom"},
      {"colours", ESC + "[0;1;31mbright red " + ESC + "[5;42mblink on green" + ESC + "[0m plain"},
  };
  for (const auto& c : cases) {
    PaintedDoor t;
    t.settings[DoorSetting::AvatarLocal] = 1;
    ASSERT_EQ(t.Open(), -1);
    ASSERT_TRUE(t.door.caller_screen) << c.what;
    ASSERT_EQ(t.RunToExit([&] {
      SendString(t.door, c.text);
      t.Settle();
    }), -1);
    EXPECT_EQ(t.Difference(), "") << c.what;
    // The status rows are the sysop's alone.
    EXPECT_EQ(t.terminal.Row(25), std::u32string(80, U' ')) << c.what;
  }
}

// A line typed key by key: each echo is on the caller's screen by the time
// the next key comes.
TEST(CallerScreen, EachEchoIsPaintedBeforeTheNextKey) {
  PaintedDoor t;
  ASSERT_EQ(t.Open(), -1);
  const std::string typed = "hello";
  std::vector<std::string> differences;
  for (size_t i = 0; i < typed.size(); ++i) {
    t.sim.After(static_cast<uint32_t>(3 * (i + 1)), [&t, &typed, &differences, i] {
      t.Feed();
      differences.push_back(t.Difference());
      t.sim.Caller.Send(typed.substr(i, 1));
    });
  }
  ASSERT_EQ(t.RunToExit([&] {
    for (size_t i = 0; i < typed.size(); ++i) SendString(t.door, GetKeyWait(t.door));
    t.Settle();
  }), -1);
  differences.push_back(t.Difference());
  EXPECT_EQ(differences, std::vector<std::string>(typed.size() + 1));
  EXPECT_EQ(t.terminal.Row(1).substr(0, 5), U"hello");
}

// What is meant for the caller's terminal itself reaches it: the bell, and
// the position question of the terminal probe, answered from where the
// window's cursor is, so a VT caller gets the verdict a BBS terminal gets.
TEST(CallerScreen, TheBellAndTheProbesQuestionPassThrough) {
  PaintedDoor t;
  ASSERT_EQ(t.Open(), -1);
  size_t before = t.sim.Caller.FromDoor.size();
  ASSERT_EQ(t.RunToExit([&] {
    SendString(t.door, "ring");
    SendBell(t.door);
  }), -1);
  std::string sent = t.sim.Caller.FromDoor.substr(before);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent.back(), '\x07');
  EXPECT_NE(sent.find("ring"), std::string::npos);  // painted before the bell

  // A BBS terminal without Avatar is told ANSI. A VT caller is answered from
  // the window's cursor: it sees Avatar codes whenever the sysop's screen
  // draws them, and is told so.
  const struct {
    bool vt;
    int avatar_local;
    const char* verdict;
  } probes[] = {{false, 0, "ANSI"}, {false, 1, "ANSI"}, {true, 0, "ANSI"}, {true, 1, "Avatar/0+"}};
  for (const auto& c : probes) {
    PaintedDoor probe(c.vt ? "utf8" : "bbs", c.vt);
    probe.settings[DoorSetting::AvatarLocal] = static_cast<int16_t>(c.avatar_local);
    ASSERT_EQ(probe.Open(), -1);
    ASSERT_EQ(probe.RunToExit([&] { ProbeTerminal(probe.door); }), -1);
    std::string verdict = c.verdict;
    EXPECT_EQ(std::string(probe.sim.Video().RowText(1)).substr(0, verdict.size()), verdict)
        << c.vt << " " << c.avatar_local;
  }
}

// The family as the door finds it when it opens, by the setting or, in
// auto, by the probe; a plain-text caller is never probed.
TEST(DetectTerminal, TheSettingAndTheProbe) {
  const struct {
    const char* setting;
    const char* emulation;
    int answer;  // 0 nobody answers, 1 a BBS terminal, 2 a VT terminal
    TerminalFamily family;
    bool probed;
  } cases[] = {
      {"auto", "1", 2, TerminalFamily::Utf8, true},
      {"AUTO", "2", 2, TerminalFamily::Utf8, true},
      {"auto", "1", 1, TerminalFamily::Bbs, true},
      {"auto", "1", 0, TerminalFamily::Bbs, true},
      {"", "1", 2, TerminalFamily::Utf8, true},  // unset is auto
      {"auto", "0", 2, TerminalFamily::Bbs, false},
      {"utf8", "1", 1, TerminalFamily::Utf8, false},
      {"utf8", "0", 0, TerminalFamily::Utf8, false},
      {"bbs", "1", 2, TerminalFamily::Bbs, false},
  };
  for (const auto& c : cases) {
    PaintedDoor t(c.setting, c.answer != 1);
    if (*c.setting == '\0') t.sim.Env.erase("TALLOWICK_TERMINAL");
    t.answers = c.answer != 0;
    t.caller.GraphicsText = c.emulation;
    std::string what = std::string(c.setting) + ", emulation " + c.emulation + ", answer " +
                       std::to_string(c.answer);
    uint32_t start = t.Now();
    ASSERT_EQ(t.Open(), -1) << what;
    EXPECT_EQ(GetTerminalFamily(t.door), c.family) << what;
    const std::string probe = "\r\xE2\x96\x92" + ESC + "[6n";
    EXPECT_EQ(t.Sent().starts_with(probe), c.probed) << what;
    if (c.probed) {
      EXPECT_NE(t.Sent().find("\r" + ESC + "[K"), std::string::npos) << what;
    }
    EXPECT_LE(t.Now() - start, 11u) << what << ": at most half a second";
    EXPECT_EQ(t.door.caller_screen != nullptr, c.family == TerminalFamily::Utf8) << what;
  }
}

// Over telnet, in auto: the family from the terminal's type names, asked
// for one by one until one tells it; names that tell nothing leave it to the
// probe; a refusal or silence leaves a BBS terminal. The window comes with
// the answers.
TEST(DetectTerminal, OverTelnet) {
  const struct {
    const char* what;
    std::vector<std::string> names;
    bool answers;
    int probe_answer;  // 0 none, 1 BBS terminal, 2 VT terminal
    TerminalFamily family;
    int asked;
    bool probed;
  } cases[] = {
      {"xterm", {"xterm-256color"}, true, 2, TerminalFamily::Utf8, 1, false},
      {"SyncTERM", {"SyncTERM", "ANSI"}, true, 1, TerminalFamily::Bbs, 1, false},
      {"MTTS third", {"mudlet", "ansi", "MTTS 2317"}, true, 2, TerminalFamily::Utf8, 3, false},
      {"ansi, repeated, VT", {"ANSI"}, true, 2, TerminalFamily::Utf8, 2, true},
      {"ansi, repeated, BBS", {"ANSI"}, true, 1, TerminalFamily::Bbs, 2, true},
      {"endless list", {"a", "b", "c", "d", "e", "f"}, true, 2, TerminalFamily::Utf8, 4, true},
      {"refused", {}, true, 2, TerminalFamily::Bbs, 1, false},
      {"silent", {"xterm"}, false, 2, TerminalFamily::Bbs, 0, false},
  };
  for (const auto& c : cases) {
    PaintedDoor t("auto", c.probe_answer != 1);
    t.sim.Caller.Telnet = true;
    t.sim.Caller.TerminalNames = c.names;
    t.sim.Caller.TelnetAnswers = c.answers;
    t.sim.Caller.Rows = 25;
    t.sim.Caller.Columns = 80;
    uint32_t start = t.Now();
    ASSERT_EQ(t.Open(), -1) << c.what;
    EXPECT_EQ(GetTerminalFamily(t.door), c.family) << c.what;
    if (c.answers) {
      EXPECT_EQ(t.sim.Caller.NamesAsked, c.asked) << c.what;
    } else {
      EXPECT_GE(t.Now() - start, 9u) << c.what << ": half a second for an answer";
    }
    EXPECT_EQ(t.Sent().find("\xE2\x96\x92") != std::string::npos, c.probed) << c.what;
    EXPECT_LE(t.Now() - start, c.probed ? 22u : 11u) << c.what;
    EXPECT_EQ(CallerRows(t.door), c.answers ? 25 : 0) << c.what;
  }
}

// A set family is not waited for; the window is taken all the same, and a
// small one is noted on the sysop's bottom row.
TEST(DetectTerminal, ASetFamilyOverTelnetTakesTheWindow) {
  PaintedDoor t("utf8");
  t.sim.Caller.Telnet = true;
  t.sim.Caller.TerminalNames = {"SyncTERM"};
  t.sim.Caller.Rows = 20;
  t.sim.Caller.Columns = 100;
  uint32_t start = t.Now();
  ASSERT_EQ(t.Open(), -1);
  EXPECT_LE(t.Now() - start, 1u);
  EXPECT_EQ(GetTerminalFamily(t.door), TerminalFamily::Utf8);
  EXPECT_EQ(CallerRows(t.door), 20);
  EXPECT_EQ(CallerColumns(t.door), 100);
  EXPECT_NE(t.Row(25).find("The caller's screen has 20 rows, fewer than the 24"), std::string::npos)
      << t.Row(25);
}

// The screen size by the position probe, and a small one noted once on the
// sysop's bottom row.
TEST(DetectTerminal, TheScreenSizeByProbe) {
  for (int rows : {25, 20}) {
    PaintedDoor t;
    t.terminal.Resize(rows, 80);
    ASSERT_EQ(t.Open(), -1);
    EXPECT_EQ(CallerRows(t.door), 0);  // not known until asked
    bool known = false;
    ASSERT_EQ(t.RunToExit([&] { known = ProbeScreenSize(t.door); }), -1);
    EXPECT_TRUE(known);
    EXPECT_EQ(CallerRows(t.door), rows);
    EXPECT_EQ(CallerColumns(t.door), 80);
    EXPECT_EQ(t.Row(25).find("fewer than the 24") != std::string::npos, rows < 24) << t.Row(25);
  }
  OpenSimDoor ascii;
  ascii.caller.GraphicsText = "0";
  ASSERT_EQ(ascii.Open(), -1);
  size_t before = ascii.Sent().size();
  EXPECT_FALSE(ProbeScreenSize(ascii.door));
  EXPECT_EQ(ascii.Sent().size(), before);  // a plain-text caller is not asked
}

}  // namespace
}  // namespace tallowick

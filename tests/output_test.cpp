// The output layer: what reaches the caller and what the sysop's screen shows.
#include <gtest/gtest.h>

#include <vector>

#include "session/text_helpers.h"
#include "support/screen_door.h"

namespace tallowick {
namespace {

// Prefix of every expected ANSI sequence below.
const std::string ESC = "\x1B";

TEST(ColorCode, CodesAgainstTheCurrentAttribute) {
  // Emulation 0 is ASCII, 1 is ANSI, and 2 and above are Avatar. The Avatar byte after the 22, 1
  // pair is bg times 16 plus fg: bg 4 and fg 15 give 0x4F, and bg 8 and fg 7 give 0x87. Background
  // 9 is compared with its blink bit but sent as blue, 44.
  struct Case {
    uint8_t current;
    int fg, bg, emulation;
    std::string code;
  } cases[] = {
      {0x07, 7, 0, 1, ""},                                      // nothing changes
      {0x07, 7, 0, 2, ""},
      {0x1F, 7, 1, 1, ESC + "[0m" + ESC + "[37m" + ESC + "[44m"},  // bright down: reset, then back again
      {0x07, 14, 0, 1, ESC + "[1m" + ESC + "[33m"},             // bright up: bold first
      {0x0E, 12, 0, 1, ESC + "[31m"},                           // bright to bright: one code
      {0x02, 4, 0, 1, ESC + "[31m"},                            // dim to dim: one code
      {0x0F, 3, 0, 1, ESC + "[0m" + ESC + "[36m"},              // reset leaves black: no background
      {0x1F, 15, 0, 1, ESC + "[40m"},                           // background only
      {0x17, 7, 9, 1, ESC + "[44m"},                            // blink bit compared, not sent
      {0x97, 7, 9, 1, ""},
      {0x07, 15, 4, 2, Bytes({22, 1, 0x4F})},                   // Avatar: one command
      {0x4F, 15, 4, 2, ""},
      {0x07, 7, 8, 3, Bytes({22, 1, 0x87})},                    // every code above 1 is Avatar
      {0x07, 14, 1, 0, ""},                                     // ASCII: no colour at all
  };
  // A fresh door for each case, with the attribute set directly; ColorCode is judged only by the
  // string it returns.
  for (const Case& c : cases) {
    ScreenDoor t(c.emulation);
    t.door.screen.CurrentAttr = c.current;
    EXPECT_EQ(ColorCode(t.door, c.fg, c.bg), c.code)
        << std::hex << int(c.current) << " " << std::dec << c.fg << "," << c.bg << " emu " << c.emulation;
  }
}

TEST(SmartColor, SendsTheCodesAndTheLocalAttributeFollows) {
  ScreenDoor ansi(1);
  ansi.WithCaller();
  ansi.door.screen.CurrentAttr = 0x1F;
  SmartColor(ansi.door, 7, 1);
  EXPECT_EQ(ansi.Sent(), ESC + "[0m" + ESC + "[37m" + ESC + "[44m");
  EXPECT_EQ(ansi.CurrentAttr(), 0x17);
  SmartColor(ansi.door, 7, 1);
  // Fourteen bytes is the length of the first three codes (4 + 5 + 5); the repeat finds the
  // attribute already 0x17 and adds nothing.
  EXPECT_EQ(ansi.Sent().size(), 14u);  // nothing more

  ScreenDoor avatar(2);
  avatar.WithCaller();
  SmartColor(avatar.door, 15, 4);
  EXPECT_EQ(avatar.Sent(), Bytes({22, 1, 0x4F}));
  EXPECT_EQ(avatar.CurrentAttr(), 0x4F);

  ScreenDoor ascii(0);
  ascii.WithCaller();
  SmartColor(ascii.door, 14, 1);
  EXPECT_EQ(ascii.Sent(), "");
}

TEST(AnsiLocate, EachEmulation) {
  ScreenDoor ansi(1);
  ansi.WithCaller();
  AnsiLocate(ansi.door, 3, 7);
  EXPECT_EQ(ansi.Sent(), ESC + "[3;7H");
  EXPECT_EQ(ansi.CursorRow(), 3);
  EXPECT_EQ(ansi.CursorCol(), 7);

  ScreenDoor avatar(2);
  avatar.WithCaller();
  AnsiLocate(avatar.door, 3, 7);
  EXPECT_EQ(avatar.Sent(), Bytes({22, 8, 3, 7}));
  EXPECT_EQ(avatar.CursorCol(), 7);

  // ASCII walks down and right, ending one column right of the one asked for.
  ScreenDoor ascii(0);
  ascii.WithCaller();
  // From row 1, column 1 to row 5, column 10 takes four CR LF pairs and ten blanks, 18 bytes,
  // which the later size checks rely on.
  AnsiLocate(ascii.door, 5, 10);
  EXPECT_EQ(ascii.Sent(), "\r\n\r\n\r\n\r\n" + std::string(10, ' '));
  EXPECT_EQ(ascii.CursorRow(), 5);
  EXPECT_EQ(ascii.CursorCol(), 11);
  AnsiLocate(ascii.door, 2, 3);  // up and left: nothing can be done
  EXPECT_EQ(ascii.Sent().size(), 18u);
  AnsiLocate(ascii.door, 5, 14);  // same row: three more blanks
  EXPECT_EQ(ascii.Sent().substr(18), "    ");
}

TEST(ClearScreen, ClearsBothScreensAndRedrawsTheStatusBar) {
  // Static so that the captureless lambda given to StatusRefresh can record into it.
  static std::vector<int> refreshes;
  struct Case {
    int emulation;
    std::string sent;
    uint8_t attr;
  } cases[] = {{1, ESC + "[0m" + ESC + "[2J", 0x07}, {2, "\x0C", 0x03}, {0, "\x0C", 0x03}};
  for (const Case& c : cases) {
    ScreenDoor t(c.emulation);
    t.WithCaller();
    // Puts text and a colour on the screen first, so the test shows that the clear blanks the
    // cells and resets the attribute.
    t.Feed("junk" + Bytes({22, 1, 0x1E}));
    refreshes.clear();
    t.door.StatusRefresh = [](Door&, int full) { refreshes.push_back(full); };
    ClearScreen(t.door);
    EXPECT_EQ(t.Sent(), c.sent) << c.emulation;
    EXPECT_EQ(t.CurrentAttr(), c.attr) << c.emulation;
    EXPECT_EQ(t.Text(1, 1, 4), "    ") << c.emulation;
    // Two partial refreshes, then a full one, in that order.
    EXPECT_EQ(refreshes, (std::vector<int>{0, 0, 1})) << c.emulation;
  }
}

TEST(SendString, CallerFirstThenLocalThenStatus) {
  static std::string seen_sent, seen_screen;
  ScreenDoor t(1);
  t.WithCaller();
  // Runs inside SendString. What it records proves that the caller already had the text and the
  // local screen already showed it before the status refresh.
  t.door.StatusRefresh = [](Door& door, int) {
    seen_sent = static_cast<SimMachine&>(door.machine).Caller.FromDoor;
    seen_screen = std::string(door.machine.Video().RowText(1).substr(0, 5));
  };
  SendString(t.door, "hello");
  EXPECT_EQ(seen_sent, "hello");
  EXPECT_EQ(seen_screen, "hello");
  EXPECT_EQ(t.sim.Video().CursorColumn, 6);  // the hardware cursor after the text

  seen_sent.clear();
  SendNoRefresh(t.door, "!");
  EXPECT_EQ(seen_sent, "");  // no status refresh
  EXPECT_EQ(t.Sent(), "hello!");
  // SendRemote reaches only the caller and ShowLocal only the screen, where L lands at column 7,
  // after "hello!".
  SendRemote(t.door, "R");
  EXPECT_EQ(t.Sent(), "hello!R");
  EXPECT_EQ(t.Text(1, 1, 8), "hello!  ");  // not shown locally
  ShowLocal(t.door, "L");
  EXPECT_EQ(t.Sent(), "hello!R");
  EXPECT_EQ(t.Text(1, 7, 1), "L");
  SendLine(t.door, "x");
  EXPECT_EQ(t.Sent(), "hello!Rx\r\n");
}

TEST(SendString, LocalModeShowsWithoutSending) {
  // Without WithCaller the door stays local: the text is shown and the simulated port is never
  // opened.
  ScreenDoor t(1);  // no port opened
  SendString(t.door, "local");
  EXPECT_EQ(t.Text(1, 1, 5), "local");
  EXPECT_EQ(t.sim.Caller.Opens, 0);
}

TEST(OutputHelpers, ResetBackspacesNewlinesBell) {
  for (int emulation : {0, 1, 2}) {
    ScreenDoor t(emulation);
    t.WithCaller();
    ResetColor(t.door);
    EXPECT_EQ(t.Sent(), emulation >= 1 ? ESC + "[0m" : "") << emulation;
  }
  ScreenDoor t(1);
  t.WithCaller();
  t.Feed("abcd");
  // Each backspace goes out as backspace, blank, backspace. That is three bytes each, nine for
  // three, and it wipes the last three cells locally.
  SendBackspaces(t.door, 3);
  EXPECT_EQ(t.Sent(), "\b \b\b \b\b \b");
  EXPECT_EQ(t.Text(1, 1, 4), "a   ");
  SendBackspaces(t.door, 0);
  // A zero or negative count sends nothing, so everything after byte 9 is the two requested
  // newlines.
  SendNewlines(t.door, -1);
  SendNewlines(t.door, 2);
  EXPECT_EQ(t.Sent().substr(9), "\r\n\r\n");
  SendBell(t.door);
  EXPECT_EQ(t.Sent().back(), '\x07');
  // After the two newlines the cursor is on row 3, and the bell leaves no glyph there.
  EXPECT_EQ(t.Text(3, 1, 1), " ");  // the bell is not shown
  // 0 turns the bell off and 5 turns it on again.
  SetBell(t.door, 0);
  size_t before = t.Sent().size();
  SendBell(t.door);
  EXPECT_EQ(t.Sent().size(), before);
  SetBell(t.door, 5);
  SendBell(t.door);
  EXPECT_EQ(t.Sent().back(), '\x07');
  SetEmulation(t.door, 2);
  EXPECT_EQ(GetEmulation(t.door), 2);
}

TEST(CenterText, EachEmulation) {
  ScreenDoor ansi(1);
  // ANSI moves right by pad minus one because the text starts from column 1. An 80-character text
  // gives (80-80)/2 - 1 = -1, which is sent as it stands.
  EXPECT_EQ(CenterText(ansi.door, "Hello"), ESC + "[36CHello");  // (80-5) div 2 = 37
  EXPECT_EQ(CenterText(ansi.door, std::string(80, 'x')), ESC + "[-1C" + std::string(80, 'x'));
  ScreenDoor avatar(2);
  avatar.Feed(ESC + "[4;1H");
  // Avatar places the cursor directly: row 4 from the fed ANSI move and column (80-2)/2 = 39.
  EXPECT_EQ(CenterText(avatar.door, "Hi"), Bytes({22, 8, 4, 39}) + "Hi");
  ScreenDoor ascii(0);
  // ASCII returns to the start of the line and writes pad blanks, which puts the text one column
  // further right.
  EXPECT_EQ(CenterText(ascii.door, "Hello"), "\r" + std::string(37, ' ') + "Hello");
  // Sent at the start of a line, the text begins at column pad (pad + 1 in ASCII).
  ScreenDoor shown(1);
  SendLine(shown.door, CenterText(shown.door, "Hello"));
  EXPECT_EQ(shown.Text(1, 37, 5), "Hello");
}

// ProperName lowers each letter and raises the first one at the start or after a blank, an
// apostrophe, a hyphen or a period. It writes into the string it is given and returns it. A high
// byte counts as part of a word, so the b after it stays small.
TEST(ProperName, CapitalisesNames) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"o'BRIEN-smith jr.", "O'Brien-Smith Jr."}, {"", ""},           {"ZAPHOD BEEBLEBROX", "Zaphod Beeblebrox"},
      {"j.r.r. tolkien", "J.R.R. Tolkien"},       {"a", "A"},         {" lead", " Lead"},
      {"\x81" "ber user", "\x81" "ber User"},        {"x--y", "X--Y"},
  };
  for (Case& c : cases) {
    std::string name = c.in;
    EXPECT_EQ(ProperName(name), c.out);
    EXPECT_EQ(name, c.out);  // changed in place
  }
}

// Negative, positive and zero values all come back with no padding.
TEST(IntToText, NoBlanks) {
  EXPECT_EQ(IntToText(-5), "-5");
  EXPECT_EQ(IntToText(12), "12");
  EXPECT_EQ(IntToText(0), "0");
}

}  // namespace
}  // namespace tallowick

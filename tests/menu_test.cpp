// Menus on the simulated machine with a scripted caller.
#include <gtest/gtest.h>

#include "input/menu.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";
const std::string kRight = ESC + "[C", kLeft = ESC + "[D", kUp = ESC + "[A", kDown = ESC + "[B",
                  kHome = ESC + "[H", kEnd = ESC + "[K";

// Keys from the caller at ticks 10, 20, 30 ...; a snapshot of a row after each.
struct Script {
  OpenSimDoor& t;
  int row;
  std::vector<std::string> rows = {};
  uint32_t tick = 10;
  Script& Key(const std::string& bytes) {
    t.sim.After(tick, [this, bytes] { t.sim.Caller.Send(bytes); });
    t.sim.After(tick + 5, [this] { rows.push_back(t.Row(row)); });
    tick += 10;
    return *this;
  }
};

TEST(MenuChoice, BracketsMoveOverTheChoices) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  AnsiLocate(t.door, 5, 1);
  Script script{t, 5};
  script.Key(kRight).Key(kEnd).Key("\r");
  int result = 0;
  std::string first_view;
  t.sim.After(5, [&] { first_view = t.Row(5); });
  MenuChoice(t.door, "ANSI;Avatar/0+;Skip this part", 1, result);
  EXPECT_EQ(result, 3);
  // Slots of length + 4 and a separator: "  ANSI  " " " "  Avatar/0+  " " " ...
  EXPECT_EQ(first_view.substr(0, 46), " [ANSI]    Avatar/0+     Skip this part       ");
  EXPECT_EQ(script.rows[0].substr(0, 46), "  ANSI    [Avatar/0+]    Skip this part       ");
  EXPECT_EQ(script.rows[1].substr(0, 46), "  ANSI     Avatar/0+    [Skip this part]      ");
  const VideoBuffer& v = t.sim.Video();
  EXPECT_EQ(v.At(5, 24).Attr, 0x17);  // slot blank: light grey on blue
  EXPECT_EQ(v.At(5, 25).Attr, 0x1E);  // bracket: yellow on blue
  EXPECT_EQ(v.At(5, 26).Attr, 0x1F);  // choice: white on blue
  EXPECT_EQ(v.At(5, 9).Attr, 0x07);   // separator: on black
  EXPECT_EQ(v.At(5, 3).Attr, 0x17);   // ANSI as it was at first
  EXPECT_EQ(t.door.screen.CurrentAttr, 0x1E);
}

TEST(MenuChoice, RedrawingASlotResetsTheCallersBrightColour) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  AnsiLocate(t.door, 5, 1);
  Script script{t, 5};
  script.Key(kRight).Key("\r");
  int result = 0;
  size_t before = t.Sent().size();
  MenuChoice(t.door, "ANSI;Avatar/0+", 1, result);
  // The caller's colour was bright yellow: grey needs a reset, not only 37.
  EXPECT_NE(t.Sent().find(ESC + "[5;2H" + ESC + "[0m" + ESC + "[37m" + ESC + "[44m ANSI ", before),
            std::string::npos);
}

TEST(MenuChoice, KeysWrapAndDigits) {
  struct Case {
    std::vector<std::string> keys;
    int first, result;
  } cases[] = {
      {{kRight, "\r"}, 3, 1},        {{" ", "\r"}, 3, 1},  {{kDown, "\r"}, 3, 1},
      {{kLeft, "\r"}, 1, 3},         {{kUp, "\r"}, 1, 3},  {{"4", "\r"}, 2, 1},
      {{"6", "6", "\r"}, 1, 3},      {{"7", "\r"}, 3, 1},  {{"1", "\r"}, 1, 3},
      {{kHome, "\r"}, 2, 1},         {{"x", "\r"}, 2, 2},  {{kEnd, kRight, kRight, "\r"}, 1, 2},
  };
  for (const Case& c : cases) {
    OpenSimDoor t;
    ASSERT_EQ(t.Open(), -1);
    std::string keys;
    for (const std::string& k : c.keys) keys += k;
    t.sim.Caller.Send(keys);
    int result = 0;
    MenuChoice(t.door, "One;Two;Three", c.first, result);
    EXPECT_EQ(result, c.result) << testing::PrintToString(keys);
  }
}

TEST(MenuChoice, TenChoicesAtMostAndAnEmptyLastOne) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send(kEnd + "\r");
  int result = 0;
  MenuChoice(t.door, "a;b;c;d;e;f;g;h;i;j;k", 1, result);
  EXPECT_EQ(result, 10);
  EXPECT_EQ(t.Row(1).find('k'), std::string::npos);  // the eleventh is not offered

  t.sim.Caller.Send(kEnd + "\r");
  AnsiLocate(t.door, 3, 1);
  MenuChoice(t.door, "a;b;", 1, result);
  EXPECT_EQ(result, 3);
  EXPECT_EQ(t.Row(3).substr(0, 17), "  a     b    []  ");
}

const std::vector<std::string> kGame = {"Start a new game", "Continue a game", "Display high scores",
                                        "Quit"};

TEST(LightbarMenu, GeometryOfTheDemonstrationMenu) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  SmartColor(t.door, 7, 0);
  t.sim.Caller.Send("\r");
  int result = 0;
  LightbarMenu(t.door, "Main menu", kGame, 4, result, 15, 14, 1, 5, 2, 1);
  EXPECT_EQ(result, 1);
  const VideoBuffer& v = t.sim.Video();
  EXPECT_EQ(v.At(5, 27).Char, 0xD5);   // frame from column 27, row 5
  EXPECT_EQ(v.At(12, 53).Char, 0xBE);  // to column 53, row 12
  EXPECT_EQ(t.Row(5).substr(28, 9), "Main menu");  // the title on the frame at column 29
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(t.Row(7 + i).substr(30, kGame[i].size()), kGame[i]);  // from column 31
    EXPECT_EQ(v.At(7 + i, 31).Attr, 0x1E);  // the first letter in yellow
    EXPECT_EQ(v.At(7 + i, 32).Attr, 0x1F);
  }
  EXPECT_EQ(t.Row(6).substr(27, 25), std::string(25, ' '));
  EXPECT_EQ(t.Row(7)[28], '>');  // markers in columns 29 and 51
  EXPECT_EQ(t.Row(7)[50], '<');
  EXPECT_EQ(v.At(13, 29).Char, 0xDB);  // the shadow
  EXPECT_EQ(t.door.screen.CurrentAttr, 0x07);  // the colour from before
}

TEST(LightbarMenu, KeysAndFirstLetters) {
  struct Case {
    std::string keys;
    int result;
    int marker_row;
  } cases[] = {
      {"q", 4, 7},  // chosen at once by its letter; the markers stay
      {"Q", 4, 7},
      {"d", 3, 7},
      {kUp + "\r", 4, 10},  // from the first to the last
      {"2\r", 2, 8},
      {"22\r", 3, 9},
      {kDown + kDown + "8\r", 2, 8},
      {kEnd + "\r", 4, 10},
      {kEnd + "7\r", 1, 7},
      {"x\r", 1, 7},
  };
  // The same keys from a BBS terminal and from a UTF-8 VT terminal, whose
  // End key is ESC [ F (ESC [ K is no key there).
  for (const char* terminal : {"bbs", "utf8"}) {
    for (const Case& c : cases) {
      OpenSimDoor t;
      t.sim.Env["TALLOWICK_TERMINAL"] = terminal;
      ASSERT_EQ(t.Open(), -1);
      std::string keys = c.keys;
      for (size_t at; std::string(terminal) == "utf8" && (at = keys.find(kEnd)) != std::string::npos;) {
        keys.replace(at, kEnd.size(), "\x1B[F");
      }
      t.sim.Caller.Send(keys);
      int result = 0;
      ASSERT_EQ(t.RunToExit([&] {
        LightbarMenu(t.door, "Main menu", kGame, 4, result, 15, 14, 1, 5, 2, 1);
      }), -1) << terminal;
      const std::string what = testing::PrintToString(c.keys) + " on " + terminal;
      EXPECT_EQ(result, c.result) << what;
      for (int row = 7; row <= 10; ++row) {
        EXPECT_EQ(t.Row(row)[28], row == c.marker_row ? '>' : ' ') << what;
        EXPECT_EQ(t.Row(row)[50], row == c.marker_row ? '<' : ' ') << what;
      }
    }
  }
}

TEST(LightbarMenu, OnlyCapitalFirstLettersCanBeChosen) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send("b\r");
  int result = 0;
  LightbarMenu(t.door, "Menu", {"alpha", "beta", "Gamma"}, 3, result, 15, 14, 1, 5, 1, 0);
  EXPECT_EQ(result, 1);  // "b" upper-cased is "B", which no choice begins with
  t.sim.Caller.Send("g");
  LightbarMenu(t.door, "Menu", {"alpha", "beta", "Gamma"}, 3, result, 15, 14, 1, 5, 1, 0);
  EXPECT_EQ(result, 3);
}

TEST(Menus, CarrierLossEndsTheDoorInAMenu) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.After(30, [&] { t.sim.Caller.Carrier = false; });
  int result = 0;
  EXPECT_EQ(t.RunToExit([&] { MenuChoice(t.door, "a;b", 1, result); }), 0);
  EXPECT_EQ(t.terminations, 1);
}

}  // namespace
}  // namespace tallowick

// Input fields on the simulated machine with a scripted caller.
#include <gtest/gtest.h>

#include "input/input_field.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";
const std::string kRight = ESC + "[C", kLeft = ESC + "[D", kHome = ESC + "[H", kEnd = ESC + "[K";
const std::string kPhone = "(999) 999-9999";

// A door at row 5, column 1, ready for a field.
struct Field : OpenSimDoor {
  Field() {
    EXPECT_EQ(Open(), -1);
    AnsiLocate(door, 5, 1);
    start = Sent().size();
  }
  std::string Echo() const { return Sent().substr(start); }
  size_t start = 0;
};

TEST(InputMask, TelephoneNumber) {
  Field t;
  t.sim.Caller.Send("5551234567\r");
  std::string result;
  InputMask(t.door, kPhone, result);
  EXPECT_EQ(result, "(555) 123-4567");
  EXPECT_EQ(t.Row(5).substr(0, 15), "(555) 123-4567 ");
  // The field is drawn, the cursor goes back and steps over "(" by itself;
  // later the fixed characters are sent as the cursor passes them.
  EXPECT_EQ(t.Echo(), "(   )    -    " + ESC + "[14D(555) 123-4567");
  EXPECT_EQ(t.door.screen.Col, 15);
}

TEST(InputMask, EnterWaitsForEveryPosition) {
  Field t;
  t.sim.Caller.Send("555123456\r");  // nine digits: Enter refused
  t.sim.After(50, [&] { t.sim.Caller.Send("7\r"); });
  std::string result;
  InputMask(t.door, kPhone, result);
  EXPECT_EQ(result, "(555) 123-4567");
  EXPECT_GE(t.Now() - 18000, 50u);
}

TEST(InputMask, BackspacePassesBackOverFixedCharacters) {
  Field t;
  t.sim.Caller.Send("555\b9123456789\r");
  std::string result;
  InputMask(t.door, kPhone, result);
  EXPECT_EQ(result, "(559) 123-4567");
  // After ")" and " " were passed: two cursor-lefts, then the third digit cleared.
  EXPECT_NE(t.Echo().find("555) " + ESC + "[1D" + ESC + "[1D\b \b9) "), std::string::npos) << t.Echo();
}

TEST(InputMask, Classes) {
  struct Case {
    std::string mask, keys, result;
  } cases[] = {
      {"AA99", "q5Q12\r", "QQ12"},      // q becomes Q; 5 refused in a letter position
      {"aaaa", "Ab1cd\r", "Abcd"},      // case kept
      {"xX", "aa\r", "aA"},
      {"x9", " 1\b\bz1\r", "z1"},       // a typed blank is not filled
      {"99/99", "1231\r", "12/31"},
      {"", "\r", ""},
  };
  for (const Case& c : cases) {
    Field t;
    t.sim.Caller.Send(c.keys);
    std::string result;
    InputMask(t.door, c.mask, result);
    EXPECT_EQ(result, c.result) << c.mask << " " << testing::PrintToString(c.keys);
  }
}

TEST(InputMask, CursorKeys) {
  struct Case {
    std::string keys;
    std::string sent;  // what follows the field's drawing and first step
  } cases[] = {
      {"123" + kHome, "123" + ESC + "[3D"},   // Home from position 4
      {kHome, ""},                              // at position 1 nothing
      {kLeft, ""},                              // Left at position 1 nothing
      {"1234" + kRight, "1234"},                // Right at the last position nothing
      {"1234" + kEnd, "1234" + ESC + "[1D"},    // End after the last: back onto it
      {"1" + kEnd, "1" + ESC + "[2C"},
      {kRight + kRight + kLeft, ESC + "[1C" + ESC + "[1C" + ESC + "[1D"},
  };
  for (const Case& c : cases) {
    Field t;
    t.sim.Caller.Send(c.keys);
    size_t drawn = t.Sent().size() + std::string("    " + ESC + "[4D").size();
    t.sim.After(40, [&] { t.sim.Caller.Send(kEnd + "\b\b\b\b1234\r"); });
    std::string result;
    size_t at_40 = 0;
    t.sim.After(39, [&] { at_40 = t.Sent().size(); });
    InputMask(t.door, "9999", result);
    EXPECT_EQ(t.Sent().substr(drawn, at_40 - drawn), c.sent) << testing::PrintToString(c.keys);
    EXPECT_EQ(result, "1234");
  }
}

TEST(InputLine, UpperCaseLengthAndEsc) {
  Field t;
  SmartColor(t.door, 7, 0);
  t.sim.Caller.Send("hello world!\r");
  std::string result;
  int length = -10;
  InputLine(t.door, "Name: ", result, 15, 1, length);
  EXPECT_EQ(length, 10);
  EXPECT_EQ(result, "HELLO WORL");  // the eleventh character is ignored
  EXPECT_EQ(t.Row(5).substr(0, 17), "Name: HELLO WORL ");
  EXPECT_EQ(t.sim.Video().At(5, 7).Attr, 0x1F);  // the field's colours
  EXPECT_EQ(t.door.screen.CurrentAttr, 0x07);  // the colours from before
  EXPECT_EQ(t.door.screen.Row, 6);             // on the next line
  EXPECT_NE(t.Echo().find(std::string(10, ' ') + ESC + "[10D"), std::string::npos);

  Field esc;
  esc.sim.Caller.Send("abc" + ESC + "de\bf\r");
  int ten = 10;
  InputLine(esc.door, "", result, 15, 1, ten);
  EXPECT_EQ(result, "df");
  EXPECT_EQ(esc.Row(5).substr(0, 4), "df  ");  // ESC cleared it on both screens
  EXPECT_NE(esc.Echo().find("abc\b \b\b \b\b \bde\b \bf"), std::string::npos);
}

TEST(InputLine, LocalKeysWithoutCharacterAreIgnored) {
  Field t;
  t.Press(0, 0x3B);  // F1
  t.Press('x');
  t.Press('\r');
  std::string result;
  int length = 5;
  InputLine(t.door, "", result, 7, 0, length);
  EXPECT_EQ(result, "x");
}

TEST(InputLines, EscEndsTheEntry) {
  Field t;
  t.sim.Caller.Send("Hi\rHello" + ESC);
  std::vector<std::string> lines(3, "stale");
  InputLines(t.door, lines, 3, 5, 40, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"Hi", "Hello", ""}));
  EXPECT_EQ(t.Row(5).substr(4, 2), "Hi");
  EXPECT_EQ(t.Row(6).substr(4, 5), "Hello");

  Field ignored;  // with another flag ESC is ignored
  ignored.sim.Caller.Send("a" + ESC + "b\rc\r");
  InputLines(ignored.door, lines, 2, 1, 40, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"ab", "c", ""}));
}

TEST(InputLines, WrapsAtTheLastBlank) {
  Field t;
  t.sim.Caller.Send("hello world wrappingx yz\r");
  std::vector<std::string> lines(2);
  InputLines(t.door, lines, 2, 1, 20, 0);
  // At the 21st character the partial word moves to the next row.
  EXPECT_EQ(lines[0], "hello world");
  EXPECT_EQ(lines[1], "wrappingx yz");
  EXPECT_EQ(t.Row(5).substr(0, 21), "hello world          ");
  EXPECT_EQ(t.Row(6).substr(0, 13), "wrappingx yz ");
  EXPECT_NE(t.Sent().find("hello world wrapping\b \b\b \b\b \b\b \b\b \b\b \b\b \b\b \b"), std::string::npos);
}

TEST(InputLines, WithoutABlankTheKeyStartsTheNextLine) {
  Field t;
  t.sim.Caller.Send(std::string(12, 'a') + "b\r");
  std::vector<std::string> lines(2);
  InputLines(t.door, lines, 2, 3, 10, 0);
  EXPECT_EQ(lines[0], std::string(10, 'a'));
  EXPECT_EQ(lines[1], "aab");
  EXPECT_EQ(t.Row(6).substr(2, 4), "aab ");
}

TEST(InputLines, TheLastLineEndsWhenFull) {
  Field t;
  t.sim.Caller.Send("abc\rdefgh");
  std::vector<std::string> lines(2);
  InputLines(t.door, lines, 2, 1, 5, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"abc", "defgh"}));
  Field bs;  // Backspace steps back without erasing
  bs.sim.Caller.Send("ab\bc\r");
  std::vector<std::string> one(1);
  InputLines(bs.door, one, 1, 1, 5, 0);
  EXPECT_EQ(one[0], "ac");
  EXPECT_EQ(bs.Row(5).substr(0, 2), "ac");
  EXPECT_NE(bs.Sent().find("ab\bc"), std::string::npos);
}

TEST(InputFields, TheTimeLimitEndsTheDoorInAField) {
  Field t;
  t.AtElapsed(21840);
  std::string result;
  EXPECT_EQ(t.RunToExit([&] { InputMask(t.door, kPhone, result); }), 0);
  EXPECT_EQ(t.terminations, 1);
}

}  // namespace
}  // namespace tallowick

namespace tallowick {
namespace {

// A line typed on a UTF-8 VT terminal: characters beyond ASCII as their code
// page 437 bytes, Backspace sent as DEL erasing, cursor and function keys
// leaving no letters behind.
TEST(InputLine, AVtCallersLine) {
  const struct {
    std::string typed;
    std::string result;
  } cases[] = {
      {"Zo\xC3\xAB\r", "Zo\x89"},                // Zoe with a diaeresis
      {"Zox\x7F\xC3\xAB\r", "Zo\x89"},           // a typo taken back with Backspace
      {"ab\x1B[15~c\x1BOPd\r", "abcd"},           // F5 and F1 between letters
      {"x\xE2\x82\xAC" "y\r", "xy"},              // the euro sign has no byte
      {"\xC3\x85sa\x1B[D\x1B[C\r", "\x8F" "sa"},  // cursor keys move nothing here
  };
  for (const auto& c : cases) {
    Field t;
    SetTerminalFamily(t.door, TerminalFamily::Utf8);
    t.sim.Caller.Send(c.typed);
    std::string result;
    int length = 20;
    ASSERT_EQ(t.RunToExit([&] { InputLine(t.door, "Name: ", result, 15, 1, length); }), -1);
    EXPECT_EQ(result, c.result) << testing::PrintToString(c.typed);
    EXPECT_EQ(t.Row(5).substr(6, c.result.size()), c.result);
  }
}

}  // namespace
}  // namespace tallowick

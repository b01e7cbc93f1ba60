/*
 * Checks the session helpers against fixed tables: how text becomes a 32-bit number, how a minute
 * count becomes a tick limit, how the door's rows are clamped, how numbered texts and settings are
 * set and filled, and what a new Session holds before anything changes it.
 */
#include <gtest/gtest.h>

#include "session/session.h"
#include "session/text_to_long.h"

namespace tallowick {
namespace {

// Decimal digits follow any spaces and an optional minus, and the hexadecimal form follows an
// ampersand and H; decimal values stop at the 32-bit limits, while hexadecimal keeps the low 32
// bits as a pattern.
TEST(TextToLong, TakesNumbersTheWayTheDoorDoes) {
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},
      {"   ", 0},
      {"20", 20},
      {" 45", 45},          // leading blanks are skipped
      {"   2", 2},
      {"45.7", 45},         // the digits stop at the point
      {"-18", -18},
      {" -5x", -5},
      {"-", 0},
      {"COM2", 0},          // no leading digit: port 0, local mode
      {"2 BAUD", 2},
      {"007", 7},
      {"&H1F", 31},         // hexadecimal after an ampersand and H
      {"&h1f", 31},
      {"&HFF", 255},
      {"&H", 0},
      {"-&H10", -16},
      {"&H1G", 1},          // the hexadecimal run stops at a non-digit
      {"&HFFFFFFFF", -1},   // a 32-bit pattern
      {"2147483647", 2147483647},
      {"99999999999", 2147483647},   // held to 32 bits
      {"-99999999999", -2147483647 - 1},
      {"\t5", 0},           // only blanks are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(TextToLong(c.text), c.value) << '"' << c.text << '"';
}

// Each limit is minutes times 1092 less 18: "20" gives 20*1092-18 = 21822, "0" gives -18, and
// "1440" gives 1572462; a huge count stops at the 32-bit maximum.
TEST(Session, TimeLimitTicksAreMinutesTimes1092Less18) {
  EXPECT_EQ(TimeLimitTicks("20"), 21822);
  EXPECT_EQ(TimeLimitTicks("0"), -18);
  EXPECT_EQ(TimeLimitTicks(" 45"), 49122);  // beyond 16 bits
  EXPECT_EQ(TimeLimitTicks("45.7"), 49122);
  EXPECT_EQ(TimeLimitTicks("1440"), 1572462);
  EXPECT_EQ(TimeLimitTicks("99999999"), 2147483647);  // no wrap to a negative limit
}

// A request over 24 gives 25 rows and turns the status bar off, so 30 becomes 25 with no bar; 24
// or fewer is kept and the bar stays on, and the requested setting itself is never rewritten.
TEST(Session, DoorRowsAboveTwentyFourTakeTheWholeScreenWithoutStatusBar) {
  struct Case {
    int16_t asked, rows, status_bar;
  } cases[] = {{23, 23, 1}, {24, 24, 1}, {25, 25, 0}, {30, 25, 0}, {1, 1, 1}};
  for (const Case& c : cases) {
    Session s;
    s.Settings[DoorSetting::DoorRows] = c.asked;
    s.Settings[DoorSetting::StatusBarOn] = 1;
    ClampDoorRows(s);
    EXPECT_EQ(s.DoorRows, c.rows) << c.asked;
    EXPECT_EQ(s.Settings[DoorSetting::StatusBarOn], c.status_bar) << c.asked;
    EXPECT_EQ(s.Settings[DoorSetting::DoorRows], c.asked);
  }
}

// A number outside the list's range is ignored without an error: texts 0 and 38, and settings 0
// and 21, leave every entry as it was.
TEST(Session, SettersChangeOnlyNumbersInRange) {
  Session s;
  s.Texts[DoorText::StatusLine] = "old";
  SetDoorText(s, 24, "new");
  EXPECT_EQ(s.Texts[24], "new");
  for (int bad : {0, 38, -1}) SetDoorText(s, bad, "nothing");
  for (int n = 1; n <= DoorText::Count; ++n) EXPECT_NE(s.Texts[n], "nothing");

  s.Settings[DoorSetting::DoorRows] = 23;
  s.DoorRows = 23;
  SetDoorSetting(s, DoorSetting::DoorRows, 10);
  EXPECT_EQ(s.Settings[DoorSetting::DoorRows], 10);
  EXPECT_EQ(s.DoorRows, 23);  // derived fields are not recomputed
  for (int bad : {0, 21, 100}) SetDoorSetting(s, bad, 99);
  for (int n = 1; n <= DoorSetting::Count; ++n) EXPECT_NE(s.Settings[n], 99);
}

// Both lists start at 1, so 0 or one past the end throws; the caller's six fields go to texts 30
// to 35 in order, an empty field leaves its text empty, and 29 and 36 stay untouched.
TEST(Session, ListsAreNumberedFromOne) {
  DoorText texts;
  EXPECT_THROW(texts[0], std::out_of_range);
  EXPECT_THROW(texts[38], std::out_of_range);
  DoorSetting settings;
  EXPECT_THROW(settings[21], std::out_of_range);
  CallerTexts caller{"Arthur Dent", "", "2400 Baud", "2", "1", "45"};
  PlaceCallerTexts(texts, caller);
  EXPECT_EQ(texts[30], "Arthur Dent");
  EXPECT_EQ(texts[32], "2400 Baud");
  EXPECT_EQ(texts[33], "2");
  EXPECT_EQ(texts[34], "1");
  EXPECT_EQ(texts[35], "45");
  EXPECT_EQ(texts[29], "");
  EXPECT_EQ(texts[36], "");
}

TEST(Session, ControlTextsAndKeyTexts) {
  Session s;
  EXPECT_EQ(s.AnsiFore[1], "\x1B[34m");  // PC blue is ANSI 34
  EXPECT_EQ(s.AnsiFore[4], "\x1B[31m");  // PC red is ANSI 31
  EXPECT_EQ(s.AnsiBack[6], "\x1B[43m");
  EXPECT_EQ(s.EraseCharText, "\b \b");
  EXPECT_EQ(s.NulText.size(), 1u);
  // The length is given because a literal starting with a zero byte would read as empty through
  // the plain C-string constructor.
  EXPECT_EQ(s.KeyUp, std::string("\0H", 2));
  EXPECT_EQ(s.KeyDel, std::string("\0S", 2));
  EXPECT_EQ(s.CommKind, -1);
}

}  // namespace
}  // namespace tallowick

// The sysop's hot keys, chat, DOS shell and the status bar.
#include <gtest/gtest.h>

#include <array>

#include "support/open_door.h"

namespace tallowick {
namespace {

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

constexpr uint8_t kAltC = 0x2E, kAltJ = 0x24, kAltH = 0x23, kAltR = 0x13, kAltX = 0x2D,
                  kAltQ = 0x10, kAltMinus = 0x82, kAltEquals = 0x83;

// Runs a key wait with a hot key waiting and a caller key a little later; the
// exit code when the door ended, else -1.
int WaitWithHotKey(OpenSimDoor& t, uint8_t scan) {
  t.PressAlt(scan);
  t.sim.After(5, [&t] { t.sim.Caller.Send("k"); });
  return t.RunToExit([&] { EXPECT_EQ(GetKeyWait(t.door), "k"); });
}

TEST(HotKeys, ExitKeysAndTheirConditions) {
  struct Case {
    uint8_t scan;
    int exit_allowed;
    int exit_code;
    bool hung_up;
  } cases[] = {{kAltH, 1, 0, true},  {kAltH, 0, 0, true},  {kAltR, 1, 0, false},
               {kAltX, 1, 0, false}, {kAltR, 0, -1, false}, {kAltX, 0, -1, false},
               {kAltQ, 1, -1, false}};
  for (const Case& c : cases) {
    OpenSimDoor t;
    t.settings[DoorSetting::SysopExitAllowed] = static_cast<int16_t>(c.exit_allowed);
    ASSERT_EQ(t.Open(), -1);
    bool dtr_dropped = false;
    for (uint32_t i = 1; i < 40; ++i) t.sim.After(i, [&] { dtr_dropped |= !t.sim.Caller.Dtr; });
    std::string row25;
    t.door.Termination = [&](Door&) {
      row25 = t.Row(25);
      ++t.terminations;
    };
    EXPECT_EQ(WaitWithHotKey(t, c.scan), c.exit_code) << int(c.scan);
    EXPECT_EQ(dtr_dropped, c.hung_up) << int(c.scan);
    EXPECT_EQ(t.sim.KeysWaiting(), 0u) << "the key was taken";
    if (c.exit_code == 0) {
      EXPECT_TRUE(Has(row25, "Returning to BBS")) << int(c.scan);
    }
    EXPECT_EQ(t.terminations, c.exit_code == 0 ? 1 : 0);
  }
}

TEST(HotKeys, TimeKeysAMinutePerPress) {
  struct Case {
    uint8_t scan;
    int adjust, clock;
    int minutes;
  } cases[] = {{kAltMinus, 1, 1, 19}, {kAltEquals, 1, 1, 21}, {kAltMinus, 0, 1, 20},
               {kAltEquals, 0, 1, 20}, {kAltMinus, 1, 0, 20}, {kAltEquals, 1, 0, 20}};
  for (const Case& c : cases) {
    OpenSimDoor t;
    t.settings[DoorSetting::TimeAdjustAllowed] = static_cast<int16_t>(c.adjust);
    ASSERT_EQ(t.Open(), -1);
    t.door.session.Settings[DoorSetting::ClockRunning] = static_cast<int16_t>(c.clock);
    // Right after opening: extra time must not look like a midnight.
    EXPECT_EQ(WaitWithHotKey(t, c.scan), -1);
    t.door.session.Settings[DoorSetting::ClockRunning] = 1;
    EXPECT_EQ(MinutesLeft(t.door), c.minutes) << int(c.scan) << c.adjust << c.clock;
    EXPECT_EQ(t.Row(25).substr(71, 9), " " + std::to_string(c.minutes) + " min. ");
  }
  OpenSimDoor many;
  ASSERT_EQ(many.Open(), -1);
  for (uint32_t i = 1; i <= 3; ++i) many.sim.After(i * 2, [&] { many.PressAlt(kAltEquals); });
  many.sim.After(10, [&] { many.sim.Caller.Send("k"); });
  GetKeyWait(many.door);
  EXPECT_EQ(MinutesLeft(many.door), 23);
}

// Chat, driven by a script of keys at ticks after it starts.
struct ChatScript {
  OpenSimDoor& t;
  uint32_t tick = 2;
  ChatScript& Caller(const std::string& bytes) {
    t.sim.After(tick, [this, bytes] { t.sim.Caller.Send(bytes); });
    tick += 3;
    return *this;
  }
  ChatScript& Sysop(uint8_t ch, uint8_t scan = 0, bool alt = false) {
    t.sim.After(tick, [this, ch, scan, alt] { t.sim.PushKey(ch, scan, alt); });
    tick += 3;
    return *this;
  }
  ChatScript& Wait(uint32_t ticks) {
    tick += ticks;
    return *this;
  }
  // Starts chat with Alt-C at a key wait; the sysop's ESC ends it and a
  // caller key then ends the wait.
  int Run() {
    Sysop(27);
    t.sim.After(tick + 5, [this] { t.sim.Caller.Send("!"); });
    t.PressAlt(kAltC);
    return t.RunToExit([&] { EXPECT_EQ(GetKeyWait(t.door), "!"); });
  }
};

TEST(Chat, WrapsAtTheBlankOfAFullLine) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Caller(std::string(79, 'x') + " abc");
  EXPECT_EQ(chat.Run(), -1);
  EXPECT_TRUE(Has(t.Sent(), std::string(79, 'x') + "\r\nabc"));
  EXPECT_FALSE(Has(t.Sent(), std::string(79, 'x') + " "));
  // Local screen: the chat banner ends on row 7, the caller's line is row 8.
  EXPECT_EQ(t.Row(8), std::string(79, 'x') + " ");
  EXPECT_EQ(t.Row(9).substr(0, 4), "abc ");
  EXPECT_TRUE(Has(t.Sent(), "\r\n\r\nSysop Chat Mode Ended.\r\n"));
}

TEST(Chat, WrapsAPartialWordOntoTheNextLine) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Caller(std::string(75, 'y') + " abcd");
  EXPECT_EQ(chat.Run(), -1);
  // At the 80th character (d) the 3 letters abc are wiped and the word moves.
  EXPECT_TRUE(Has(t.Sent(), std::string(75, 'y') + " abc\b \b\b \b\b \b\r\nabcd"));
  EXPECT_EQ(t.Row(8), std::string(75, 'y') + std::string(5, ' '));
  EXPECT_EQ(t.Row(9).substr(0, 5), "abcd ");
}

TEST(Chat, EightyLettersWithoutABlankStartANewLine) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Caller(std::string(80, 'z') + "de");
  EXPECT_EQ(chat.Run(), -1);
  EXPECT_TRUE(Has(t.Sent(), std::string(80, 'z') + "de"));
  EXPECT_EQ(t.Row(8), std::string(80, 'z'));
  EXPECT_EQ(t.Row(9).substr(0, 3), "de ");
}

TEST(Chat, SideColoursOnlyOnAChangeOfSide) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.door.session.Texts[DoorText::SysopChatColour] = "<S>";
  t.door.session.Texts[DoorText::UserChatColour] = "<U>";
  ChatScript chat{t};
  chat.Caller("a").Caller("b").Sysop('c').Sysop('d').Caller("e");
  size_t start = t.Sent().size();
  EXPECT_EQ(chat.Run(), -1);
  std::string chat_text = t.Sent().substr(start);
  EXPECT_TRUE(Has(chat_text, "<U>ab<S>cd<U>e<S>")) << chat_text;  // the last <S> comes with ESC
}

TEST(Chat, TheCallersEscIsIgnoredBackspaceAndEnterWork) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Caller("ab").Caller("\x1B").Caller("c\b").Caller("\rd").Sysop('\b').Sysop('\b');
  EXPECT_EQ(chat.Run(), -1);
  EXPECT_TRUE(Has(t.Sent(), "abc\b \b\r\nd\b \b")) << "ESC shown to nobody";
  EXPECT_EQ(t.Row(8).substr(0, 3), "ab ");
  EXPECT_EQ(t.Row(9).substr(0, 2), "  ");  // the second backspace found an empty line
}

TEST(Chat, TheClockPausesAndTheTimeIsGivenBack) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  std::string field_in_chat;
  ChatScript chat{t};
  chat.Caller("hi").Wait(5 * 1092);
  t.sim.After(100, [&] { field_in_chat = t.Row(25).substr(71, 9); });
  EXPECT_EQ(chat.Run(), -1);
  EXPECT_EQ(field_in_chat, " Paused  ");
  EXPECT_EQ(MinutesLeft(t.door), 20);  // five minutes of chat cost nothing
  EXPECT_EQ(t.Row(25).substr(71, 9), " 20 min. ");
  EXPECT_EQ(t.door.session.Settings[DoorSetting::ClockRunning], 1);
  EXPECT_EQ(t.door.session.Settings[DoorSetting::InChat], 0);
}

TEST(Chat, OtherHotKeysInsideChat) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Sysop(0, kAltC, true).Sysop(0, kAltJ, true).Caller("q");
  EXPECT_EQ(chat.Run(), -1);
  size_t first = t.Sent().find("Sysop Chat Mode Entered");
  EXPECT_EQ(t.Sent().find("Sysop Chat Mode Entered", first + 1), std::string::npos);  // no chat in chat
  EXPECT_EQ(t.sim.Shells.size(), 1u);  // the shell ran
  EXPECT_TRUE(Has(t.Sent(), "Thanks for Waiting!\r\n\r\nq"));  // and chat went on
}

TEST(Chat, HoldingAltTakesNoChatKey) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  ChatScript chat{t};
  chat.Sysop('w', 0, true);  // typed with Alt: a hot key read, not a chat key
  EXPECT_EQ(chat.Run(), -1);
  EXPECT_FALSE(Has(t.Sent(), "w"));
}

TEST(DosShell, RunsOnTheConsoleAndComesBack) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  int in_shell = -1;
  std::string banner;
  int cursor_row = 0;
  t.sim.DuringShell = [&] {
    in_shell = t.door.input.InDosShell;
    banner = t.Row(2);
    cursor_row = t.sim.Video().CursorRow;
    t.sim.Video().WriteCells(25, 1, std::string(80, '$'), 7);  // the shell writes over the bar
  };
  EXPECT_EQ(WaitWithHotKey(t, kAltJ), -1);
  ASSERT_EQ(t.sim.Shells.size(), 1u);
  EXPECT_EQ(t.sim.Shells[0].Command, "");
  EXPECT_TRUE(t.sim.Shells[0].OnConsole);
  EXPECT_EQ(in_shell, 1);
  EXPECT_EQ(t.door.input.InDosShell, 0);
  EXPECT_EQ(banner.substr(0, 25), "Sysop DOS Shell Function:");
  EXPECT_EQ(cursor_row, 5);
  EXPECT_TRUE(Has(t.Sent(), "\r\n\r\nThe Sysop has shelled to DOS...\r\n"));
  EXPECT_TRUE(Has(t.Sent(), "\r\n\r\nThe Sysop has Returned from DOS, Thanks for Waiting!\r\n\r\n"));
  EXPECT_EQ(t.Row(25).substr(1, 11), "Arthur Dent");  // the status bar is drawn again
}

TEST(StatusBar, LayoutAndCuts) {
  OpenSimDoor t;
  t.caller.TimeLeftText = "120";
  t.caller.BaudText = std::string(45, 'B');
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 120 min.");  // cut at column 80
  EXPECT_EQ(t.Row(25).substr(41, 30), std::string(30, 'B'));  // overwritten by the clock from 72
  t.door.session.Settings[DoorSetting::ClockRunning] = 0;
  UpdateStatusAndClock(t.door, 0);
  EXPECT_EQ(t.Row(25).substr(71, 9), " Paused  ");
  UpdateStatusAndClock(t.door, 7);  // other modes show nothing new
  EXPECT_EQ(t.Row(25).substr(71, 9), " Paused  ");

  OpenSimDoor rows24;
  rows24.settings[DoorSetting::DoorRows] = 24;
  ASSERT_EQ(rows24.Open(), -1);
  rows24.sim.Video().WriteCells(24, 1, "door text", 7);
  UpdateStatusAndClock(rows24.door, 1);
  EXPECT_EQ(rows24.Row(24).substr(0, 9), "door text");  // row 24 is the door's
  EXPECT_EQ(rows24.Row(25).substr(1, 11), "Arthur Dent");

  OpenSimDoor off;
  off.settings[DoorSetting::StatusBarOn] = 0;
  ASSERT_EQ(off.Open(), -1);
  EXPECT_EQ(off.Row(25), std::string(80, ' '));
  EXPECT_EQ(off.Row(24), std::string(80, ' '));
}

// Every text sent ends in a clock refresh that only compares the field when
// it already stands: a change to any of its cells, or to the label, must
// still bring it back.
TEST(StatusBar, TheClockFieldIsDrawnAgainWhateverChangedIt) {
  OpenSimDoor t;
  t.caller.TimeLeftText = "120";
  ASSERT_EQ(t.Open(), -1);
  ASSERT_EQ(t.Row(25).substr(71, 9), " 120 min.");
  const std::array<Cell, 9> field = [&] {
    std::array<Cell, 9> cells;
    for (int i = 0; i < 9; ++i) cells[static_cast<size_t>(i)] = t.sim.Video().At(25, 72 + i);
    return cells;
  }();
  for (int column : {72, 73, 76, 79, 80}) {
    for (bool attribute : {false, true}) {
      Cell& cell = t.sim.Video().At(25, column);
      if (attribute) {
        cell.Attr ^= 0x40;
      } else {
        cell.Char = '#';
      }
      UpdateStatusAndClock(t.door, 0);
      for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(t.sim.Video().At(25, 72 + i), field[static_cast<size_t>(i)])
            << "column " << column << (attribute ? " (attribute)" : " (character)");
      }
    }
  }
  t.door.session.Texts[DoorText::MinutesLabel] = " MIN. ";  // the same length
  UpdateStatusAndClock(t.door, 0);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 120 MIN.");
}

// Time given or taken within one tick (the clock standing still) shows at
// the next refresh, whether the limit or the start moved.
TEST(StatusBar, TimeChangedWithinATickShowsAtOnce) {
  OpenSimDoor t;
  t.caller.TimeLeftText = "120";
  ASSERT_EQ(t.Open(), -1);
  Session& s = t.door.session;
  s.SessionLimitTicks += 10 * kTicksPerMinute;
  UpdateStatusAndClock(t.door, 0);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 130 min.");
  s.SessionStartTicks -= 20 * kTicksPerMinute;
  UpdateStatusAndClock(t.door, 0);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 110 min.");
}

TEST(StatusBar, NegativeMinutes) {
  OpenSimDoor t;
  t.settings[DoorSetting::LowTimeSeconds] = 0;
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(ClockFieldText(t.door, 59), " 1 min. ");
  EXPECT_EQ(ClockFieldText(t.door, 0), " 1 min. ");
  EXPECT_EQ(ClockFieldText(t.door, -60), " 0 min. ");
  EXPECT_EQ(ClockFieldText(t.door, -120), "-1 min. ");
}

TEST(StatusBar, StatusLineLabels) {
  struct Case {
    std::string graphics;
    int16_t code;
    std::string labels;  // columns 66-79
  } cases[] = {
      {"0", 0, "(ASCII)| (DOS)"}, {"1", 1, " (ANSI)| (WIN)"}, {"2", 2, "  (AVT)|  (DV)"},
      {"3", 3, "  (AVT)|(DDOS)"}, {"", 4, "-------| (PCM)"}, {"05", 5, "-------|(OS/2)"},
      {"X", 9, "  (AVT)| (DOS)"}, {"1 ", 0, "-------| (DOS)"},
  };
  for (const Case& c : cases) {
    std::string line = std::string(65, ' ') + std::string(7, '-') + "|" + std::string(7, '-');
    StatusLineLabels(line, c.graphics, c.code);
    EXPECT_EQ(line.size(), 80u);
    EXPECT_EQ(line.substr(65, 14), c.labels) << '"' << c.graphics << '"';
    EXPECT_EQ(line[79], '-');
  }
}

}  // namespace
}  // namespace tallowick

// The terminal probes against scripted terminals and against libvterm.
#include <gtest/gtest.h>

#include "display/probe.h"
#include "support/bbs_terminal.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";
const std::string kProbeSent =
    std::string("\x0C\x16\x19\x01\x20\x0C", 6) + std::string("\b \b\b \b\b \b\b \b\b \b") + ESC + "[6n" +
    "\b \b\b \b\b \b\b \b" + "\r";

TEST(ProbeTerminal, ScriptedAnswers) {
  struct Case {
    std::string answer;
    std::string verdict;
    std::string left;  // what stays queued
  } cases[] = {
      {ESC + "[1;1R", "ANSI", "R"},
      {ESC + "[1;8R", "Avatar/0+", "R"},
      {ESC + "[1;13R", "ANSI", "3R"},  // only five characters are compared
      {ESC + "[2;1R", "Standard TTY", "R"},
      {"", "Standard TTY", ""},
  };
  for (const Case& c : cases) {
    OpenSimDoor t;
    ASSERT_EQ(t.Open(), -1);
    size_t start = t.Sent().size();
    t.sim.Caller.Send(c.answer);
    uint32_t begin = t.Now();
    ProbeTerminal(t.door);
    EXPECT_EQ(t.Sent().substr(start), kProbeSent + c.verdict + "\r\n") << testing::PrintToString(c.answer);
    std::string left;
    while (CommCharsWaiting(t.door)) left += static_cast<char>(CommReadChar(t.door));
    EXPECT_EQ(left, c.left) << testing::PrintToString(c.answer);
    if (c.answer.empty()) {
      EXPECT_GE(t.Now() - begin, 18u);  // 9 ticks, then one attempt of 9
      EXPECT_LE(t.Now() - begin, 20u);
    }
  }
}

TEST(ProbeTerminal, ASlowAnswerIsNoAnswer) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send(ESC + "[1");
  t.sim.After(40, [&] { t.sim.Caller.Send(";1R"); });
  ProbeTerminal(t.door);
  EXPECT_TRUE(t.Sent().ends_with("Standard TTY\r\n"));
}

TEST(ProbeTerminal, TheLocalScreenSeesTheProbeToo) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send(ESC + "[1;8R");
  ProbeTerminal(t.door);
  // The local emulator is an Avatar/0+ screen: twelve blanks, five back.
  EXPECT_EQ(t.Row(1).substr(0, 10), "Avatar/0+ ");
}

// libvterm as the caller's terminal, answering the position query itself.
void ProbeAgainst(BbsTerminal& terminal, OpenSimDoor& t) {
  size_t fed = t.Sent().size();
  t.door.StatusRefresh = [](Door& d, int full) { UpdateStatusAndClock(d, full); };
  auto relay = [&] {
    terminal.Feed(std::string_view(t.Sent()).substr(fed));
    fed = t.Sent().size();
    t.sim.Caller.Send(terminal.TakeAnswers());
  };
  for (uint32_t tick = 1; tick < 40; ++tick) t.sim.After(tick, relay);
  ProbeTerminal(t.door);
  relay();
}

TEST(ProbeTerminal, ARealBbsTerminalIsAnsi) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  BbsTerminal terminal;
  ProbeAgainst(terminal, t);
  EXPECT_TRUE(t.Sent().ends_with("\r\nANSI\r\n") || t.Sent().ends_with("\rANSI\r\n"));
  EXPECT_EQ(terminal.At(1, 1).Char, U'A');
}

TEST(ProbeTerminal, APlainVt100ReportsRowTwoAndIsATeletype) {
  // A VT100's form feed moves down a line without going home, so the query
  // finds the cursor on row 2: by the probe's rules that is no ANSI answer.
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  BbsTerminal terminal(false);
  ProbeAgainst(terminal, t);
  EXPECT_TRUE(t.Sent().ends_with("Standard TTY\r\n"));
}

TEST(DetectRip, AnswersAndTheirRest) {
  struct Case {
    std::string answer;
    int result;
  } cases[] = {{"RIPSCRIP015400", 1}, {"rip", 0}, {"", 0}, {"RI", 0}};
  for (const Case& c : cases) {
    OpenSimDoor t;
    ASSERT_EQ(t.Open(), -1);
    t.sim.Caller.Send("x\r" + c.answer);
    size_t start = t.Sent().size();
    EXPECT_EQ(DetectRip(t.door), c.result) << c.answer;
    EXPECT_EQ(t.Sent().substr(start), "Press [Enter] to detect 'RIPscrip'\r\n" + ESC + "[!\b");
    EXPECT_EQ(CommCharsWaiting(t.door), 0) << "the rest is discarded";
  }
}

TEST(DetectRip, TheQueryWaitsForEnter) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Send("abc");
  bool queried_early = true;
  t.sim.After(40, [&] { queried_early = t.Sent().find(ESC + "[!") != std::string::npos; });
  t.sim.After(50, [&] { t.sim.Caller.Send("\rRIP"); });
  EXPECT_EQ(DetectRip(t.door), 1);
  EXPECT_FALSE(queried_early);
}

}  // namespace
}  // namespace tallowick

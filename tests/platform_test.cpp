#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <vector>

#include "platform/cp437.h"
#include "platform/host_clock.h"
#include "platform/host_machine.h"
#include "platform/sim_machine.h"
#include "platform/video.h"

namespace tallowick {
namespace {

TEST(VideoBuffer, WritesRunOnAndStopAtTheLastCell) {
  VideoBuffer video;
  video.WriteCells(1, 79, "ABC", 0x1E);
  EXPECT_EQ(video.At(1, 79), (Cell{'A', 0x1E}));
  EXPECT_EQ(video.At(1, 80), (Cell{'B', 0x1E}));
  EXPECT_EQ(video.At(2, 1), (Cell{'C', 0x1E}));  // on into the next row
  video.WriteCells(25, 78, "WXYZ", 0x70);
  EXPECT_EQ(video.At(25, 80), (Cell{'Y', 0x70}));  // Z is cut
  video.WriteCells(26, 1, "no", 0x70);
  video.WriteCells(0, 1, "no", 0x70);
  video.WriteCells(1, 81, "no", 0x70);
  EXPECT_EQ(video.RowText(1).substr(0, 3), "   ");
}

TEST(VideoBuffer, LinearWritesAreCutToTheScreenAndCountOnlyChanges) {
  VideoBuffer video;
  struct Case {
    int index;
    std::string text;
    bool changes;
  } cases[] = {
      {-2, "abcd", true},     // "cd" lands on the first two cells
      {-2, "abcd", false},    // the same again changes nothing
      {0, "cX", true},        // one cell of two differs
      {1998, "yz!", true},    // the last two cells; "!" is cut
      {1998, "yz", false},
      {2000, "off", false},   // past the end
      {-5, "off", false},     // before the start
      {10, "", false},
  };
  for (const Case& c : cases) {
    uint64_t before = video.Generation;
    video.WriteLinear(c.index, c.text, 0x1E);
    EXPECT_EQ(video.Generation != before, c.changes) << c.index << " " << c.text;
  }
  EXPECT_EQ(video.At(1, 1), (Cell{'c', 0x1E}));
  EXPECT_EQ(video.At(1, 2), (Cell{'X', 0x1E}));
  EXPECT_EQ(video.At(1, 3), (Cell{' ', 0x07}));
  EXPECT_EQ(video.At(25, 79), (Cell{'y', 0x1E}));
  EXPECT_EQ(video.At(25, 80), (Cell{'z', 0x1E}));
  video.WriteLinear(0, "cX", 0x1F);  // the attribute alone differs
  EXPECT_EQ(video.At(1, 2), (Cell{'X', 0x1F}));
}

TEST(VideoBuffer, ScrollsAWindowAndFillsWhatComesFree) {
  VideoBuffer video;
  for (int row = 1; row <= 5; ++row) video.WriteCells(row, 1, std::string(1, char('0' + row)), 7);
  video.ScrollUp(2, 1, 4, 80, 1, 0x17);
  EXPECT_EQ(video.At(1, 1).Char, '1');
  EXPECT_EQ(video.At(2, 1).Char, '3');
  EXPECT_EQ(video.At(3, 1).Char, '4');
  EXPECT_EQ(video.At(4, 1), (Cell{' ', 0x17}));
  EXPECT_EQ(video.At(5, 1).Char, '5');
  video.ScrollDown(1, 1, 3, 80, 2, 0x20);
  EXPECT_EQ(video.At(1, 1), (Cell{' ', 0x20}));
  EXPECT_EQ(video.At(2, 1), (Cell{' ', 0x20}));
  EXPECT_EQ(video.At(3, 1).Char, '1');
  video.ScrollUp(1, 1, 25, 80, 0, 0x07);  // 0 lines blanks the window
  EXPECT_EQ(video.At(5, 1), (Cell{' ', 0x07}));
}

// The damage record: each reader takes the rows changed since it last took
// them, whoever wrote them and however; one reader's taking leaves the
// other's alone.
TEST(VideoBuffer, TellsEachReaderTheRowsChangedSinceItLastLooked) {
  VideoBuffer video;
  const auto rows = [](std::initializer_list<int> numbers) {
    RowSet set = 0;
    for (int row : numbers) set |= RowSet{1} << (row - 1);
    return set;
  };
  const auto from_row = [](int first) { return VideoBuffer::AllRows & ~((RowSet{1} << (first - 1)) - 1); };
  VideoBuffer::Seen painter, watcher;
  EXPECT_EQ(video.TakeDamage(painter), 0u);  // a fresh screen is blank already
  struct Step {
    const char* what;
    std::function<void()> change;
    RowSet changed;
  } steps[] = {
      {"a text across a row end", [&] { video.WriteCells(3, 79, "abc", 0x1E); }, rows({3, 4})},
      {"the same text again", [&] { video.WriteCells(3, 79, "abc", 0x1E); }, 0},
      {"a cell stored", [&] { video.Store(7, 1, Cell{'x', 0x07}); }, rows({7})},
      {"the same cell stored", [&] { video.Store(7, 1, Cell{'x', 0x07}); }, 0},
      {"a cell put", [&] { video.Put(11, 5, Cell{'q', 0x07}); }, rows({11})},
      {"the cursor moved", [&] { video.SetCursor(10, 10); }, 0},
      {"part of three rows scrolled up", [&] { video.ScrollUp(10, 5, 12, 20, 1, 0x07); }, rows({10, 11})},
      {"the screen scrolled down", [&] { video.ScrollDown(1, 1, 25, 80, 1, 0x07); },
       from_row(2)},  // every row that took another, the blank ones that took blank ones too
      {"the screen cleared", [&] { video.Clear(0x07); }, rows({4, 5, 8, 11})},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_EQ(video.TakeDamage(painter), step.changed) << step.what;
  }
  EXPECT_EQ(video.TakeDamage(watcher), from_row(2));  // all it has not seen
  EXPECT_EQ(video.TakeDamage(watcher), 0u);
  EXPECT_EQ(video.TakeDamage(painter), 0u);
}

// Scrolls of whole rows stamp their rows as one range: a reader that took
// its damage between them sees each one's rows, and one that missed them all
// still gets every row any of them moved, from one range or from others.
TEST(VideoBuffer, RowsMovedByScrollsReachEveryReader) {
  VideoBuffer video;
  for (int row = 1; row <= VideoBuffer::Rows; ++row) {
    video.WriteCells(row, 1, std::string(VideoBuffer::Columns, static_cast<char>('a' + row)), 0x07);
  }
  const auto span = [](int first, int last) {
    RowSet set = 0;
    for (int row = first; row <= last; ++row) set |= RowSet{1} << (row - 1);
    return set;
  };
  VideoBuffer::Seen painter, late;
  video.TakeDamage(painter);
  video.TakeDamage(late);
  video.ScrollUp(1, 1, 23, 80, 1, 0x07);  // the window: rows 1-22 move, 23 is blanked
  EXPECT_EQ(video.TakeDamage(painter), span(1, 23));
  video.ScrollUp(1, 1, 23, 80, 1, 0x07);  // again: row 23 was blank already
  EXPECT_EQ(video.TakeDamage(painter), span(1, 22));
  video.ScrollUp(5, 1, 10, 80, 1, 0x07);  // other rows
  EXPECT_EQ(video.TakeDamage(painter), span(5, 10));
  EXPECT_EQ(video.TakeDamage(late), span(1, 23));
  EXPECT_EQ(video.TakeDamage(late), 0u);
}

TEST(Cp437, GlyphsAsUtf8) {
  EXPECT_EQ(Cp437ToUtf8("Hello"), "Hello");
  EXPECT_EQ(Cp437ToUtf8("\xB3\xC4\xDA"), "│─┌");
  EXPECT_EQ(Cp437ToUtf8("\xFE"), "■");
  EXPECT_EQ(Cp437ToUtf8("\x01\x1B\x7F"), "☺←⌂");  // control bytes show as glyphs
  EXPECT_EQ(Cp437ToUtf8("\x81\xE1\xFF"), "üß\u00A0");
}

TEST(HostTicks, BiosRateSinceMidnight) {
  EXPECT_EQ(TicksSinceMidnight(0), 0u);
  EXPECT_EQ(TicksSinceMidnight(1000), 18u);
  EXPECT_EQ(TicksSinceMidnight(3600 * 1000), 65543u);
  EXPECT_LT(TicksSinceMidnight(86400ULL * 1000 - 1), kTicksPerDay);
}

// A wait for a tick lasts exactly until the counter shows it: not a
// millisecond less (the door would wake to find nothing due and sleep again),
// and at least a millisecond when the tick has come already.
TEST(HostTicks, AWaitForATickEndsAsTheCounterReachesIt) {
  for (uint32_t tick : {1u, 18u, 19u, 1092u, 65543u, kTicksPerDay - 1}) {
    for (uint64_t before : {1ULL, 54ULL, 55ULL, 1000ULL, 61000ULL}) {
      const uint64_t at_tick = (uint64_t{tick} * 65536 * 1000 + 1193179) / 1193180;
      if (before > at_tick) continue;
      const uint64_t now = at_tick - before;
      const int wait = MillisecondsToTick(now, tick);
      EXPECT_GE(TicksSinceMidnight(now + static_cast<uint64_t>(wait)), tick) << tick << " " << before;
      EXPECT_LT(TicksSinceMidnight(now + static_cast<uint64_t>(wait) - 1), tick) << tick << " " << before;
    }
    EXPECT_EQ(MillisecondsToTick(uint64_t{tick} * 60, tick), 1) << tick;  // long past
  }
}

TEST(HostClock, TimeOfDayIsTheLocalWallClock) {
  HostClock clock;
  uint64_t ours = clock.MillisecondsSinceMidnight();
  time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  int64_t wall = (int64_t{local.tm_hour} * 3600 + local.tm_min * 60 + local.tm_sec) * 1000;
  ASSERT_LT(ours, 86400000u);
  // Apart by less than two seconds, counted round the clock face.
  int64_t apart = std::abs(static_cast<int64_t>(ours) - wall);
  EXPECT_LT(std::min(apart, 86400000 - apart), 2000);
  EXPECT_GE(clock.MillisecondsSinceMidnight() + 86400000 - ours, 86400000u) << "it does not run back";
}

TEST(SimMachine, ClockWrapsAtMidnight) {
  SimMachine sim;
  sim.SetTicks(kTicksPerDay - 2);
  sim.AdvanceTicks(5);
  EXPECT_EQ(sim.TickCount(), 3u);
}

TEST(SimMachine, KeysCarryAltAndTheBufferHoldsFifteen) {
  SimMachine sim;
  sim.PushKey(0, 0x2E, true);  // Alt-C
  sim.PushKey('a');
  EXPECT_EQ(sim.ShiftFlags() & kAltHeld, kAltHeld);
  KeyStroke key = sim.ReadKey();
  EXPECT_EQ(key.Scan, 0x2E);
  EXPECT_EQ(sim.ShiftFlags() & kAltHeld, 0);
  for (int i = 0; i < 20; ++i) sim.PushKey('x');
  EXPECT_EQ(sim.KeysWaiting(), 15u);
}

TEST(SimMachine, InterruptsAreLoggedAndScripted) {
  SimMachine sim;
  Registers regs;
  regs.AX = 0x1A00;
  sim.Interrupt(0x10, regs);  // a plain VGA by default
  EXPECT_EQ(regs.AL(), 0x1A);
  EXPECT_EQ(regs.BL(), 0x08);
  sim.InterruptHandler = [](uint8_t number, Registers& r) {
    if (number == 0x2F && r.AX == 0x1600) r.SetAL(0x03);
  };
  Registers windows;
  windows.AX = 0x1600;
  sim.Interrupt(0x2F, windows);
  EXPECT_EQ(windows.AL(), 0x03);
  ASSERT_EQ(sim.Interrupts.size(), 2u);
  EXPECT_EQ(sim.Interrupts[1].Number, 0x2F);
  EXPECT_EQ(sim.Interrupts[1].In.AX, 0x1600);
}

// A viewer of the screen that asks to hear of only every so many changes,
// and keeps whether each telling was forced.
struct SparingViewer final : ScreenViewer {
  uint32_t Spare = 0;
  std::vector<bool> Told;
  uint32_t ScreenChanged(bool force) override {
    Told.push_back(force);
    return Spare;
  }
};

TEST(SimMachine, ViewersHearOfTheChangesTheyAskForAndOfEveryOneBeforeAWait) {
  SimMachine sim;
  int changes = 0;
  // One change of the screen, seen by the next poll.
  auto change = [&] {
    ++changes;
    sim.Video().Put(1, 1, Cell{static_cast<uint8_t>('a' + changes % 2), 7});
    sim.KeyPending();
  };
  SparingViewer sparing, every;
  sparing.Spare = 3;
  sim.AddViewer(sparing);
  for (int i = 0; i < 6; ++i) change();
  EXPECT_EQ(sparing.Told, (std::vector<bool>{false, false}));  // the 1st and the 5th

  // A viewer that comes hears of the next change, though the other spared it;
  // one that wants every change is told of each, and so is the other.
  sim.AddViewer(every);
  change();
  change();
  EXPECT_EQ(every.Told.size(), 2u);
  EXPECT_EQ(sparing.Told.size(), 4u);

  // Without it, the next change is told, then three are spared again.
  sim.RemoveViewer(every);
  sparing.Told.clear();
  for (int i = 0; i < 3; ++i) change();
  EXPECT_EQ(sparing.Told, (std::vector<bool>{false}));

  // Spared changes are still shown before the machine waits.
  const uint64_t waits = sim.IdleWaits + sim.InputWaits;
  for (int i = 0; i < 64 && sim.IdleWaits + sim.InputWaits == waits; ++i) sim.KeyPending();
  ASSERT_GT(sim.IdleWaits + sim.InputWaits, waits);
  EXPECT_EQ(sparing.Told, (std::vector<bool>{false, true}));
  sim.RemoveViewer(sparing);
}

TEST(PlainPc, AnswersAsAnOrdinaryPc) {
  Registers version;
  version.AX = 0x3001;
  AnswerAsPlainPc(0x21, version);
  EXPECT_EQ(version.AL(), 6);  // neither OS/2 1.x (10) nor 2.x (20)
  Registers desqview;
  desqview.AX = 0x1022;
  AnswerAsPlainPc(0x15, desqview);
  EXPECT_EQ(desqview.BX, 0);
  Registers windows;
  windows.AX = 0x1600;
  AnswerAsPlainPc(0x2F, windows);
  EXPECT_EQ(windows.AL(), 0);
}

TEST(HostMachine, CommandTailIsTheArgumentsJoinedByBlanks) {
  char prog[] = "zuvodud", a[] = "/bbs/node 1", b[] = "door.sys";
  char* argv[] = {prog, a, b};
  HostMachine host(3, argv);
  EXPECT_EQ(host.CommandTail(), "/bbs/node 1 door.sys");
  EXPECT_EQ(host.ProgramPath().front(), '/');
  char* alone[] = {prog};
  EXPECT_EQ(HostMachine(1, alone).CommandTail(), "");
}

}  // namespace
}  // namespace tallowick

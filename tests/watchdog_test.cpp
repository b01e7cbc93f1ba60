// The time limit, the inactivity limit and the carrier, with a moving clock.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "comm/serial_kit.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

const std::string kLowTime = "**** Warning: Less than 2 minutes remaining this call.";
const std::string kIdleWarn = "**** Warning - User inactivity timeout in 30 seconds.";
const std::string kIdleHangup = "**** User inactivity timeout, Hanging Up...";
const std::string kTimeUp = "**** Time Limit Exceeded. Call Back Tomorrow ****";

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The first tick (as the test sees it, one poll later) at which a condition
// holds, watched every tick for a while.
struct Watch {
  uint32_t At = 0;
  void Start(OpenSimDoor& t, std::function<bool()> condition, uint32_t ticks) {
    for (uint32_t i = 1; i <= ticks; ++i) {
      t.sim.After(i, [this, &t, condition] {
        if (At == 0 && condition()) At = t.Now();
      });
    }
  }
};

TEST(TimeLimit, TwentyMinutesEndAt21850Ticks) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.AtElapsed(21849);
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), -1);
  EXPECT_EQ(RemainingSeconds(t.door), -1);
  t.AtElapsed(21850);
  std::string row24;
  t.door.Termination = [&](Door&) { row24 = t.Row(24); };
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), 0);
  EXPECT_TRUE(Has(t.Sent(), "\x07\r\n\r\n" + kTimeUp));
  EXPECT_EQ(row24.substr(69, 10), "Exceeded  ");
  EXPECT_TRUE(t.sim.Caller.Dtr);  // raised again after the hang-up
}

TEST(TimeLimit, SecondsLeftAreTicksRoundedToTheNearestSecond) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.AtElapsed(0);
  // Ten seconds are 182 ticks; halves cannot occur, the rest round to the nearest.
  struct Case {
    int32_t ticks_left, seconds;
  } cases[] = {{0, 0},   {9, 0},     {10, 1},     {91, 5},      {100, 5},       {101, 6},
               {-9, 0},  {-10, -1},  {-101, -6},  {21840, 1200}, {1000000, 54945}, {-1000000, -54945}};
  for (const Case& c : cases) {
    t.door.session.SessionLimitTicks = c.ticks_left;
    EXPECT_EQ(RemainingSeconds(t.door), c.seconds) << c.ticks_left;
  }
}

TEST(TimeLimit, ZeroMinutesEndAfterTenTicks) {
  OpenSimDoor t;
  t.caller.TimeLeftText = "0";
  t.AtElapsed(0);
  // Opening takes no ticks; the first check past 10 ticks ends the door.
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(t.door.session.SessionLimitTicks, -18);
  t.AtElapsed(9);
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), -1);
  t.AtElapsed(10);
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), 0);
}

TEST(TimeLimit, LowTimeWarningOnceBelow120Seconds) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.AtElapsed(19647);
  UpdateStatusAndClock(t.door, 0);
  EXPECT_FALSE(Has(t.Sent(), kLowTime));
  t.AtElapsed(19648);  // R = 119
  UpdateStatusAndClock(t.door, 0);
  EXPECT_TRUE(Has(t.Sent(), "\x07\r\n\r\n" + kLowTime + "\r\n\r\n"));
  size_t size = t.Sent().size();
  t.AtElapsed(20500);
  SendString(t.door, "more");
  EXPECT_EQ(t.Sent().size(), size + 4);  // never again

  OpenSimDoor off;
  off.settings[DoorSetting::LowTimeSeconds] = 0;
  ASSERT_EQ(off.Open(), -1);
  off.AtElapsed(21000);
  UpdateStatusAndClock(off.door, 0);
  EXPECT_FALSE(Has(off.Sent(), kLowTime));
}

TEST(TimeLimit, ASessionAcrossMidnightKeepsItsTime) {
  OpenSimDoor t(kTicksPerDay - 100);
  ASSERT_EQ(t.Open(), -1);
  t.sim.AdvanceTicks(300);  // the counter restarts at midnight
  EXPECT_LT(t.Now(), 300u);
  // The library's day is 1,573,032 ticks, 8 fewer than the counter's.
  EXPECT_EQ(ElapsedTicks(t.door), 292);
  EXPECT_EQ(MinutesLeft(t.door), 20);
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), -1);
  EXPECT_EQ(t.Row(25).substr(71, 8), " 20 min.");
}

TEST(TimeLimit, StatusFieldAndMinutesLeftAgree) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  EXPECT_EQ(RemainingSeconds(t.door), 1199);  // one second short of 20 minutes
  struct Case {
    uint32_t elapsed;
    std::string field;
    int minutes;
  } cases[] = {{0, " 20 min. ", 20}, {1000, " 20 min. ", 20}, {1092, " 19 min. ", 19},
               {20720, " 2 min. ", 2}, {21800, " 1 min. ", 1}};
  for (const Case& c : cases) {
    t.AtElapsed(c.elapsed);
    EXPECT_EQ(MinutesLeft(t.door), c.minutes) << c.elapsed;
    EXPECT_EQ(t.Row(25).substr(71, c.field.size()), c.field) << c.elapsed;
  }
  SetTimeLimit(t.door, 30);
  EXPECT_EQ(MinutesLeft(t.door), 30);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 30 min. ");
  t.sim.AdvanceTicks(1092);
  EXPECT_EQ(MinutesLeft(t.door), 29);
  EXPECT_EQ(t.Row(25).substr(71, 9), " 29 min. ");
}

TEST(Inactivity, WarningAfter90SecondsHangUpAfter120) {
  OpenSimDoor t(18000);  // a whole number of seconds
  ASSERT_EQ(t.Open(), -1);
  Watch warned, hung_up;
  warned.Start(t, [&] { return Has(t.Sent(), kIdleWarn); }, 2500);
  hung_up.Start(t, [&] { return Has(t.Sent(), kIdleHangup); }, 2500);
  EXPECT_EQ(t.RunToExit([&] { WaitForKeyIdle(t.door); }), 0);
  EXPECT_EQ(warned.At, 18000u + 91 * 18 + 1);   // D first above 90
  EXPECT_EQ(hung_up.At, 18000u + 121 * 18 + 1);  // D first above 120
  EXPECT_TRUE(Has(t.Sent(), "\x07\r\n\r\n" + kIdleWarn + "\r\n"));
  EXPECT_EQ(t.terminations, 1);
}

TEST(Inactivity, AcrossMidnight) {
  OpenSimDoor t(kTicksPerDay - 900);
  ASSERT_EQ(t.Open(), -1);
  Watch warned;
  warned.Start(t, [&] { return Has(t.Sent(), kIdleWarn); }, 2500);
  EXPECT_EQ(t.RunToExit([&] { WaitForKeyIdle(t.door); }), 0);
  // The wait began in second 87,341; after midnight second s counts as
  // s + 87,390, so D passes 90 at second 42 of the new day.
  EXPECT_EQ(warned.At, 42u * 18 + 1);
}

TEST(Inactivity, SetIdleLimitHasAMinuteAtLeast) {
  OpenSimDoor t(18000);
  ASSERT_EQ(t.Open(), -1);
  SetIdleLimit(t.door, 0);
  EXPECT_EQ(t.door.session.IdleLimitSeconds, 60);
  Watch warned, hung_up;
  warned.Start(t, [&] { return Has(t.Sent(), kIdleWarn); }, 1500);
  hung_up.Start(t, [&] { return Has(t.Sent(), kIdleHangup); }, 1500);
  EXPECT_EQ(t.RunToExit([&] { WaitForKeyIdle(t.door); }), 0);
  EXPECT_EQ(warned.At, 18000u + 31 * 18 + 1);
  EXPECT_EQ(hung_up.At, 18000u + 61 * 18 + 1);
  SetIdleLimit(t.door, 3);
  EXPECT_EQ(t.door.session.IdleLimitSeconds, 180);
}

TEST(Inactivity, AKeyEndsTheWaitAndTheNextWaitStartsAfresh) {
  OpenSimDoor t(18000);
  ASSERT_EQ(t.Open(), -1);
  t.sim.After(100 * 18, [&] { t.sim.Caller.Send("k"); });
  EXPECT_EQ(t.RunToExit([&] { EXPECT_EQ(GetKeyWait(t.door), "k"); }), -1);
  EXPECT_TRUE(Has(t.Sent(), kIdleWarn));  // warned at 91 seconds
  size_t size = t.Sent().size();
  t.sim.After(100 * 18, [&] { t.sim.Caller.Send("j"); });
  EXPECT_EQ(t.RunToExit([&] { EXPECT_EQ(GetKeyWait(t.door), "j"); }), -1);
  EXPECT_TRUE(Has(t.Sent().substr(size), kIdleWarn));  // warned again in the new wait
}

// An idle key wait to its end, as seen from outside: what the caller got,
// the status bar's clock field and how much the caller got by sampled ticks,
// the tick the door ended at and how often it waited for input.
struct IdleRun {
  std::string sent;
  std::vector<std::string> samples;
  uint32_t end = 0;
  uint64_t waits = 0;
};

struct IdleCase {
  const char* name;
  uint32_t start_tick;
  int idle_minutes;      // 0: the standard limit
  uint32_t elapsed;      // of the caller's 20 minutes when the wait begins
  int16_t low_seconds;   // the low-time warning's seconds
};

IdleRun RunIdleWait(const IdleCase& c, bool sleep_through, uint32_t sample_every) {
  OpenSimDoor t(c.start_tick);
  t.sim.SleepThroughClockWork = sleep_through;
  t.settings[DoorSetting::LowTimeSeconds] = c.low_seconds;
  EXPECT_EQ(t.Open(), -1);
  if (c.idle_minutes != 0) SetIdleLimit(t.door, c.idle_minutes);
  t.AtElapsed(c.elapsed);
  IdleRun run;
  for (uint32_t i = sample_every; sample_every != 0 && i < 40000; i += sample_every) {
    t.sim.After(i, [&] { run.samples.push_back(t.Row(25).substr(70) + "|" + std::to_string(t.Sent().size())); });
  }
  EXPECT_EQ(t.RunToExit([&] { WaitForKeyIdle(t.door); }), 0) << c.name;
  run.sent = t.Sent();
  run.end = t.Now();
  run.waits = t.sim.InputWaits;
  return run;
}

// A door with nothing to do but wait sleeps through the seconds in which its
// clock work cannot act, and still acts at the very ticks at which a door
// waking every second does: the warnings, the minutes on the status bar, the
// hang-up and the end of the caller's time.
TEST(IdleWait, SleepingThroughQuietSecondsChangesNothingTheCallerOrSysopSees) {
  const IdleCase cases[] = {
      {"inactivity hang-up", 18007, 0, 0, 120},
      {"time runs out, with the low-time warning", 18011, 10, 21850 - 200 * 18, 120},
      {"a low-time warning between two minutes", 18003, 10, 21850 - 150 * 18, 100},
      {"inactivity across midnight", kTicksPerDay - 905, 0, 0, 120},
      {"time runs out across midnight", kTicksPerDay - 1500, 10, 21850 - 100 * 18, 120},
  };
  for (const IdleCase& c : cases) {
    for (uint32_t sample_every : {0u, 7u, 25u}) {
      IdleRun every_second = RunIdleWait(c, false, sample_every);
      IdleRun sleeping = RunIdleWait(c, true, sample_every);
      EXPECT_EQ(sleeping.end, every_second.end) << c.name << ", samples every " << sample_every;
      EXPECT_EQ(sleeping.sent, every_second.sent) << c.name << ", samples every " << sample_every;
      EXPECT_EQ(sleeping.samples, every_second.samples) << c.name << ", samples every " << sample_every;
      if (sample_every == 0) {
        EXPECT_LT(sleeping.waits * 5, every_second.waits) << c.name;
      }
    }
  }
}

TEST(Carrier, LossEndsTheDoorWithItsMessage) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  std::string message;
  t.sim.After(50, [&] { t.sim.Caller.Carrier = false; });
  t.sim.After(55, [&] { message = t.Row(25); });  // during the 18 ticks it shows
  size_t before = t.Sent().size();
  EXPECT_EQ(t.RunToExit([&] { GetKeyWait(t.door); }), 0);
  EXPECT_EQ(message.substr(23, 31), "No Carrier, Communication Lost.");
  EXPECT_EQ(t.Sent().substr(before), "\x1B[0m");  // nothing else is sent
  EXPECT_TRUE(t.sim.Caller.Dtr);
  EXPECT_EQ(t.terminations, 1);
}

// A line that fails for a reason other than the caller hanging up (the
// system refused a write) says why, on the bottom row and to whoever runs
// the door, once; a hang-up is told as before. Also when the carrier is not
// watched and the door ends another way.
TEST(Carrier, ALineFaultIsToldOnceInPlaceOfTheUsualMessage) {
  const std::string fault = "cannot write to the caller: No space left on device";
  for (int16_t watch : {1, 0}) {
    OpenSimDoor t;
    t.settings[DoorSetting::WatchCarrier] = watch;
    ASSERT_EQ(t.Open(), -1);
    std::string row25;
    t.sim.After(50, [&] {
      t.sim.Caller.Carrier = false;
      t.sim.Caller.Fault = fault;
    });
    t.door.Termination = [&](Door&) { row25 = t.Row(25); };
    EXPECT_EQ(t.RunToExit([&] { GetKeyWait(t.door); }), 0) << watch;
    EXPECT_EQ(t.sim.Problems, std::vector<std::string>{"Line lost: " + fault}) << watch;
    if (watch == 0) {
      // Ended for inactivity: the return message gives way to the fault.
      EXPECT_NE(row25.find("Line lost: " + fault), std::string::npos) << row25;
    }
  }
}

TEST(Carrier, NotWatchedIsIgnored) {
  OpenSimDoor t(18000);
  t.settings[DoorSetting::WatchCarrier] = 0;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Carrier = false;
  EXPECT_EQ(t.RunToExit([&] { GetKeyWait(t.door); }), 0);
  EXPECT_TRUE(Has(t.Sent(), kIdleHangup));  // it ended for inactivity, not carrier
  EXPECT_EQ(IsCarrierLost(t.door), 0);      // the port is closed now
}

TEST(Carrier, SetWatchCarrierOnlyOneWatches) {
  OpenSimDoor t(18000);
  ASSERT_EQ(t.Open(), -1);
  SetWatchCarrier(t.door, 2);
  t.sim.Caller.Carrier = false;
  EXPECT_NE(IsCarrierLost(t.door), 0);
  EXPECT_EQ(t.RunToExit([&] { CheckSysopKeysAndCarrier(t.door); }), -1);
  SetWatchCarrier(t.door, 1);
  EXPECT_EQ(t.RunToExit([&] { CheckSysopKeysAndCarrier(t.door); }), 0);
}

TEST(Carrier, TheBbsHangingUpEndsEvenALocalDoor) {
  OpenSimDoor t;
  t.Local();
  t.settings[DoorSetting::WatchCarrier] = 0;
  ASSERT_EQ(t.Open(), -1);
  t.sim.After(20, [&] { t.sim.Hangup = true; });
  EXPECT_EQ(t.RunToExit([&] { GetKeyWait(t.door); }), 0);
  EXPECT_EQ(t.terminations, 1);
}

TEST(Carrier, AHotKeyPressedAsTheCarrierDropsRunsFirst) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  t.sim.Caller.Carrier = false;
  t.PressAlt(0x2E);  // Alt-C
  EXPECT_EQ(t.RunToExit([&] { GetKeyWait(t.door); }), 0);
  EXPECT_TRUE(Has(t.Sent(), "Sysop Chat Mode Entered..."));  // chat started first
  EXPECT_FALSE(Has(t.Sent(), "Sysop Chat Mode Ended."));    // its own poll ended the door
}

TEST(HangUp, DropsDtrForTheHangupTicksOnlyWhenRemote) {
  OpenSimDoor t;
  ASSERT_EQ(t.Open(), -1);
  bool low_at_30 = false;
  uint32_t start = t.Now();
  t.sim.After(30, [&] { low_at_30 = !t.sim.Caller.Dtr; });
  HangUp(t.door);
  EXPECT_TRUE(low_at_30);
  EXPECT_TRUE(t.sim.Caller.Dtr);
  EXPECT_GE(t.Now() - start, 55u);
  EXPECT_EQ(t.Row(25).substr(32, 14), " Hanging Up...");

  OpenSimDoor local;
  local.Local();
  ASSERT_EQ(local.Open(), -1);
  uint32_t local_start = local.Now();
  HangUp(local.door);
  EXPECT_EQ(local.Now(), local_start);  // no DTR to hold down
  EXPECT_EQ(local.Row(25).substr(32, 14), " Hanging Up...");
}

TEST(TimeExceeded, WithTwentyFiveRowsTheWordGoesOnTheLastRow) {
  OpenSimDoor t;
  t.settings[DoorSetting::DoorRows] = 25;
  ASSERT_EQ(t.Open(), -1);
  t.AtElapsed(21850);
  EXPECT_EQ(t.RunToExit([&] { UpdateStatusAndClock(t.door, 0); }), 0);
  EXPECT_TRUE(Has(t.Sent(), kTimeUp));
}

}  // namespace
}  // namespace tallowick

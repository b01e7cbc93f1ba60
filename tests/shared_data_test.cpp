// Shared data files in memory: another node is a second open of the same
// file, whose locks the door has to wait for; the simulated clock tells how
// long it waited and what it did meanwhile.
#include "session/shared_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "support/open_door.h"

namespace tallowick {
namespace {

constexpr uint8_t kAltJ = 0x24, kAltX = 0x2D;
// Every file of records in these tests uses this size, the 16 that the damaged-file message names.
constexpr size_t kRecord = 16;

// A whole record filled with one letter, so a read shows at once which node wrote it.
std::string Rec(char c) {
  return std::string(kRecord, c);
}

// An opened door (20 minutes, status bar on) with a folder for its data.
struct SharedDoor : OpenSimDoor {
  // The folder has to exist before any SharedData opens a file in it; the door is opened first, so
  // waits here keep a status bar and check the time limit.
  SharedDoor() {
    sim.Disk.AddDirectory("/doors/game");
    EXPECT_EQ(Open(), -1);
  }
  // The error a piece of the door throws; nothing when it throws none.
  std::optional<SharedDataError> ErrorOf(const std::function<void()>& fn) {
    // Only SharedDataError is caught; any other exception still reaches the test and fails it.
    try {
      fn();
    } catch (const SharedDataError& error) {
      return error;
    }
    return std::nullopt;
  }
  // Ticks since an earlier reading, across midnight.
  uint32_t Since(uint32_t start) { return (Now() + kTicksPerDay - start) % kTicksPerDay; }
};

// Backslashes become slashes and each part is matched to the disk without regard to case, so the
// folder takes the disk's spelling while a new file keeps the spelling it was given.
TEST(SharedData, CreatedBesideItsLockFileAndFoundAsDosFindsFiles) {
  SharedDoor t;
  SharedData scores(t.door, "\\DOORS\\GAME\\SCORES.DAT");
  EXPECT_EQ(scores.Path(), "/doors/game/SCORES.DAT");
  EXPECT_EQ(t.sim.Disk.Kind("/doors/game/SCORES.DAT"), EntryKind::File);
  EXPECT_EQ(t.sim.Disk.Kind("/doors/game/SCORES.DAT.lock"), EntryKind::File);
  EXPECT_EQ(scores.Read(), "");
  // Another node that spells it otherwise opens the same file.
  SharedData other(t.door, "/Doors/Game/scores.dat");
  EXPECT_EQ(other.Path(), "/doors/game/SCORES.DAT");
  // A file already there is kept as it is.
  t.sim.Disk.AddFile("/doors/game/news.txt", "old news");
  SharedData news(t.door, "DOORS/GAME/NEWS.TXT");
  EXPECT_EQ(news.Read(), "old news");

  std::optional<SharedDataError> error =
      t.ErrorOf([&] { SharedData lost(t.door, "/DOORS/ELSEWHERE/X.DAT"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Why(), SharedDataError::Reason::CannotOpen);
  EXPECT_EQ(std::string(error->what()).find("/DOORS/ELSEWHERE/X.DAT: "), 0u) << error->what();
}

TEST(SharedData, AReplacementIsWhatEveryNodeReadsNext) {
  SharedDoor t;
  SharedData mine(t.door, "/doors/game/SCORES.DAT");
  SharedData theirs(t.door, "/doors/game/SCORES.DAT");
  {
    // The lock goes at the end of the block, which lets the other open take it with no wait below.
    SharedLock lock = mine.LockAll(t.door, LockMode::Exclusive);
    EXPECT_TRUE(lock.Held());
    mine.Replace("Arthur 42\r\n");
  }
  EXPECT_EQ(theirs.Read(), "Arthur 42\r\n");
  // A time-out of 0 makes one try and never waits, so Held here shows the first lock is gone.
  SharedLock lock = theirs.LockAll(t.door, LockMode::Exclusive, 0);  // free again
  theirs.Replace(theirs.Read() + "Ford 7\r\n");
  EXPECT_EQ(mine.Read(), "Arthur 42\r\nFord 7\r\n");
}

// Without a time-out the wait is 182 ticks, which is 10 seconds; a negative time-out counts as 0,
// and one of 0 fails after its single try.
TEST(SharedData, ALockHeldElsewhereTimesOutOneTryATick) {
  struct Case {
    std::optional<int32_t> timeout;  // nothing: the default
    uint32_t ticks;
    const char* said;
  } cases[] = {
      {36, 36, "could not lock the whole file: another node held it for 36 ticks (2 seconds)"},
      {std::nullopt, 182,
       "could not lock the whole file: another node held it for 182 ticks (10 seconds)"},
      {SecondsToTicks(3), 54, "held it for 54 ticks (3 seconds)"},
      {0, 0, "held it for 0 ticks (0 seconds)"},
      {-5, 0, "held it for 0 ticks (0 seconds)"},
  };
  for (const Case& c : cases) {
    SharedDoor t;
    SharedData other(t.door, "/doors/game/SCORES.DAT");
    // The other node holds only a shared lock, yet that is enough to block an exclusive one.
    SharedLock held = other.LockAll(t.door, LockMode::Shared);
    SharedData scores(t.door, "/doors/game/SCORES.DAT");
    uint32_t start = t.Now();
    uint64_t tries = t.sim.Disk.LockTries();
    std::optional<SharedDataError> error = t.ErrorOf([&] {
      SharedLock lock = c.timeout ? scores.LockAll(t.door, LockMode::Exclusive, *c.timeout)
                                  : scores.LockAll(t.door, LockMode::Exclusive);
    });
    ASSERT_TRUE(error) << c.ticks;
    EXPECT_EQ(error->Why(), SharedDataError::Reason::TimedOut);
    EXPECT_EQ(error->Path(), "/doors/game/SCORES.DAT");
    std::string said = error->what();
    EXPECT_EQ(said.find("/doors/game/SCORES.DAT: "), 0u) << said;
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    // The whole time-out passed, with one try at its start and one a tick
    // after: the wait never spun.
    EXPECT_EQ(t.Since(start), c.ticks);
    // The number of tries is one more than the ticks waited: 36 ticks give 37 tries and 0 ticks
    // give 1.
    EXPECT_EQ(t.sim.Disk.LockTries() - tries, c.ticks + 1);
  }
}

TEST(SharedData, TheWaitEndsWhenTheOtherNodeLetsGo) {
  SharedDoor t;
  SharedData other(t.door, "/doors/game/SCORES.DAT");
  SharedLock held = other.LockAll(t.door, LockMode::Exclusive);
  // The simulated clock runs this at tick 25 while LockAll is still waiting, so the wait ends on
  // the next try.
  t.sim.After(25, [&] { held.Release(); });
  SharedData scores(t.door, "/doors/game/SCORES.DAT");
  uint32_t start = t.Now();
  SharedLock lock = scores.LockAll(t.door, LockMode::Exclusive);
  EXPECT_TRUE(lock.Held());
  EXPECT_EQ(t.Since(start), 25u);
  // Now the other node waits, and gets it once this lock is gone.
  EXPECT_FALSE(t.ErrorOf([&] { lock = SharedLock(); }));
  EXPECT_TRUE(other.LockAll(t.door, LockMode::Shared, 0).Held());
}

TEST(SharedData, TheSysopsKeysAndTheStatusClockRunWhileALockIsAwaited) {
  SharedDoor t;
  SharedData other(t.door, "/doors/game/SCORES.DAT");
  SharedLock held = other.LockAll(t.door, LockMode::Exclusive);
  SharedData scores(t.door, "/doors/game/SCORES.DAT");
  // The clock field is read before the wait so both readings cover the same three minutes.
  std::string before = t.Row(25).substr(StatusClockField::Column - 1);
  t.sim.After(40, [&] { t.PressAlt(kAltJ); });  // the sysop's DOS shell
  // Three minutes of waiting, then the door gives up.
  std::optional<SharedDataError> error =
      t.ErrorOf([&] { (void)scores.LockAll(t.door, LockMode::Exclusive, SecondsToTicks(180)); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Why(), SharedDataError::Reason::TimedOut);
  ASSERT_EQ(t.sim.Shells.size(), 1u);
  EXPECT_TRUE(t.sim.Shells[0].OnConsole);
  // The clock field on the status bar counted the three minutes down.
  std::string after = t.Row(25).substr(StatusClockField::Column - 1);
  EXPECT_EQ(before, " 20 min. ");
  // 180 seconds of waiting take three minutes from the 20, so the field shows 17.
  EXPECT_EQ(after, " 17 min. ");
}

TEST(SharedData, AWaitForALockMayEndTheDoor) {
  struct Case {
    const char* name;
    std::function<void(SharedDoor&)> meanwhile;
    const char* sent;  // what the caller was told as the door ended, if anything
  } cases[] = {
      {"the carrier drops",
       [](SharedDoor& t) { t.sim.After(30, [&t] { t.sim.Caller.Carrier = false; }); }, nullptr},
      {"the sysop's Alt-X", [](SharedDoor& t) { t.sim.After(30, [&t] { t.PressAlt(kAltX); }); },
       nullptr},
      {"the caller's time runs out",
       [](SharedDoor& t) { t.AtElapsed(t.door.session.SessionLimitTicks - 30); },
       "Time Limit Exceeded"},
  };
  for (const Case& c : cases) {
    SharedDoor t;
    SharedData other(t.door, "/doors/game/SCORES.DAT");
    SharedLock held = other.LockAll(t.door, LockMode::Exclusive);
    // Each event is set to arrive 30 ticks into the wait; the time-limit case moves the elapsed
    // time so the limit falls 30 ticks after the wait starts.
    c.meanwhile(t);
    // The door holds a lock on another file as it waits.
    SharedData players(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    SharedData scores(t.door, "/doors/game/SCORES.DAT");
    uint32_t start = t.Now();
    // The lock on record 2 is taken first, so the wait ends while another lock is still held and
    // both have to be released as the door unwinds.
    int code = t.RunToExit([&] {
      SharedLock mine = players.LockRecord(t.door, 2, LockMode::Exclusive);
      SharedLock wanted = scores.LockAll(t.door, LockMode::Exclusive);
    });
    EXPECT_EQ(code, 0) << c.name;
    EXPECT_EQ(t.terminations, 1) << c.name;
    // The door stops as the event arrives, not after the 182-tick default time-out.
    EXPECT_LT(t.Since(start), 182u) << c.name;  // long before the time-out
    if (c.sent != nullptr) {
      EXPECT_NE(t.Sent().find(c.sent), std::string::npos) << c.name;
    }
    // Its locks went as the door unwound.
    SharedData node(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    // A time-out of 0 succeeds only if nothing of PLAYERS.DAT is still locked.
    EXPECT_TRUE(node.LockAll(t.door, LockMode::Exclusive, 0).Held()) << c.name;
  }
}

// Records 1 and 2 cover separate 16-byte ranges, so only the same record or the whole file can
// clash; shared locks clash only with an exclusive one.
TEST(SharedData, RecordLocksBlockOnlyWhatTheyCover) {
  enum What { All, Record1, Record2 };
  struct Case {
    What first;
    LockMode first_mode;
    What second;
    LockMode second_mode;
    bool had;
  } cases[] = {
      {Record1, LockMode::Exclusive, Record2, LockMode::Exclusive, true},
      {Record2, LockMode::Exclusive, Record1, LockMode::Exclusive, true},
      {Record1, LockMode::Exclusive, Record1, LockMode::Exclusive, false},
      {Record1, LockMode::Shared, Record1, LockMode::Shared, true},
      {Record1, LockMode::Shared, Record1, LockMode::Exclusive, false},
      {Record1, LockMode::Exclusive, Record1, LockMode::Shared, false},
      {All, LockMode::Exclusive, Record2, LockMode::Shared, false},
      {All, LockMode::Shared, Record2, LockMode::Shared, true},
      {All, LockMode::Shared, Record2, LockMode::Exclusive, false},
      {Record2, LockMode::Shared, All, LockMode::Shared, true},
      {Record2, LockMode::Shared, All, LockMode::Exclusive, false},
      {Record1, LockMode::Exclusive, All, LockMode::Shared, false},
      {All, LockMode::Shared, All, LockMode::Shared, true},
      {All, LockMode::Exclusive, All, LockMode::Shared, false},
  };
  for (const Case& c : cases) {
    SharedDoor t;
    SharedData a(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    SharedData b(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    auto lock = [&](SharedData& node, What what, LockMode mode) {
      return what == All ? node.LockAll(t.door, mode)
                         : node.LockRecord(t.door, what == Record1 ? 1 : 2, mode);
    };
    SharedLock first = lock(a, c.first, c.first_mode);
    uint32_t start = t.Now();
    std::optional<SharedDataError> error =
        t.ErrorOf([&] { SharedLock second = lock(b, c.second, c.second_mode); });
    // The case's index in the table is its name, found from the pointer difference.
    std::string name = std::to_string(&c - cases);
    EXPECT_EQ(!error, c.had) << name;
    // Had at once, or waited for the whole time-out.
    EXPECT_EQ(t.Since(start), c.had ? 0u : 182u) << name;
    if (error) {
      std::string wanted = c.second == All       ? "the whole file"
                           : c.second == Record1 ? "record 1"
                                                 : "record 2";
      EXPECT_NE(std::string(error->what()).find("could not lock " + wanted + ": "),
                std::string::npos)
          << error->what();
    }
  }
}

TEST(SharedData, RecordsWrittenByTwoNodesAtOnceAreBothKept) {
  SharedDoor t;
  SharedData a(t.door, "/doors/game/PLAYERS.DAT", kRecord);
  SharedData b(t.door, "/doors/game/PLAYERS.DAT", kRecord);
  SharedLock a1 = a.LockRecord(t.door, 1, LockMode::Exclusive);
  SharedLock b3 = b.LockRecord(t.door, 3, LockMode::Exclusive);
  // Records count from 0, and a record past the end reads as nothing rather than as an error.
  EXPECT_EQ(a.ReadRecord(1), std::nullopt);
  a.WriteRecord(t.door, 1, Rec('a'));
  // Writing record 3 lengthens the file to four records, and the gap is filled with zero bytes.
  b.WriteRecord(t.door, 3, Rec('b'));  // the records between are zeros
  EXPECT_EQ(a.RecordCount(), 4u);
  EXPECT_EQ(b.ReadRecord(0), std::string(kRecord, '\0'));
  EXPECT_EQ(b.ReadRecord(1), Rec('a'));
  EXPECT_EQ(a.ReadRecord(3), Rec('b'));
  EXPECT_EQ(a.ReadRecord(4), std::nullopt);
  // Rewriting record 1 under its lock changes only those 16 bytes.
  a.WriteRecord(t.door, 1, Rec('A'));
  EXPECT_EQ(a.Read(),
            std::string(kRecord, '\0') + Rec('A') + std::string(kRecord, '\0') + Rec('b'));

  // Under the whole-file lock every record may be written.
  a1.Release();
  b3.Release();
  // The record locks are released first, because the same open may not take the whole file while
  // it holds a record.
  SharedLock all = a.LockAll(t.door, LockMode::Exclusive);
  a.WriteRecord(t.door, 0, Rec('0'));
  // Record 4 lies past the end, so writing it appends and the count becomes 5.
  a.WriteRecord(t.door, 4, Rec('4'));
  EXPECT_EQ(b.RecordCount(), 5u);
  EXPECT_EQ(b.ReadRecord(0), Rec('0'));
  EXPECT_EQ(b.ReadRecord(3), Rec('b'));
  EXPECT_EQ(b.ReadRecord(4), Rec('4'));
}

TEST(SharedData, ADamagedFileIsReportedWhateverReadsIt) {
  SharedDoor t;
  // 40 bytes are two whole records and 8 bytes more, so the file is not a whole number of records.
  t.sim.Disk.AddFile("/doors/game/PLAYERS.DAT", std::string(40, 'x'));  // 2.5 records
  SharedData players(t.door, "/doors/game/PLAYERS.DAT", kRecord);
  // Record 0 is locked so that the write below fails because of the damage and not for want of a
  // lock.
  SharedLock lock = players.LockRecord(t.door, 0, LockMode::Exclusive);
  const std::function<void()> readers[] = {
      [&] { players.Read(); },
      [&] { players.RecordCount(); },
      [&] { players.ReadRecord(0); },
      [&] { players.WriteRecord(t.door, 0, Rec('n')); },
  };
  for (const auto& reader : readers) {
    std::optional<SharedDataError> error = t.ErrorOf(reader);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->Why(), SharedDataError::Reason::Damaged);
    EXPECT_STREQ(
        error->what(),
        "/doors/game/PLAYERS.DAT: damaged: 40 bytes are not a whole number of 16-byte records");
  }
  // Nothing was written over it.
  EXPECT_EQ(SharedData(t.door, "/doors/game/PLAYERS.DAT").Read(), std::string(40, 'x'));
}

TEST(SharedData, FilesThatCannotBeReadOrWrittenAreReported) {
  SharedDoor t;
  SharedData scores(t.door, "/doors/game/SCORES.DAT");
  SharedLock lock = scores.LockAll(t.door, LockMode::Exclusive);
  scores.Replace("kept");
  // The next replacement of this file fails with a disk-full error.
  t.sim.Disk.FailReplace("/doors/game/SCORES.DAT");
  std::optional<SharedDataError> error = t.ErrorOf([&] { scores.Replace("lost"); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Why(), SharedDataError::Reason::WriteFailed);
  EXPECT_NE(std::string(error->what()).find("No space left on device"), std::string::npos)
      << error->what();
  // The failed replacement leaves the earlier data whole.
  EXPECT_EQ(scores.Read(), "kept");

  // From here on the file cannot be read; a read reports the open's error in the message.
  t.sim.Disk.MakeUnreadable("/doors/game/SCORES.DAT");
  error = t.ErrorOf([&] { scores.Read(); });
  ASSERT_TRUE(error);
  EXPECT_EQ(error->Why(), SharedDataError::Reason::ReadFailed);
  EXPECT_EQ(std::string(error->what()),
            "/doors/game/SCORES.DAT: cannot open it: Permission denied");
}

TEST(SharedData, WritesWithoutTheLocksTheyNeedAreRefused) {
  struct Case {
    const char* name;
    // The first parameter opens PLAYERS.DAT with a record size and the second opens SCORES.DAT
    // without one, so each case uses whichever kind it needs.
    std::function<void(SharedDoor&, SharedData&, SharedData&)>
        act;  // a file of records, a plain one
  } cases[] = {
      {"replace without a lock",
       [](SharedDoor&, SharedData&, SharedData& plain) { plain.Replace("x"); }},
      {"replace under a shared lock",
       [](SharedDoor& t, SharedData&, SharedData& plain) {
         SharedLock lock = plain.LockAll(t.door, LockMode::Shared);
         plain.Replace("x");
       }},
      {"replace with a part of a record",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockAll(t.door, LockMode::Exclusive);
         // The data are 17 bytes, one more than a record.
         records.Replace(Rec('x') + "y");
       }},
      {"write a record without a lock",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         records.WriteRecord(t.door, 0, Rec('x'));
       }},
      {"write a record under its shared lock",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockRecord(t.door, 0, LockMode::Shared);
         records.WriteRecord(t.door, 0, Rec('x'));
       }},
      {"write a record under another record's lock",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockRecord(t.door, 1, LockMode::Exclusive);
         records.WriteRecord(t.door, 0, Rec('x'));
       }},
      {"write a record of the wrong size",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockRecord(t.door, 0, LockMode::Exclusive);
         records.WriteRecord(t.door, 0, "short");
       }},
      {"lock a record of a file without records",
       [](SharedDoor& t, SharedData&, SharedData& plain) {
         (void)plain.LockRecord(t.door, 0, LockMode::Shared);
       }},
      {"lock a record beyond any file",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         (void)records.LockRecord(t.door, uint64_t{1} << 62, LockMode::Shared);
       }},
      {"lock the whole file over a record held",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockRecord(t.door, 1, LockMode::Shared);
         (void)records.LockAll(t.door, LockMode::Exclusive);
       }},
      {"lock a record twice",
       [](SharedDoor& t, SharedData& records, SharedData&) {
         SharedLock lock = records.LockRecord(t.door, 1, LockMode::Shared);
         (void)records.LockRecord(t.door, 1, LockMode::Shared);
       }},
  };
  for (const Case& c : cases) {
    SharedDoor t;
    t.sim.Disk.AddFile("/doors/game/PLAYERS.DAT", Rec('p'));
    t.sim.Disk.AddFile("/doors/game/SCORES.DAT", "scores");
    SharedData records(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    SharedData plain(t.door, "/doors/game/SCORES.DAT");
    uint32_t start = t.Now();
    std::optional<SharedDataError> error = t.ErrorOf([&] { c.act(t, records, plain); });
    ASSERT_TRUE(error) << c.name;
    EXPECT_EQ(error->Why(), SharedDataError::Reason::NotAllowed) << c.name << ": " << error->what();
    // Every refused case fails before any wait, and neither file changes.
    EXPECT_EQ(t.Since(start), 0u) << c.name;  // refused at once, not after a wait
    EXPECT_EQ(records.Read(), Rec('p')) << c.name;
    EXPECT_EQ(plain.Read(), "scores") << c.name;
    // Whatever it had locked is free again.
    SharedData node(t.door, "/doors/game/PLAYERS.DAT", kRecord);
    EXPECT_TRUE(node.LockAll(t.door, LockMode::Exclusive, 0).Held()) << c.name;
  }
}

TEST(SharedData, ALockKeepsItsFileOpenAndEndsWithIt) {
  SharedDoor t;
  int open_before = t.sim.Disk.OpenCount();
  SharedData other(t.door, "/doors/game/SCORES.DAT");
  SharedLock kept;
  {
    SharedData scores(t.door, "/doors/game/SCORES.DAT");
    SharedLock lock = scores.LockAll(t.door, LockMode::Exclusive);
    // Moving the lock leaves the source empty, and the lock outlives the SharedData it came from.
    kept = std::move(lock);
    EXPECT_FALSE(lock.Held());
  }
  EXPECT_TRUE(kept.Held());
  EXPECT_EQ(kept.Mode(), LockMode::Exclusive);
  // Two opens are counted beyond the start: other's, and the one the moved lock keeps.
  EXPECT_EQ(t.sim.Disk.OpenCount(), open_before + 2);
  EXPECT_TRUE(t.ErrorOf([&] { (void)other.LockAll(t.door, LockMode::Shared, 0); }));
  kept.Release();
  EXPECT_FALSE(kept.Held());
  // Releasing the lock closes its open, which leaves only other's.
  EXPECT_EQ(t.sim.Disk.OpenCount(), open_before + 1);
  EXPECT_TRUE(other.LockAll(t.door, LockMode::Shared, 0).Held());
}

TEST(SharedData, WaitsBeforeTheDoorIsOpenedToo) {
  // A door may read its data before it opens: the wait then has no status
  // bar to keep, and the sysop's keys are watched all the same.
  SimDoor t;
  t.sim.Disk.AddDirectory("/doors/game");
  SharedData other(t.door, "/doors/game/SCORES.DAT");
  SharedLock held = other.LockAll(t.door, LockMode::Exclusive);
  t.sim.After(10, [&] { held.Release(); });
  SharedData scores(t.door, "/doors/game/SCORES.DAT");
  uint32_t start = t.sim.TickCount();
  // The door was never opened, so there is no status bar to keep up; the run gives -1 here once
  // the lock is had.
  EXPECT_EQ(t.RunToExit([&] { EXPECT_TRUE(scores.LockAll(t.door, LockMode::Exclusive).Held()); }),
            -1);
  // The wait lasted exactly until the release at tick 10.
  EXPECT_EQ(t.sim.TickCount() - start, 10u);
}

}  // namespace
}  // namespace tallowick

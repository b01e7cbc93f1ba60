// File display on the simulated machine: blocks, keys, pauses, More prompts.
#include <gtest/gtest.h>

#include <functional>

#include "display/file_display.h"
#include "support/open_door.h"

namespace tallowick {
namespace {

// The header SendFile and SendTextFile send first when their last argument is 0; kPause is the one
// they send when it is 1. Tests add a header's size to a start offset to find where the file's own
// bytes begin.
const std::string kStopPause = "\x0CPress S to Stop or P to Pause\r\n\r\n";
const std::string kPause = "\x0CPress P to Pause\r\n\r\n";
// Sent in place of both header and file when the file is not on the disk.
const std::string kMissing = "\r\n\r\nData file not found.\r\n\r\n";

// A door with a file on its disk and a hook that runs after every text sent
// (the status refresh every SendString ends with).
struct Display : OpenSimDoor {
  // Runs after every text the door sends, so a test can watch output grow or inject a caller's key
  // at a chosen point.
  std::function<void()> after_text;
  // Open() is expected to return -1 here. StatusRefresh gets a captureless lambda, so it reaches
  // this fixture through the static current; the most recently built Display takes every hook, and
  // a test that builds a second one must not drive the first again.
  Display() {
    EXPECT_EQ(Open(), -1);
    door.StatusRefresh = [](Door& d, int full) { Hook(d)(full); };
    current = this;
  }
  // The Door argument is ignored. The returned function runs the test's hook first and then the
  // real UpdateStatusAndClock, so status and clock still advance as they would without the hook.
  static std::function<void(int)> Hook(Door&) {
    return [](int full) {
      Display* self = current;
      if (self->after_text) self->after_text();
      UpdateStatusAndClock(self->door, full);
    };
  }
  // Puts a file on the simulated disk for SendFile and the other display calls to open.
  void File(const std::string& name, const std::string& bytes) { sim.Disk.AddFile(name, bytes); }
  // Sends the caller's key once the door has sent at least so many bytes.
  void KeyAfter(size_t sent, const std::string& key) {
    after_text = [this, sent, key] {
      // key_sent makes this one-shot: later refreshes past the threshold send nothing more.
      if (Sent().size() >= sent && !key_sent) {
        key_sent = true;
        sim.Caller.Send(key);
      }
    };
  }
  bool key_sent = false;
  static inline Display* current = nullptr;
};

// Repeats a to z, so Bytes(28) is the alphabet followed by "ab". A dropped, doubled or reordered
// block shows up as a mismatch.
std::string Bytes(size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>('a' + i % 26);
  return out;
}

TEST(SendFile, BlocksOfTwelveWithAKeyCheckAfterEach) {
  Display t;
  t.File("/art/pic.ans", Bytes(25));
  std::vector<size_t> sizes;
  size_t start = t.Sent().size();
  // Records how many bytes past start had gone out at each refresh, which shows where the key
  // checks fall.
  t.after_text = [&] { sizes.push_back(t.Sent().size() - start); };
  SendFile(t.door, "/art/pic.ans", 1);
  ASSERT_GE(sizes.size(), 4u);
  // The header, then blocks of 12, 12 and 1.
  std::vector<size_t> tail(sizes.end() - 3, sizes.end());
  size_t header = kPause.size();
  EXPECT_EQ(tail, (std::vector<size_t>{header + 12, header + 24, header + 25}));
  EXPECT_EQ(t.Sent().substr(start), kPause + Bytes(25));
  // Zero open files afterwards means SendFile closed what it opened.
  EXPECT_EQ(t.sim.Disk.OpenCount(), 0);
}

// A file is read in large pieces: one larger than a piece, or ending at or
// around a piece's end, still arrives whole and in order.
TEST(SendFile, FilesLargerThanAReadArriveWhole) {
  // Sizes one under, exactly at and one over 65536, plus one spanning more than two pieces.
  for (size_t size : {65535u, 65536u, 65537u, 140000u}) {
    Display t;
    t.File("/big.ans", Bytes(size));
    size_t start = t.Sent().size();
    SendFile(t.door, "/big.ans", 1);
    EXPECT_EQ(t.Sent().substr(start), kPause + Bytes(size)) << size;
  }
}

// A picture's SAUCE record, its comment block and the end-of-file byte
// before them are not the caller's: a file display sends the picture alone.
TEST(SendFile, ASauceRecordIsNotSent) {
  // Padding to 104, then one 0x01 byte and 23 zeros, makes the record 128 bytes in all.
  std::string record = "SAUCE00Title";
  record.resize(104, ' ');
  record += std::string(1, '\x01') + std::string(23, '\0');  // one comment line
  std::string comments = "COMNT" + std::string(64, 'c');
  const std::string picture = Bytes(30) + "\r\n" + Bytes(5);
  Display t;
  // The picture itself contains "\r\n", so only the 0x1A byte, not a line end, may mark where
  // sending stops.
  t.File("/pic.ans", picture + "\x1A" + comments + record);
  t.File("/text.txt", "line 1\r\nline 2\r\n\x1A" + comments + record);
  size_t start = t.Sent().size();
  SendFile(t.door, "/pic.ans", 1);
  EXPECT_EQ(t.Sent().substr(start), kPause + picture);
  start = t.Sent().size();
  SendTextFile(t.door, "/text.txt", 1);
  EXPECT_EQ(t.Sent().substr(start), kPause + "line 1\r\nline 2\r\n");
}

TEST(SendFile, StopKeyInModeSix) {
  Display t;
  t.File("/pic.ans", Bytes(100));
  size_t start = t.Sent().size();
  // The threshold is the header plus one block, so "s" arrives just after the first 12 bytes and
  // only those are sent.
  t.KeyAfter(start + kStopPause.size() + 12, "s");
  SendFile(t.door, "/pic.ans", 0);
  EXPECT_EQ(t.Sent().substr(start), kStopPause + Bytes(12));  // stopped after the current block
  EXPECT_EQ(t.sim.Disk.OpenCount(), 0);
}

TEST(SendFile, StopKeyDoesNothingInModeSeven) {
  Display t;
  t.File("/pic.ans", Bytes(100));
  size_t start = t.Sent().size();
  // With 1 the same key arrives at the same point, but it is read and dropped instead of stopping
  // the display.
  t.KeyAfter(start + kPause.size() + 12, "s");
  SendFile(t.door, "/pic.ans", 1);
  EXPECT_EQ(t.Sent().substr(start), kPause + Bytes(100));
  EXPECT_EQ(CommCharsWaiting(t.door), 0);  // the key was taken and dropped
}

TEST(SendFile, PauseHoldsUntilAKeyWhichIsDropped) {
  Display t;
  t.File("/pic.ans", Bytes(40));
  size_t start = t.Sent().size();
  // "p" after the first block holds the display; the "s" at tick 100 only releases it and is
  // consumed, so all 40 bytes still go out, ending within 120 ticks.
  t.KeyAfter(start + kStopPause.size() + 12, "p");
  t.sim.After(100, [&] { t.sim.Caller.Send("s"); });  // ends the pause, not the display
  uint32_t begin = t.Now();
  SendFile(t.door, "/pic.ans", 0);
  EXPECT_EQ(t.Sent().substr(start), kStopPause + Bytes(40));
  EXPECT_GE(t.Now() - begin, 100u);
  EXPECT_LT(t.Now() - begin, 120u);
}

TEST(SendFile, PauseEndsByItselfAtThePauseLimit) {
  Display t;
  t.File("/pic.ans", Bytes(40));
  size_t start = t.Sent().size();
  // Upper case "P" pauses too. No key follows, so the pause must time out; 14*18 = 252 and
  // 15*18+18 = 288 ticks bound the wait.
  t.KeyAfter(start + kPause.size() + 12, "P");
  uint32_t begin = t.Now();
  SendFile(t.door, "/pic.ans", 1);
  uint32_t held = t.Now() - begin;
  EXPECT_GE(held, 14u * 18);  // 15 whole seconds of the tick count / 18
  EXPECT_LE(held, 15u * 18 + 18);
  EXPECT_EQ(t.Sent().substr(start), kPause + Bytes(40));
}

TEST(SendFile, DisplayKeysOffCannotBePausedOrStopped) {
  Display t;
  // With display keys off, the key is never read: all 60 bytes go out and the byte stays waiting.
  SetDisplayKeys(t.door, 0);
  t.File("/pic.ans", Bytes(60));
  size_t start = t.Sent().size();
  t.KeyAfter(start + kStopPause.size() + 12, "s");
  SendFile(t.door, "/pic.ans", 0);
  EXPECT_EQ(t.Sent().substr(start), kStopPause + Bytes(60));
  EXPECT_EQ(CommCharsWaiting(t.door), 1);  // the key is still there
}

TEST(SendFile, AMissingFileHasNoHeader) {
  Display t;
  size_t start = t.Sent().size();
  uint32_t begin = t.Now();
  SendFile(t.door, "/nothere.ans", 0);
  EXPECT_EQ(t.Sent().substr(start), kMissing);
  // The missing-file message is followed by a wait of 72 to 74 ticks.
  EXPECT_GE(t.Now() - begin, 72u);
  EXPECT_LE(t.Now() - begin, 74u);
}

std::string Lines(int count) {
  std::string out;
  for (int i = 1; i <= count; ++i) out += "line " + std::to_string(i) + "\r\n";
  return out;
}

// Answers More prompts with the given keys, one per prompt.
void AnswerPrompts(Display& t, std::vector<std::string> answers) {
  // The lambda is copied into a std::function and cannot change its captures, so the answer queue
  // and prompt count live in shared_ptrs.
  auto pending = std::make_shared<std::vector<std::string>>(std::move(answers));
  auto seen = std::make_shared<size_t>(0);
  t.after_text = [&t, pending, seen] {
    size_t prompts = 0;
    // Counts every prompt sent so far; one answer goes out per newly seen prompt, and each answer
    // string is sent whole, even if it holds several keys.
    for (size_t at = 0; (at = t.Sent().find("More Y/n? ", at)) != std::string::npos; ++at) ++prompts;
    if (prompts > *seen && !pending->empty()) {
      *seen = prompts;
      t.sim.Caller.Send(pending->front());
      pending->erase(pending->begin());
    }
  };
}

TEST(SendTextFile, MorePromptBeforeThe21stLineThenEvery22) {
  Display t;
  t.File("/text.txt", Lines(50));
  AnswerPrompts(t, {"y", "\r"});
  size_t start = t.Sent().size();
  SendTextFile(t.door, "/text.txt", 0);
  std::string sent = t.Sent().substr(start);
  const std::string erase(12, '\b');
  size_t first = sent.find("More Y/n? ");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(sent.substr(first - 9, 9), "line 20\r\n");
  EXPECT_EQ(sent.substr(first, 10 + 1 + 12 + 9), "More Y/n? Y" + erase + "line 21\r\n");  // y echoed as Y
  size_t second = sent.find("More Y/n? ", first + 1);
  ASSERT_NE(second, std::string::npos);
  EXPECT_EQ(sent.substr(second - 9, 9), "line 42\r\n");
  EXPECT_EQ(sent.substr(second, 10 + 12 + 9), "More Y/n? " + erase + "line 43\r\n");  // Enter: no letter
  EXPECT_TRUE(sent.ends_with("line 50\r\n"));
  EXPECT_EQ(sent.rfind(kStopPause, 0), 0u);
}

TEST(SendTextFile, AnswerNoEndsAtOnceAndOtherKeysAreDropped) {
  Display t;
  t.File("/text.txt", Lines(50));
  // "xq1n" arrives as one burst: x, q and 1 are dropped at the prompt and n ends the display at
  // once, with the file closed.
  AnswerPrompts(t, {"xq1n"});
  size_t start = t.Sent().size();
  SendTextFile(t.door, "/text.txt", 1);
  std::string sent = t.Sent().substr(start);
  EXPECT_TRUE(sent.ends_with("More Y/n? N" + std::string(12, '\b'))) << testing::PrintToString(sent);
  EXPECT_EQ(sent.rfind(kPause, 0), 0u);
  EXPECT_EQ(t.sim.Disk.OpenCount(), 0);
}

TEST(SendTextFile, NoMorePromptForTwoRowsOrLess) {
  Display t;
  // With only two rows the text is sent straight through, without prompts.
  t.door.session.DoorRows = 2;
  t.File("/text.txt", Lines(60));
  size_t start = t.Sent().size();
  SendTextFile(t.door, "/text.txt", 0);
  EXPECT_EQ(t.Sent().find("More"), std::string::npos);
  EXPECT_TRUE(t.Sent().substr(start).ends_with("line 60\r\n"));
}

TEST(SendTextFile, MorePromptsStayWhenDisplayKeysAreOff) {
  Display t;
  SetDisplayKeys(t.door, 0);
  t.File("/text.txt", Lines(30));
  AnswerPrompts(t, {"Y"});
  SendTextFile(t.door, "/text.txt", 0);
  EXPECT_NE(t.Sent().find("More Y/n? Y"), std::string::npos);
  EXPECT_TRUE(t.Sent().ends_with("line 30\r\n"));
}

TEST(SendScreenFile, ChoosesByEmulation) {
  struct Case {
    int emulation;
    bool ans, asc;
    std::string sent;
  } cases[] = {
      {1, true, true, "ANS"}, {1, false, true, "ASC"}, {2, true, true, "ANS"},
      {0, true, true, "ASC"}, {1, false, false, kMissing},
  };
  for (const Case& c : cases) {
    Display t;
    t.door.session.Emulation = static_cast<int16_t>(c.emulation);
    if (c.ans) t.File("/screens/menu.ans", "ANS");
    if (c.asc) t.File("/screens/MENU.ASC", "ASC");
    size_t start = t.Sent().size();
    std::string result = "unchanged";
    // The path is given in capitals while the files are stored in mixed case, so the lookup must
    // match either. No header is sent.
    SendScreenFile(t.door, "/SCREENS/MENU", "", result, 1);
    EXPECT_EQ(t.Sent().substr(start), c.sent) << c.emulation << c.ans << c.asc;
    EXPECT_EQ(result, c.ans || c.asc ? "" : "unchanged");
  }
}

TEST(SendScreenFile, HotKeysEndTheDisplayOrAreAwaited) {
  Display t;
  t.File("/m.ans", Bytes(60));
  size_t start = t.Sent().size();
  // A listed hot key after the first block ends the display there and comes back upper-cased.
  t.KeyAfter(start + 12, "b");
  std::string result;
  SendScreenFile(t.door, "/m", "ABC", result, 0);
  EXPECT_EQ(result, "B");
  EXPECT_EQ(t.Sent().substr(start), Bytes(12));

  Display wait;
  wait.File("/m.ans", Bytes(30));
  // Here the file is shown whole first; "x" is not in the list and is ignored, and "c" at tick 40
  // is accepted. The clock check assumes the simulated clock starts at 18000.
  wait.sim.After(20, [&] { wait.sim.Caller.Send("x"); });
  wait.sim.After(40, [&] { wait.sim.Caller.Send("c"); });
  std::string keys = "ABC";
  SendScreenFile(wait.door, "/m", keys, result, 0);
  EXPECT_EQ(result, "C");
  EXPECT_EQ(keys, "ABC");  // the caller's list is not changed
  EXPECT_GE(wait.Now() - 18000, 40u);

  // With 1 or 2 there is no wait: result is the key list upper-cased.
  for (int no_wait : {1, 2}) {
    Display none;
    none.File("/m.ans", Bytes(30));
    SendScreenFile(none.door, "/m", "abc", result, no_wait);
    EXPECT_EQ(result, "ABC") << no_wait;
  }
}

TEST(SendScreenFile, AnEmptyKeyListWaitsForAnyKey) {
  Display t;
  t.File("/m.ans", "x");
  t.sim.After(10, [&] { t.sim.Caller.Send("q"); });
  std::string result = "old";
  SendScreenFile(t.door, "/m", "", result, 0);
  EXPECT_EQ(result, "Q");
}

TEST(PromptKeys, StylesAndTheKeyList) {
  Display t;
  std::string keys, result = "x";
  size_t start = t.Sent().size();
  // An empty key list means no wait and an empty result; the prompt is sent as given.
  PromptKeys(t.door, "Go on? ", keys, result, 0);  // no keys: no wait
  EXPECT_EQ(result, "");
  EXPECT_EQ(t.Sent().substr(start), "Go on? ");

  t.sim.After(10, [&] { t.sim.Caller.Send("zn"); });
  keys = "yn";
  PromptKeys(t.door, "Sure? ", keys, result, 0);
  // Unlike SendScreenFile, PromptKeys overwrites the keys argument with the key taken; "z" is
  // skipped.
  EXPECT_EQ(keys, "N");
  EXPECT_EQ(result, "N");

  keys = "yn";
  t.sim.Caller.Send("y");
  // With 1 it returns the whole list upper-cased and leaves the caller's "y" unread.
  PromptKeys(t.door, "No wait ", keys, result, 1);
  EXPECT_EQ(result, "YN");
  EXPECT_EQ(CommCharsWaiting(t.door), 1);
}

TEST(SendFileRemote, ToTheCallerOnly) {
  Display t;
  t.File("/bulletin.txt", "one\ntwo\r\n");
  size_t start = t.Sent().size();
  SendFileRemote(t.door, "/BULLETIN.TXT");
  // A lone "\n" goes out as "\r\n". Row 1 of the local screen staying blank shows nothing was
  // drawn locally.
  EXPECT_EQ(t.Sent().substr(start), "one\r\ntwo\r\n");
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  SendFileRemote(t.door, "/none.txt");
  EXPECT_TRUE(t.Sent().ends_with(kMissing));
}

TEST(FileDisplay, CarrierLossOrTheTimeLimitEndTheDoorCleanly) {
  Display t;
  t.File("/pic.ans", Bytes(200));
  t.after_text = [&] {
    // Dropping carrier partway through must end the door by itself, with exit status 0 and a
    // single termination, before the file is finished.
    if (t.Sent().size() > 100) t.sim.Caller.Carrier = false;
  };
  EXPECT_EQ(t.RunToExit([&] { SendFile(t.door, "/pic.ans", 0); }), 0);
  EXPECT_EQ(t.terminations, 1);
  EXPECT_LT(t.Sent().size(), 200u);

  Display late;
  late.File("/pic.ans", Bytes(200));
  // Starting with this much time already used makes the time limit run out during the display.
  late.AtElapsed(21860);
  EXPECT_EQ(late.RunToExit([&] { SendFile(late.door, "/pic.ans", 0); }), 0);
  EXPECT_NE(late.Sent().find("Time Limit Exceeded"), std::string::npos);
}

}  // namespace
}  // namespace tallowick

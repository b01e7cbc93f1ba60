// Inputs the fuzz targets in tests/fuzz found, each kept with the behaviour
// that was fixed for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal_keys.h"
#include "support/emulator_screen.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

// The keys from bytes fed in two reads cut at a position, then flushed.
std::vector<DecodedKey> DecodeCut(const std::string& bytes, size_t cut) {
  TerminalKeyDecoder decoder;
  std::vector<DecodedKey> keys;
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  decoder.Feed(data, cut, keys);
  decoder.Feed(data + cut, bytes.size() - cut, keys);
  decoder.Flush(keys);
  return keys;
}

// fuzz_keys: a parameter run longer than any key was dropped at the end of a
// read, so its final byte, arriving in the next read, became a key of its own.
TEST(FuzzRegression, AnOverlongKeySequenceIsDroppedWholeHoweverTheReadsFall) {
  using K = DecodedKey;
  struct Case {
    std::string bytes;
    std::vector<K> keys;
  } cases[] = {
      {ESC + "[" + std::string(33, '1') + "Ab", {{'b', 0, false}}},  // the input found
      {ESC + "[" + std::string(17, ';') + "~" + ESC + "[A", {{0, 0x48, false}}},
      {"x" + ESC + "O" + std::string(200, '0') + "P", {{'x', 0, false}}},
  };
  for (const Case& c : cases) {
    for (size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      EXPECT_EQ(DecodeCut(c.bytes, cut), c.keys)
          << testing::PrintToString(c.bytes) << " cut at " << cut;
    }
  }
  // Cut short, the sequence waits for the rest like a short one does.
  TerminalKeyDecoder decoder;
  std::vector<DecodedKey> keys;
  std::string start = ESC + "[" + std::string(300, '2');
  decoder.Feed(reinterpret_cast<const uint8_t*>(start.data()), start.size(), keys);
  EXPECT_TRUE(decoder.Pending());
  EXPECT_TRUE(keys.empty());
  decoder.Flush(keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_FALSE(decoder.Pending());
}

// fuzz_keys: sixteen digits before the final byte overflowed the key number
// (UndefinedBehaviorSanitizer: signed integer overflow).
TEST(FuzzRegression, ManyDigitsInAKeySequence) {
  using K = DecodedKey;
  struct Case {
    std::string bytes;
    std::vector<K> keys;
  } cases[] = {
      {ESC + "[" + std::string(16, '1') + "\xFF\xFF\xFF" + std::string(1, '\0') +
           "2Ab",  // the input found
       {{0, 0, false}, {'2', 0, false}, {'A', 0, false}, {'b', 0, false}}},
      {ESC + "[" + std::string(16, '9') + "~a", {{'a', 0, false}}},    // no such key
      {ESC + "[" + std::string(15, '0') + "3~", {{0, 0x53, false}}},   // Delete, leading zeros
      {ESC + "[" + std::string(14, '0') + "24~", {{0, 0x86, false}}},  // F12
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeCut(c.bytes, c.bytes.size()), c.keys) << testing::PrintToString(c.bytes);
}

// fuzz_emulator (a timeout): a replayed pattern counted one byte of its budget
// for a line feed that scrolled the whole window, so a pattern of some twenty
// bytes could scroll it a million times. Now every cell a replayed byte
// rewrites counts as well.
TEST(FuzzRegression, AReplayCountsTheCellsItRewrites) {
  constexpr long kWindow = 23 * 80;  // EmulatorScreen's window: rows 1-23
  struct Case {
    const char* what;
    std::string setup;    // before the repeat command
    std::string pattern;  // replayed count times
    int count;
    long used;  // bytes replayed plus cells rewritten
  } cases[] = {
      {"text", "", "x", 10, 10},
      {"line feeds in the window", "", "\n", 5, 5},
      {"line feeds at the bottom", ESC + "[23;1H", "\n", 10, 10 * (1 + kWindow)},
      {"form feeds", "", "\f", 3, 3 * (1 + kWindow)},
      {"erase to end of line", ESC + "[1;71H", ESC + "[K", 2, 2 * (3 + 10)},
      {"delete character", ESC + "[1;61H", Bytes({22, 14}), 1, 2 + 20},
      {"initialise area", "", Bytes({22, 13, 0x1F, '*', 1, 4}), 1, 6 + 2 * 5},
      {"scroll area", "", Bytes({22, 10, 1, 1, 1, 2, 10}), 1, 7 + 2 * 10},
      {"insert mode", ESC + "[1;71H", Bytes({22, 9, 'x'}), 1, 3 + 9},
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(c.setup + Bytes({22, 25, static_cast<int>(c.pattern.size())}) + c.pattern +
           Bytes({c.count}));
    EXPECT_EQ(t.screen.ReplayBudget, kMaxReplayBytes - c.used) << c.what;
    EXPECT_EQ(t.screen.ReplayDepth, 0) << c.what;
  }
}

// A pattern nested as a repeat command in a pattern, count times.
std::string Repeat(const std::string& pattern, int count) {
  return Bytes({22, 25, static_cast<int>(pattern.size())}) + pattern + Bytes({count});
}

TEST(FuzzRegression, ReplayedLineFeedsStopWhenTheirWorkIsSpent) {
  const std::string found =
      Bytes({22, 25,  13,  22,  25,  8,   22,  25,  3, 22, 63, 25, 150, 177, 25,
             4,  255, 255, 255, 255, 255, 255, 255, 1, 65, 9,  9,  9,   9});  // the input found
  const std::string line_feeds =
      Repeat(Repeat(Repeat("\n", 255), 255), 255);  // a million line feeds
  for (const std::string& bytes : {found, line_feeds}) {
    EmulatorScreen t;
    t.Feed(bytes + "!");
    const Emulator& s = t.screen;
    EXPECT_LE(s.ReplayBudget, 0);  // the replay stopped for its budget
    EXPECT_EQ(s.ReplayDepth, 0);
    EXPECT_EQ(s.ParseState, 0);
    EXPECT_GE(s.Row, 1);
    EXPECT_LE(s.Row, 23);
    EXPECT_NE(t.Row(s.Row).find('!'), std::string::npos);  // what follows still shows
  }
}

// fuzz_emulator (a timeout): empty patterns nested in patterns repeated 255
// times expanded without counting towards the expansion's step limit. Three
// levels take more than a million expansions, so the limit now cuts the
// pattern there and the text after them is not reached.
TEST(FuzzRegression, EmptyNestedPatternsCountTowardsTheExpansionLimit) {
  const std::string empty = Repeat("", 255);
  const std::string deep = Repeat(Repeat(empty, 255), 255);
  struct Case {
    std::string pattern;
    std::string shown;
  } cases[] = {
      {empty + "A", "A"},               // 255 empty expansions: well within the limit
      {Repeat(empty, 255) + "B", "B"},  // some 65000
      {deep + "C", " "},                // some 16 million: cut
  };
  for (const Case& c : cases) {
    EmulatorScreen t;
    t.Feed(Repeat(c.pattern, 1));
    EXPECT_EQ(t.Text(1, 1, 1), c.shown) << testing::PrintToString(c.pattern);
    EXPECT_EQ(t.screen.ReplayDepth, 0);
    EXPECT_EQ(t.screen.ParseState, 0);
  }
}

}  // namespace
}  // namespace tallowick

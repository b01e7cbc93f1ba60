/*
 * Checks the session's small text and path helpers: splitting into words, one-byte length-prefixed
 * records, byte access, path separators, the program's own directory and ASCII upper case. Each is
 * a plain function checked against fixed cases; only ProgramDirectory needs a SimDoor, whose
 * sim.OwnPath it reads.
 */
#include <gtest/gtest.h>

#include "session/fexist.h"
#include "session/text_helpers.h"
#include "support/sim_door.h"

namespace tallowick {
namespace {

TEST(SplitWords, StopsAtTheCountAndKeepsEmptyWords) {
  struct Case {
    const char* text;
    int wanted;
    std::vector<std::string> words;
  } cases[] = {
      {"DOOR 2400 1 X", 3, {"DOOR", "2400", "1"}},  // the rest is dropped
      {"DOOR 2400", 3, {"DOOR", "2400"}},
      {"DOOR 2400 ", 3, {"DOOR", "2400", ""}},
      {"A  B", 3, {"A", "", "B"}},  // two delimiters that touch
      {"ONE", 3, {"ONE"}},
      {"", 3, {}},
      {"A B C", 0, {}},
      {"A B C", 1, {"A"}},
  };
  for (const Case& c : cases) {
    // Seeded with a stale word: SplitWords replaces the vector rather than appending, and writes
    // back into count how many words it found, never more than asked.
    std::vector<std::string> words = {"stale"};
    int count = c.wanted;
    SplitWords(c.text, words, count, " ");
    EXPECT_EQ(words, c.words) << c.text;
    EXPECT_EQ(count, static_cast<int>(c.words.size())) << c.text;
  }
}

TEST(SplitWords, OtherDelimiters) {
  std::vector<std::string> words;
  int count = 5;
  SplitWords("a,b,,c", words, count, ",");
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "", "c"}));
  // count is both limit and result, so it is set again before each call.
  count = 5;
  SplitWords("a::b::c", words, count, "::");
  EXPECT_EQ(words, (std::vector<std::string>{"a", "b", "c"}));
  count = 5;
  // An empty delimiter splits nothing: the whole text is one word.
  SplitWords("a b", words, count, "");
  EXPECT_EQ(words, (std::vector<std::string>{"a b"}));
}

TEST(LengthPrefixed, ReadsAndMakesRecordStrings) {
  EXPECT_EQ(LengthPrefixedText("\x03" "ABCDE"), "ABC");
  EXPECT_EQ(LengthPrefixedText("\x05" "AB"), "AB");  // shorter than its length byte
  EXPECT_EQ(LengthPrefixedText(std::string(1, '\0') + "AB"), "");
  EXPECT_EQ(LengthPrefixedText(""), "");
  EXPECT_EQ(MakeLengthPrefixed("Zaphod"), "\x06Zaphod");
  EXPECT_EQ(MakeLengthPrefixed(""), std::string(1, '\0'));
  // The length byte is capped at 255: 300 characters give 1 + 255 = 256 bytes.
  std::string long_text(300, 'x');
  std::string made = MakeLengthPrefixed(long_text);
  EXPECT_EQ(made.size(), 256u);
  EXPECT_EQ(static_cast<unsigned char>(made[0]), 255);
  for (const char* text : {"", "a", "Ford Prefect", "\xFE\xB3"}) {
    EXPECT_EQ(LengthPrefixedText(MakeLengthPrefixed(text)), text);
  }
}

TEST(AscOrZero, FirstByteOrZero) {
  EXPECT_EQ(AscOrZero(""), 0);
  EXPECT_EQ(AscOrZero("A"), 65);
  EXPECT_EQ(AscOrZero("\xFE"), 254);  // a byte, not a negative char
}

TEST(AddBackslash, AppendsOneSeparatorAndChangesItsArgument) {
  struct Case {
    std::string path, result;
  } cases[] = {{"", "\\"}, {"C:\\BBS", "C:\\BBS\\"}, {"C:\\BBS\\", "C:\\BBS\\"},
               {"/home/bbs", "/home/bbs\\"}, {"/home/bbs/", "/home/bbs/"}};
  // AddBackslash appends a backslash unless the path already ends in one or in a slash, and
  // returns the changed argument.
  for (Case& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(AddBackslash(path), c.result);
    EXPECT_EQ(path, c.result);
  }
}

TEST(ProgramDirectory, IsThePathUpToItsLastSeparator) {
  SimDoor t;
  // The directory keeps its last separator, backslash or slash; a bare file name gives an empty
  // directory.
  t.sim.OwnPath = "C:\\DOORS\\ZUVODUD.EXE";
  EXPECT_EQ(ProgramDirectory(t.door), "C:\\DOORS\\");
  t.sim.OwnPath = "/opt/bbs/doors/zuvodud";
  EXPECT_EQ(ProgramDirectory(t.door), "/opt/bbs/doors/");
  t.sim.OwnPath = "ZUVODUD.EXE";
  EXPECT_EQ(ProgramDirectory(t.door), "");
}

TEST(UpperCase, OnlyAsciiLetters) {
  EXPECT_EQ(UpperCase("c:\\bbs\\door.sys"), "C:\\BBS\\DOOR.SYS");
  // Bytes above 127 and the brace after z stay as they are.
  EXPECT_EQ(UpperCase("\x81\xE9z{"), "\x81\xE9Z{");
}

}  // namespace
}  // namespace tallowick

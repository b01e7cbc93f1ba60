// SAUCE records at the end of pictures: found, read, and never sent.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "display/sauce.h"
#include "platform/sim_machine.h"

namespace tallowick {
namespace {

// A record as artists' tools write it: the text fields padded with blanks.
std::string Record(int comments, uint8_t flags = 1) {
  // Fits text to a field of exactly size bytes: shorter text is filled with blanks and longer text
  // is cut, so every later field keeps its place in the record.
  auto pad = [](std::string text, size_t size) {
    text.resize(size, ' ');
    return text;
  };
  // Field widths 7, 35, 20, 20 and 8 make 90 bytes; the 4, 2, 4, 4, 1, 1 and 22 bytes appended
  // below bring the record to the 128 the check demands.
  std::string r = "SAUCE00" + pad("Shuttle at dawn", 35) + pad("Tallowick", 20) + pad("Demo group", 20) + "20261213";
  r += std::string("\x34\x12\x00\x00", 4);           // the original size, 1234h
  r += std::string("\x01\x01", 2);                   // character data, ANSI
  r += std::string("\x50\x00\x19\x00", 4);           // 80 columns, 25 lines
  r += std::string(4, '\0');                         // TInfo3, TInfo4
  r += static_cast<char>(comments);
  // The flags byte: 1 makes FindSauce report IceColours and 0 does not, as the first test checks.
  r += static_cast<char>(flags);
  r += std::string(22, '\0');                        // no font name
  EXPECT_EQ(r.size(), 128u);
  return r;
}

// A block of 5 + 64 × lines bytes: COMNT, then each line padded with blanks to 64, so two lines
// make 133 bytes.
std::string Comments(int lines) {
  std::string block = "COMNT";
  for (int i = 0; i < lines; ++i) {
    std::string line = "comment " + std::to_string(i);
    line.resize(64, ' ');
    block += line;
  }
  return block;
}

// The literal is split after \x0C because a hex escape runs on through hex digits, and the a and f
// of "after" would join it; the picture is 33 bytes and holds no 1A byte.
const std::string kPicture = "\x1B[1;31mHi\r\n\x1B[0m\x0C" "after a form feed";

TEST(Sauce, ThePictureEndsBeforeTheRecordAndWhatGoesWithIt) {
  const std::string eof(1, '\x1A');
  struct Case {
    const char* what;
    std::string file;
    size_t picture;  // bytes of picture
    bool record;
  } cases[] = {
      {"a record, a comment block and the end-of-file byte", kPicture + eof + Comments(2) + Record(2),
       kPicture.size(), true},
      {"a record without the end-of-file byte", kPicture + Record(0), kPicture.size(), true},
      {"a record and the end-of-file byte", kPicture + eof + Record(0), kPicture.size(), true},
      {"comment lines counted but no block", kPicture + eof + Record(3), kPicture.size(), true},
      {"more comment lines counted than the file holds", eof + Record(200), 0, true},
      {"an end-of-file byte earlier than right before the record", kPicture + eof + "x" + Record(0),
       kPicture.size() + 2, true},
      {"a file ending in a lone end-of-file byte", kPicture + eof, kPicture.size() + 1, false},
      {"a file shorter than a record", "SAUCE00" + kPicture, kPicture.size() + 7, false},
      {"SAUCE00 not at the end", kPicture + Record(0) + "more", kPicture.size() + 132, false},
      {"an empty file", "", 0, false},
  };
  // With a record, the 1A byte right before it and a comment block whose count fits are cut off;
  // Record(200) counts 5 + 200 × 64 bytes, more than the 129-byte file holds, so only the 1A goes
  // and end is 0. Without a record the picture is the whole file, so the 33 + 128 + 4 bytes of the
  // SAUCE00-not-at-the-end case give size + 132.
  for (const Case& c : cases) {
    // Preset to a value no case expects, so every case shows that FindSauce writes end whether or
    // not it finds a record.
    size_t end = 12345;
    std::optional<SauceRecord> sauce = FindSauce(c.file, end);
    EXPECT_EQ(sauce.has_value(), c.record) << c.what;
    EXPECT_EQ(end, c.picture) << c.what;
  }
  size_t end;
  std::optional<SauceRecord> sauce = FindSauce(kPicture + eof + Comments(2) + Record(2), end);
  ASSERT_TRUE(sauce);
  EXPECT_EQ(sauce->Title, "Shuttle at dawn");
  EXPECT_EQ(sauce->Author, "Tallowick");
  EXPECT_EQ(sauce->Group, "Demo group");
  EXPECT_EQ(sauce->Date, "20261213");
  EXPECT_EQ(sauce->FileSize, 0x1234u);
  EXPECT_EQ(sauce->DataType, 1);
  EXPECT_EQ(sauce->FileType, 1);
  EXPECT_EQ(sauce->Width, 80);
  EXPECT_EQ(sauce->Height, 25);
  EXPECT_EQ(sauce->Comments, 2);
  EXPECT_TRUE(sauce->IceColours);
  // Flags 0 turns IceColours off; the arrow relies on a record being found, as in the case without
  // the end-of-file byte.
  EXPECT_FALSE(FindSauce(kPicture + Record(0, 0), end)->IceColours);
}

// A reader of the picture alone gives every byte of the picture and none of
// the rest, however large the file and in whatever pieces it is read.
TEST(Sauce, AReaderGivesThePictureAlone) {
  std::string big;
  // i * 7 % 251 takes every value from 0 to 250 in each run of 251 bytes, so the picture itself
  // holds 1A bytes, which the reader must pass through as data.
  for (size_t i = 0; i < 200000; ++i) big += static_cast<char>(i * 7 % 251);
  struct Case {
    std::string picture, rest;
  } cases[] = {
      {big, std::string(1, '\x1A') + Comments(255) + Record(255)},
      {big, ""},
      {kPicture, std::string(1, '\x1A') + Record(0)},
      {"", Record(0)},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t{1}, size_t{12}, size_t{4096}, size_t{65536}}) {
      if (piece == 1 && c.picture.size() > 100000) continue;  // a byte at a time: the small files
      MemoryFileSystem disk;
      disk.AddFile("/pic.ans", c.picture + c.rest);
      std::unique_ptr<FileReader> reader = WithoutSauce(disk.OpenRead("/pic.ans"));
      ASSERT_TRUE(reader);
      std::string got(piece, '\0'), all;
      long n;
      // Reads until Read returns 0 or less; the check after the loop demands exactly 0, an end
      // rather than an error.
      while ((n = reader->Read(reinterpret_cast<uint8_t*>(got.data()), piece)) > 0) {
        all.append(got.data(), static_cast<size_t>(n));
      }
      EXPECT_EQ(n, 0);
      EXPECT_EQ(all.size(), c.picture.size()) << "pieces of " << piece;
      // EXPECT_TRUE rather than EXPECT_EQ: a failure names the piece size without printing two
      // strings of up to 200,000 bytes.
      EXPECT_TRUE(all == c.picture) << "pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace tallowick

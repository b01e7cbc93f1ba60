// Painting the sysop's screen onto a modern terminal.
#include <gtest/gtest.h>

#include "platform/painter.h"

namespace tallowick {
namespace {

TEST(Painter, AttributesAsTheSixteenAnsiColours) {
  EXPECT_EQ(AttributeSgr(0x07), "\x1B[0;37;40m");
  EXPECT_EQ(AttributeSgr(0x1E), "\x1B[0;93;44m");  // bright yellow on blue
  EXPECT_EQ(AttributeSgr(0x4F), "\x1B[0;97;41m");
  EXPECT_EQ(AttributeSgr(0x08), "\x1B[0;90;40m");  // dark grey
  EXPECT_EQ(AttributeSgr(0x9C), "\x1B[0;91;44;5m");  // blinking
  EXPECT_EQ(AttributeSgr(0x63), "\x1B[0;36;43m");  // cyan on brown
}

TEST(Painter, FirstPaintIsWholeThenOnlyChanges) {
  VideoBuffer video;
  video.WriteCells(1, 1, "Hi\xB3", 0x1E);
  Painter painter;
  std::string first = painter.Update(video);
  EXPECT_EQ(first.rfind("\x1B[?25l\x1B[0m\x1B[H\x1B[2J", 0), 0u);
  EXPECT_NE(first.find("\x1B[1;1H\x1B[0;93;44mHi\u2502"), std::string::npos);
  EXPECT_NE(first.find("\x1B[2;1H"), std::string::npos);  // each row placed explicitly
  EXPECT_NE(first.find("\x1B[25;1H"), std::string::npos);
  EXPECT_EQ(first.substr(first.size() - 6), "\x1B[?25h");

  EXPECT_EQ(painter.Update(video), "");  // nothing changed

  video.WriteCells(3, 10, "ab", 0x07);
  EXPECT_EQ(painter.Update(video), "\x1B[?25l\x1B[3;10H\x1B[0;37;40mab\x1B[0m\x1B[1;1H\x1B[?25h");

  video.CursorRow = 5;
  video.CursorColumn = 6;
  EXPECT_EQ(painter.Update(video), "\x1B[5;6H");  // only the cursor moved

  video.WriteCells(2, 80, "xy", 0x07);  // across the end of a row: an explicit move
  std::string wrap = painter.Update(video);
  EXPECT_NE(wrap.find("\x1B[2;80H\x1B[0;37;40mx\x1B[3;1Hy"), std::string::npos) << wrap;

  painter.Invalidate();
  EXPECT_NE(painter.Update(video).find("\x1B[2J"), std::string::npos);
  EXPECT_EQ(painter.Restore(video), "\x1B[0m\x1B[5;6H\x1B[?25h");
}

TEST(Painter, NulShowsAsABlank) {
  VideoBuffer video;
  video.WriteCells(1, 1, std::string("\0", 1), 0x07);
  Painter painter;
  std::string out = painter.Update(video);
  EXPECT_EQ(out.find('\0'), std::string::npos);
}

}  // namespace
}  // namespace tallowick

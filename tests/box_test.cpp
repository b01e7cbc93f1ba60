/*
 * Checks AnsiBox two ways: the exact bytes it sends, and the cells the ScreenDoor's screen ends up
 * holding, including the shadow and the colour left afterwards.
 */
#include <gtest/gtest.h>

#include "screen/box.h"
#include "support/screen_door.h"

namespace tallowick {
namespace {

const std::string ESC = "\x1B";

TEST(AnsiBox, DoubleTopWithShadowByteForByte) {
  ScreenDoor t(1);
  t.WithCaller();
  SmartColor(t.door, 11, 3);
  size_t start = t.Sent().size();
  // The arguments read left, top, right, bottom, style, shadow, so the frame spans columns 20 to
  // 60 and each edge holds 60 - 20 - 1 = 39 fill characters.
  AnsiBox(t.door, 20, 10, 60, 15, 2, 1);
  std::string want = ESC + "[10;20H";
  want += "\xD5" + std::string(39, '\xCD') + "\xB8\r\n";
  // Each CR LF leaves the cursor at column 1, so moving right 19 puts the side line at column 20
  // on rows 11 to 14.
  for (int i = 0; i < 4; ++i) want += ESC + "[19C\xB3" + std::string(39, ' ') + "\xB3\r\n";
  want += ESC + "[15;20H\xD4" + std::string(39, '\xCD') + "\xBE\r\n";
  want += ESC + "[30m" + ESC + "[40m";  // dark grey on black, from light cyan on cyan
  for (int row = 11; row <= 15; ++row) want += ESC + "[" + std::to_string(row) + ";61H\xDB\xDB";
  // The bottom shadow sits on row 16 and runs from column 22 to column 62, the right shadow's last
  // column: 41 cells.
  want += ESC + "[16;22H" + std::string(41, '\xDB') + "\r\n";
  want += ESC + "[0m";
  want += ESC + "[1m" + ESC + "[36m" + ESC + "[46m";  // light cyan on cyan again
  EXPECT_EQ(t.Sent().substr(start), want);

  EXPECT_EQ(t.Text(10, 20, 1), "\xD5");
  EXPECT_EQ(t.Text(10, 60, 1), "\xB8");
  EXPECT_EQ(t.Text(12, 20, 1), "\xB3");
  EXPECT_EQ(t.Text(12, 21, 1), " ");
  EXPECT_EQ(t.Text(15, 60, 1), "\xBE");
  EXPECT_EQ(t.Text(13, 61, 2), "\xDB\xDB");
  EXPECT_EQ(t.Attr(13, 61), 0x08);
  EXPECT_EQ(t.Text(16, 22, 41), std::string(41, '\xDB'));
  EXPECT_EQ(t.Text(16, 21, 1), " ");
  EXPECT_EQ(t.Attr(11, 20), 0x3B);
  EXPECT_EQ(t.CurrentAttr(), 0x3B);
}

TEST(AnsiBox, StylesEdgesAndAscii) {
  struct Case {
    int style;
    std::string corners;  // top-left, top-right, bottom-right, bottom-left, vertical
  } cases[] = {{0, "\xDA\xBF\xD9\xC0\xB3"}, {1, "\xDA\xBF\xD9\xC0\xB3"}, {3, "\xD6\xB7\xBD\xD3\xBA"},
               {4, "\xC9\xBB\xBC\xC8\xBA"}, {5, "\xDA\xBF\xD9\xC0\xB3"}};
  for (const Case& c : cases) {
    ScreenDoor t(2);
    t.WithCaller();
    AnsiBox(t.door, 1, 1, 5, 4, c.style, 0);
    EXPECT_EQ(t.Text(1, 1, 1), c.corners.substr(0, 1)) << c.style;
    EXPECT_EQ(t.Text(1, 5, 1), c.corners.substr(1, 1)) << c.style;
    EXPECT_EQ(t.Text(4, 5, 1), c.corners.substr(2, 1)) << c.style;
    EXPECT_EQ(t.Text(4, 1, 1), c.corners.substr(3, 1)) << c.style;
    EXPECT_EQ(t.Text(2, 1, 5), c.corners.substr(4, 1) + "   " + c.corners.substr(4, 1)) << c.style;
    // With left = 1 the inner lines start with the vertical line itself.
    EXPECT_NE(t.Sent().find("\r\n" + c.corners.substr(4, 1)), std::string::npos) << c.style;
  }
  ScreenDoor thin(1);
  thin.WithCaller();
  AnsiBox(thin.door, 3, 2, 4, 3, 1, 0);  // no inner rows, no inner columns
  EXPECT_EQ(thin.Sent(), ESC + "[2;3H\xDA\xBF\r\n" + ESC + "[3;3H\xC0\xD9\r\n");

  ScreenDoor ascii(0);
  ascii.WithCaller();
  AnsiBox(ascii.door, 20, 10, 60, 15, 2, 1);
  EXPECT_EQ(ascii.Sent(), "");
  // A door made with 0 is sent no box, and its cursor stays at row 1.
  EXPECT_EQ(ascii.CursorRow(), 1);
}

}  // namespace
}  // namespace tallowick
